/*
 * Builds clipboard text line by line: AppendLine walks the column list with a callback giving one
 * cell's text, so headings and cells share AppendCell's quoting.
 */
#include "ui/grid_copy.h"

#include <numeric>

#include "ui/record_model.h"

namespace pw::ui {
namespace {

void AppendCell(QString& out, const QString& text) {
    // Text without these characters goes in as it stands; a"b becomes "a""b".
    if (!text.contains('\t') && !text.contains('\n') && !text.contains('\r') &&
        !text.contains('"')) {
        out += text;
        return;
    }
    out += '"';
    out += QString(text).replace('"', "\"\"");
    out += '"';
}

template <class CellText>
void AppendLine(QString& out, const std::vector<int>& columns, CellText&& cell) {
    for (size_t i = 0; i < columns.size(); ++i) {
        // A tab goes before every cell but the first, and every line, the last included, ends in a
        // line feed.
        if (i) out += '\t';
        AppendCell(out, cell(columns[i]));
    }
    out += '\n';
}

}  // namespace

QString CopyText(const RecordModel& model, const std::vector<int>& rows,
                 const std::vector<int>& columns, bool headings) {
    QString out;
    if (headings) AppendLine(out, columns, [&](int column) { return model.Heading(column); });
    for (int row : rows)
        AppendLine(out, columns,
                   [&](int column) { return model.CellText(static_cast<uint64_t>(row), column); });
    return out;
}

std::vector<int> AllColumns(const RecordModel& model) {
    // Positions 0 to n - 1: three columns give {0, 1, 2}.
    std::vector<int> columns(static_cast<size_t>(model.GridColumns()));
    std::iota(columns.begin(), columns.end(), 0);
    return columns;
}

std::vector<int> AllShownRows(const RecordModel& model) {
    std::vector<int> rows(static_cast<size_t>(model.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

}  // namespace pw::ui
