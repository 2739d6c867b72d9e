#include "writer/stored_statement.h"

#include <climits>

#include "core/sql_tokenizer.h"

namespace pw {
namespace {

// Only the separators may follow the statement: blanks, comments and semicolons. A
// zero byte ends the text for SQLite, so what stands after one counts as well.
bool OnlySeparators(std::string_view rest) {
    for (const Token& token : TokenizeSql(rest))
        if (!token.Is(';')) return false;
    return true;
}

// Runs text as the one statement the authorizer was told to expect: what creates the
// object, named in words for the log.
std::string RunCreate(SqliteConnection& output, BuildAuthorizer& authorizer, std::string_view text,
                      const std::string& what) {
    // A text read up to its buffer's end may carry the zero bytes that ended it.
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (text.size() >= INT_MAX) return "the text is too long";
    sqlite3* db = output.handle();
    SqliteStatement statement;
    const char* tail = nullptr;
    const int prepared =
        sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), statement.out(), &tail);
    if (!authorizer.refusal().empty()) return authorizer.refusal();
    if (prepared != SQLITE_OK) return sqlite3_errmsg(db);
    if (!statement.get()) return "it holds no statement";
    const size_t used = tail ? static_cast<size_t>(tail - text.data()) : text.size();
    if (!OnlySeparators(text.substr(used))) return "text follows the statement";
    if (!authorizer.Fulfilled()) return "it does not create the " + what;
    // A virtual table's module runs statements of its own as this one runs.
    if (sqlite3_step(statement.get()) != SQLITE_DONE)
        return authorizer.refusal().empty() ? sqlite3_errmsg(db) : authorizer.refusal();
    return "";
}

}  // namespace

std::string CreateObject(SqliteConnection& output, BuildAuthorizer& authorizer, ObjectKind kind,
                         const std::string& name, std::string_view text) {
    authorizer.ExpectCreate(kind, name);
    return RunCreate(output, authorizer, text, std::string(ObjectKindWord(kind)) + " " + name);
}

std::string CreateVirtualTable(SqliteConnection& output, BuildAuthorizer& authorizer,
                               const std::string& name, const char* module, std::string_view text) {
    authorizer.ExpectCreateVirtual(name, module);
    return RunCreate(output, authorizer, text, std::string(module) + " table " + name);
}

}  // namespace pw
