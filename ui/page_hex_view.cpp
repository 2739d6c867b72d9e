/*
 * Renders a page as a read-only hex dump, one text block per sixteen bytes, with offsets counted
 * from fileOffset. ShowPage rebuilds the whole text, drops old marks and then calls Highlight,
 * which maps the byte range onto hex and ASCII columns of each block as extra selections.
 * HighlightedHex reads the hex marks back.
 */
#include "ui/page_hex_view.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <string>

namespace pw::ui {
namespace {

constexpr uint32_t kBytesPerLine = 16;

// One line per 16 bytes:
//
//   offset (8+ hex digits), two spaces, 16 x "XX ", a space, 16 characters of ASCII
void AppendLine(std::string& out, std::span<const uint8_t> bytes, uint64_t offset) {
    char buffer[24];
    // %08llx pads to eight digits but grows past them for offsets of 4 GiB and more, which is why
    // Highlight finds the hex column by searching for the two spaces rather than assuming a width.
    std::snprintf(buffer, sizeof buffer, "%08llx  ", static_cast<unsigned long long>(offset));
    out.append(buffer);
    std::string ascii;
    for (uint32_t i = 0; i < kBytesPerLine; ++i) {
        // A short last line is padded with three spaces per missing byte, so its ASCII column
        // still lines up.
        if (i >= bytes.size()) {
            out.append("   ");
            continue;
        }
        std::snprintf(buffer, sizeof buffer, "%02X ", bytes[i]);
        out.append(buffer);
        ascii.push_back(bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.');
    }
    out.append(" ").append(ascii);
}

QTextEdit::ExtraSelection Marked(const QTextBlock& block, int from, int to, const QColor& color) {
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(block);
    selection.cursor.setPosition(block.position() + from);
    selection.cursor.setPosition(block.position() + to, QTextCursor::KeepAnchor);
    selection.format.setBackground(color);
    return selection;
}

}  // namespace

PageHexView::PageHexView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("PageHexView");
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void PageHexView::Clear() {
    setExtraSelections({});
    clear();
}

void PageHexView::ShowPage(std::span<const uint8_t> page, uint64_t fileOffset, uint32_t first,
                           uint32_t count) {
    std::string text;
    text.reserve(page.size() / kBytesPerLine * 80);
    for (size_t line = 0; line < page.size(); line += kBytesPerLine) {
        if (line) text.push_back('\n');
        AppendLine(text, page.subspan(line, std::min<size_t>(kBytesPerLine, page.size() - line)),
                   fileOffset + line);
    }
    setExtraSelections({});
    setPlainText(QString::fromStdString(text));
    if (first >= page.size()) return;
    // A count of 0 becomes 1 and a count running past the page is cut at its end; e.g. a 4096-byte
    // page with first 4090 and count 20 marks 6 bytes.
    Highlight(first, std::clamp<uint32_t>(count, 1, static_cast<uint32_t>(page.size() - first)));
}

void PageHexView::Highlight(uint32_t first, uint32_t count) {
    const QColor color = palette().color(QPalette::Highlight).lighter(160);
    QList<QTextEdit::ExtraSelection> marks;
    const uint32_t end = first + count;
    for (uint32_t line = first / kBytesPerLine; line * kBytesPerLine < end; ++line) {
        const QTextBlock block = document()->findBlockByNumber(static_cast<int>(line));
        if (!block.isValid()) break;
        // The first double space ends the offset; for "00001000  " it is at index 8, so the hex
        // column starts at 10.
        const int hex = static_cast<int>(block.text().indexOf("  ")) + 2;
        // Sixteen "XX " fields plus the single separating space.
        const int ascii = hex + 3 * static_cast<int>(kBytesPerLine) + 1;
        const uint32_t from = std::max(first, line * kBytesPerLine) - line * kBytesPerLine;
        const uint32_t to = std::min(end, (line + 1) * kBytesPerLine) - line * kBytesPerLine;
        marks.push_back(Marked(block, hex + 3 * static_cast<int>(from),
                               hex + 3 * static_cast<int>(to) - 1, color));
        marks.push_back(
            Marked(block, ascii + static_cast<int>(from), ascii + static_cast<int>(to), color));
    }
    setExtraSelections(marks);
    QTextCursor at(document()->findBlockByNumber(static_cast<int>(first / kBytesPerLine)));
    setTextCursor(at);
    centerCursor();
}

QString PageHexView::HighlightedHex() const {
    QStringList hex;
    const QList<QTextEdit::ExtraSelection> marks = extraSelections();
    // Hex and ASCII marks alternate, line by line.
    for (qsizetype i = 0; i < marks.size(); i += 2) hex << marks[i].cursor.selectedText();
    return hex.join(' ');
}

}  // namespace pw::ui
