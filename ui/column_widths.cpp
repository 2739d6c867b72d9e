/*
 * Measures each grid column's starting width from its heading plus 24 pixels and each sampled
 * cell's widest line plus 14, then clamps the largest to 40 to 480. For example, a 60-pixel
 * heading gives 84, and a 500-pixel cell raises that to 514, which is clamped to 480.
 */
#include "ui/column_widths.h"

#include <algorithm>

#include "ui/record_model.h"

namespace pw::ui {
namespace {

// Room for the cell's margins and the header's sort arrow.
constexpr int kCellPadding = 14;
constexpr int kHeadingPadding = 24;

// A multi-line text is shown on one line; its widest line counts.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        width = std::max(width, metrics.horizontalAdvance(line.toString()));
    return width;
}

}  // namespace

std::vector<int> SampleColumnWidths(const RecordModel& model, const QFontMetrics& cells,
                                    const QFontMetrics& headings, uint64_t sampleRows) {
    const int columns = model.GridColumns();
    // A sampleRows of 0 measures headings only, and a table shorter than the sample is measured
    // whole.
    const uint64_t rows = std::min(model.RowTotal(), sampleRows);
    std::vector<int> widths(static_cast<size_t>(columns), kMinColumnWidth);
    for (int column = 0; column < columns; ++column) {
        const QString heading =
            model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        int width = headings.horizontalAdvance(heading) + kHeadingPadding;
        for (uint64_t row = 0; row < rows; ++row)
            width = std::max(width, TextWidth(cells, model.CellText(row, column)) + kCellPadding);
        widths[static_cast<size_t>(column)] = std::clamp(width, kMinColumnWidth, kMaxColumnWidth);
    }
    return widths;
}

}  // namespace pw::ui
