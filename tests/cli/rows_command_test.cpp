// The console commands rows, text and sql as a script sees them: what goes to standard
// output, and the exit status.

#include <gtest/gtest.h>

#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// The schema used by the fixture and by the sql round trips, which append the printed inserts to
// it to build a copy. The column note has no declared type, so the integers and the NULL stored in
// it keep their kinds.
const char* kCreatePeople =
    "create table people(id integer primary key, name text, score real, photo blob, note)";

// Each test gets a fresh database whose three people rows stress the output. They hold a quote to
// double, a tab, double quotes and a trailing line break, non-ASCII bytes, an empty blob, a very
// large real and a negative integer. The database also has an index, a view, a trigger and a table
// whose name holds a space.
class RowsCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("people.db");
        // The whole string runs as one script. The trigger is created after the inserts, so its
        // body never runs on these rows.
        CreateDatabase(path_,
                       std::string(kCreatePeople) +
                           ";insert into people values(1, 'O''Brien', 2.25, x'0102', NULL),"
                           " (2, 'tab\tand \"quote\"' || char(10), 0.1, NULL, 5),"
                           " (3, '\xC3\xA9', 1e300, x'', -7);"
                           "create index people_name on people(name);"
                           "create view adults as select * from people where score > 1;"
                           "create trigger stamp after insert on people begin select 1; end;"
                           "create table \"odd name\"(x); insert into \"odd name\" values(1);");
    }
    // Owns the temporary directory that path_ points into, so each test starts from new files.
    TempDir dir_;
    std::string path_;
};

// The first line is a heading object with the primary key column marked. Each value after it is
// the grid's text: reals with six decimals (2.25 gives 2.250000) unless they are too large (1e300
// gives 1e+300). Both blobs, the empty one too, show a placeholder, and NULL is the word NULL.
TEST_F(RowsCommand, JsonHeadingsThenOneArrayOfGridTextsPerRow) {
    CliResult result = RunCli({"rows", path_, "people", "--json"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.OutLines(),
              (std::vector<std::string>{
                  R"({"columns": ["id< P.K >", "name", "score", "photo", "note"]})",
                  R"(["1","O'Brien","2.250000","< Blob Data >","NULL"])",
                  R"(["2","tab\tand \"quote\"\n","0.100000","NULL","5"])",
                  "[\"3\",\"\xC3\xA9\",\"1e+300\",\"< Blob Data >\",\"-7\"]",
              }));
    // Boxes and log lines go to standard error only.
    EXPECT_NE(
        result.err.find("Scanning process for selected file has been completed successfully."),
        std::string::npos);
}

// With --typed, numbers and null are bare JSON and reals keep their shortest form, so 0.1 stays
// 0.1 and not 0.100000. A blob becomes an object holding its hex, which is an empty string for
// x''.
TEST_F(RowsCommand, TypedJsonKeepsKindsAndExactReals) {
    CliResult result = RunCli({"rows", path_, "people", "--json", "--typed"});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines = result.OutLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], R"([1,"O'Brien",2.25,{"blob": "0102"},null])");
    EXPECT_EQ(lines[2], R"([2,"tab\tand \"quote\"\n",0.1,null,5])");
    EXPECT_EQ(lines[3], "[3,\"\xC3\xA9\",1e+300,{\"blob\": \"\"},-7]");
}

// "#0" picks the first table by its position in the tree, and names are trimmed and matched
// without regard to case. Each form must print exactly what plain "people" prints.
TEST_F(RowsCommand, TheTableByTreeTextPositionOrName) {
    const std::string expected = RunCli({"rows", path_, "people", "--json"}).out;
    for (const char* name : {"#0", "  people ", "PEOPLE"})
        EXPECT_EQ(RunCli({"rows", path_, name, "--json"}).out, expected) << name;
    // The quoted name with a space arrives as one argument, so no quoting is needed to reach it.
    CliResult odd = RunCli({"rows", path_, "odd name", "--json"});
    EXPECT_EQ(odd.status, 0);
    EXPECT_EQ(odd.out, "{\"columns\": [\"x\"]}\n[\"1\"]\n");
}

// Without --json, fields are joined by tabs. A tab or line break inside a value is written as a
// backslash escape, so row 2 stays one line of five fields.
TEST_F(RowsCommand, TabSeparatedWithAHeaderLine) {
    CliResult result = RunCli({"rows", path_, "people"});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines = result.OutLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "id< P.K >\tname\tscore\tphoto\tnote");
    EXPECT_EQ(lines[2], "2\ttab\\tand \"quote\"\\n\t0.100000\tNULL\t5");
}

// text prints the statement as SQLite stored it: the leading keywords upper-cased and the rest as
// written. No semicolon is added, which is why the trigger ends at "end".
TEST_F(RowsCommand, TextPrintsTheCreateStatementAsStored) {
    EXPECT_EQ(RunCli({"text", path_, "people_name"}).out,
              "CREATE INDEX people_name on people(name)\n");
    EXPECT_EQ(RunCli({"text", path_, "adults"}).out,
              "CREATE VIEW adults as select * from people where score > 1\n");
    EXPECT_EQ(RunCli({"text", path_, "stamp"}).out,
              "CREATE TRIGGER stamp after insert on people begin select 1; end\n");
}

// The insert statements must rebuild equal rows. Quotes are doubled, blobs become X'..' literals,
// and the six-decimal reals 2.250000 and 0.100000 parse back to the same doubles.
TEST_F(RowsCommand, SqlStatementsRebuildTheSameRows) {
    CliResult result = RunCli({"sql", path_, "people"});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines = result.OutLines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "insert into people values(1,'O''Brien',2.250000,X'0102',NULL);");
    std::string copy = dir_.File("copy.db");
    // The printed statements each end in a semicolon, so appending them after the create statement
    // forms one script.
    CreateDatabase(copy, std::string(kCreatePeople) + ";" + result.out);
    EXPECT_EQ(QueryRows(copy, "select * from people"), QueryRows(path_, "select * from people"));
}

// A WITHOUT ROWID table's rows come in key order, with their columns in declared order.
TEST_F(RowsCommand, RowsAndSqlOfAWithoutRowidTable) {
    // The key (b, a) reverses the declared column order, so rows sort by b first. ('a', 9)
    // precedes both 'b' rows, and among those a=1 (note NULL) precedes a=2 (note 'x').
    const std::string create =
        "create table keyed(note text, a integer, b text, primary key(b, a)) without rowid";
    std::string path = dir_.File("keyed.db");
    CreateDatabase(
        path,
        create + ";insert into keyed values('x', 2, 'b'), (NULL, 1, 'b'), ('it''s', 9, 'a');");
    CliResult rows = RunCli({"rows", path, "keyed", "--json", "--typed"});
    EXPECT_EQ(rows.status, 0);
    EXPECT_EQ(rows.OutLines(),
              (std::vector<std::string>{R"({"columns": ["note", "a", "b"]})", R"(["it's",9,"a"])",
                                        R"([null,1,"b"])", R"(["x",2,"b"])"}));

    CliResult sql = RunCli({"sql", path, "keyed"});
    EXPECT_EQ(sql.status, 0);
    EXPECT_EQ(sql.OutLines(), (std::vector<std::string>{"insert into keyed values('it''s',9,'a');",
                                                        "insert into keyed values(NULL,1,'b');",
                                                        "insert into keyed values('x',2,'b');"}));
    std::string copy = dir_.File("keyed copy.db");
    CreateDatabase(copy, create + ";" + sql.out);
    // Both queries order by the key, so the comparison does not depend on how either file is
    // scanned.
    EXPECT_EQ(QueryRows(copy, "select * from keyed order by b, a"),
              QueryRows(path, "select * from keyed order by b, a"));
}

// A name and a text that carry terminal control sequences (ESC, BEL, a C1 CSI): a
// terminal is shown them escaped, line breaks kept; a pipe gets the SQL byte for byte,
// which rebuilds the same row.
TEST(SqlCommand, ControlCharactersAreEscapedOnATerminalAndKeptInAPipe) {
    TempDir dir;
    const std::string path = dir.File("controls.db");
    // The table's own name holds ESC, so the quoted identifier in the output must be handled as
    // well as the value.
    const std::string create = "create table \"t\x1b[2J\"(v)";
    CreateDatabase(path, create +
                             ";insert into \"t\x1b[2J\" values('a' || char(27) || ']0;owned' ||"
                             " char(7) || char(10) || 'b' || char(155) || 'c');");

    // On a terminal, ESC, BEL and both bytes that char(155) stores (c2 9b) appear as \x escapes.
    // The line break from char(10) is left raw.
    CliResult terminal = RunCliOnTerminal({"sql", path, "#0"});
    EXPECT_EQ(terminal.status, 0);
    EXPECT_EQ(terminal.out,
              "insert into \"t\\x1b[2J\" values('a\\x1b]0;owned\\x07\nb\\xc2\\x9bc');\n");

    CliResult piped = RunCli({"sql", path, "#0"});
    EXPECT_EQ(piped.status, 0);
    // The literal is split after \x9b because a C++ hex escape would otherwise swallow the
    // following hex digit c.
    EXPECT_EQ(piped.out,
              "insert into \"t\x1b[2J\" values('a\x1b]0;owned\x07\nb\xc2\x9b"
              "c');\n");
    const std::string copy = dir.File("copy.db");
    // The piped bytes replay unchanged, so the copy holds the identical table name and value.
    CreateDatabase(copy, create + ";" + piped.out);
    EXPECT_EQ(QueryRows(copy, "select * from \"t\x1b[2J\""),
              QueryRows(path, "select * from \"t\x1b[2J\""));
}

// Status 1 means the arguments were understood but the object or file was not found or has no
// rows. Status 2 means the arguments themselves are wrong: a missing name, --typed without --json,
// an unknown flag or an extra argument.
TEST_F(RowsCommand, ExitStatusOfMissingObjectsFilesAndBadUsage) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"rows", path_, "nobody", "--json"}, 1},
        {{"rows", path_, "people_name"}, 1},  // an index has no rows
        {{"rows", path_, "#9"}, 1},
        {{"sql", path_, "nobody"}, 1},
        {{"text", path_, "nothing"}, 1},
        {{"rows", dir_.File("missing.db"), "people"}, 1},
        {{"rows", path_}, 2},
        {{"rows", path_, "people", "--typed"}, 2},
        {{"rows", path_, "nobody", "--deleted"}, 1},
        {{"rows", path_, "people", "--deleted", "--typed"}, 2},
        {{"rows", path_, "people", "--csv"}, 2},
        {{"text", path_}, 2},
        {{"sql", path_, "people", "extra"}, 2},
    };
    for (const Case& c : cases) {
        CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments.back();
        // Every case here fails, and none may print anything to standard output, so a script never
        // reads a partial result.
        if (c.status != 0) {
            EXPECT_EQ(result.out, "") << c.arguments.back();
        }
    }
}

// A table of one leaf page with two rows deleted: one in the middle of the content area
// (a freeblock now) and the last one inserted, at the start of the content area
// (unallocated space now, the content area begins after it). SQLite wrote a freeblock
// header over the start of both, rowid included. Where they lie is read from the page.
TEST(RowsDeleted, AFirstColumnSaysWhereEachDeletedRowWasFound) {
    TempDir dir;
    const std::string path = dir.File("shop.db");
    CreateDatabase(
        path,
        "create table t(id integer primary key, name text, score real);"
        "insert into t values (1, 'ann', 1.5), (2, 'bob', 2.25), (3, 'cy', 3), (4, 'dee', NULL),"
        " (5, 'eve\tmoe', 0.5);");
    // Before the delete, the content area start, bytes 5 and 6 of page 2's header at file offset
    // 4096, is where the last inserted row (eve) was placed. Cells are placed from the page's end.
    const uint32_t lastCell = (ReadBytes(path)[4096 + 5] << 8) | ReadBytes(path)[4096 + 6];
    // With secure_delete off, the deleted bytes stay on the page. Removing eve moves the content
    // area start past its cell, while bob, lying between live cells, becomes a freeblock.
    ExecuteSql(path, "PRAGMA secure_delete=0; delete from t where id in (2, 5);");
    const Bytes page = ReadBytes(path);
    // Bytes 1 and 2 of the page header give the first freeblock's offset, which here is bob's
    // cell.
    const uint32_t freeblock = (page[4096 + 1] << 8) | page[4096 + 2];
    // A 1-byte payload size and rowid: the header's size and first type were covered.
    const std::string unallocated = "page 2 offset " + std::to_string(lastCell) +
                                    " unallocated, header rebuilt (size, first type)";
    const std::string inFreeblock = "page 2 offset " + std::to_string(freeblock) +
                                    " freeblock, header rebuilt (size, first type)";

    CliResult tabs = RunCli({"rows", path, "t", "--deleted"});
    EXPECT_EQ(tabs.status, 0);
    // The overwritten rowid leaves the id column NULL. Eve's tab is escaped as in live rows, and
    // the row in unallocated space is listed before the freeblock row.
    EXPECT_EQ(tabs.OutLines(), (std::vector<std::string>{
                                   "deleted\tid< P.K >\tname\tscore",
                                   unallocated + "\tNULL\teve\\tmoe\t0.500000",
                                   inFreeblock + "\tNULL\tbob\t2.250000",
                               }));
    CliResult json = RunCli({"rows", path, "t", "--deleted", "--json", "--typed"});
    EXPECT_EQ(json.OutLines(), (std::vector<std::string>{
                                   R"({"columns": ["deleted", "id< P.K >", "name", "score"]})",
                                   "[\"" + unallocated + "\",null,\"eve\\tmoe\",0.5]",
                                   "[\"" + inFreeblock + "\",null,\"bob\",2.25]",
                               }));
    // The count of deleted rows goes to standard error, beside the boxes and log lines.
    EXPECT_NE(json.err.find("Table t: 2 deleted rows found"), std::string::npos);
    // The live rows are untouched by the flag's existence.
    EXPECT_EQ(RunCli({"rows", path, "t"}).OutLines().size(), 4u);

    // Nothing deleted: the header line alone.
    const std::string sound = dir.File("sound.db");
    // A table with no deletions must yield the heading with its deleted column and no rows.
    CreateDatabase(sound, "create table t(a, b); insert into t values (1, 2);");
    EXPECT_EQ(RunCli({"rows", sound, "t", "--deleted", "--json"}).out,
              "{\"columns\": [\"deleted\", \"a\", \"b\"]}\n");
}

}  // namespace
}  // namespace pw::test
