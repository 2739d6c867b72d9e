// Cells and overflow pages that damage makes appear twice: a pointer array naming one
// cell again and again, and two cells whose overflow pointers name one chain. Each cell
// and each overflow page gives its bytes to one row per load, so a small file cannot
// make a load (or a row decoded again from its locator) repeat a long chain.

#include <gtest/gtest.h>

#include <algorithm>

#include "format3/payload.h"
#include "tests/support/damaged_copy.h"
#include "tests/support/files.h"
#include "tests/support/hang_guard.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

constexpr uint32_t kPageSize = 512;

uint32_t Get(const Bytes& file, size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | file[at + i];
    return value;
}

void Put(Bytes& file, size_t at, int width, uint32_t value) {
    for (int i = width - 1; i >= 0; --i, value >>= 8) file[at + i] = static_cast<uint8_t>(value);
}

uint64_t Varint(const Bytes& file, size_t& at) {
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        const uint8_t byte = file[at++];
        if (i == 8) return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) break;
    }
    return value;
}

// A table leaf in a copy of the file: its pointer array and its cells' links.
struct LeafCopy {
    Bytes& file;
    uint32_t page;
    bool index;  // a WITHOUT ROWID table's leaf: cells carry no rowid

    size_t Start() const { return size_t{page - 1} * kPageSize; }
    uint32_t CellOffset(uint32_t cell) const { return Get(file, Start() + 8 + 2 * cell, 2); }
    // Where the cell's first overflow page number lies in the file.
    size_t OverflowLink(uint32_t cell) const {
        size_t at = Start() + CellOffset(cell);
        const uint64_t payload = Varint(file, at);
        if (!index) Varint(file, at);
        const auto kind = index ? format3::CellKind::IndexLeaf : format3::CellKind::TableLeaf;
        return at + format3::LocalPayloadSize(payload, kPageSize, kind);
    }
    // Every pointer the array has room for names the first cell.
    void NameFirstCellEverywhere() {
        const uint32_t cell = CellOffset(0);
        const uint32_t count = (cell - 8) / 2;
        Put(file, Start() + 3, 2, count);
        for (uint32_t i = 0; i < count; ++i) Put(file, Start() + 8 + 2 * i, 2, cell);
    }
    void ShareFirstChainWithSecondCell() {
        Put(file, OverflowLink(1), 4, Get(file, OverflowLink(0), 4));
    }
};

struct Shape {
    const char* name;
    const char* script;  // makes table t, whose every row runs over overflow pages
    const char* query;   // its rows as SQLite reads them, in b-tree order
    bool index;
};

const Shape kShapes[] = {
    // Sizes that leave little of each payload in its cell, so both cells share one leaf.
    {"rowid table",
     "create table t(id integer primary key, body blob);"
     "insert into t values (1, randomblob(2585)), (2, randomblob(2077));",
     "select * from t order by id", false},
    {"WITHOUT ROWID table",
     "create table t(k text primary key, body) without rowid;"
     "insert into t values ('a' || printf('%.2000c', 'x'), 1), ('b' || printf('%.1800c', 'y'), 2);",
     "select * from t order by k", true},
};

class CellsUsedOnce : public ::testing::TestWithParam<Shape> {
  protected:
    void SetUp() override {
        original_ = dir_.File("sound.db");
        CreateDatabase(original_, GetParam().script, {static_cast<int>(kPageSize)});
        bytes_ = ReadBytes(original_);
        expected_ = QueryRows(original_, GetParam().query);
        ASSERT_EQ(expected_.size(), 2u);
        auto file = OpenForTest(original_);
        root_ = file->engine()->schema().tables()[TableIndex(*file->engine(), "t")].rootPage;
        const uint8_t type = bytes_[size_t{root_ - 1} * kPageSize];
        ASSERT_TRUE(type == 13 || type == 10) << "the fixture needs its rows on one leaf";
    }

    // The damaged copy loaded; every row must decode again from its locator to what the
    // load delivered, and the row count (a load's progress total, the rebuild's log) must
    // be the rows listed.
    CollectingSink Load(const Bytes& damaged, std::vector<std::string>& log) {
        const std::string path = dir_.File("damaged.db");
        WriteBytes(path, damaged);
        HangGuard guard("loading a copy with repeated cells", std::chrono::seconds(30));
        auto file = OpenForTest(path);
        CollectingSink sink = LoadTable(*file, "t");
        const TableInfo& table =
            file->engine()->schema().tables()[TableIndex(*file->engine(), "t")];
        RowScratch scratch;
        for (size_t r = 0; r < sink.rows.size(); ++r) {
            RowView row;
            EXPECT_TRUE(file->engine()->DecodeRow(table, sink.locators[r], scratch, row));
            OwnedRow again;
            for (const Value& value : row.values) again.push_back(OwnedValue::From(value));
            EXPECT_EQ(again, sink.rows[r]) << "row " << r << " decoded again";
        }
        EXPECT_EQ(file->engine()->CountRowsOf(table), sink.rows.size()) << "the row count";
        log = file->host.log;
        return sink;
    }

    TempDir dir_;
    std::string original_;
    Bytes bytes_;
    std::vector<OwnedRow> expected_;
    uint32_t root_ = 0;
};

TEST_P(CellsUsedOnce, APointerArrayNamingOneCellThroughoutGivesOneRow) {
    Bytes damaged = bytes_;
    LeafCopy leaf{damaged, root_, GetParam().index};
    leaf.NameFirstCellEverywhere();
    ASSERT_GT(Get(damaged, leaf.Start() + 3, 2), 100u) << "the fixture needs many pointers";
    std::vector<std::string> log;
    CollectingSink sink = Load(damaged, log);
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.rows[0], expected_[0]);
    EXPECT_FALSE(sink.damaged[0]);
}

// The second cell's pointer damaged so that the loaders cannot take it: that row is gone
// from the count as from the load.
TEST_P(CellsUsedOnce, APointerNoLoadTakesIsNoRowOfTheCount) {
    const struct {
        const char* name;
        uint32_t pointer;  // 0: the first cell's
    } cases[] = {
        {"the first cell again", 0},
        {"inside the pointer array", 10},
        {"too near the page's end for a cell", kPageSize - 2},
    };
    for (const auto& c : cases) {
        Bytes damaged = bytes_;
        LeafCopy leaf{damaged, root_, GetParam().index};
        Put(damaged, leaf.Start() + 10, 2, c.pointer ? c.pointer : leaf.CellOffset(0));
        std::vector<std::string> log;
        CollectingSink sink = Load(damaged, log);
        ASSERT_EQ(sink.rows.size(), 1u) << c.name;
        EXPECT_EQ(sink.rows[0], expected_[0]) << c.name;
    }
}

TEST_P(CellsUsedOnce, ASecondCellOnAnotherCellsChainIsCutShortThere) {
    Bytes damaged = bytes_;
    LeafCopy leaf{damaged, root_, GetParam().index};
    const uint32_t shared = Get(damaged, leaf.OverflowLink(0), 4);
    leaf.ShareFirstChainWithSecondCell();
    std::vector<std::string> log;
    CollectingSink sink = Load(damaged, log);
    ASSERT_EQ(sink.rows.size(), 2u);
    // The first cell keeps its chain whole; the second has only what lies in its cell.
    EXPECT_EQ(sink.rows[0], expected_[0]);
    EXPECT_FALSE(sink.damaged[0]);
    EXPECT_TRUE(sink.damaged[1]);
    const size_t longColumn = GetParam().index ? 0 : 1;
    const OwnedValue& cut = sink.rows[1][longColumn];
    const std::string& whole = expected_[1][longColumn].bytes;
    EXPECT_LT(cut.bytes.size(), kPageSize);
    EXPECT_EQ(whole.compare(0, cut.bytes.size(), cut.bytes), 0) << "a cut value is a prefix";
    const std::string line =
        "1 overflow page already used by another row (page " + std::to_string(shared) + ")";
    bool named = false;
    for (const std::string& text : log) named |= text.find(line) != std::string::npos;
    EXPECT_TRUE(named) << "no log line names page " << shared;
}

INSTANTIATE_TEST_SUITE_P(Shapes, CellsUsedOnce, ::testing::ValuesIn(kShapes),
                         [](const auto& shape) {
                             return std::string(shape.param.index ? "WithoutRowid" : "Rowid");
                         });

// Many distinct cells, each naming one long chain that runs through the whole file:
// every cell after the first gets only its own bytes, so the rows hold about as many
// bytes as the file, not one chain per cell.
TEST(CellsUsedOnceOutput, ManyCellsOnOneLongChainStayBoundedByTheFile) {
    TempDir dir;
    const std::string path = dir.File("sound.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, body blob);"
                   "insert into t values (1, randomblob(200000));"
                   "with recursive c(i) as (select 2 union all select i + 1 from c where i < 40)"
                   " insert into t select i, randomblob(600) from c;",
                   {static_cast<int>(kPageSize)});
    Bytes bytes = ReadBytes(path);
    auto sound = OpenForTest(path);
    // The small rows sit on leaves of their own; link each of their chains to the long one.
    CollectingSink rows = LoadTable(*sound, "t");
    ASSERT_EQ(rows.rows.size(), 40u);
    uint32_t longChain = 0;
    size_t linked = 0;
    for (size_t r = 0; r < rows.rows.size(); ++r) {
        const RowLocator where = rows.locators[r];
        LeafCopy leaf{bytes, where.page, false};
        const size_t link = leaf.OverflowLink(where.cell);
        if (r == 0) {
            longChain = Get(bytes, link, 4);
            continue;
        }
        Put(bytes, link, 4, longChain);
        ++linked;
    }
    ASSERT_EQ(linked, 39u);
    const std::string damagedPath = dir.File("damaged.db");
    WriteBytes(damagedPath, bytes);
    HangGuard guard("loading cells that share one chain", std::chrono::seconds(30));
    auto file = OpenForTest(damagedPath);
    CollectingSink sink = LoadTable(*file, "t");
    ASSERT_EQ(sink.rows.size(), 40u);
    size_t total = 0;
    for (const OwnedRow& row : sink.rows) total += row[1].bytes.size();
    EXPECT_LE(total, bytes.size());
    EXPECT_EQ(sink.rows[0], QueryRows(path, "select * from t where id = 1")[0]);
}

// Leaves no tree reaches (their table's statement is gone) are counted as they are
// listed too: one whose pointer array names its first cell throughout counts one row.
TEST(CellsUsedOnceOutput, ALostLeafNamingOneCellThroughoutCountsAsItLists) {
    TempDir dir;
    const std::string path = dir.File("lost.db");
    CreateDatabase(path,
                   "create table b(x real, y blob);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200)"
                   " insert into b select i + 0.5, randomblob(20) from c;",
                   {static_cast<int>(kPageSize)});
    Bytes bytes = ReadBytes(path);
    const std::string statement = "CREATE TABLE b";
    auto at = std::search(bytes.begin(), bytes.end(), statement.begin(), statement.end());
    ASSERT_NE(at, bytes.end());
    std::copy_n("XXXXXX", 6, at);
    const std::string lostPath = dir.File("lost statement.db");
    WriteBytes(lostPath, bytes);
    const uint32_t leafPage =
        LoadTable(*OpenForTest(lostPath), "lost_and_found_1").locators[0].page;
    LeafCopy{bytes, leafPage, false}.NameFirstCellEverywhere();
    const std::string damagedPath = dir.File("damaged.db");
    WriteBytes(damagedPath, bytes);

    auto file = OpenForTest(damagedPath);
    const CollectingSink sink = LoadTable(*file, "lost_and_found_1");
    ASSERT_FALSE(sink.rows.empty());
    EXPECT_EQ(std::count_if(sink.locators.begin(), sink.locators.end(),
                            [&](RowLocator where) { return where.page == leafPage; }),
              1);
    EXPECT_EQ(file->engine()->CountTableRows(damagedPath, 0), sink.rows.size());
}

}  // namespace
}  // namespace pw::test
