// The console commands repair and export as a script sees them.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;

class RepairAndExport : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("shop.db");
        CreateDatabase(
            path_,
            "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL, code BLOB, note);"
            "INSERT INTO items VALUES (1, 'plain', 2.5, x'0aff', NULL),"
            " (2, 'comma, \"quote\"' || char(13) || char(10) || 'line', 0.1, NULL, 7);"
            "CREATE TABLE empty(x);");
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(RepairAndExport, RepairPrintsTheOutputAndTheRowsOfEachTable) {
    std::string output = dir_.File("Repaired_shop.db");
    CliResult first = RunCli({"repair", path_});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "output: " + output + "\nitems\t2 rows\nempty\t0 rows\ntotal\t2 rows\n");
    EXPECT_EQ(QueryColumn(output, "SELECT count(*) FROM items")[0], "2");

    // An existing output is kept unless --yes says otherwise.
    CliResult again = RunCli({"repair", path_});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("not replaced"), std::string::npos);
    EXPECT_EQ(RunCli({"repair", path_, "--yes"}).status, 0);

    std::string elsewhere = dir_.File("elsewhere.db");
    CliResult moved = RunCli({"repair", path_, "--out", elsewhere});
    EXPECT_EQ(moved.status, 0);
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_EQ(RunCli({"repair", path_, "--out"}).status, 2);
    EXPECT_EQ(RunCli({"repair", dir_.File("missing.db")}).status, 1);
}

// Ctrl-C during the build stops it as Stop does in the window: status 1, the log line
// on standard error, no temporary file, and an existing output as it was.
TEST_F(RepairAndExport, AnInterruptedRepairLeavesNoFileBehind) {
    const std::string big = dir_.File("big.db");
    CreateDatabase(
        big,
        "CREATE TABLE t(id INTEGER PRIMARY KEY, b);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)"
        " INSERT INTO t SELECT i, printf('%.200c', 'x') FROM n;");
    const std::string output = dir_.File("out.db");
    const Bytes old{'o', 'l', 'd'};
    // The signal must come while the rows are written: after the temporary file appears
    // and before the build ends. A run that ended before the signal reached it (status 0,
    // or ended by the signal once the build was over) is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        WriteBytes(output, old);
        CliProcess run({"repair", big, "--yes", "--out", output});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(output + ".partial") && !run.Ended() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        run.Signal(SIGINT);
        const CliResult result = run.Wait();
        if (result.status == 0 || result.signal == SIGINT) continue;
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("Build stopped: nothing was written to " + output +
                                  " and no file was replaced"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadBytes(output), old);
        EXPECT_FALSE(fs::exists(output + ".partial"));
        return;
    }
    FAIL() << "no run was still building when the signal came";
}

TEST_F(RepairAndExport, RepairWithDeletedAddsATableOfThemWhereThereAreAny) {
    ExecuteSql(path_, "PRAGMA secure_delete=0; DELETE FROM items WHERE id = 1;");
    CliResult result = RunCli({"repair", path_, "--deleted"});
    EXPECT_EQ(result.status, 0);
    const std::string output = dir_.File("Repaired_shop.db");
    EXPECT_EQ(result.out,
              "output: " + output +
                  "\nitems\t1 rows\nitems_deleted\t1 rows\nempty\t0 rows\ntotal\t2 rows\n");
    EXPECT_EQ(QueryRows(output, "SELECT name, price, code, note FROM items_deleted"),
              QueryRows(path_, "SELECT 'plain', 2.5, x'0aff', NULL"));
}

// The marks the table descriptors use ("+", "~", "#", "< P.K >") are plain characters
// of a name: every line and file names these tables as the file does.
TEST_F(RepairAndExport, TableNamesWithTheDescriptorMarksStayWhole) {
    const std::string path = dir_.File("marks.db");
    CreateDatabase(path,
                   "CREATE TABLE \"a+b\"(x); INSERT INTO \"a+b\" VALUES (1);"
                   "CREATE TABLE \"c~d\"(x); INSERT INTO \"c~d\" VALUES (2), (3);"
                   "CREATE TABLE \"e#5\"(x); INSERT INTO \"e#5\" VALUES (4);"
                   "CREATE TABLE \"f< P.K >\"(id INTEGER PRIMARY KEY, x);"
                   "INSERT INTO \"f< P.K >\" VALUES (9, 5);");
    const std::string output = dir_.File("marks_out.db");
    const CliResult repair = RunCli({"repair", path, "--out", output});
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(repair.out, "output: " + output +
                              "\na+b\t1 rows\nc~d\t2 rows\ne#5\t1 rows\nf< P.K >\t1 rows\n"
                              "total\t5 rows\n");
    const std::string tree = RunCli({"tree", path}).out;
    const struct {
        const char* name;
        const char* rows;
        const char* csv;
        const char* heading;
    } tables[] = {{"a+b", "1", "x\r\n1\r\n", "x"},
                  {"c~d", "2", "x\r\n2\r\n3\r\n", "x"},
                  {"e#5", "1", "x\r\n4\r\n", "x"},
                  {"f< P.K >", "1", "id,x\r\n9,5\r\n", "id< P.K >\tx"}};
    for (const auto& table : tables) {
        SCOPED_TRACE(table.name);
        EXPECT_NE(tree.find(std::string("     ") + table.name + "  ["), std::string::npos);
        EXPECT_EQ(RunCli({"rows", path, table.name}).OutLines().at(0), table.heading);
        const std::string quoted = std::string("\"") + table.name + "\"";
        EXPECT_NE(repair.err.find(std::string("Table ") + table.name + " contain " + table.rows +
                                  " rows\n"),
                  std::string::npos)
            << repair.err;
        EXPECT_EQ(QueryRows(output, "SELECT rowid, * FROM " + quoted),
                  QueryRows(path, "SELECT rowid, * FROM " + quoted));
        const CliResult csv = RunCli({"export", path, table.name, "--csv"});
        EXPECT_EQ(csv.status, 0);
        EXPECT_EQ(csv.out, table.csv);
    }
}

// A stored text that would do more than create its object stays out, and the summary
// a script reads says which and why.
TEST_F(RepairAndExport, RepairNamesTheStoredStatementsItDidNotUse) {
    ExecuteSql(path_,
               "CREATE VIEW v AS SELECT name FROM items; PRAGMA writable_schema=ON;"
               " UPDATE sqlite_master SET sql='CREATE VIEW v AS SELECT name FROM items;"
               " ATTACH ''planted.db'' AS p' WHERE name='v';");
    const std::string output = dir_.File("out.db");
    const CliResult result = RunCli({"repair", path_, "--out", output});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "output: " + output +
                              "\nitems\t2 rows\nempty\t0 rows\ntotal\t2 rows\n"
                              "not used\tview v: text follows the statement\n");
    EXPECT_NE(result.err.find("Error: view v is left out: text follows the statement\n"),
              std::string::npos);
}

// A rebuilt database that SQLite does not find sound is no success: it replaces nothing,
// leaves no temporary file, and the reason goes to the log and the console. The stored
// CHECK passes or fails at random, so some rows that went in fail it when checked again.
TEST_F(RepairAndExport, ARebuildThatIsNotSoundReplacesNothingAndFails) {
    const std::string path = dir_.File("check.db");
    CreateDatabase(
        path,
        "CREATE TABLE t(a, b CHECK (random() % 2 = 0)); PRAGMA ignore_check_constraints=1;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
        " INSERT INTO t SELECT i, i FROM n;");
    const std::string output = dir_.File("check_out.db");
    const Bytes old{'o', 'l', 'd'};
    WriteBytes(output, old);
    const CliResult result = RunCli({"repair", path, "--yes", "--out", output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.find("output:"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("Error: the rebuilt database is not sound: SQLite's integrity check "
                              "of it failed: CHECK constraint failed in t"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadBytes(output), old);
    EXPECT_FALSE(fs::exists(output + ".partial"));
}

TEST_F(RepairAndExport, CsvFollowsRfc4180) {
    CliResult csv = RunCli({"export", path_, "items", "--csv"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out,
              "id,name,price,code,note\r\n"
              "1,plain,2.5,X'0AFF',\r\n"
              "2,\"comma, \"\"quote\"\"\r\nline\",0.1,,7\r\n");

    std::string file = dir_.File("items.csv");
    EXPECT_EQ(RunCli({"export", path_, "#0", "--csv", "--out", file}).status, 0);
    Bytes written = ReadBytes(file);
    EXPECT_EQ(std::string(written.begin(), written.end()), csv.out);

    EXPECT_EQ(RunCli({"export", path_, "items"}).status, 2);
    EXPECT_EQ(RunCli({"export", path_, "nothing", "--csv"}).status, 1);
    EXPECT_EQ(
        RunCli({"export", path_, "items", "--csv", "--out", dir_.File("no/such/dir.csv")}).status,
        1);
}

// A WITHOUT ROWID table exports in key order and is rebuilt with all its rows.
TEST_F(RepairAndExport, AWithoutRowidTableExportsAndIsRebuilt) {
    std::string path = dir_.File("keyed.db");
    CreateDatabase(path,
                   "CREATE TABLE codes(label TEXT, code TEXT PRIMARY KEY, n INTEGER) WITHOUT ROWID;"
                   "INSERT INTO codes VALUES ('zeta', 'Z1', 3), ('alpha, \"quoted\"', 'A1', NULL),"
                   " (NULL, 'M1', 2.5);");
    CliResult csv = RunCli({"export", path, "codes", "--csv"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out,
              "label,code,n\r\n"
              "\"alpha, \"\"quoted\"\"\",A1,\r\n"
              ",M1,2.5\r\n"
              "zeta,Z1,3\r\n");

    std::string output = dir_.File("Repaired_keyed.db");
    CliResult repair = RunCli({"repair", path});
    EXPECT_EQ(repair.status, 0);
    EXPECT_EQ(repair.out, "output: " + output + "\ncodes\t3 rows\ntotal\t3 rows\n");
    EXPECT_EQ(QueryRows(output, "SELECT * FROM codes ORDER BY code"),
              QueryRows(path, "SELECT * FROM codes ORDER BY code"));
}

}  // namespace
}  // namespace pw::test
