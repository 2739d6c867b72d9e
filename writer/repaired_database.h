#pragma once
// The rebuilt database: a new SQLite file with the requested tables (schema and rows),
// then the requested indexes, views and triggers, written through the SQLite 3 library.
// When the request asks for deleted rows, each table with deleted rows is followed by a
// table of them, named after it + "_deleted"; when it asks for history rows, each with
// rows of earlier versions by a table of them, named after it + "_history", whose first
// column "version" says where each row was read.
//
// It is written to a temporary file beside the output and renamed over it only when
// complete, so neither the source nor an existing output is ever half-replaced. Each
// table's rows go in within one transaction, through one prepared statement.

#include <string>

#include "core/repair_request.h"
#include "core/sqlite_base.h"
#include "writer/build_authorizer.h"
#include "writer/sqlite_connection.h"

namespace pw {

// How the two engines' builds differ in what they report.
struct RepairStyle {
    const char* creatingLine;  // the first log line
    bool askBeforeCounting;    // an existing output is weighed before the row count
    bool fillProgressAtEnd;    // a last progress position at the total
    int pageSize;              // the output's page size; 0 for the library's default
};

RepairStyle Format3RepairStyle(const sqlite_base& engine);
RepairStyle Format2RepairStyle();

// Builds the rebuilt database of the request's objects into its output path (empty:
// BuildRepairedPath of the source). Fills engine.repairReport; false when nothing was
// written (an existing output the request may not replace, an output that could not be
// written, or a stop: the host's stop flag is read between tables, between objects and
// by the loads).
bool WriteRepairedDatabase(sqlite_base& engine, const RepairRequest& request,
                           const RepairStyle& style);

// "CREATE TABLE" for a table whose stored statement SQLite no longer accepts or the
// build refuses: the columns with their declared types (unless withTypes is false),
// names quoted.
std::string GeneratedCreateTable(const TableInfo& table, bool withTypes = true);

// Creates the table from GeneratedCreateTable, through the same one-statement check as
// a stored text, without the declared types when SQLite refuses them. "" when created,
// otherwise why not.
std::string CreateGeneratedTable(SqliteConnection& output, BuildAuthorizer& authorizer,
                                 const TableInfo& table);

}  // namespace pw
