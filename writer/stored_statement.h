#pragma once
// Replaying a stored CREATE text into the rebuilt database, as one statement of the
// object's own kind and name. The text comes from the file: whatever it holds past
// that one statement, or besides creating that object, keeps it from running at all.

#include <string>
#include <string_view>

#include "core/schema.h"
#include "writer/build_authorizer.h"
#include "writer/sqlite_connection.h"

namespace pw {

// Creates the object name of kind from text (stored, or generated from what was parsed
// of it). "" when it was created; otherwise why not,
// for the log: what the text would have done besides ("it runs ATTACH", "text follows
// the statement"), or SQLite's own error.
std::string CreateObject(SqliteConnection& output, BuildAuthorizer& authorizer, ObjectKind kind,
                         const std::string& name, std::string_view text);

// The same for a stored CREATE VIRTUAL TABLE text of module: its module makes the
// tables it keeps the rows in as the statement runs.
std::string CreateVirtualTable(SqliteConnection& output, BuildAuthorizer& authorizer,
                               const std::string& name, const char* module, std::string_view text);

}  // namespace pw
