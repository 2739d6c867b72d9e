/*
 * Sorts a value's bytes for the detail pane. ImageFormatOf checks signatures at the start of the
 * bytes. PrettyPrinted chooses a reader from the first non-blank bytes: JSON goes to
 * QJsonDocument, an XML property list to a stream reader and writer pair, and a binary property
 * list to DescribeBinaryPlist. Each reader parses the whole input and gives nullopt when it fails,
 * so a value that only starts like one of these formats is left as it is.
 */
#include "ui/value_preview.h"

#include <QJsonDocument>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "ui/binary_plist.h"

namespace pw::ui {
namespace {

// When bytes is shorter than prefix, substr returns all of it and the comparison fails.
bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

std::string_view TrimmedStart(std::string_view bytes) {
    // A leading byte order mark is skipped, then whitespace; input made only of these yields an
    // empty view.
    if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : bytes.substr(first);
}

QByteArray Raw(std::string_view bytes) {
    // Nothing is copied: the QByteArray points into bytes, which must outlive it; each caller uses
    // it only within its own call.
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<std::string> IndentedJson(std::string_view bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Raw(bytes), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) return std::nullopt;
    return document.toJson(QJsonDocument::Indented).toStdString();
}

// Read token by token and written again with indentation; a document that is not well
// formed, or whose root is no plist element, is left as it is.
std::optional<std::string> IndentedPlistXml(std::string_view bytes) {
    QXmlStreamReader reader(Raw(bytes));
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    bool plistRoot = false;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartDocument:
                writer.writeStartDocument(reader.documentVersion().toString());
                break;
            case QXmlStreamReader::DTD:
                writer.writeDTD(reader.text().toString());
                break;
            case QXmlStreamReader::StartElement:
                // depth counts the open elements, so only the first element decides plistRoot.
                if (depth++ == 0) plistRoot = reader.name() == u"plist";
                writer.writeStartElement(reader.name().toString());
                writer.writeAttributes(reader.attributes());
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                writer.writeEndElement();
                break;
            case QXmlStreamReader::Characters:
                // Whitespace between elements is dropped so that auto-formatting lays out the
                // indentation anew.
                if (!reader.isWhitespace()) writer.writeCharacters(reader.text().toString());
                break;
            case QXmlStreamReader::Comment:
                writer.writeComment(reader.text().toString());
                break;
            default:
                break;
        }
    }
    // This is checked only after the loop; on a parse error, the partly written output is thrown
    // away.
    if (reader.hasError() || !plistRoot) return std::nullopt;
    writer.writeEndDocument();
    return out.toStdString();
}

}  // namespace

ImageFormat ImageFormatOf(std::string_view bytes) {
    if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return ImageFormat::Png;
    if (StartsWith(bytes, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return ImageFormat::Gif;
    // "BM", then the file's size and the offset of its pixels, which lies past the headers.
    if (StartsWith(bytes, "BM") && bytes.size() >= 26) return ImageFormat::Bmp;
    return ImageFormat::None;
}

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::Bmp:
            return "BMP";
        case ImageFormat::None:
            break;
    }
    return "";
}

std::optional<PrettyText> PrettyPrinted(std::string_view bytes) {
    // The size limit is checked first, so a value over 4 MiB is never parsed.
    if (bytes.size() > kPrettyInputLimit) return std::nullopt;
    // A binary property list that fails to describe gives nullopt; it is not tried again as text.
    if (StartsWith(bytes, kBinaryPlistMagic)) {
        if (std::optional<std::string> text = DescribeBinaryPlist(bytes))
            return PrettyText{"binary property list", std::move(*text)};
        return std::nullopt;
    }
    const std::string_view start = TrimmedStart(bytes);
    if (StartsWith(start, "{") || StartsWith(start, "[")) {
        if (std::optional<std::string> text = IndentedJson(bytes))
            return PrettyText{"JSON", std::move(*text)};
        return std::nullopt;
    }
    // The start chooses the reader, and a "<plist" somewhere in the bytes is also required, so
    // other XML documents are never handed to it.
    if ((StartsWith(start, "<?xml") || StartsWith(start, "<!DOCTYPE plist") ||
         StartsWith(start, "<plist")) &&
        bytes.find("<plist") != std::string_view::npos) {
        if (std::optional<std::string> text = IndentedPlistXml(bytes))
            return PrettyText{"XML property list", std::move(*text)};
    }
    return std::nullopt;
}

}  // namespace pw::ui
