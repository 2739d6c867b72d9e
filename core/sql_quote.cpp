/*
 * Decides whether a name can stand bare in an SQL statement, and quotes it when it cannot.
 * NeedsQuoting rejects an empty name, a leading digit, or any ASCII character other than a letter,
 * digit or underscore. Only after that does it ask IsKeyword whether the name matches an entry of
 * kKeywords, regardless of case. QuoteIdentifier always wraps the name in double quotes, and
 * IdentifierForStatement joins the two so that a plain name passes unchanged.
 */
#include "core/sql_quote.h"

#include <algorithm>
#include <array>

namespace pw {
namespace {

// SQLite's keywords; a name equal to one of them must be quoted.
constexpr std::array<std::string_view, 147> kKeywords = {"ABORT",
                                                         "ACTION",
                                                         "ADD",
                                                         "AFTER",
                                                         "ALL",
                                                         "ALTER",
                                                         "ALWAYS",
                                                         "ANALYZE",
                                                         "AND",
                                                         "AS",
                                                         "ASC",
                                                         "ATTACH",
                                                         "AUTOINCREMENT",
                                                         "BEFORE",
                                                         "BEGIN",
                                                         "BETWEEN",
                                                         "BY",
                                                         "CASCADE",
                                                         "CASE",
                                                         "CAST",
                                                         "CHECK",
                                                         "COLLATE",
                                                         "COLUMN",
                                                         "COMMIT",
                                                         "CONFLICT",
                                                         "CONSTRAINT",
                                                         "CREATE",
                                                         "CROSS",
                                                         "CURRENT",
                                                         "CURRENT_DATE",
                                                         "CURRENT_TIME",
                                                         "CURRENT_TIMESTAMP",
                                                         "DATABASE",
                                                         "DEFAULT",
                                                         "DEFERRABLE",
                                                         "DEFERRED",
                                                         "DELETE",
                                                         "DESC",
                                                         "DETACH",
                                                         "DISTINCT",
                                                         "DO",
                                                         "DROP",
                                                         "EACH",
                                                         "ELSE",
                                                         "END",
                                                         "ESCAPE",
                                                         "EXCEPT",
                                                         "EXCLUDE",
                                                         "EXCLUSIVE",
                                                         "EXISTS",
                                                         "EXPLAIN",
                                                         "FAIL",
                                                         "FILTER",
                                                         "FIRST",
                                                         "FOLLOWING",
                                                         "FOR",
                                                         "FOREIGN",
                                                         "FROM",
                                                         "FULL",
                                                         "GENERATED",
                                                         "GLOB",
                                                         "GROUP",
                                                         "GROUPS",
                                                         "HAVING",
                                                         "IF",
                                                         "IGNORE",
                                                         "IMMEDIATE",
                                                         "IN",
                                                         "INDEX",
                                                         "INDEXED",
                                                         "INITIALLY",
                                                         "INNER",
                                                         "INSERT",
                                                         "INSTEAD",
                                                         "INTERSECT",
                                                         "INTO",
                                                         "IS",
                                                         "ISNULL",
                                                         "JOIN",
                                                         "KEY",
                                                         "LAST",
                                                         "LEFT",
                                                         "LIKE",
                                                         "LIMIT",
                                                         "MATCH",
                                                         "MATERIALIZED",
                                                         "NATURAL",
                                                         "NO",
                                                         "NOT",
                                                         "NOTHING",
                                                         "NOTNULL",
                                                         "NULL",
                                                         "NULLS",
                                                         "OF",
                                                         "OFFSET",
                                                         "ON",
                                                         "OR",
                                                         "ORDER",
                                                         "OTHERS",
                                                         "OUTER",
                                                         "OVER",
                                                         "PARTITION",
                                                         "PLAN",
                                                         "PRAGMA",
                                                         "PRECEDING",
                                                         "PRIMARY",
                                                         "QUERY",
                                                         "RAISE",
                                                         "RANGE",
                                                         "RECURSIVE",
                                                         "REFERENCES",
                                                         "REGEXP",
                                                         "REINDEX",
                                                         "RELEASE",
                                                         "RENAME",
                                                         "REPLACE",
                                                         "RESTRICT",
                                                         "RETURNING",
                                                         "RIGHT",
                                                         "ROLLBACK",
                                                         "ROW",
                                                         "ROWS",
                                                         "SAVEPOINT",
                                                         "SELECT",
                                                         "SET",
                                                         "TABLE",
                                                         "TEMP",
                                                         "TEMPORARY",
                                                         "THEN",
                                                         "TIES",
                                                         "TO",
                                                         "TRANSACTION",
                                                         "TRIGGER",
                                                         "UNBOUNDED",
                                                         "UNION",
                                                         "UNIQUE",
                                                         "UPDATE",
                                                         "USING",
                                                         "VACUUM",
                                                         "VALUES",
                                                         "VIEW",
                                                         "VIRTUAL",
                                                         "WHEN",
                                                         "WHERE",
                                                         "WINDOW",
                                                         "WITH",
                                                         "WITHOUT"};

// Called only by NeedsQuoting after the name has passed the character test, so it sees only
// non-empty names made of ASCII letters, digits, underscores and bytes of 0x80 and above.
bool IsKeyword(std::string_view name) {
    std::string upper(name);
    // Folds only a to z, by subtracting 32 (the distance between the ASCII cases), and leaves
    // digits, underscores and bytes of 0x80 and above untouched. Unlike std::toupper, this does
    // not depend on the C locale. Example: "Where" becomes "WHERE".
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    // The std::string is compared with each string_view entry by content and length, so "IN"
    // matches only "IN" and not "INDEX" or "INTO".
    return std::find(kKeywords.begin(), kKeywords.end(), upper) != kKeywords.end();
}

}  // namespace

// True when the name cannot appear bare. Each rule below that rejects the name returns at once,
// and the keyword lookup runs last, only for names that passed every character test.
bool NeedsQuoting(std::string_view name) {
    // An empty name has no bare form, and a leading digit would read as a number: "2col" is quoted
    // even though every character in it is plain.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return true;
    for (char c : name) {
        // Plain means an ASCII letter, digit or underscore, or any byte of 0x80 and above, so
        // UTF-8 names such as "café" pass unquoted. The cast matters where char is signed: there
        // such bytes are negative and would fail the test without it. A blank, a hyphen or a quote
        // makes the name need quoting, as with "my table".
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '_' || static_cast<unsigned char>(c) >= 0x80;
        if (!plain) return true;
    }
    // Reached only by non-empty names of plain characters that do not start with a digit: "order"
    // is quoted here, while "orders" or "_id" stay bare.
    return IsKeyword(name);
}

// Quotes unconditionally, whether or not NeedsQuoting would require it; IdentifierForStatement is
// the path that leaves a plain name bare.
std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        // Each inner double quote is written twice, which is how SQL escapes it inside a quoted
        // name: a"b becomes "a""b". Other characters, including square brackets and single quotes,
        // pass unchanged, and an empty name gives "".
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// Traced examples: "id" stays id; "select" and "first name" come back double-quoted; an empty name
// comes back as a pair of quotes, since NeedsQuoting is true for it.
std::string IdentifierForStatement(std::string_view name) {
    return NeedsQuoting(name) ? QuoteIdentifier(name) : std::string(name);
}

}  // namespace pw
