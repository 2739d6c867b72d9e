// The database as it stands through a write-ahead log or a hot rollback journal,
// compared with what SQLite itself reads from a copy of the same files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/probe.h"
#include "core/sql_quote.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/page_version_fixtures.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// n rows of distinct texts long enough that a table spans several pages.
std::string Rows(const std::string& table, int from, int to) {
    // Builds one INSERT whose recursive CTE counts i from `from` to `to` inclusive, so Rows("t",
    // 1, 100) inserts ids 1 through 100; each text is "row 00001 " and the like, followed by 80
    // hex digits from 40 random bytes.
    return "insert into " + table +
           "(id, v) select i, printf('row %05d ', i) || hex(randomblob(40)) from "
           "(with recursive c(i) as (select " +
           std::to_string(from) + " union all select i + 1 from c where i < " + std::to_string(to) +
           ") select i from c);";
}

using Build = std::function<void(const TempDir& dir, const std::string& copy)>;

// One scenario: `what` names it in test output and in the generated test name, and `build` leaves
// a database with its log or journal at `copy`, using `dir` for any scratch files.
struct Case {
    const char* what;
    Build build;
};

// The first 100 rows are checkpointed into the file; the 50 inserts that follow, the update of ids
// ending in 3 (15 rows, 3 through 143) and the delete of ids 40 to 49 (10 rows) stay only in the
// log, so 140 rows remain.
void InsertUpdateDelete(WalSession& db) {
    db.Exec("create table t(id integer primary key, v text);" + Rows("t", 1, 100));
    db.Exec("pragma wal_checkpoint(truncate);");
    db.Exec(Rows("t", 101, 150));
    db.Exec("update t set v = 'changed ' || id where id % 10 = 3;");
    db.Exec("delete from t where id between 40 and 49;");
}

// Each entry runs as one instance of CurrentState.EveryTableEqualsWhatSqliteReadsFromACopy.
const Case kCases[] = {
    {"insert, update and delete committed to the log",
     [](const TempDir& dir, const std::string& copy) {
         // The source is built in dir and only its copy is examined, so the copy holds the files
         // exactly as they were when CopyTo ran.
         WalSession db(dir.File("source"));
         InsertUpdateDelete(db);
         db.CopyTo(copy);
     }},
    {"a table created and another dropped in the log",
     [](const TempDir& dir, const std::string& copy) {
         WalSession db(dir.File("source"));
         // Table gone and its 60 rows reach the file through the checkpoint; fresh and the drop of
         // gone exist only in the log.
         db.Exec("create table gone(id integer primary key, v text);" + Rows("gone", 1, 60));
         db.Exec("create table kept(id integer primary key, v text);" + Rows("kept", 1, 10));
         db.Exec("pragma wal_checkpoint(truncate);");
         db.Exec("create table fresh(id integer primary key, v text);" + Rows("fresh", 1, 80));
         db.Exec("drop table gone;");
         db.CopyTo(copy);
     }},
    {"frames after the last commit",
     [](const TempDir& dir, const std::string& copy) {
         WalSession db(dir.File("source"));
         db.Exec("create table t(id integer primary key, v text);" + Rows("t", 1, 50));
         // With a two-page cache, the roughly 1950 inserted rows force SQLite to spill dirty pages
         // into the log before any commit, so the copy holds frames that no commit frame closes.
         db.Exec("pragma cache_size=2; begin;" + Rows("t", 51, 2000) +
                 "update t set v = 'uncommitted' where id < 20;");
         db.CopyTo(copy);
         // The rollback runs only after the copy is taken, so the copy keeps the uncommitted
         // frames.
         db.Exec("rollback;");
     }},
    {"two generations of the log",
     [](const TempDir& dir, const std::string& copy) {
         WalSession db(dir.File("source"));
         db.Exec("create table t(id integer primary key, v text);" + Rows("t", 1, 400));
         db.Exec("update t set v = 'first generation' where id % 3 = 0;");
         // A plain checkpoint leaves the log in place; the next write can restart it from the
         // first frame under new salts, leaving older first-generation frames after the new ones.
         db.Exec("pragma wal_checkpoint;");
         db.Exec("update t set v = 'second generation' where id = 7;");
         db.CopyTo(copy);
     }},
    {"a frame whose checksum fails",
     [](const TempDir& dir, const std::string& copy) {
         WalSession db(dir.File("source"));
         db.Exec("create table t(id integer primary key, v text);" + Rows("t", 1, 100));
         db.Exec("pragma wal_checkpoint(truncate);");
         // Six separate updates, each touching ids with id % 7 == i, give six commits and enough
         // frames that the middle frame has commits after it.
         for (int i = 0; i < 6; ++i)
             db.Exec("update t set v = 'pass " + std::to_string(i) +
                     "' where id % 7 = " + std::to_string(i) + ";");
         db.CopyTo(copy);
         Bytes wal = ReadBytes(copy + "-wal");
         const uint64_t frames = WalFrames(copy + "-wal");
         // frames / 2 picks a frame in the middle; +24 skips its frame header, so the flip lands
         // 1000 bytes into the page data and only the checksum can reveal it.
         wal[WalFrameOffset(frames / 2, 4096) + 24 + 1000] ^= 0x55;
         WriteBytes(copy + "-wal", wal);
     }},
    {"a log cut inside a frame",
     [](const TempDir& dir, const std::string& copy) {
         WalSession db(dir.File("source"));
         InsertUpdateDelete(db);
         db.CopyTo(copy);
         // Frames are numbered from 1, so this offset is the start of the last frame; 100 bytes
         // past it leaves that frame incomplete.
         std::filesystem::resize_file(copy + "-wal",
                                      WalFrameOffset(WalFrames(copy + "-wal"), 4096) + 100);
     }},
    {"page size 65536",
     [](const TempDir& dir, const std::string& copy) {
         // A 65536-byte page is the largest page size SQLite accepts.
         WalSession db(dir.File("source"), 65536);
         db.Exec("create table t(id integer primary key, v text);" + Rows("t", 1, 900));
         db.Exec("pragma wal_checkpoint(truncate);");
         // Ids 901 to 2000 are added and every fifth id is then deleted, leaving 1600 rows spread
         // over the file and the log.
         db.Exec(Rows("t", 901, 2000) + "delete from t where id % 5 = 0;");
         db.CopyTo(copy);
     }},
    {"page size 512",
     [](const TempDir& dir, const std::string& copy) {
         WalSession db(dir.File("source"), 512);
         InsertUpdateDelete(db);
         db.CopyTo(copy);
     }},
    {"big-endian checksums",
     [](const TempDir& dir, const std::string& copy) {
         WalSession db(dir.File("source"));
         InsertUpdateDelete(db);
         db.CopyTo(copy);
         // The copy's log is rewritten so its checksums are in big-endian form, while its content
         // stays the same.
         RewriteWalBigEndian(copy + "-wal");
     }},
    {"a hot rollback journal",
     [](const TempDir&, const std::string& copy) {
         // A rollback journal needs no source database: the copy itself is created and then left
         // with a hot journal, so `dir` is unused.
         CreateDatabase(copy,
                        "create table t(id integer primary key, v text);" + Rows("t", 1, 600));
         LeaveHotJournal(copy, Rows("t", 601, 3000) +
                                   "update t set v = 'interrupted' where id % 4 = 0;"
                                   "delete from t where id between 100 and 300;");
     }},
    {"a journal whose transaction over several databases committed",
     [](const TempDir& dir, const std::string& copy) {
         // Such a transaction writes every database whole before it deletes the
         // super-journal: the file holds it committed, the journal what it replaced.
         const std::string change = Rows("t", 601, 3000) + "delete from t where id < 300;";
         CreateDatabase(copy,
                        "create table t(id integer primary key, v text);" + Rows("t", 1, 600));
         CommitBesideSuperJournal(copy, change, dir.File("crashed"), dir.File("gone"));
     }},
    {"a journal whose transaction over several databases did not commit",
     [](const TempDir& dir, const std::string& copy) {
         CreateDatabase(copy,
                        "create table t(id integer primary key, v text);" + Rows("t", 1, 600));
         LeaveHotJournal(copy, Rows("t", 601, 3000) + "delete from t where id < 300;");
         // The super-journal lists its databases' journals; SQLite keeps it while one of
         // them still names it.
         const std::string super = dir.File("super-journal");
         // A super-journal holds journal names, each ended by a NUL byte; this one lists only the
         // copy's journal.
         const std::string children = copy + "-journal" + '\0';
         WriteBytes(super, Bytes(children.begin(), children.end()));
         // The journal now names a super-journal that exists and lists it back, so SQLite treats
         // the transaction as uncommitted and rolls the copy back.
         NameSuperJournal(copy + "-journal", super);
     }},
};

// gtest calls this to print a parameter, so failures name the case by its description rather than
// by its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

// Returns the rows our reader loads, each led by its rowid, so they compare directly with SQLite's
// "select rowid, *" rows.
std::vector<OwnedRow> OurRows(OpenedForTest& file, const std::string& table) {
    CollectingSink sink = LoadTable(file, table);
    std::vector<OwnedRow> rows;
    for (size_t r = 0; r < sink.rows.size(); ++r) {
        OwnedRow row{OwnedValue{ValueKind::Integer, sink.rowids[r]}};
        row.insert(row.end(), sink.rows[r].begin(), sink.rows[r].end());
        // Every row of a current table must read whole; a damaged row fails the test but is still
        // kept for the comparison.
        EXPECT_FALSE(sink.damaged[r]) << table << " row " << r;
        rows.push_back(std::move(row));
    }
    return rows;
}

class CurrentState : public testing::TestWithParam<Case> {};

// Builds the case, gives SQLite a second copy to recover, then requires our reading of the
// untouched copy to list the same tables with the same rows in rowid order.
TEST_P(CurrentState, EveryTableEqualsWhatSqliteReadsFromACopy) {
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    GetParam().build(dir, copy);
    // SQLite changes what it opens (it rolls a journal back, checkpoints a log): it reads
    // a second copy, so that ours is read as it was left.
    const std::string truth = dir.File("truth.db");
    CopyWithCompanions(copy, truth);
    // A hot journal is rolled back only by a connection that may write.
    ExecuteSql(truth, "select count(*) from sqlite_master;");

    // Our reader opens the copy that SQLite never touched.
    auto file = OpenForTest(copy);
    ASSERT_TRUE(file->scanned);
    std::vector<std::string> expectedTables =
        QueryColumn(truth, "select name from sqlite_master where type = 'table' order by name");
    // A table dropped before the current state may still be listed, marked as dropped,
    // for the deleted rows it left: it is not one of the current tables.
    std::vector<std::string> ourTables;
    // Items are listed with leading spaces; these are dropped before comparison.
    for (const std::string& text : file->ItemTexts(ObjectKind::Table))
        if (!text.ends_with(" (dropped)"))
            ourTables.push_back(text.substr(text.find_first_not_of(' ')));
    // SQLite's names are ordered by name, so ours are sorted the same way.
    std::sort(ourTables.begin(), ourTables.end());
    ASSERT_EQ(ourTables, expectedTables);
    for (const std::string& table : expectedTables) {
        SCOPED_TRACE("table " + table);
        std::vector<OwnedRow> expected =
            QueryRows(truth, "select rowid, * from " + QuoteIdentifier(table) + " order by rowid");
        std::vector<OwnedRow> ours = OurRows(*file, table);
        // Sizes are compared first, so the row loop never indexes past the shorter list.
        ASSERT_EQ(ours.size(), expected.size());
        for (size_t r = 0; r < ours.size(); ++r) ASSERT_EQ(ours[r], expected[r]) << "row " << r;
    }
}

// CaseName turns each description into a valid test name.
INSTANTIATE_TEST_SUITE_P(LogsAndJournals, CurrentState, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return CaseName(info.param.what);
                         });

}  // namespace
}  // namespace pw::test

namespace pw::test {
namespace {

// The probe fills every setting, so `versions` must be overwritten after ProbeFile and before
// OpenDatabase for it to take effect.
std::unique_ptr<OpenedForTest> OpenWith(const std::string& path, const VersionSettings& versions) {
    auto file = std::make_unique<OpenedForTest>();
    // Any message box raised while probing goes to the host, where tests can read it.
    file->settings = ProbeFile(path, [&](const MessageBox& box) { file->host.ShowMessage(box); });
    file->settings.versions = versions;
    file->scanned = OpenDatabase(file->host, file->settings, file->opened);
    return file;
}

// A log of the given commits beside copy, on a database that holds t.
void CommitsInLog(const TempDir& dir, const std::string& copy,
                  const std::vector<std::string>& commits) {
    // Every commit runs on a fresh source database in dir, and the result is copied next to `copy`
    // together with its log.
    WalSession db(dir.File("source"));
    for (const std::string& commit : commits) db.Exec(commit);
    db.CopyTo(copy);
}

// Only an exact, whole-line match counts; tests that need a prefix use rfind instead.
bool Logged(const OpenedForTest& file, const std::string& line) {
    return std::find(file.host.log.begin(), file.host.log.end(), line) != file.host.log.end();
}

TEST(PageVersionsLog, SaysWhatTheLogHoldsAndWhereItStops) {
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    CommitsInLog(
        dir, copy,
        {"create table t(id integer primary key, v text);" + Rows("t", 1, 100),
         "update t set v = 'second' where id = 5;", "update t set v = 'third' where id = 6;"});
    const uint64_t frames = WalFrames(copy + "-wal");
    // The three Execs give at least four commits, since the create and the insert commit
    // separately, and each commit writes at least one frame.
    ASSERT_GE(frames, 4u);
    auto sound = OpenForTest(copy);
    // The four commits are the create, the insert and the two updates.
    EXPECT_TRUE(Logged(*sound, "WAL: " + std::to_string(frames) + " frames, 4 commits, " +
                                   std::to_string(sound->host.file.pageCount) +
                                   " pages newer than the file"))
        << testing::PrintToString(sound->host.log);

    // Our reader holds a lock on the log, so it is released before the log is rewritten.
    sound.reset();  // it holds the log's lock

    // A damaged last frame: SQLite stops before it, and so the last commit is lost.
    Bytes wal = ReadBytes(copy + "-wal");
    // `frames` is the last frame number, so this damages the frame carrying the final commit; its
    // loss leaves 3 commits, with that 1 frame past the last counted commit.
    const uint64_t at = WalFrameOffset(frames, 4096);
    wal[at + 24 + 17] ^= 1;
    WriteBytes(copy + "-wal", wal);
    auto damaged = OpenForTest(copy);
    EXPECT_TRUE(Logged(*damaged, "WAL: checksum fails at frame " + std::to_string(frames) +
                                     " (offset " + std::to_string(at) +
                                     "); this and later frames are history only"))
        << testing::PrintToString(damaged->host.log);
    EXPECT_TRUE(Logged(*damaged, "WAL: " + std::to_string(frames) + " frames, 3 commits, " +
                                     std::to_string(damaged->host.file.pageCount) +
                                     " pages newer than the file; 1 frames after the last "
                                     "commit ignored"))
        << testing::PrintToString(damaged->host.log);

    // --no-wal: the file alone, which holds nothing yet.
    VersionSettings fileAlone;
    fileAlone.useWal = false;
    auto alone = OpenWith(copy, fileAlone);
    // TableIndex answers with the table count when t is not found, so equality means that reading
    // without the log finds no table t.
    EXPECT_EQ(TableIndex(*alone->engine(), "t"), alone->engine()->schema().tables().size());
    // rfind with start 0 tests for a prefix: no log line may start with "WAL".
    for (const std::string& line : alone->host.log) EXPECT_NE(line.rfind("WAL", 0), 0u) << line;
}

TEST(PageVersionsLog, SizesAndPageNumbersNoPageCanFillAreBounded) {
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    CommitsInLog(dir, copy,
                 {"create table t(id integer primary key, v text);" + Rows("t", 1, 30),
                  "pragma wal_checkpoint(truncate);", "delete from t where id < 10;"});
    // The file's own page count, at 4096-byte pages, before any frame is applied.
    const uint64_t filePages = ReadBytes(copy).size() / 4096;
    const uint64_t frames = WalFrames(copy + "-wal");
    Bytes wal = ReadBytes(copy + "-wal");
    const uint64_t last = WalFrameOffset(frames, 4096);
    // Bytes 4 to 7 of a frame header give the database size after a commit; setting them to
    // 0xffffffff claims a size no file or log could fill.
    for (int i = 0; i < 4; ++i) wal[last + 4 + i] = 0xff;  // the commit's database size
    WriteBytes(copy + "-wal", wal);
    RewriteWalBigEndian(copy + "-wal");  // checksums that hold again
    auto file = OpenForTest(copy);
    ASSERT_TRUE(file->scanned);
    // Whatever size the log claims, the page count stays within the file's pages plus one page per
    // frame.
    EXPECT_LE(file->host.file.pageCount, filePages + frames);
    // Of 30 rows the commit deleted ids 1 to 9, leaving 21.
    EXPECT_EQ(LoadTable(*file, "t").rows.size(), 21u);
}

TEST(PageVersionsLog, ALogThatCannotBeUsedLeavesTheFileAsItIs) {
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    CommitsInLog(dir, copy,
                 {"create table t(id integer primary key, v text);" + Rows("t", 1, 30),
                  "pragma wal_checkpoint(truncate);", "delete from t where id < 10;"});
    // Page size 1024 against the copy's 4096 makes this log unusable for the copy even though it
    // is sound in itself.
    Bytes foreign;  // a sound log of another database with another page size
    {
        WalSession other(dir.File("other"), 1024);
        other.Exec("create table t(id integer primary key, v text);" + Rows("t", 1, 3));
        other.CopyTo(dir.File("other-copy"));
        foreign = ReadBytes(dir.File("other-copy-wal"));
    }
    struct Bad {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* line;
    };
    // b[0] holds the log's magic; b[16] lies in the first salt, which the header checksum at 24
    // covers; 20 bytes is less than the 32-byte header.
    const Bad kBad[] = {
        {"bad magic", [](Bytes& b) { b[0] = 0; }, "WAL: no log magic at offset 0"},
        {"header checksum", [](Bytes& b) { b[16] ^= 1; },
         "WAL: the header checksum at offset 24 does not match"},
        {"shorter than a header", [](Bytes& b) { b.resize(20); },
         "WAL: the log is shorter than its 32-byte header"},
        {"another page size", [&](Bytes& b) { b = foreign; },
         "WAL: page size 1024 differs from the file's 4096; the log is not used"},
    };
    // Each case damages a fresh copy of the same sound log, so the damage done by one case never
    // carries into the next.
    const Bytes wal = ReadBytes(copy + "-wal");
    for (const Bad& bad : kBad) {
        SCOPED_TRACE(bad.what);
        Bytes damaged = wal;
        bad.damage(damaged);
        WriteBytes(copy + "-wal", damaged);
        auto file = OpenForTest(copy);
        ASSERT_TRUE(file->scanned);
        // Any of these faults leaves the 30 checkpointed rows, not the state after the delete held
        // in the log.
        EXPECT_EQ(LoadTable(*file, "t").rows.size(), 30u) << "the file's rows, untouched";
        EXPECT_TRUE(Logged(*file, bad.line)) << testing::PrintToString(file->host.log);
    }
}

}  // namespace
}  // namespace pw::test

namespace pw::test {
namespace {

// A named way to damage the log's bytes, paired with the log line that must report it.
struct Damage {
    const char* what;
    std::function<void(Bytes&)> damage;
    // The log line that names where; {frame} and {offset} stand for the damaged frame's.
    std::string line;
};

// Replaces only the first occurrence of each placeholder: "frame {frame} (offset {offset})" with 5
// and 20000 gives "frame 5 (offset 20000)".
std::string Filled(std::string text, uint64_t frame, uint64_t offset) {
    for (auto [key, value] :
         {std::pair<std::string, uint64_t>{"{frame}", frame}, {"{offset}", offset}})
        if (size_t at = text.find(key); at != std::string::npos)
            text.replace(at, key.size(), std::to_string(value));
    return text;
}

// Damage inside a log that is otherwise sound: each says where it lies, and the rows are
// those SQLite reads from a copy of the same damaged files.
TEST(PageVersionsLog, DamageInsideTheLogIsNamedAndReadAsSqliteReadsIt) {
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    // One create plus insert and six updates, each a separate commit, so the log has later commits
    // after the damaged frame.
    std::vector<std::string> commits = {"create table t(id integer primary key, v text);" +
                                        Rows("t", 1, 60)};
    for (int i = 0; i < 6; ++i)
        commits.push_back("update t set v = 'pass " + std::to_string(i) +
                          "' where id % 6 = " + std::to_string(i) + ";");
    CommitsInLog(dir, copy, commits);
    const Bytes sound = ReadBytes(copy + "-wal");
    // Two frames before the end, so at least one sound frame follows the damaged one.
    const uint64_t frame = WalFrames(copy + "-wal") - 2;
    const uint64_t at = WalFrameOffset(frame, 4096);
    // Byte 8 of a frame header begins its salts; flipping one bit there makes them differ from the
    // log header's.
    const Damage kDamage[] = {
        {"salts of another log", [&](Bytes& b) { b[at + 8] ^= 1; },
         "WAL: frame {frame} (offset {offset}) carries other salts than the header (an earlier "
         "log's); this and later frames are history only"},
        {"a page number no file can reach",
         [&](Bytes& b) {
             // Big-endian 0x7fffffff, the page number 2147483647 that the expected line names.
             b[at] = 0x7f;
             b[at + 1] = b[at + 2] = b[at + 3] = 0xff;
             // RewriteWalBigEndian works on a file, so the bytes go to disk, get their checksums
             // recomputed, and are read back into b.
             WriteBytes(copy + "-wal", b);
             RewriteWalBigEndian(copy + "-wal");  // checksums that hold again
             b = ReadBytes(copy + "-wal");
         },
         "WAL: frame {frame} (offset {offset}) names page 2147483647, past the"},
        {"a log cut inside a frame", [&](Bytes& b) { b.resize(at + 100); },
         "WAL: the log ends 100 bytes into frame {frame}, which is ignored"},
        {"page number 0", [&](Bytes& b) { b[at] = b[at + 1] = b[at + 2] = b[at + 3] = 0; },
         "WAL: page number 0 in frame {frame} (offset {offset}); this and later frames are "
         "history only"},
    };
    // Each case restores the sound log before damaging it, so the damage never builds up.
    for (const Damage& damage : kDamage) {
        SCOPED_TRACE(damage.what);
        Bytes damaged = sound;
        damage.damage(damaged);
        WriteBytes(copy + "-wal", damaged);
        // The truth copy is made anew for each case, after this case's damage is on disk.
        const std::string truth = dir.File("truth.db");
        CopyWithCompanions(copy, truth);
        auto file = OpenForTest(copy);
        ASSERT_TRUE(file->scanned);
        const std::string line = Filled(damage.line, frame, at);
        // A prefix match, because the expected line for the far page number ends at "past the".
        EXPECT_TRUE(std::any_of(file->host.log.begin(), file->host.log.end(),
                                [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
            << line << "\n"
            << testing::PrintToString(file->host.log);
        // Whatever the damage, our rows must equal what SQLite reads from the same damaged log.
        EXPECT_EQ(OurRows(*file, "t"), QueryRows(truth, "select rowid, * from t order by rowid"));
    }
}

// A hot journal's damage: each line names the offset, and the file is read as SQLite
// would leave it (a journal it cannot play back leaves the file as it is).
TEST(PageVersionsJournal, DamageAndSuperJournalsAreNamed) {
    // The journal is left hot and then damaged in several ways; each way must be named in the log,
    // and the table must still read to its end.
    TempDir dir;
    const std::string copy = dir.File("copy.db");
    CreateDatabase(copy, "create table t(id integer primary key, v text);" + Rows("t", 1, 300));
    LeaveHotJournal(copy, Rows("t", 301, 2000) + "delete from t where id < 100;");
    const Bytes journal = ReadBytes(copy + "-journal");
    // The journal header takes one 512-byte sector before the first record.
    const uint64_t sector = 512;
    // A record is a 4-byte page number, the 4096-byte page and a 4-byte checksum, so the second
    // record starts at 512 + 4104 = 4616.
    const uint64_t second = sector + 4096 + 8;  // the second record
    // Bytes 20 to 27 of the header hold the sector size and page size, which zeroing turns to the
    // 0 and 0 the expected line reports.
    const Damage kDamage[] = {
        {"a torn header", [](Bytes& b) { std::fill(b.begin() + 20, b.begin() + 28, 0); },
         "Journal: the journal header at offset 0 is torn (sector size 0, page size 0): "
         "nothing to roll back"},
        {"a record that fails its checksum", [&](Bytes& b) { b[second + 4 + 3896] ^= 1; },
         "Journal: journal record at offset " + std::to_string(second) +
             " fails its checksum; playback stops there"},
        {"a record cut off", [&](Bytes& b) { b.resize(second + 100); },
         "Journal: journal record at offset " + std::to_string(second) +
             " is cut off by the end of the file"},
        {"a missing super-journal",
         [&](Bytes& b) {
             // NameSuperJournal works on the file, so the journal is written, made to name a
             // super-journal that does not exist, and read back.
             WriteBytes(copy + "-journal", b);
             NameSuperJournal(copy + "-journal", dir.File("gone"));
             b = ReadBytes(copy + "-journal");
         },
         "Journal: its super-journal " + dir.File("gone") +
             " is missing: the transaction over several databases committed, nothing is "
             "rolled back; the journal's pages are history only"},
    };
    // Every case starts from the same database bytes and only its journal differs.
    const Bytes file = ReadBytes(copy);
    for (const Damage& damage : kDamage) {
        SCOPED_TRACE(damage.what);
        Bytes damaged = journal;
        damage.damage(damaged);
        // The database is rewritten on every pass, so no case sees what an earlier pass left in
        // it.
        WriteBytes(copy, file);
        WriteBytes(copy + "-journal", damaged);
        auto opened = OpenForTest(copy);
        ASSERT_TRUE(opened->scanned);
        EXPECT_TRUE(Logged(*opened, damage.line)) << testing::PrintToString(opened->host.log);
        // The rows are not checked: reading must only get to the end without failing.
        LoadTable(*opened, "t");  // whatever it holds, it reads to the end
    }
}

}  // namespace
}  // namespace pw::test
