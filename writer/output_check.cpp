#include "writer/output_check.h"

#include <map>

#include "core/sql_quote.h"
#include "core/sql_tokenizer.h"

namespace pw {
namespace {

struct CaseBlindLess {
    bool operator()(const std::string& a, const std::string& b) const {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const char x = Lower(a[i]), y = Lower(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
};

// Rows each table should hold, by name as SQLite compares names: a table the source
// lists twice received the rows of both listings. The AUTOINCREMENT counters are left
// out: SQLite adds to them itself as rows go into the tables they count for.
using ExpectedRows = std::map<std::string, uint64_t, CaseBlindLess>;

ExpectedRows RowsClaimed(const RepairReport& report) {
    ExpectedRows rows;
    for (const RepairReport::Table& table : report.tables)
        if (table.created && !IsSequenceTable(table.name) && !table.rowsNotWritten)
            rows[table.name] += table.rowsWritten;
    return rows;
}

std::string IntegrityFault(SqliteConnection& output) {
    SqliteStatement statement;
    if (!output.Prepare("PRAGMA integrity_check(8)", statement))
        return "its integrity could not be checked: " + output.error();
    std::string found;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        const std::string text = line ? line : "";
        if (text == "ok") continue;
        found += (found.empty() ? "" : "; ") + text;
    }
    if (step != SQLITE_DONE) return "its integrity could not be checked: " + output.error();
    return found.empty() ? "" : "SQLite's integrity check of it failed: " + found;
}

bool Count(SqliteConnection& output, const std::string& sql, uint64_t& count) {
    SqliteStatement statement;
    if (!output.Prepare(sql, statement) || sqlite3_step(statement.get()) != SQLITE_ROW)
        return false;
    count = static_cast<uint64_t>(sqlite3_column_int64(statement.get(), 0));
    return true;
}

std::string TableFault(SqliteConnection& output, const std::string& name, uint64_t claimed) {
    uint64_t held = 0;
    if (!Count(output, "SELECT count(*) FROM main." + QuoteIdentifier(name), held))
        return "table " + name + " is missing from it";
    if (held != claimed)
        return "table " + name + " holds " + std::to_string(held) + " rows, not the " +
               std::to_string(claimed) + " written";
    return "";
}

// Whether name is a virtual table the build made or one its module made for it (the
// virtual table's name, "_", anything). The count of one whose rows are another
// table's is not checked.
bool IsVirtualOrItsOwn(const RepairReport& report, const std::string& name) {
    for (const RepairReport::Table& table : report.tables) {
        if (!table.virtualTable) continue;
        if (EqualsIgnoringCase(name, table.name)) return true;
        if (name.size() > table.name.size() + 1 && name[table.name.size()] == '_' &&
            EqualsIgnoringCase(std::string_view(name).substr(0, table.name.size()), table.name))
            return true;
    }
    return false;
}

// A table the report does not know of came from something other than the build.
std::string StrangerFault(SqliteConnection& output, const RepairReport& report,
                          const ExpectedRows& claimed) {
    SqliteStatement statement;
    if (!output.Prepare("SELECT name FROM main.sqlite_master WHERE type='table'", statement))
        return "its tables could not be listed: " + output.error();
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        const std::string name = text ? text : "";
        if (claimed.count(name) || IsSequenceTable(name) || IsVirtualOrItsOwn(report, name))
            continue;
        return "it holds a table " + name + " that the build did not write";
    }
    return "";
}

}  // namespace

std::string CheckRebuiltDatabase(SqliteConnection& output, BuildAuthorizer& authorizer,
                                 const RepairReport& report) {
    authorizer.ExpectCheck();
    std::string fault = IntegrityFault(output);
    const ExpectedRows claimed = RowsClaimed(report);
    for (auto it = claimed.begin(); fault.empty() && it != claimed.end(); ++it)
        fault = TableFault(output, it->first, it->second);
    if (fault.empty()) fault = StrangerFault(output, report, claimed);
    return fault.empty() ? "" : "the rebuilt database is not sound: " + fault;
}

}  // namespace pw
