// Rows of earlier versions of a table, read from a log's frames, the file's pages they
// supersede and a hot journal's images, with secure_delete on so that no deleted row
// survives anywhere else.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "tests/support/opened_file.h"
#include "tests/support/page_version_fixtures.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

using RowText = std::string;  // rowid and values, as one comparable text

RowText Text(int64_t rowid, const std::vector<OwnedValue>& values) {
    std::string text = std::to_string(rowid);
    for (const OwnedValue& value : values) text += "|" + Describe(value);
    return text;
}

// Every row of t as SQLite reads it now, by rowid and values.
std::set<RowText> SqliteRows(const std::string& path) {
    std::set<RowText> rows;
    for (const OwnedRow& row : QueryRows(path, "select rowid, * from t")) {
        rows.insert(Text(row[0].integer, {row.begin() + 1, row.end()}));
    }
    return rows;
}

struct HistoryRow {
    std::string version;
    RowText row;
};

class CollectingHistory : public HistorySink {
  public:
    void OnHistoryRow(std::string_view version, const RowView& row) override {
        std::vector<OwnedValue> values;
        for (const Value& value : row.values) values.push_back(OwnedValue::From(value));
        rows.push_back({std::string(version), Text(row.rowid, values)});
    }
    std::vector<HistoryRow> rows;
};

std::vector<HistoryRow> LoadHistory(const std::string& path) {
    auto file = OpenForTest(path);
    EXPECT_TRUE(file->scanned);
    sqlite_base& engine = *file->engine();
    CollectingHistory history;
    engine.LoadHistoryRows(engine.LoadFor(TableIndex(engine, "t")), history);
    return history.rows;
}

std::string Rows(int from, int to, const std::string& tag) {
    // Values follow from id and tag alone, so a scratch database can say what a
    // transaction that never committed wrote.
    return "insert into t(id, v) select i, printf('%s %d %060d', '" + tag +
           "', i, i * 7919 % 1000003) from (with recursive c(i) as (select " +
           std::to_string(from) + " union all select i + 1 from c where i < " + std::to_string(to) +
           ") select i from c);";
}

// A fixture records every state of t that SQLite committed (or that a crashed
// transaction left in the file): the rows history must find are those of these states
// that the current state lacks.
struct States {
    std::set<RowText> ever;      // rows of every recorded state
    std::set<RowText> mustFind;  // rows of the recorded states that a full history holds
};

struct Case {
    const char* what;
    // Builds copy (with its log or journal) and records the states it went through.
    std::function<void(const TempDir&, const std::string& copy, States&)> build;
    // Every row must come with a version of this kind.
    const char* versionPrefix;
};

void Record(const std::string& live, States& states, bool mustFind = true) {
    for (const RowText& row : SqliteRows(live)) {
        states.ever.insert(row);
        if (mustFind) states.mustFind.insert(row);
    }
}

// A log that holds only what a transaction with a tiny cache spilled before it was
// rolled back: frames that no commit ends.
void SpillUncommitted(const TempDir& dir, const std::string& copy, States& states, int kept,
                      const std::string& pending) {
    const std::string live = dir.File("live");
    const std::string create = "create table t(id integer primary key, v text);";
    WalSession db(live, 4096, true);
    db.Exec(create + Rows(1, kept, "kept"));
    db.Exec("pragma wal_checkpoint(truncate);");
    db.Exec("pragma cache_size=2; begin;" + pending);
    db.CopyTo(copy);
    db.Exec("rollback;");
    // Not a committed state: only what spilled into the log can come back, and a scratch
    // database in which it commits says what that may be.
    const std::string scratch = dir.File("scratch");
    CreateDatabase(scratch, create + Rows(1, kept, "kept") + pending);
    Record(scratch, states, false);
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

const Case kCases[] = {
    {"deletes and updates in the log, the originals in the file",
     [](const TempDir& dir, const std::string& copy, States& states) {
         const std::string live = dir.File("live");
         WalSession db(live, 4096, true);
         db.Exec("create table t(id integer primary key, v text);" + Rows(1, 300, "base"));
         db.Exec("pragma wal_checkpoint(truncate);");
         Record(live, states);
         db.Exec("delete from t where id % 7 = 0;");
         Record(live, states);
         db.Exec("update t set v = 'changed' where id % 5 = 0;");
         Record(live, states);
         db.Exec("delete from t where id > 250;");
         Record(live, states);
         db.CopyTo(copy);
     },
     ""},
    {"rows that lived and died inside the log",
     [](const TempDir& dir, const std::string& copy, States& states) {
         const std::string live = dir.File("live");
         WalSession db(live, 1024, true);
         db.Exec("create table t(id integer primary key, v text);");
         for (int round = 0; round < 5; ++round) {
             db.Exec(Rows(round * 100 + 1, round * 100 + 100, "round " + std::to_string(round)));
             Record(live, states);
             db.Exec("delete from t where id > " + std::to_string(round * 100 + 10) + ";");
             Record(live, states);
         }
         db.CopyTo(copy);
     },
     "commit "},
    {"a tree that splits, merges and grows a level over many commits",
     [](const TempDir& dir, const std::string& copy, States& states) {
         // Small pages, so that the commits move rows between leaves, free pages and
         // take them again, and the root gains a level: the walk back must follow each
         // change of shape, not only leaves rewritten in place.
         const std::string live = dir.File("live");
         WalSession db(live, 512, true);
         db.Exec("create table t(id integer primary key, v text);" + Rows(1, 40, "base"));
         db.Exec("pragma wal_checkpoint(truncate);");
         Record(live, states);
         for (int round = 0; round < 30; ++round) {
             const std::string r = std::to_string(round);
             db.Exec(round % 3 == 2
                         ? "delete from t where id % 4 = " + std::to_string(round % 4) + ";"
                         : Rows(100 + round * 40, 130 + round * 40, "round " + r));
             Record(live, states);
             db.Exec("update t set v = 'now " + r +
                     "' where id % 11 = " + std::to_string(round % 11) + ";");
             Record(live, states);
         }
         db.CopyTo(copy);
     },
     ""},
    {"a log in which nothing committed, its leaves under a root never written",
     [](const TempDir& dir, const std::string& copy, States& states) {
         SpillUncommitted(dir, copy, states, 200, Rows(1000, 4000, "never"));
     },
     "uncommitted (frame "},
    {"frames after the last commit",
     [](const TempDir& dir, const std::string& copy, States& states) {
         SpillUncommitted(dir, copy, states, 2000,
                          "update t set v = printf('pending %d %060d', id, id);");
     },
     "uncommitted (frame "},
    {"an interrupted transaction rolled back from its journal",
     [](const TempDir& dir, const std::string& copy, States& states) {
         const std::string create = "create table t(id integer primary key, v text);";
         const std::string interrupted =
             Rows(501, 3000, "interrupted") + "update t set v = 'interrupted' where id % 3 = 0;";
         CreateDatabase(copy, create + Rows(1, 500, "before"));
         Record(copy, states, false);
         LeaveHotJournal(copy, interrupted);
         // SQLite rolls back what the crash left in the file: a scratch database in which
         // the same transaction commits says which rows it wrote.
         const std::string scratch = dir.File("scratch");
         CreateDatabase(scratch, create + Rows(1, 500, "before") + interrupted);
         Record(scratch, states, false);
     },
     "file (interrupted transaction)"},
    {"a journal kept by a transaction over several databases that committed",
     [](const TempDir& dir, const std::string& copy, States& states) {
         const std::string change = "delete from t where id % 3 = 0;" + Rows(501, 900, "later");
         CreateDatabase(copy,
                        "create table t(id integer primary key, v text);" + Rows(1, 500, "before"));
         Record(copy, states, false);
         CommitBesideSuperJournal(copy, change, dir.File("crashed"), dir.File("gone"));
     },
     "journal (page "},
};

class EarlierVersions : public testing::TestWithParam<Case> {};

TEST_P(EarlierVersions, ListsTheRowsOfEarlierVersionsThatTheCurrentStateLacksOnce) {
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    States states;
    GetParam().build(dir, copy, states);
    const std::string truth = dir.File("truth.db");
    CopyWithCompanions(copy, truth);
    ExecuteSql(truth, "select count(*) from sqlite_master;");  // rolls a hot journal back
    const std::set<RowText> now = SqliteRows(truth);

    std::vector<HistoryRow> history = LoadHistory(copy);
    std::set<RowText> listed;
    for (const HistoryRow& row : history) {
        EXPECT_TRUE(listed.insert(row.row).second) << "listed twice: " << row.row;
        EXPECT_EQ(now.count(row.row), 0u) << "a row of the current state: " << row.row;
        EXPECT_EQ(states.ever.count(row.row), 1u) << "a row no version held: " << row.row;
        EXPECT_EQ(row.version.rfind(GetParam().versionPrefix, 0), 0u)
            << row.version << ": " << row.row;
    }
    for (const RowText& row : states.mustFind) {
        if (!now.count(row)) EXPECT_TRUE(listed.count(row)) << "not found: " << row;
    }
    EXPECT_FALSE(history.empty());
}

INSTANTIATE_TEST_SUITE_P(PageVersions, EarlierVersions, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return CaseName(info.param.what);
                         });

TEST(EarlierVersionLabels, EachRowOnceWithTheNewestVersionItStoodIn) {
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    {
        WalSession db(dir.File("live"), 4096, true);
        db.Exec(
            "create table t(id integer primary key, v text);"
            "insert into t values(5, 'five'), (6, 'six'), (7, 'seven');");
        db.Exec("pragma wal_checkpoint(truncate);");
        db.Exec("delete from t where id = 5;");         // commit 1, frame 1
        db.Exec("update t set v = 'x' where id = 6;");  // commit 2, frame 2
        db.Exec("update t set v = 'y' where id = 6;");  // commit 3, frame 3
        db.Exec("update t set v = 'z' where id = 7;");  // commit 4, frame 4
        db.Exec("update t set v = 'seven' where id = 7;");
        db.CopyTo(copy);
    }
    std::vector<std::string> listed;
    for (const HistoryRow& row : LoadHistory(copy)) listed.push_back(row.version + ": " + row.row);
    std::sort(listed.begin(), listed.end());
    // Row 6 as it stood before the log also stood in commit 1, the newer of the two;
    // row 7 stands again as it did before the log, so only its passing value is history.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "commit 1 (frame 1): 6|int 6|text 'six'",
                          "commit 2 (frame 2): 6|int 6|text 'x'",
                          "commit 4 (frame 4): 7|int 7|text 'z'",
                          "file (before the WAL): 5|int 5|text 'five'",
                      }));
}

}  // namespace
}  // namespace pw::test
