/*
 * Closes a deleted-row search: fills the progress bar if stopped, logs the found count and
 * left-out copies, then reports lost file data.
 */
#include "core/deleted_row_load.h"

#include <string>

namespace pw {

void DeletedRowLoad::Finish(bool stopped) {
    if (stopped) progress_.Fill();
    std::string line = "Table " + load_.tableName + ": " + std::to_string(found_) +
                       (found_ == 1 ? " deleted row found" : " deleted rows found");
    if (copies_) line += ", " + std::to_string(copies_) + " old copies of live rows left out";
    engine_.host->AddLogLine(line);
    engine_.ReportLostFileData();
}

}  // namespace pw
