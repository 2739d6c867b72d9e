// Deleted rows of 2.1-format files. SQLite 2 cannot be run here, so the deletes are made
// by editing copies of the real fixtures exactly as SQLite 2 deletes: a cell unlinked
// from its page's next-cell chain and its bytes put on the page's free block list, a
// page cut from its tree and given to the freelist. What was deleted is known from the
// rows of the intact file.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/deleted_origin.h"
#include "format2/btree_page.h"
#include "tests/support/damaged_copy.h"
#include "tests/support/format2_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

constexpr size_t kPage = 1024;

size_t PageStart(uint32_t page) {
    return (page - 1) * kPage;
}
uint32_t Get16(const Bytes& bytes, size_t at) {
    return bytes[at] | uint32_t{bytes[at + 1]} << 8;
}
void Put16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Frees the cell at offset of page as SQLite 2's dropCell and freeSpace do: the cell
// leaves the next-cell chain, and its bytes (its size rounded up to 4) join the free
// block list, kept in offset order and merged with a block they touch on either side.
void FreeCell(Bytes& bytes, uint32_t page, uint32_t offset) {
    const size_t base = PageStart(page);
    size_t link = base + 4;  // the page's first-cell offset, then each cell's next
    while (Get16(bytes, link) != offset) link = base + Get16(bytes, link) + 6;
    Put16(bytes, link, Get16(bytes, base + offset + 6));

    const uint32_t key = Get16(bytes, base + offset + 4) | uint32_t{bytes[base + offset + 8]} << 16;
    const uint32_t data = Get16(bytes, base + offset + 10) | uint32_t{bytes[base + offset + 9]}
                                                                 << 16;
    const uint32_t local = key + data > 236 ? 240 : key + data;
    const uint32_t size = (12 + local + 3) & ~3u;
    const uint32_t end = offset + size;
    size_t slot = base + 6;  // the page's first-free offset, then each block's next
    uint32_t block = Get16(bytes, slot);
    while (block != 0 && block < offset) {
        const uint32_t blockSize = Get16(bytes, base + block);
        if (block + blockSize == offset) {
            Put16(bytes, base + block, blockSize + size);
            const uint32_t next = Get16(bytes, base + block + 2);
            if (next == end) {
                Put16(bytes, base + block, blockSize + size + Get16(bytes, base + next));
                Put16(bytes, base + block + 2, Get16(bytes, base + next + 2));
            }
            return;
        }
        slot = base + block + 2;
        block = Get16(bytes, slot);
    }
    if (block == end) {
        Put16(bytes, base + offset, size + Get16(bytes, base + block));
        Put16(bytes, base + offset + 2, Get16(bytes, base + block + 2));
    } else {
        Put16(bytes, base + offset, size);
        Put16(bytes, base + offset + 2, block);
    }
    Put16(bytes, slot, offset);
}

// Clears the pointer to child in its parent: the child's subtree leaves the tree.
void CutFromParent(Bytes& bytes, uint32_t child) {
    const format2::ByteOrder order;
    for (uint32_t page = 2; page <= bytes.size() / kPage; ++page) {
        std::span<const uint8_t> at(bytes.data() + PageStart(page), kPage);
        const format2::PageHeader2 header = format2::ReadPageHeader2(at, order);
        if (header.rightChild == child) return Put32(bytes, PageStart(page), 0);
        std::vector<format2::PageCell> cells;
        format2::ReadCellChain(at, header.firstCell, order, cells);
        for (const format2::PageCell& cell : cells)
            if (cell.header.leftChild == child)
                return Put32(bytes, PageStart(page) + cell.offset, 0);
    }
    FAIL() << "no parent of page " << child;
}

// Appends a freelist trunk page that lists leaves, and names it in page 1.
void GiveToFreelist(Bytes& bytes, const std::vector<uint32_t>& leaves) {
    const auto trunk = static_cast<uint32_t>(bytes.size() / kPage + 1);
    bytes.resize(bytes.size() + kPage, 0);
    Put32(bytes, PageStart(trunk) + 4, static_cast<uint32_t>(leaves.size()));
    for (size_t i = 0; i < leaves.size(); ++i)
        Put32(bytes, PageStart(trunk) + 8 + 4 * i, leaves[i]);
    Put32(bytes, 52, trunk);
    Put32(bytes, 56, static_cast<uint32_t>(leaves.size() + 1));
}

struct FoundRow {
    int64_t rowid;
    TextRow values;
    DeletedOrigin origin;
};

class FoundRows : public RowSink {
  public:
    void OnRow(const RowView& row) override {
        rows.push_back({row.rowid, AsTextRow(row), row.origin});
    }
    std::vector<FoundRow> rows;
};

class Format2Deleted : public ::testing::Test {
  protected:
    void SetUp() override {
        intactBytes = ReadBytes(Format2Fixture("many"));
        auto intact = OpenForTest(Format2Fixture("many"));
        intactRows = LoadRows(*intact, TableIndex(*intact->engine(), "big"));
        ASSERT_EQ(intactRows.rows.size(), 3000u);
        leaf = intactRows.locators[500].page;
        for (size_t i = 0; i < intactRows.rows.size(); ++i)
            if (intactRows.locators[i].page == leaf) leafRows.push_back(i);
        ASSERT_GT(leafRows.size(), 3u);
    }

    // The live and the deleted rows of big in a copy.
    struct Listed {
        std::multiset<TextRow> live;
        std::vector<FoundRow> deleted;
    };
    Listed List(const Bytes& bytes) {
        WriteBytes(dir.File("deleted.db"), bytes);
        auto file = OpenForTest(dir.File("deleted.db"));
        const size_t big = TableIndex(*file->engine(), "big");
        Listed listed;
        const LoadedRows live = LoadRows(*file, big);
        listed.live.insert(live.rows.begin(), live.rows.end());
        FoundRows found;
        file->engine()->LoadDeletedRows(file->engine()->LoadFor(big), found);
        listed.deleted = found.rows;
        return listed;
    }

    // Expects the rows at these positions of the intact rows listed as deleted, each
    // once and whole, from where, and every other row live.
    void ExpectDeleted(const Listed& listed, const std::vector<size_t>& gone, FreeSpace where) {
        std::multiset<TextRow> live(intactRows.rows.begin(), intactRows.rows.end());
        std::multiset<TextRow> expected, found;
        for (size_t i : gone) {
            expected.insert(intactRows.rows[i]);
            live.erase(live.find(intactRows.rows[i]));
        }
        EXPECT_EQ(listed.live, live);
        for (const FoundRow& row : listed.deleted) {
            SCOPED_TRACE(DescribeOrigin(row.origin));
            found.insert(row.values);
            EXPECT_EQ(row.origin.space, where);
            EXPECT_TRUE(row.origin.rowidKnown);
            EXPECT_FALSE(row.origin.localPartOnly);
            ASSERT_FALSE(row.values.empty());
            EXPECT_EQ(row.values[0], std::to_string(row.rowid));
        }
        EXPECT_EQ(found, expected);
    }

    TempDir dir;
    Bytes intactBytes;
    LoadedRows intactRows;
    uint32_t leaf = 0;
    std::vector<size_t> leafRows;  // positions in intactRows of the leaf's rows
};

TEST_F(Format2Deleted, FreedCellsComeBackFromTheFreeBlocksOfTheirPage) {
    const size_t n = leafRows.size();
    const struct {
        const char* what;
        std::vector<size_t> cells;  // positions among the leaf's rows, freed in this order
    } cases[] = {
        {"the first cell", {0}},
        {"a middle cell", {n / 2}},
        {"the last cell, next to the page's free tail", {n - 1}},
        {"two neighbours, merged into one block", {1, 2}},
        {"two neighbours freed the other way", {2, 1}},
        {"every cell of the page, last first",
         [&] {
             std::vector<size_t> all;
             for (size_t i = n; i-- > 0;) all.push_back(i);
             return all;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = intactBytes;
        std::vector<size_t> gone;
        for (size_t cell : c.cells) {
            gone.push_back(leafRows[cell]);
            FreeCell(bytes, leaf, intactRows.locators[leafRows[cell]].cell);
        }
        const Listed listed = List(bytes);
        ExpectDeleted(listed, gone, FreeSpace::Freeblock);
        for (const FoundRow& row : listed.deleted) {
            EXPECT_EQ(row.origin.page, leaf);
            const std::string text = DescribeOrigin(row.origin);
            EXPECT_EQ(text, "page " + std::to_string(leaf) + " offset " +
                                std::to_string(row.origin.offset) + " freeblock, whole header");
        }
    }
}

// A page cut from its tree: on the freelist its rows are deleted rows; off it, with its
// cells freed, it is an unreachable page whose rows are deleted too; off it and intact,
// its rows are live rows of a cut-off page and not listed again as deleted.
TEST_F(Format2Deleted, APageCutFromItsTreeGivesItsRowsOnce) {
    const uint32_t page = leaf;
    {
        SCOPED_TRACE("on the freelist");
        Bytes bytes = intactBytes;
        CutFromParent(bytes, page);
        GiveToFreelist(bytes, {page});
        ExpectDeleted(List(bytes), leafRows, FreeSpace::FreelistPage);
    }
    {
        SCOPED_TRACE("emptied and unreachable");
        Bytes bytes = intactBytes;
        CutFromParent(bytes, page);
        for (size_t row : leafRows) FreeCell(bytes, page, intactRows.locators[row].cell);
        const Listed listed = List(bytes);
        ExpectDeleted(listed, leafRows, FreeSpace::UnreachablePage);
        ASSERT_FALSE(listed.deleted.empty());
        EXPECT_EQ(DescribeOrigin(listed.deleted[0].origin)
                      .rfind("unreachable page " + std::to_string(page) + " offset ", 0),
                  0u);
    }
    {
        SCOPED_TRACE("cut off, cells intact");
        Bytes bytes = intactBytes;
        CutFromParent(bytes, page);
        ExpectDeleted(List(bytes), {}, FreeSpace::None);
    }
}

// On a page no tree holds, a record says nothing of its table but its shape: when a
// second table stores records of the same shape, neither takes it. On the table's own
// page it is the table's.
TEST_F(Format2Deleted, RecordsThatFitTwoTablesOffTheTreeGoToNeither) {
    Bytes bytes = intactBytes;
    const std::string was = "create table t00(k integer primary key, label text, qty int)";
    const std::string now = "create table t00(k integer primary key, l text, q, r       )";
    ASSERT_EQ(was.size(), now.size());
    auto at = std::search(bytes.begin(), bytes.end(), was.begin(), was.end());
    ASSERT_NE(at, bytes.end());
    std::copy(now.begin(), now.end(), at);
    Bytes onFreelist = bytes;
    CutFromParent(onFreelist, leaf);
    GiveToFreelist(onFreelist, {leaf});
    EXPECT_TRUE(List(onFreelist).deleted.empty());

    FreeCell(bytes, leaf, intactRows.locators[leafRows[1]].cell);
    ExpectDeleted(List(bytes), {leafRows[1]}, FreeSpace::Freeblock);
}

// With the table's statement gone, its pages are lost ones and the page on the freelist
// holds records that fit no table: they are the lost-and-found table's deleted rows,
// with the page and record number before the values, and never its live rows.
TEST_F(Format2Deleted, AFreedPageOfAForgottenTableGivesTheLostTablesDeletedRows) {
    Bytes bytes = intactBytes;
    CutFromParent(bytes, leaf);
    GiveToFreelist(bytes, {leaf});
    const std::string name = "create table big";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    std::copy_n("XXXXXX", 6, at);
    WriteBytes(dir.File("forgotten.db"), bytes);
    auto file = OpenForTest(dir.File("forgotten.db"));
    const sqlite_base& engine = *file->engine();
    const size_t lost = TableIndex(engine, "lost_and_found_1");
    ASSERT_LT(lost, engine.schema().tables().size());

    std::multiset<TextRow> expected;
    for (size_t i : leafRows) {
        TextRow row = intactRows.rows[i];
        row[0] = std::nullopt;  // the record stores the key column as NULL
        row.insert(row.begin(), {std::to_string(leaf), std::to_string(intactRows.rowids[i])});
        expected.insert(row);
    }
    FoundRows found;
    file->engine()->LoadDeletedRows(file->engine()->LoadFor(lost), found);
    std::multiset<TextRow> listed;
    for (const FoundRow& row : found.rows) {
        listed.insert(row.values);
        EXPECT_EQ(DescribeOrigin(row.origin).rfind("page " + std::to_string(leaf) + " offset ", 0),
                  0u);
        EXPECT_EQ(row.origin.space, FreeSpace::FreelistPage);
    }
    EXPECT_EQ(listed, expected);
    for (const TextRow& row : LoadRows(*file, lost).rows)
        EXPECT_FALSE(expected.count(row)) << "a deleted row listed as live";
}

// Every real fixture was written by inserts alone: whatever its free blocks hold (old
// copies of rows that balancing moved), no table has a deleted row.
TEST(Format2DeletedRows, FilesWithoutDeletesHaveNone) {
    for (const char* fixture : {"basic", "many", "overflow", "embedded"}) {
        SCOPED_TRACE(fixture);
        auto file = OpenForTest(Format2Fixture(fixture));
        sqlite_base& engine = *file->engine();
        for (size_t t = 0; t < engine.schema().tables().size(); ++t) {
            FoundRows found;
            engine.LoadDeletedRows(engine.LoadFor(t), found);
            EXPECT_TRUE(found.rows.empty()) << engine.schema().tables()[t].name;
        }
    }
}

TEST_F(Format2Deleted, DamagedCopiesEndWithoutCrashOrHang) {
    Bytes bytes = intactBytes;
    for (size_t i = 0; i < leafRows.size(); i += 2)
        FreeCell(bytes, leaf, intactRows.locators[leafRows[i]].cell);
    Bytes freed = bytes;
    CutFromParent(freed, intactRows.locators[2500].page);
    GiveToFreelist(freed, {intactRows.locators[2500].page});
    NamedCopies copies;
    AddFlippedCopies(copies, bytes, kPage, 15, 11);
    AddFlippedCopies(copies, freed, kPage, 15, 12);
    ExpectDeletedRowsEndInPlace(copies, "big", freed.size() / kPage, kPage);
}

}  // namespace
}  // namespace pw::test
