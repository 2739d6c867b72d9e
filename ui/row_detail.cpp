/*
 * Builds the detail-pane text for one row. AppendPlace writes the location lines when a place is
 * given. DescribeRow then writes each value's heading, kind and notes, followed by one of three
 * bodies: a hex dump for a blob, the bytes as they are for multi-line text, or the grid text
 * otherwise. A pretty-printed form follows whenever one is recognised.
 */
#include "ui/row_detail.h"

#include <algorithm>
#include <cstdio>

#include "core/value_text.h"
#include "ui/value_preview.h"

namespace pw::ui {
namespace {

const char* KindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Null:
            return "NULL";
        case ValueKind::Integer:
            return "integer";
        case ValueKind::Real:
            return "real";
        case ValueKind::Text:
            return "text";
        case ValueKind::Blob:
            return "blob";
    }
    // A kind outside the listed enumerators gets an empty name.
    return "";
}

std::string Plural(size_t count, const char* one) {
    // For example, Plural(1, "byte") gives "1 byte" and Plural(0, "line") gives "0 lines".
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

const char* FileName(PageOrigin origin) {
    switch (origin) {
        case PageOrigin::Wal:
            return "WAL file";
        case PageOrigin::Journal:
            return "journal file";
        case PageOrigin::File:
            break;
    }
    return "file";
}

// A JSON text or a property list again, indented, after the value as stored.
void AppendPretty(std::string& out, std::string_view bytes) {
    if (std::optional<PrettyText> pretty = PrettyPrinted(bytes)) {
        out.append("as ").append(pretty->kind).append(":\n").append(pretty->text);
        // The newline keeps the next column's heading on its own line.
        if (!pretty->text.empty() && pretty->text.back() != '\n') out.push_back('\n');
    }
}

}  // namespace

void AppendHexDump(std::string& out, std::string_view bytes, size_t limit) {
    const size_t shown = std::min(bytes.size(), limit);
    char buffer[16];
    for (size_t line = 0; line < shown; line += 16) {
        std::snprintf(buffer, sizeof buffer, "%06zx  ", line);
        out.append(buffer);
        std::string ascii;
        for (size_t i = line; i < line + 16; ++i) {
            // Missing bytes on the last line are padded with three spaces each, so the ASCII
            // column stays aligned. Five bytes leave eleven pads.
            if (i >= shown) {
                out.append("   ");
                continue;
            }
            const auto byte = static_cast<unsigned char>(bytes[i]);
            std::snprintf(buffer, sizeof buffer, "%02X ", byte);
            out.append(buffer);
            ascii.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
        }
        out.append(" ").append(ascii).append("\n");
    }
    // A 70000-byte blob with the default 65536-byte limit ends with "... 4464 more bytes not
    // shown".
    if (shown < bytes.size())
        out.append("... " + Plural(bytes.size() - shown, "more byte") + " not shown\n");
}

namespace {

void AppendPlace(std::string& out, const RowPlace& place) {
    const RowProvenance& where = place.provenance;
    const char* file = FileName(where.image.origin);
    out += "Where: page " + std::to_string(where.page) + " (" + file + " offset " +
           std::to_string(where.image.offset) + ")";
    // When hasCell is false, no cell is written. Otherwise cellIsOffset picks between "cell at
    // byte N" and "cell N".
    if (place.hasCell)
        out += std::string(place.cellIsOffset ? ", cell at byte " : ", cell ") +
               std::to_string(place.cell);
    out += "\nFound: " + where.source + "\n";
    out += "Row bytes: " + std::string(file) + " offset " + std::to_string(where.offset);
    // A size of zero leaves out the byte count.
    if (where.size) out += ", " + Plural(where.size, "byte");
    out += " (page offset " + std::to_string(where.inPage) + ")\n";
}

}  // namespace

std::string DescribeRow(const std::vector<std::string>& headings, std::span<const Value> values,
                        const std::optional<RowPlace>& place) {
    std::string out;
    if (place) AppendPlace(out, *place);
    for (size_t i = 0; i < values.size(); ++i) {
        const Value& value = values[i];
        // Values beyond the headings are named from one, so index 3 becomes "column 4".
        out += i < headings.size() ? headings[i] : "column " + std::to_string(i + 1);
        out += " (";
        out += KindName(value.kind);
        if (value.kind == ValueKind::Blob) {
            out += ", " + Plural(value.bytes.size(), "byte");
            if (const ImageFormat image = ImageFormatOf(value.bytes); image != ImageFormat::None)
                out.append(", ").append(ImageFormatName(image)).append(" image");
        }
        if (value.kind == ValueKind::Text) {
            // The line count is the number of newlines plus one, so "a\nb" counts 2 and a trailing
            // newline adds one more. The count is noted only when it exceeds one.
            const size_t lines =
                static_cast<size_t>(std::count(value.bytes.begin(), value.bytes.end(), '\n')) + 1;
            if (lines > 1) out += ", " + Plural(lines, "line");
        }
        if (value.damaged) out += ", only partly read";
        out += "):";
        if (value.kind == ValueKind::Blob) {
            out += "\n";
            AppendHexDump(out, value.bytes);
        } else if (value.kind == ValueKind::Text &&
                   value.bytes.find('\n') != std::string_view::npos) {
            out += "\n";
            out.append(value.bytes).append("\n");
        } else {
            out += " ";
            AppendGridText(out, value);
            out += "\n";
        }
        // AppendPretty writes something only when PrettyPrinted recognises the bytes.
        if (value.kind == ValueKind::Blob || value.kind == ValueKind::Text)
            AppendPretty(out, value.bytes);
    }
    return out;
}

}  // namespace pw::ui
