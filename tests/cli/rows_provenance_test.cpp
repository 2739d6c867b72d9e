// rows --provenance: each row ends in where it lies (page, offset in the file that holds
// it) and how it was found, for live rows, rows of pages cut off from their tree, deleted
// rows in each kind of free space and rows read from a write-ahead log.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/page_version_fixtures.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

struct Provenance {
    int64_t page = 0;
    int64_t offset = 0;
    std::string source;
};

// The last three fields of a row line of --json --typed: page, offset, source. The source
// may hold ", " but no quote.
Provenance LastThree(const std::string& line) {
    Provenance found;
    const size_t quote = line.rfind(",\"");
    if (quote == std::string::npos || line.size() < quote + 4) return found;
    found.source = line.substr(quote + 2, line.size() - quote - 4);
    const std::string numbers = line.substr(0, quote);
    const size_t offsetAt = numbers.rfind(',');
    const size_t pageAt = numbers.rfind(',', offsetAt - 1);
    found.offset = std::stoll(numbers.substr(offsetAt + 1));
    found.page = std::stoll(numbers.substr(pageAt + 1, offsetAt - pageAt - 1));
    return found;
}

uint32_t Be16(const Bytes& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 8) | bytes[at + 1];
}

// The cells a b-tree page's pointer array names, as offsets in the page. image: the page's
// first byte in bytes; header: where its b-tree header starts (100 on page 1).
std::set<uint32_t> CellPointers(const Bytes& bytes, size_t image, size_t header = 0) {
    std::set<uint32_t> cells;
    const uint32_t count = Be16(bytes, image + header + 3);
    const size_t array = image + header + (bytes[image + header] == 0x0D ? 8 : 12);
    for (uint32_t k = 0; k < count; ++k) cells.insert(Be16(bytes, array + 2 * k));
    return cells;
}

std::vector<Provenance> RowsWithProvenance(const std::string& path,
                                           std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"rows", path, "t", "--provenance", "--json", "--typed"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const CliResult result = RunCli(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines = result.OutLines();
    std::vector<Provenance> rows;
    for (size_t i = 1; i < lines.size(); ++i) rows.push_back(LastThree(lines[i]));
    return rows;
}

// Every row names a cell of the page it reports, in the database file, found as said.
void ExpectRowsAtCells(const std::vector<Provenance>& rows, const Bytes& file, uint32_t pageSize,
                       const std::string& source) {
    ASSERT_FALSE(rows.empty());
    for (const Provenance& row : rows) {
        SCOPED_TRACE("page " + std::to_string(row.page));
        EXPECT_EQ(row.source, source);
        const size_t image = static_cast<size_t>(row.page - 1) * pageSize;
        ASSERT_GE(row.offset, static_cast<int64_t>(image));
        ASSERT_LT(row.offset, static_cast<int64_t>(image + pageSize));
        EXPECT_EQ(CellPointers(file, image).count(static_cast<uint32_t>(row.offset - image)), 1u);
    }
}

const char* kManyRows =
    "create table t(id integer primary key, v text);"
    "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200)"
    " insert into t select i, printf('%050d', i) from c;";

TEST(RowsProvenance, LiveRowsNameTheirCellAfterTheirOwnColumns) {
    TempDir dir;
    const std::string path = dir.File("live.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, v text);"
                   "insert into t values (1, 'one'), (2, 'two'), (3, 'three');");
    const Bytes file = ReadBytes(path);
    const CliResult tabs = RunCli({"rows", path, "t", "--provenance"});
    ASSERT_EQ(tabs.OutLines().size(), 4u);
    EXPECT_EQ(tabs.OutLines()[0], "id< P.K >\tv\tpage\toffset\tsource");
    // Cells are placed from the page's end, the first row last.
    EXPECT_EQ(tabs.OutLines()[3],
              "3\tthree\t2\t" + std::to_string(4096 + Be16(file, 4096 + 8 + 4)) + "\tb-tree");
    ExpectRowsAtCells(RowsWithProvenance(path), file, 4096, "b-tree");
    // Without the flag, the columns are the row's own.
    EXPECT_EQ(RunCli({"rows", path, "t"}).OutLines()[0], "id< P.K >\tv");
}

TEST(RowsProvenance, RowsOfPagesCutOffFromTheirTreeSaySo) {
    TempDir dir;
    const std::string path = dir.File("cut.db");
    CreateDatabase(path, kManyRows, {1024});
    Bytes file = ReadBytes(path);
    // The table's root, an interior page, is gone: its leaves are reached by no walk.
    std::fill_n(file.begin() + 1024, 1024, 0);
    WriteBytes(path, file);
    const std::vector<Provenance> rows = RowsWithProvenance(path);
    EXPECT_EQ(rows.size(), 200u);
    ExpectRowsAtCells(rows, file, 1024, "page cut off from its tree");
}

TEST(RowsProvenance, DeletedRowsNameTheFreeSpaceTheyWereCarvedFrom) {
    TempDir dir;
    const std::string path = dir.File("shop.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, name text, score real);"
                   "insert into t values (1, 'ann', 1.5), (2, 'bob', 2.25), (3, 'cy', 3),"
                   " (4, 'dee', NULL), (5, 'eve', 0.5);");
    const uint32_t lastCell = Be16(ReadBytes(path), 4096 + 5);
    ExecuteSql(path, "PRAGMA secure_delete=0; delete from t where id in (2, 5);");
    const uint32_t freeblock = Be16(ReadBytes(path), 4096 + 1);
    const CliResult result =
        RunCli({"rows", path, "t", "--deleted", "--provenance", "--json", "--typed"});
    const std::vector<std::string> lines = result.OutLines();
    ASSERT_EQ(lines.size(), 3u) << result.err;
    EXPECT_EQ(
        lines[0],
        R"({"columns": ["deleted", "id< P.K >", "name", "score", "page", "offset", "source"]})");
    const struct {
        const char* name;
        uint32_t inPage;
        const char* source;
    } kCases[] = {{"eve", lastCell, "unallocated space"}, {"bob", freeblock, "freeblock"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_NE(lines[i + 1].find(kCases[i].name), std::string::npos);
        const Provenance found = LastThree(lines[i + 1]);
        EXPECT_EQ(found.page, 2);
        EXPECT_EQ(found.offset, 4096 + kCases[i].inPage);
        EXPECT_EQ(found.source, kCases[i].source);
    }
}

TEST(RowsProvenance, DeletedRowsOfFreedPagesSayFreelist) {
    TempDir dir;
    const std::string path = dir.File("freed.db");
    CreateDatabase(path, kManyRows, {1024});
    ExecuteSql(path, "PRAGMA secure_delete=0; delete from t where id between 60 and 120;");
    const Bytes file = ReadBytes(path);
    const CliResult result =
        RunCli({"rows", path, "t", "--deleted", "--provenance", "--json", "--typed"});
    size_t freed = 0;
    for (const std::string& line : result.OutLines()) {
        const Provenance found = LastThree(line);
        if (found.source != "freelist") continue;
        ++freed;
        // ["origin",id,"v",page,offset,"source"]: a whole cell starts with its payload
        // size and its rowid, one byte each here.
        const size_t idAt = line.find("\",") + 2;
        const int64_t id = std::stoll(line.substr(idAt, line.find(',', idAt) - idAt));
        ASSERT_GE(found.offset, (found.page - 1) * 1024);
        ASSERT_LT(found.offset, found.page * 1024);
        EXPECT_EQ(file[static_cast<size_t>(found.offset) + 1], id) << line;
    }
    EXPECT_GE(freed, 20u) << result.out;
}

// A log beside the file: the live rows of a page the log holds are read from its last
// frame, the rows of earlier versions from where their version lies.
TEST(RowsProvenance, RowsReadFromALogNameItsFrameAndOffsetInTheLog) {
    TempDir dir;
    const std::string path = dir.File("app.db");
    WriteSmallLogBeside(dir.File("live"), path);
    const Bytes log = ReadBytes(path + "-wal");
    uint64_t frame = 0;
    for (uint64_t n = 1; n <= WalFrames(path + "-wal"); ++n)
        if (Be16(log, WalFrameOffset(n, 4096) + 2) == 2) frame = n;
    ASSERT_NE(frame, 0u);
    const size_t image = WalFrameOffset(frame, 4096) + 24;
    const std::vector<Provenance> live = RowsWithProvenance(path);
    ASSERT_EQ(live.size(), 2u);
    const std::set<uint32_t> cells = CellPointers(log, image);
    for (const Provenance& row : live) {
        EXPECT_EQ(row.page, 2);
        EXPECT_EQ(row.source, "b-tree, WAL frame " + std::to_string(frame));
        EXPECT_EQ(cells.count(static_cast<uint32_t>(row.offset - image)), 1u) << row.offset;
    }

    // Row 1 is gone from the log's state; the file still holds it.
    const std::vector<Provenance> history = RowsWithProvenance(path, {"--history"});
    ASSERT_EQ(history.size(), 1u);
    const Bytes file = ReadBytes(path);
    EXPECT_EQ(history[0].source, "b-tree");
    EXPECT_EQ(history[0].offset, 4096 + Be16(file, 4096 + 8));
}

// A hot journal beside the file: the state before the interrupted transaction reads the
// table's leaf from the journal's image of it, and its rows say so.
TEST(RowsProvenance, RowsReadFromAHotJournalNameItsRecordAndOffsetInTheJournal) {
    TempDir dir;
    const std::string path = dir.File("crashed.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, v text);"
                   "insert into t values(1, 'one'), (2, 'two'), (3, 'three');");
    LeaveHotJournal(path,
                    "insert into t select i, printf('%0100d', i) from (with recursive c(i) as"
                    " (select 4 union all select i + 1 from c where i < 3000) select i from c);");
    const Bytes journal = ReadBytes(path + "-journal");
    const CliResult result = RunCli({"rows", path, "t", "--provenance", "--json", "--typed"});
    const std::vector<std::string> lines = result.OutLines();
    ASSERT_EQ(lines.size(), 4u) << result.err;
    for (size_t i = 1; i < lines.size(); ++i) {
        const Provenance found = LastThree(lines[i]);
        EXPECT_EQ(found.page, 2);
        EXPECT_EQ(found.source, "b-tree, journal (page 2)");
        // The cell's payload size, then its rowid, one byte each.
        ASSERT_LT(static_cast<size_t>(found.offset) + 1, journal.size());
        EXPECT_EQ(journal[static_cast<size_t>(found.offset) + 1], i) << lines[i];
    }
}

}  // namespace
}  // namespace pw::test
