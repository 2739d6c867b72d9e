// The console commands over a database with a write-ahead log: which log is read, what
// probe says of it, and rows --history as a script sees it.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/page_version_fixtures.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// Each test gets a fresh app.db with a log beside it at app.db-wal. The tests below expect the
// file alone to hold rows 1 and 2, and the file read with its log to hold rows 2 and 3.
class LogBeside : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("app.db");
        WriteSmallLogBeside(dir_.File("live"), path_);
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(LogBeside, RowsReadTheLogBesideTheFileOrTheOneNamedOrNone) {
    // The heading line marks the integer primary key column with "< P.K >" after its name.
    const std::vector<std::string> current = {"id< P.K >\tv", "2\ttwo", "3\tthree"};
    const std::vector<std::string> fileAlone = {"id< P.K >\tv", "1\tone", "2\ttwo"};
    EXPECT_EQ(RunCli({"rows", path_, "t"}).OutLines(), current);
    EXPECT_EQ(RunCli({"rows", path_, "t", "--no-wal"}).OutLines(), fileAlone);

    const std::string elsewhere = dir_.File("kept-log");
    // With the log moved, nothing is found at path-wal, so a plain rows falls back to the file
    // alone. Naming the log with --wal brings the current rows back.
    std::filesystem::rename(path_ + "-wal", elsewhere);
    EXPECT_EQ(RunCli({"rows", path_, "t"}).OutLines(), fileAlone);
    EXPECT_EQ(RunCli({"rows", path_, "t", "--wal", elsewhere}).OutLines(), current);
    // A named log that is missing does not stop the command: it still prints the file's own rows
    // and warns on standard error.
    const CliResult missing = RunCli({"rows", path_, "t", "--wal", dir_.File("none")});
    EXPECT_EQ(missing.OutLines(), fileAlone);
    EXPECT_NE(missing.err.find("WAL: " + dir_.File("none") + " not found or empty"),
              std::string::npos)
        << missing.err;
}

// Row 1 is the only row the log removed, so it is the only history line, labelled with the version
// it was last seen in.
TEST_F(LogBeside, HistoryListsEachGoneRowAfterItsVersion) {
    const CliResult result = RunCli({"rows", path_, "t", "--history", "--json"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.OutLines(), (std::vector<std::string>{
                                     R"({"columns": ["version", "id< P.K >", "v"]})",
                                     R"x(["file (before the WAL)","1","one"])x",
                                 }));
    EXPECT_NE(result.err.find("WAL: 2 frames, 2 commits, 1 pages newer than the file"),
              std::string::npos)
        << result.err;
    // --history and --deleted together are refused with status 2, the status these tests use for a
    // usage error.
    EXPECT_EQ(RunCli({"rows", path_, "t", "--history", "--deleted"}).status, 2);
}

TEST_F(LogBeside, RepairWithHistoryAddsATableOfTheGoneRowsAfterTheirVersion) {
    const std::string output = dir_.File("out.db");
    const CliResult result = RunCli({"repair", path_, "--history", "--out", output});
    EXPECT_EQ(result.status, 0) << result.err;
    // t holds the current rows 2 and 3, t_history the one gone row, and the total counts both
    // tables.
    EXPECT_EQ(result.out, "output: " + output + "\nt\t2 rows\nt_history\t1 rows\ntotal\t3 rows\n");
    // The history table has a text version column first, followed by the table's columns with
    // their declared types.
    EXPECT_EQ(QueryColumn(output, "select sql from sqlite_master where name = 't_history'")[0],
              "CREATE TABLE \"t_history\" (\"version\" text, \"id\" integer, \"v\" text)");
    EXPECT_EQ(QueryRows(output, "select * from t_history"),
              QueryRows(output, "select 'file (before the WAL)', 1, 'one'"));
    EXPECT_EQ(QueryRows(output, "select * from t order by id"),
              QueryRows(output, "values (2, 'two'), (3, 'three')"));
}

// A log whose database file is lost: its frames are the only pages, and a table whose
// pages all went through the log reads whole.
TEST(LogAlone, IsReadAsTheDatabaseItsFramesHold) {
    // 500 rows with every third one deleted give the log enough frames to hold every page of t.
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    {
        WalSession db(dir.File("live"), 4096, true);
        db.Exec(
            "create table t(id integer primary key, v text);"
            "insert into t select i, printf('row %d', i) from (with recursive c(i) as (select 1 "
            "union all select i + 1 from c where i < 500) select i from c);"
            "delete from t where id % 3 = 0;");
        db.CopyTo(copy);
    }
    std::vector<std::string> expected = {"id< P.K >\tv"};
    // The expected lines come from SQLite's own reading of the copy, so they match whatever the
    // database and its log together hold.
    for (const OwnedRow& row : QueryRows(copy, "select id, v from t"))
        expected.push_back(std::to_string(row[0].integer) + "\t" + row[1].bytes);
    const std::string log = dir.File("alone.wal");
    // Moving the log away leaves it with no database beside it and a name that does not end in
    // -wal.
    std::filesystem::rename(copy + "-wal", log);
    const CliResult rows = RunCli({"rows", log, "t"});
    EXPECT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.OutLines(), expected);
    EXPECT_NE(rows.err.find("its frames are read as the database's only pages"), std::string::npos)
        << rows.err;
    const CliResult probe = RunCli({"probe", log});
    EXPECT_NE(probe.out.find("wal:"), std::string::npos) << probe.out;

    // A log whose header cannot be read is said to be one, and nothing more is made of it.
    Bytes bytes = ReadBytes(log);
    // Damaging one early byte of the log is enough for the command to report a log it cannot read
    // and end with status 1.
    bytes[10] ^= 0xFF;
    WriteBytes(log, bytes);
    const CliResult damaged = RunCli({"rows", log, "t"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("write-ahead log whose header cannot be read"), std::string::npos)
        << damaged.err;
}

// What the evidence is, byte for byte and time stamp: a reader that opened the log
// through SQLite would have written a -shm beside it, or checkpointed the log.
struct Untouched {
    // Only the files that exist are recorded, in the fixed order of main file, -wal and -journal,
    // so both snapshots list the same files in the same order.
    explicit Untouched(const std::string& path) : path(path) {
        for (const char* suffix : {"", "-wal", "-journal"}) {
            const std::string file = path + suffix;
            if (!std::filesystem::exists(file)) continue;
            bytes.push_back(ReadBytes(file));
            times.push_back(std::filesystem::last_write_time(file));
        }
    }
    std::string path;
    std::vector<Bytes> bytes;
    std::vector<std::filesystem::file_time_type> times;
};

TEST_F(LogBeside, NoCommandWritesBesideTheDatabaseOrChangesItsFiles) {
    // And a database left with a hot journal: it is read rolled back, never played back.
    const std::string crashed = dir_.File("crashed.db");
    CreateDatabase(crashed,
                   "create table t(id integer primary key, v text);"
                   "insert into t values(1, 'one');");
    LeaveHotJournal(crashed, "delete from t;");
    // Both a database read through its log and one read with a hot journal must come through every
    // command unchanged.
    for (const std::string& path : {path_, crashed}) {
        const Untouched before(path);
        const std::string out = path + ".out";
        const std::vector<std::vector<std::string>> kCommands = {
            {"probe", path},
            {"probe", path, "--all"},
            {"tree", path},
            {"rows", path, "t"},
            {"rows", path, "t", "--history"},
            {"rows", path, "t", "--deleted"},
            {"text", path, "t"},
            {"sql", path, "t"},
            {"export", path, "t", "--csv", "--out", out + ".csv"},
            {"repair", path, "--history", "--deleted", "--out", out + ".db"},
        };
        for (const std::vector<std::string>& command : kCommands) {
            // The trace reads, for example, "app.db: rows --history", so a failure names the
            // command that caused it.
            SCOPED_TRACE(path + ": " + command[0] + (command.size() > 2 ? " " + command[2] : ""));
            EXPECT_EQ(RunCli(command).status, 0);
            EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
            const Untouched after(path);
            EXPECT_EQ(after.bytes, before.bytes);
            // Comparing write times as well as bytes catches a file that was rewritten with the
            // same content.
            EXPECT_EQ(after.times, before.times);
        }
    }
}

// Two frames, both committed, all valid, with one page newer than the database file.
TEST_F(LogBeside, ProbeSaysWhatTheLogHolds) {
    const CliResult text = RunCli({"probe", path_});
    EXPECT_NE(text.out.find("wal:           2 frames, 2 commits, valid to frame 2, 0 after the "
                            "last commit, 1 pages newer than the file\n"),
              std::string::npos)
        << text.out;
    const CliResult json = RunCli({"probe", path_, "--json"});
    EXPECT_NE(json.out.find(R"("wal": {"frames": 2, "commits": 2, "valid_end_frame": 2)"),
              std::string::npos)
        << json.out;
    // --no-wal makes probe say that no log is used, even though one lies beside the file.
    EXPECT_NE(RunCli({"probe", path_, "--no-wal"}).out.find("wal:           none used"),
              std::string::npos);
}

}  // namespace
}  // namespace pw::test
