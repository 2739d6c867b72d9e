/*
 * Creates, changes and reads SQLite databases for tests through the C API, and supplies the owned
 * value type that tests use to compare rows. A file-local Connection opens on construction and
 * closes on destruction, turning a failed open or statement into std::runtime_error. QueryRows
 * reads every result row into OwnedValues, which operator== compares and Describe prints.
 */
#include "tests/support/sqlite_db.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace pw::test {
namespace {

struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const std::string& path,
                        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open_v2 " + path + ": " + sqlite3_errmsg(db));
    }
    ~Connection() { sqlite3_close(db); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("sqlite3_exec: " + message + " in: " + sql.substr(0, 200));
        }
    }
};

}  // namespace

void CreateDatabase(const std::string& path, const std::string& script,
                    const DatabaseOptions& options) {
    // Removing any existing file means the page size, encoding and vacuum settings below apply to
    // a new, empty database.
    std::remove(path.c_str());
    Connection connection(path);
    // page_size, encoding and auto_vacuum=FULL take effect only before the first table is written,
    // so all of them come before the script.
    connection.Exec("PRAGMA page_size=" + std::to_string(options.pageSize) + ";");
    connection.Exec("PRAGMA encoding='" + options.encoding + "';");
    if (options.autoVacuum) connection.Exec("PRAGMA auto_vacuum=FULL;");
    if (options.reservedBytes) {
        int reserved = options.reservedBytes;
        // The file control takes the byte count through a pointer to an int, hence the local copy.
        if (sqlite3_file_control(connection.db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved) !=
            SQLITE_OK)
            throw std::runtime_error("cannot reserve bytes");
    }
    // The ";" before COMMIT lets a script end with or without its own semicolon, and the single
    // transaction applies the whole script at once.
    connection.Exec("BEGIN;" + script + ";COMMIT;");
}

void ExecuteSql(const std::string& path, const std::string& script) {
    Connection connection(path);
    connection.Exec(script);
}

OwnedValue OwnedValue::From(const Value& value) {
    OwnedValue owned;
    owned.kind = value.kind;
    owned.integer = value.integer;
    owned.real = value.real;
    // The bytes are copied into a std::string, so the owned value keeps them after the source is
    // gone.
    owned.bytes = std::string(value.bytes);
    return owned;
}

bool operator==(const OwnedValue& a, const OwnedValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case ValueKind::Null:
            return true;
        case ValueKind::Integer:
            return a.integer == b.integer;
        case ValueKind::Real:
            // The bitwise test lets a NaN equal a NaN with the same bits, and the value test lets
            // 0.0 equal -0.0.
            return std::memcmp(&a.real, &b.real, sizeof a.real) == 0 || a.real == b.real;
        default:
            // Text and Blob reach this branch; the kind check above stops a text from equalling a
            // blob with the same bytes.
            return a.bytes == b.bytes;
    }
}

std::string Describe(const OwnedValue& value) {
    switch (value.kind) {
        case ValueKind::Null:
            return "NULL";
        case ValueKind::Integer:
            return "int " + std::to_string(value.integer);
        case ValueKind::Real: {
            char buffer[40];
            // %.17g prints enough digits to tell any two doubles apart: 0.1 prints as "real
            // 0.10000000000000001".
            std::snprintf(buffer, sizeof buffer, "real %.17g", value.real);
            return buffer;
        }
        case ValueKind::Text:
            return "text '" + value.bytes + "'";
        case ValueKind::Blob:
            return "blob of " + std::to_string(value.bytes.size()) + " bytes";
    }
    return "?";
}

std::vector<OwnedRow> QueryRows(const std::string& path, const std::string& sql) {
    // Opened read-only, so a query cannot change the file it checks.
    Connection connection(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(connection.db));
    std::vector<OwnedRow> rows;
    // Rows are read until sqlite3_step returns anything other than a row.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        OwnedRow row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            OwnedValue value;
            switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    value.kind = ValueKind::Integer;
                    value.integer = sqlite3_column_int64(statement, i);
                    break;
                case SQLITE_FLOAT:
                    value.kind = ValueKind::Real;
                    value.real = sqlite3_column_double(statement, i);
                    break;
                case SQLITE_TEXT:
                    value.kind = ValueKind::Text;
                    // Taking the length from sqlite3_column_bytes keeps any zero bytes inside the
                    // text.
                    value.bytes.assign(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                        static_cast<size_t>(sqlite3_column_bytes(statement, i)));
                    break;
                case SQLITE_BLOB:
                    value.kind = ValueKind::Blob;
                    // SQLite returns a null pointer for a zero-length blob, which leaves bytes
                    // empty.
                    if (const void* blob = sqlite3_column_blob(statement, i))
                        value.bytes.assign(static_cast<const char*>(blob),
                                           static_cast<size_t>(sqlite3_column_bytes(statement, i)));
                    break;
                // NULL columns keep the default-constructed value.
                default:
                    break;
            }
            row.push_back(std::move(value));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

std::vector<std::string> QueryColumn(const std::string& path, const std::string& sql) {
    std::vector<std::string> column;
    for (const OwnedRow& row : QueryRows(path, sql))
        column.push_back(row.empty()                         ? ""
                         : row[0].kind == ValueKind::Integer ? std::to_string(row[0].integer)
                                                             : row[0].bytes);
    return column;
}

}  // namespace pw::test
