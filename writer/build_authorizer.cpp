#include "writer/build_authorizer.h"

#include <string_view>

#include "core/sql_tokenizer.h"

namespace pw {
namespace {

// SQLite's built-in functions that only compute a value from their arguments: what a
// CHECK, a generated column, an index expression or a partial index's WHERE may call.
// Left out on purpose: load_extension, fts3_tokenizer (it reads and sets a C pointer),
// the functions that read the connection's state (changes, last_insert_rowid,
// total_changes, sqlite_offset), and anything an extension or a later version adds.
constexpr std::string_view kPlainFunctions[] = {
    // core scalars
    "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif",
    "instr", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif",
    "octet_length", "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign",
    "soundex", "sqlite_source_id", "sqlite_version", "substr", "substring", "trim", "typeof",
    "unhex", "unicode", "unlikely", "upper", "zeroblob",
    // date and time
    "date", "time", "datetime", "julianday", "unixepoch", "strftime", "timediff", "current_date",
    "current_time", "current_timestamp",
    // aggregates and window functions
    "avg", "count", "group_concat", "string_agg", "sum", "total", "row_number", "rank",
    "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value", "last_value",
    "nth_value",
    // mathematics
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
    "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians",
    "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
    // JSON
    "json", "json_array", "json_array_length", "json_extract", "json_insert", "json_object",
    "json_patch", "json_remove", "json_replace", "json_set", "json_type", "json_valid",
    "json_quote", "json_group_array", "json_group_object", "->", "->>"};

// The action codes of sqlite3.h, named as the statements that cause them.
const char* ActionName(int action) {
    switch (action) {
        case SQLITE_CREATE_INDEX:
            return "CREATE INDEX";
        case SQLITE_CREATE_TABLE:
            return "CREATE TABLE";
        case SQLITE_CREATE_TRIGGER:
            return "CREATE TRIGGER";
        case SQLITE_CREATE_VIEW:
            return "CREATE VIEW";
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TEMP_VIEW:
            return "CREATE TEMP";
        case SQLITE_CREATE_VTABLE:
            return "CREATE VIRTUAL TABLE";
        case SQLITE_DELETE:
            return "DELETE";
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_VIEW:
        case SQLITE_DROP_TEMP_INDEX:
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_DROP_TEMP_TRIGGER:
        case SQLITE_DROP_TEMP_VIEW:
        case SQLITE_DROP_VTABLE:
            return "DROP";
        case SQLITE_INSERT:
            return "INSERT";
        case SQLITE_UPDATE:
            return "UPDATE";
        case SQLITE_PRAGMA:
            return "PRAGMA";
        case SQLITE_READ:
            return "a read";
        case SQLITE_SELECT:
            return "a query";
        case SQLITE_TRANSACTION:
            return "a transaction";
        case SQLITE_ATTACH:
            return "ATTACH";
        case SQLITE_DETACH:
            return "DETACH";
        case SQLITE_ALTER_TABLE:
            return "ALTER TABLE";
        case SQLITE_REINDEX:
            return "REINDEX";
        case SQLITE_ANALYZE:
            return "ANALYZE";
        case SQLITE_SAVEPOINT:
            return "a savepoint";
        case SQLITE_RECURSIVE:
            return "a recursive query";
        default:
            return "an action of its own";
    }
}

int CreateAction(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Table:
            return SQLITE_CREATE_TABLE;
        case ObjectKind::Index:
            return SQLITE_CREATE_INDEX;
        case ObjectKind::View:
            return SQLITE_CREATE_VIEW;
        case ObjectKind::Trigger:
            break;
    }
    return SQLITE_CREATE_TRIGGER;
}

bool IsMain(const char* database) {
    return database && std::string_view(database) == "main";
}

bool IsAutomaticIndex(const char* index, const std::string& table) {
    const std::string prefix = "sqlite_autoindex_" + table + "_";
    return index && std::string_view(index).size() > prefix.size() &&
           EqualsIgnoringCase(std::string_view(index).substr(0, prefix.size()), prefix);
}

bool IsSchemaTable(const char* table) {
    return table && EqualsIgnoringCase(table, "sqlite_master");
}

// "it runs ATTACH", "it runs INSERT sqlite_temp_master in database temp", "it calls
// fts3_tokenizer()".
std::string Refusal(int action, const char* first, const char* second, const char* database) {
    if (action == SQLITE_FUNCTION) return std::string("it calls ") + (second ? second : "") + "()";
    std::string refusal = std::string("it runs ") + ActionName(action);
    if (first && *first && action != SQLITE_ATTACH) refusal += std::string(" ") + first;
    if (database && *database && !IsMain(database))
        refusal += std::string(" in database ") + database;
    return refusal;
}

}  // namespace

bool IsPlainFunction(const char* name) {
    if (!name) return false;
    for (std::string_view plain : kPlainFunctions)
        if (EqualsIgnoringCase(plain, name)) return true;
    return false;
}

bool IsSequenceTable(std::string_view name) {
    return EqualsIgnoringCase(name, "sqlite_sequence");
}

BuildAuthorizer::BuildAuthorizer(sqlite3* connection) : connection_(connection) {
    sqlite3_set_authorizer(connection_, &BuildAuthorizer::Callback, this);
}

BuildAuthorizer::~BuildAuthorizer() {
    sqlite3_set_authorizer(connection_, nullptr, nullptr);
}

void BuildAuthorizer::Expect(Purpose purpose, ObjectKind kind, const std::string& name) {
    purpose_ = purpose;
    kind_ = kind;
    name_ = name;
    creates_ = 0;
    refusal_.clear();
}

void BuildAuthorizer::ExpectCreate(ObjectKind kind, const std::string& name) {
    Expect(Purpose::Create, kind, name);
}
void BuildAuthorizer::ExpectCreateVirtual(const std::string& name, const char* module) {
    Expect(Purpose::CreateVirtual, ObjectKind::Table, name);
    module_ = module;
}
void BuildAuthorizer::ExpectInsert(const std::string& table) {
    Expect(Purpose::Insert, ObjectKind::Table, table);
}
void BuildAuthorizer::ExpectInsertThrough(const std::string& name) {
    Expect(Purpose::InsertThrough, ObjectKind::Table, name);
}
void BuildAuthorizer::ExpectDelete(const std::string& table) {
    Expect(Purpose::Delete, ObjectKind::Table, table);
}
void BuildAuthorizer::ExpectTransaction() {
    Expect(Purpose::Transaction, ObjectKind::Table, "");
}
void BuildAuthorizer::ExpectCheck() {
    Expect(Purpose::Check, ObjectKind::Table, "");
}

bool BuildAuthorizer::Fulfilled() const {
    const bool creates = purpose_ == Purpose::Create || purpose_ == Purpose::CreateVirtual;
    return refusal_.empty() && (!creates || creates_ == 1);
}

int BuildAuthorizer::Callback(void* self, int action, const char* first, const char* second,
                              const char* database, const char*) {
    auto& authorizer = *static_cast<BuildAuthorizer*>(self);
    if (authorizer.Allows(action, first, second, database)) return SQLITE_OK;
    if (authorizer.refusal_.empty()) authorizer.refusal_ = Refusal(action, first, second, database);
    return SQLITE_DENY;
}

// Reading a column and calling a plain function only compile into the statement; a
// create of the expected object also writes its row of sqlite_master.
bool BuildAuthorizer::Allows(int action, const char* first, const char* second,
                             const char* database) {
    if (action == SQLITE_FUNCTION) return IsPlainFunction(second);
    switch (purpose_) {
        case Purpose::Nothing:
            return false;
        case Purpose::Transaction:
            return action == SQLITE_TRANSACTION;
        case Purpose::Insert:
        case Purpose::Delete: {
            const int write = purpose_ == Purpose::Insert ? SQLITE_INSERT : SQLITE_DELETE;
            return IsMain(database) &&
                   ((action == write && first && EqualsIgnoringCase(first, name_)) ||
                    action == SQLITE_READ);
        }
        case Purpose::Check:
            return action == SQLITE_SELECT || action == SQLITE_READ ||
                   (action == SQLITE_PRAGMA && first &&
                    (EqualsIgnoringCase(first, "integrity_check") ||
                     EqualsIgnoringCase(first, "table_xinfo")));
        case Purpose::Create:
            return AllowsCreate(action, first, second, database);
        case Purpose::CreateVirtual:
        case Purpose::InsertThrough:
            return AllowsVirtual(action, first, second, database);
    }
    return false;
}

bool BuildAuthorizer::IsModuleTable(const char* table) const {
    const std::string_view name = table ? table : "";
    return name.size() > name_.size() + 1 && name[name_.size()] == '_' &&
           EqualsIgnoringCase(name.substr(0, name_.size()), name_);
}

// The module's own statements run while the one statement runs, under the same checks:
// they may make, read and write only the virtual table's own tables.
bool BuildAuthorizer::AllowsVirtual(int action, const char* first, const char* second,
                                    const char* database) {
    const bool creating = purpose_ == Purpose::CreateVirtual;
    if (action == SQLITE_SELECT) return true;  // a query names its tables in its reads
    // The rows' transaction ends as the module's writes of them do.
    if (action == SQLITE_TRANSACTION) return !creating;
    // Modules size their blocks by the page size and watch for changes by others; both
    // pragmas only read, and only with no value given.
    if (action == SQLITE_PRAGMA)
        return !second && (!database || IsMain(database)) && first &&
               (EqualsIgnoringCase(first, "page_size") ||
                EqualsIgnoringCase(first, "data_version"));
    if (!IsMain(database)) return false;
    switch (action) {
        case SQLITE_READ:
            return true;
        case SQLITE_CREATE_VTABLE:
            return creating && first && EqualsIgnoringCase(first, name_) && second &&
                   EqualsIgnoringCase(second, module_) && ++creates_ == 1;
        case SQLITE_CREATE_TABLE:
            return creating && IsModuleTable(first);
        case SQLITE_CREATE_INDEX:
            return creating && IsModuleTable(second);
        case SQLITE_INSERT:
            if (!creating && first && EqualsIgnoringCase(first, name_)) return true;
            [[fallthrough]];
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            return IsModuleTable(first) || (creating && IsSchemaTable(first));
        default:
            return false;
    }
}

bool BuildAuthorizer::AllowsCreate(int action, const char* first, const char* second,
                                   const char* database) {
    if (!IsMain(database)) return false;
    switch (action) {
        case SQLITE_READ:
            return true;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
            return IsSchemaTable(first);
        // Creating an index fills it from the rows already in.
        case SQLITE_REINDEX:
            return kind_ == ObjectKind::Index && first && EqualsIgnoringCase(first, name_);
        // A table's PRIMARY KEY or UNIQUE constraint comes with an index of SQLite's own,
        // named so that no statement may create one like it.
        case SQLITE_CREATE_INDEX:
            if (kind_ == ObjectKind::Table && IsAutomaticIndex(first, name_) && second &&
                EqualsIgnoringCase(second, name_))
                return true;
            break;
        // The first AUTOINCREMENT table brings SQLite's table of counters, a name no
        // statement may create.
        case SQLITE_CREATE_TABLE:
            if (kind_ == ObjectKind::Table && first && IsSequenceTable(first) &&
                !EqualsIgnoringCase(name_, first))
                return true;
            break;
        default:
            break;
    }
    if (action != CreateAction(kind_) || !first || !EqualsIgnoringCase(first, name_)) return false;
    return ++creates_ == 1;
}

}  // namespace pw
