#pragma once
// The grid's rows as text for the clipboard: tab-separated, one line per row, in the
// order shown. A value holding a tab, a line break or a double quote is put in double
// quotes with its quotes doubled, so that a spreadsheet reads it back as one cell.

#include <QString>
#include <vector>

namespace pw::ui {

class RecordModel;

// The cells of rows (shown positions) in columns, each row's cells tab-separated;
// headings first when asked for.
QString CopyText(const RecordModel& model, const std::vector<int>& rows,
                 const std::vector<int>& columns, bool headings);
// Every column of model.
std::vector<int> AllColumns(const RecordModel& model);
// Every shown row of model.
std::vector<int> AllShownRows(const RecordModel& model);

}  // namespace pw::ui
