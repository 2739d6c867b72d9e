// Damaged copies of a sound table: no crash, no hang, and every row of an intact leaf
// comes back, whether the walk from the root still reaches it or the leaf is found cut
// off from its tree. The leaves are worked out from the sound original's tree, read here
// independently of the engine.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "tests/support/damaged_copy.h"
#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

constexpr uint32_t kPageSize = 512;

uint32_t Be(const uint8_t* p, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | p[i];
    return value;
}

// The b-tree of the sound original: each interior page's children, and the leaves.
struct Tree {
    std::map<uint64_t, std::vector<uint64_t>> children;
    std::set<uint64_t> leaves;

    void Read(const Bytes& file, uint64_t page) {
        const uint8_t* p = file.data() + (page - 1) * kPageSize + (page == 1 ? 100 : 0);
        if (p[0] == 13) {
            leaves.insert(page);
            return;
        }
        ASSERT_EQ(p[0], 5) << "page " << page;
        uint32_t count = Be(p + 3, 2);
        std::vector<uint64_t>& list = children[page];
        for (uint32_t i = 0; i < count; ++i)
            list.push_back(Be(file.data() + (page - 1) * kPageSize + Be(p + 12 + 2 * i, 2), 4));
        list.push_back(Be(p + 8, 4));
        for (uint64_t child : std::vector<uint64_t>(list)) Read(file, child);
    }
};

class DamagedTable : public ::testing::Test {
  protected:
    void SetUp() override {
        original_ = dir_.File("sound.db");
        CreateDatabase(
            original_,
            "create table t(id integer primary key, name text, qty integer);"
            "with recursive c(i) as (select 1 union all select i + 1 from c where i < 8000)"
            " insert into t select i, printf('%0100d', i * 31), i * 7 from c;",
            {static_cast<int>(kPageSize)});
        bytes_ = ReadBytes(original_);
        auto file = OpenForTest(original_);
        const TableInfo& table = file->engine()->schema().tables()[0];
        root_ = table.rootPage;
        tree_.Read(bytes_, root_);
        ASSERT_GE(tree_.children.size(), 3u) << "the fixture needs several interior pages";
        CollectingSink sink = LoadTable(*file, "t");
        ASSERT_EQ(sink.rows.size(), 8000u);
        for (size_t r = 0; r < sink.rows.size(); ++r)
            rowsByLeaf_[sink.locators[r].page].push_back(sink.Key(r));
    }

    // Rows of the leaves that are not lost themselves: a lost page above a leaf cuts it
    // off from the root, but its rows are still found.
    std::multiset<std::string> Expected(const std::function<bool(uint64_t)>& lost) const {
        std::multiset<std::string> rows;
        for (uint64_t leaf : tree_.leaves)
            if (!lost(leaf))
                for (const std::string& key : rowsByLeaf_.at(leaf)) rows.insert(key);
        return rows;
    }

    using Loaded = LoadedCopy;
    Loaded LoadDamaged(const Bytes& damaged) { return LoadDamagedCopy(dir_, damaged, "t"); }
    Bytes Zeroed(uint64_t page) const { return ZeroedPage(bytes_, page, kPageSize); }
    uint64_t FirstInteriorBelowRoot() const {
        for (uint64_t child : tree_.children.at(root_))
            if (tree_.children.count(child)) return child;
        return 0;
    }

    TempDir dir_;
    std::string original_;
    Bytes bytes_;
    uint64_t root_ = 0;
    Tree tree_;
    std::map<uint64_t, std::vector<std::string>> rowsByLeaf_;
};

TEST_F(DamagedTable, ZeroedLeafCostsThatLeafAndIsNamedInTheLog) {
    uint64_t leaf = *std::next(tree_.leaves.begin(), static_cast<long>(tree_.leaves.size() / 2));
    Loaded loaded = LoadDamaged(Zeroed(leaf));
    EXPECT_EQ(loaded.rows, Expected([&](uint64_t p) { return p == leaf; }));
    EXPECT_EQ(loaded.rows.size(), 8000u - rowsByLeaf_[leaf].size());
    EXPECT_EQ(loaded.log.back(), "Table t: 1 unreadable page (page " + std::to_string(leaf) + ")");
}

TEST_F(DamagedTable, ZeroedInteriorPagesAndRootsCostNoRow) {
    for (uint64_t page : {FirstInteriorBelowRoot(), root_}) {
        SCOPED_TRACE(page == root_ ? "the root" : "an interior page below the root");
        ASSERT_NE(page, 0u);
        Loaded loaded = LoadDamaged(Zeroed(page));
        EXPECT_EQ(loaded.rows, Expected([](uint64_t) { return false; }));
    }
}

TEST_F(DamagedTable, TruncatedFilesKeepTheRowsOfTheirWholePages) {
    const uint64_t pages = bytes_.size() / kPageSize;
    for (uint64_t keep : {pages * 6 / 10, pages / 3}) {
        for (uint64_t extra : {uint64_t{0}, uint64_t{100}, uint64_t{kPageSize - 40}}) {
            SCOPED_TRACE("cut after page " + std::to_string(keep) + " + " + std::to_string(extra));
            Bytes cut(bytes_.begin(), bytes_.begin() + static_cast<long>(keep * kPageSize + extra));
            Loaded loaded = LoadDamaged(cut);
            std::multiset<std::string> whole = Expected([&](uint64_t p) { return p > keep; });
            EXPECT_LT(whole.size(), 8000u);
            EXPECT_TRUE(
                std::includes(loaded.rows.begin(), loaded.rows.end(), whole.begin(), whole.end()));
            // The page the file ends inside adds the rows whose cells lie in what is left
            // of it (a leaf's cells fill it from its end).
            if (extra == 0) {
                EXPECT_EQ(loaded.rows, whole);
            } else if (extra > kPageSize / 2 && rowsByLeaf_.count(keep + 1)) {
                EXPECT_GT(loaded.rows.size(), whole.size());
            }
        }
    }
}

TEST_F(DamagedTable, ChildPointerCyclesEndTheirBranchAndItsLeavesAreFoundCutOff) {
    uint64_t interior = FirstInteriorBelowRoot();
    ASSERT_NE(interior, 0u);
    const std::vector<uint64_t>& children = tree_.children.at(interior);
    // The first child of the interior page points back at the root; its right-most child
    // points at the interior page itself.
    Bytes copy = bytes_;
    uint8_t* page = copy.data() + (interior - 1) * kPageSize;
    uint8_t* firstCell = copy.data() + (interior - 1) * kPageSize + Be(page + 12, 2);
    for (int i = 0; i < 4; ++i) firstCell[i] = static_cast<uint8_t>(root_ >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) page[8 + i] = static_cast<uint8_t>(interior >> (24 - 8 * i));
    Loaded loaded = LoadDamaged(copy);
    ASSERT_GE(children.size(), 2u);
    EXPECT_EQ(loaded.rows, Expected([](uint64_t) { return false; }));
}

TEST_F(DamagedTable, RandomByteFlipsNeverLoseAnIntactLeaf) {
    ExpectFlippedCopiesKeepIntactRows(
        dir_, bytes_, "t", kPageSize, 12345, [&](const std::set<uint64_t>& flipped) {
            return Expected([&](uint64_t p) { return flipped.count(p) > 0; });
        });
}

}  // namespace
}  // namespace pw::test

namespace pw::test {
namespace {

// An overflow chain that breaks after its first page: the row still comes, marked
// damaged, with the part of its text the file still holds; its neighbours are whole.
TEST(DamagedOverflow, ACutChainKeepsTheRowWithWhatIsIntact) {
    TempDir dir;
    std::string path = dir.File("chain.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, s text);"
                   "insert into t values(1, 'first');"
                   "insert into t values(2, (with recursive c(i, s) as (select 0, '' union all"
                   " select i + 1, s || printf('%05d,', i) from c where i < 1000)"
                   " select s from c where i = 1000));"
                   "insert into t values(3, 'third');",
                   {1024});
    const std::string whole = QueryRows(path, "select s from t where id = 2")[0][0].bytes;
    // A fresh file: page 2 is the table, its overflow chain follows from page 3 on.
    Bytes bytes = ReadBytes(path);
    for (int i = 0; i < 4; ++i) bytes[2 * 1024 + i] = 0xFF;
    WriteBytes(path, bytes);

    auto file = OpenForTest(path);
    CollectingSink sink = LoadTable(*file, "t");
    ASSERT_EQ(sink.rows.size(), 3u);
    EXPECT_EQ(sink.rows[0][1].bytes, "first");
    EXPECT_EQ(sink.rows[2][1].bytes, "third");
    EXPECT_FALSE(sink.damaged[0]);
    EXPECT_TRUE(sink.damaged[1]);
    const std::string& cut = sink.rows[1][1].bytes;
    EXPECT_GT(cut.size(), 1000u);
    EXPECT_LT(cut.size(), whole.size());
    EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << "the intact part, unchanged";
    EXPECT_EQ(file->MessageTexts().back(), "Pagewright v18.0: Error in reading");
    EXPECT_EQ(file->host.log.back(), "Table t: 1 damaged row");
}

}  // namespace
}  // namespace pw::test
