#include "writer/sqlite_connection.h"

namespace pw {

bool SqliteConnection::Open(const std::string& path) {
    Close();
    int result =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        error_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        Close();
        return false;
    }
    Harden();
    return true;
}

// What the connection builds from may come from an adversary's file. Defensive mode
// refuses writable_schema and the other ways of writing a database file behind SQLite's
// back; functions that are not innocuous may not run from the schema; the tokenizer
// function that takes and hands out C pointers and extension loading are off; and no
// other database file may be attached.
void SqliteConnection::Harden() {
    const int settings[][2] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                               {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                               {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                               {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}};
    for (const auto& [option, value] : settings)
        sqlite3_db_config(db_, option, value, static_cast<int*>(nullptr));
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
}

void SqliteConnection::Close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteConnection::Execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error_ = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
}

bool SqliteConnection::Prepare(const std::string& sql, SqliteStatement& statement) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), statement.out(),
                           nullptr) == SQLITE_OK)
        return true;
    error_ = sqlite3_errmsg(db_);
    return false;
}

bool SqliteConnection::TableExists(const std::string& name) {
    SqliteStatement statement;
    if (!Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", statement))
        return false;
    sqlite3_bind_text(statement.get(), 1, name.data(), static_cast<int>(name.size()),
                      SQLITE_STATIC);
    return sqlite3_step(statement.get()) == SQLITE_ROW;
}

}  // namespace pw
