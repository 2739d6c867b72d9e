/*
 * Copies rows into one output table through a single INSERT built from its schema.
 * InsertableColumns marks generated columns hidden, InsertStatement leaves them out and records
 * which row value feeds each parameter, and OnRow binds, steps and resets that statement for every
 * row. The shared progress counter advances on each delivered row.
 */
#include "writer/row_inserter.h"

#include <cstdio>

#include "core/sql_quote.h"
#include "core/sql_tokenizer.h"

namespace pw {
namespace {

// A name for the rowid that no column of the table uses.
const char* RowidName(const TableInfo& table) {
    // Tried in order: a table with a column named rowid gets _rowid_, one with rowid and _rowid_
    // gets oid.
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const ColumnInfo& column : table.columns)
            taken = taken || EqualsIgnoringCase(column.name, candidate);
        if (!taken) return candidate;
    }
    // All three names belong to columns, so InsertStatement cannot name the rowid and it is not
    // kept.
    return nullptr;
}

}  // namespace

TableInfo InsertableColumns(SqliteConnection& output, const TableInfo& table) {
    TableInfo insertable = table;
    SqliteStatement statement;
    if (!output.Prepare("PRAGMA main.table_xinfo(" + QuoteIdentifier(table.name) + ")", statement))
        return insertable;
    // table_xinfo rows: cid, name, type, notnull, dflt_value, pk, hidden; hidden is 2
    // for a VIRTUAL generated column and 3 for a STORED one.
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const int64_t column = sqlite3_column_int64(statement.get(), 0);
        const int hidden = sqlite3_column_int(statement.get(), 6);
        // The cid indexes insertable.columns; a cid outside it is ignored.
        if (column >= 0 && static_cast<size_t>(column) < insertable.columns.size() &&
            (hidden == 2 || hidden == 3))
            insertable.columns[static_cast<size_t>(column)].hidden = true;
    }
    return insertable;
}

std::string InsertStatement(const TableInfo& table, bool keepRowid, bool& bindRowid,
                            std::vector<int>& columns) {
    columns.clear();
    // No rowid parameter when it is not kept, when the table has none, or when a column stands for
    // it and carries its value.
    const char* rowidName = !keepRowid || table.withoutRowid || table.RowidAliasColumn() >= 0
                                ? nullptr
                                : RowidName(table);
    bindRowid = rowidName != nullptr;
    std::string names, parameters;
    auto add = [&](const std::string& name) {
        if (!names.empty()) {
            names += ", ";
            parameters += ", ";
        }
        names += name;
        parameters += "?";
    };
    if (bindRowid) add(rowidName);
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].hidden) continue;
        add(QuoteIdentifier(table.columns[i].name));
        // Parameter k+1, or k+2 with a rowid, binds row.values[columns[k]].
        columns.push_back(static_cast<int>(i));
    }
    // OR ABORT overrides a stored ON CONFLICT REPLACE or IGNORE: a row that breaks a
    // constraint is refused and counted, never dropped in silence or put over another.
    return "INSERT OR ABORT INTO " + QuoteIdentifier(table.name) + "(" + names + ") VALUES(" +
           parameters + ")";
}

RowInserter::RowInserter(SqliteConnection& connection, const TableInfo& table, Host& host,
                         uint64_t& buildProgress, bool keepRowid)
    : connection_(connection), host_(host), buildProgress_(buildProgress) {
    ready_ =
        connection_.Prepare(InsertStatement(table, keepRowid, bindRowid_, columns_), statement_);
}

void RowInserter::OnRow(const RowView& row) {
    // Advanced before the insert, so failed rows count toward progress too.
    host_.SetProgressPosition(buildProgress_++);
    sqlite3_stmt* statement = statement_.get();
    int parameter = 1;
    if (bindRowid_) sqlite3_bind_int64(statement, parameter++, row.rowid);
    for (int column : columns_) {
        // A row with fewer values than the table has columns binds NULL for the rest; continue
        // skips the shared increment below, hence the increment here.
        if (static_cast<size_t>(column) >= row.values.size()) {
            sqlite3_bind_null(statement, parameter++);
            continue;
        }
        const Value& value = row.values[column];
        switch (value.kind) {
            case ValueKind::Null:
                sqlite3_bind_null(statement, parameter);
                break;
            case ValueKind::Integer:
                sqlite3_bind_int64(statement, parameter, value.integer);
                break;
            case ValueKind::Real:
                sqlite3_bind_double(statement, parameter, value.real);
                break;
            // A null pointer would bind NULL, so empty texts and blobs get a real one.
            case ValueKind::Text:
                // SQLITE_STATIC means SQLite does not copy the bytes; they stay valid here until
                // clear_bindings ends this call.
                sqlite3_bind_text64(statement, parameter,
                                    value.bytes.empty() ? "" : value.bytes.data(),
                                    value.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            case ValueKind::Blob:
                if (value.bytes.empty())
                    sqlite3_bind_zeroblob(statement, parameter, 0);
                else
                    sqlite3_bind_blob64(statement, parameter, value.bytes.data(),
                                        value.bytes.size(), SQLITE_STATIC);
                break;
        }
        ++parameter;
    }
    // Any result but SQLITE_DONE, such as a constraint refused under OR ABORT, is counted failed
    // and its message logged.
    if (sqlite3_step(statement) == SQLITE_DONE) {
        ++written;
    } else {
        ++failed;
        const char* message = sqlite3_errmsg(connection_.handle());
        std::printf("Error message: %s\n", message);
        host_.AddLogLine(message);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

}  // namespace pw
