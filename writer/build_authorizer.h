#pragma once
// The gatekeeper of the rebuilt database's connection. The CREATE texts the build
// replays come from the file, and the file may have been made by an adversary: a text
// is data, never a script. Before each statement the build says what that statement is
// for; while it is prepared, SQLite asks this authorizer about every action it compiles,
// and only the actions of that one purpose are allowed. Anything else (ATTACH, PRAGMA,
// a DROP, a query, a second CREATE, a function outside the short list of plain ones) is
// refused, so the statement fails to prepare and never runs.

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "core/schema.h"

namespace pw {

class BuildAuthorizer {
  public:
    // Installed on connection for as long as the object lives.
    explicit BuildAuthorizer(sqlite3* connection);
    ~BuildAuthorizer();
    BuildAuthorizer(const BuildAuthorizer&) = delete;
    BuildAuthorizer& operator=(const BuildAuthorizer&) = delete;

    // The next statement creates the object name of this kind in the main database,
    // and nothing else.
    void ExpectCreate(ObjectKind kind, const std::string& name);
    // The next statement creates the virtual table name of module (one of the modules
    // whose tables Pagewright reads) and, through the module, its own tables (name_...).
    void ExpectCreateVirtual(const std::string& name, const char* module);
    // The next statement inserts rows into table, and nothing else.
    void ExpectInsert(const std::string& table);
    // The next statement inserts rows into the virtual table name, or ends the
    // transaction they went in by: its module then reads and writes its own tables
    // (name_...) and may read any table of the output.
    void ExpectInsertThrough(const std::string& name);
    // The next statement deletes the rows of table, and nothing else.
    void ExpectDelete(const std::string& table);
    // The next statement begins or ends a transaction.
    void ExpectTransaction();
    // The next statements read the output to check it: integrity_check, the columns of a
    // table (table_xinfo) and counts of rows.
    void ExpectCheck();

    // Whether the statement prepared since the last Expect did what it was announced
    // for: a create created exactly its object, and nothing was refused.
    bool Fulfilled() const;
    // The first refused action in words ("it runs ATTACH"), "" when none was refused.
    const std::string& refusal() const { return refusal_; }

  private:
    enum class Purpose {
        Nothing,
        Create,
        CreateVirtual,
        Insert,
        InsertThrough,
        Delete,
        Transaction,
        Check
    };

    static int Callback(void* self, int action, const char* first, const char* second,
                        const char* database, const char* trigger);
    bool Allows(int action, const char* first, const char* second, const char* database);
    bool AllowsCreate(int action, const char* first, const char* second, const char* database);
    bool AllowsVirtual(int action, const char* first, const char* second, const char* database);
    // A table the virtual table's module makes for it: its name, "_", anything.
    bool IsModuleTable(const char* table) const;
    void Expect(Purpose purpose, ObjectKind kind, const std::string& name);

    sqlite3* connection_;
    Purpose purpose_ = Purpose::Nothing;
    ObjectKind kind_ = ObjectKind::Table;
    std::string name_;
    std::string module_;
    int creates_ = 0;
    std::string refusal_;
};

// Whether a function is one of SQLite's plain built-ins: it computes a value from its
// arguments and touches nothing outside them (no extension loading, no tokenizer
// pointers, no connection state).
bool IsPlainFunction(const char* name);

// sqlite_sequence: SQLite keeps the AUTOINCREMENT counters in it and writes to it itself.
bool IsSequenceTable(std::string_view name);

}  // namespace pw
