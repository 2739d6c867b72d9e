#pragma once
// The last step of a build before its output may replace anything: SQLite itself finds
// the rebuilt database sound, and it holds exactly the tables and rows the report is
// about to claim.

#include <string>

#include "core/repair_report.h"
#include "writer/build_authorizer.h"
#include "writer/sqlite_connection.h"

namespace pw {

// "" when the output passes; otherwise the first fault found, for the log and the user.
std::string CheckRebuiltDatabase(SqliteConnection& output, BuildAuthorizer& authorizer,
                                 const RepairReport& report);

}  // namespace pw
