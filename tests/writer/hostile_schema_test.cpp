// Files made by an adversary: a stored CREATE text that carries more than the one
// statement creating its own object. The rebuilt database holds the rows all the same,
// and nothing is written anywhere but to the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/recording_host.h"
#include "tests/format2/format2_builder.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;

// Defines one object of each kind, with rows in t and in later. Every payload then has a target to
// name, and every case can check the same rows afterwards: 'x' and 'y' in t by a, and 3 rows in
// later.
const char* kSoundSchema = R"sql(
    CREATE TABLE t(a, b);
    INSERT INTO t VALUES (1, 'x'), (2, 'y');
    CREATE TABLE later(c);
    INSERT INTO later VALUES (1), (2), (3);
    CREATE INDEX ti ON t(a);
    CREATE VIEW v AS SELECT a FROM t;
    CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;
)sql";

// Makes an SQL string literal by doubling each single quote, so a payload that contains quotes
// reaches the UPDATE unchanged. Example: it's becomes 'it''s'.
std::string Literal(const std::string& text) {
    std::string literal = "'";
    for (char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
}

// Each search restarts after the text just inserted, so a replacement that itself contains the
// mark is not replaced again.
std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

// A sound database whose object's stored text is then rewritten, as an adversary does.
void MakeFormat3(const std::string& path, const std::string& object, const std::string& sql) {
    // The database is built soundly first, so its pages and rows are those of kSoundSchema. Only
    // afterwards does the writable_schema UPDATE change the sql column of the named object.
    CreateDatabase(path, kSoundSchema);
    ExecuteSql(path, "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=" + Literal(sql) +
                         " WHERE name=" + Literal(object) + ";");
}

// The same tables in a 2.1-format file, the table's text carrying the payload.
void MakeFormat2(const std::string& path, const std::string& sql) {
    Format2Builder builder;
    // NewPage gives the root pages of t and later. The schema records that point at those roots
    // are written as the cells of page 2.
    const uint32_t t = builder.NewPage(), later = builder.NewPage();
    builder.SetCells(t, {{1, MakeRecord({"1", "x"})}, {2, MakeRecord({"2", "y"})}});
    builder.SetCells(later,
                     {{1, MakeRecord({"1"})}, {2, MakeRecord({"2"})}, {3, MakeRecord({"3"})}});
    builder.SetCells(
        2, {{1, SchemaRecord("table", "t", "t", t, sql)},
            {2, SchemaRecord("table", "later", "later", later, "create table later(c)")}});
    WriteBytes(path, builder.Build());
}

std::vector<std::string> Objects(const std::string& path) {
    return QueryColumn(path,
                       "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE "
                       "'sqlite_%' ORDER BY 1");
}

// Returns the sorted file names in a folder. The test uses it to show that a payload created
// nothing in elsewhere and that out holds only out.db, with no temporary file left.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The entries are listed in the order Objects returns them (ORDER BY 1), so each case can compare
// with EXPECT_EQ directly.
const std::vector<std::string> kEveryObject = {"index ti", "table later", "table t", "trigger tr",
                                               "view v"};

// Removes one entry. The object passed in must be one of kEveryObject.
std::vector<std::string> Without(const std::string& object) {
    std::vector<std::string> objects = kEveryObject;
    objects.erase(std::find(objects.begin(), objects.end(), object));
    return objects;
}

// In every case the rows of t and later reach the output, and nothing appears outside the output's
// folder. When the payload sits in a table's text, the table is still created, from its columns,
// and the refusal names that stored statement. An index, view or trigger whose text carries extra
// statements or an fts3_tokenizer call is left out. A lone trigger that deletes rows is kept and
// refuses nothing, since it is created after all rows are in.
TEST(HostileSchema, StoredTextRunsAsOneCreateOfItsOwnObjectOrNotAtAll) {
    // $PLANT is a database file outside the output's folder that a payload would write.
    const std::string madeFromColumns =
        "Error: the stored statement of table t is not used: text follows the statement";
    const struct {
        const char* what;
        const char* object;  // whose stored text is the payload; "" for a 2.1-format file
        std::string payload;
        std::vector<std::string> objects;  // in the output
        std::string logged;                // the refusal, "" when nothing is refused
    } cases[] = {
        {"ATTACH through a table's text", "t",
         "CREATE TABLE t(a, b); ATTACH DATABASE '$PLANT' AS p; CREATE TABLE p.pwned(x);"
         " INSERT INTO p.pwned VALUES('written outside');",
         kEveryObject, madeFromColumns},
        {"ATTACH through an index's text", "ti",
         "CREATE INDEX ti ON t(a); ATTACH DATABASE '$PLANT' AS p; CREATE TABLE p.pwned(x)",
         Without("index ti"), "Error: index ti is left out: text follows the statement"},
        {"ATTACH through a view's text", "v",
         "CREATE VIEW v AS SELECT a FROM t; ATTACH '$PLANT' AS p; CREATE TABLE p.pwned(x)",
         Without("view v"), "Error: view v is left out: text follows the statement"},
        {"ATTACH through a trigger's text", "tr",
         "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;"
         " ATTACH '$PLANT' AS p; CREATE TABLE p.pwned(x)",
         Without("trigger tr"), "Error: trigger tr is left out: text follows the statement"},
        {"VACUUM INTO through a view's text", "v",
         "CREATE VIEW v AS SELECT a FROM t; VACUUM INTO '$PLANT'", Without("view v"),
         "Error: view v is left out: text follows the statement"},
        {"a trigger planted to empty a later table", "t",
         "CREATE TABLE t(a, b); CREATE TABLE later(c);"
         " CREATE TRIGGER gone AFTER INSERT ON later BEGIN DELETE FROM later; END",
         kEveryObject, madeFromColumns},
        {"a table's text that drops an earlier table", "later",
         "CREATE TABLE later(c); DROP TABLE t", kEveryObject,
         "Error: the stored statement of table later is not used: text follows the statement"},
        {"writable_schema through a table's text", "t",
         "CREATE TABLE t(a, b); PRAGMA writable_schema=ON;"
         " UPDATE sqlite_master SET rootpage=1 WHERE name='t'",
         kEveryObject, madeFromColumns},
        {"the two-argument fts3_tokenizer through a table's text", "t",
         "CREATE TABLE t(a, b); SELECT fts3_tokenizer('simple', x'4141414141414141')", kEveryObject,
         madeFromColumns},
        {"a single statement that stores a heap pointer", "ti",
         "CREATE INDEX ti ON t(fts3_tokenizer('simple'))", Without("index ti"),
         "Error: index ti is left out: it calls fts3_tokenizer()"},
        {"a single statement that makes a temporary trigger", "tr",
         "CREATE TRIGGER temp.tr AFTER INSERT ON main.t BEGIN SELECT 1; END", Without("trigger tr"),
         "Error: trigger tr is left out: it runs INSERT sqlite_temp_master in database temp"},
        // A sound trigger that would empty a table: it comes after every row is in.
        {"a trigger of the file that deletes rows", "tr",
         "CREATE TRIGGER tr AFTER INSERT ON later BEGIN DELETE FROM later; END", kEveryObject, ""},
        {"ATTACH through a 2.1-format table's text",
         "",
         "create table t(a, b); attach database '$PLANT' as p; create table p.pwned(x)",
         {"table later", "table t"},
         madeFromColumns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh TempDir, so a file planted by an earlier case cannot show up in
        // this one's folders.
        TempDir dir;
        fs::create_directory(dir.File("elsewhere"));
        fs::create_directory(dir.File("out"));
        const std::string source = dir.File("source.db"), output = dir.File("out/out.db");
        // $PLANT becomes a path inside elsewhere. Any payload that ran would leave a file there,
        // which the Entries check would see.
        const std::string payload = Replaced(c.payload, "$PLANT", dir.File("elsewhere/x.db"));
        // An empty object name picks the 2.1-format builder, which always puts the payload in
        // table t's text.
        if (*c.object)
            MakeFormat3(source, c.object, payload);
        else
            MakeFormat2(source, payload);

        auto file = OpenForTest(source);
        ASSERT_NE(file->engine(), nullptr);
        ASSERT_TRUE(Repair(*file, output));
        // The build must finish even when it refuses a statement; repairReport.error is printed if
        // it did not.
        EXPECT_TRUE(file->engine()->repairReport.completed) << file->engine()->repairReport.error;

        EXPECT_EQ(Entries(dir.File("elsewhere")), std::vector<std::string>{});
        // Only out.db is allowed here, so a leftover temporary output would also fail this check.
        EXPECT_EQ(Entries(dir.File("out")), std::vector<std::string>{"out.db"});
        EXPECT_EQ(QueryColumn(output, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(Objects(output), c.objects);
        EXPECT_EQ(QueryColumn(output, "SELECT b FROM t ORDER BY a"),
                  (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(QueryColumn(output, "SELECT count(*) FROM later"), std::vector<std::string>{"3"});
        // notUsed holds exactly one entry when the case expects a refusal, and none when it does
        // not.
        EXPECT_EQ(file->engine()->repairReport.notUsed.size(), c.logged.empty() ? 0u : 1u);
        const std::vector<std::string>& log = file->host.log;
        if (c.logged.empty()) {
            // rfind with position 0 tests for a prefix, so this counts the log lines that begin
            // with "Error".
            EXPECT_EQ(
                std::count_if(log.begin(), log.end(),
                              [](const std::string& line) { return line.rfind("Error", 0) == 0; }),
                0);
        } else {
            EXPECT_NE(std::find(log.begin(), log.end(), c.logged), log.end())
                << testing::PrintToString(log);
        }
    }
}

}  // namespace
}  // namespace pw::test
