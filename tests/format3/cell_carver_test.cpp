// The carver on pages laid out by hand: which records it takes out of a free region, from
// where, and the record bytes it hands over (rebuilt where a freeblock header covered
// them).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ddl_parser.h"
#include "format3/cell_carver.h"

namespace pw::format3 {
namespace {

using Bytes = std::vector<uint8_t>;

// Rows of t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER) with a short name and a
// one-byte qty: the record is header size, NULL, text type, 1, then the name and qty.
Bytes Record(const std::string& name, uint8_t qty) {
    Bytes record = {4, 0, static_cast<uint8_t>(13 + 2 * name.size()), 1};
    for (char c : name) record.push_back(static_cast<uint8_t>(c));
    record.push_back(qty);
    return record;
}

// A cell with a one-byte payload size and rowid.
Bytes Cell(uint8_t rowid, const Bytes& record) {
    Bytes cell = {static_cast<uint8_t>(record.size()), rowid};
    for (uint8_t b : record) cell.push_back(b);
    return cell;
}

void Put(Bytes& page, size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), page.begin() + static_cast<long>(at));
}

// The header a freed cell's first four bytes become: next freeblock, size.
void Cover(Bytes& page, size_t at, uint16_t next, uint16_t size) {
    Put(page, at,
        {static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next),
         static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
}

struct Taken {
    uint32_t offset;
    std::optional<int64_t> rowid;
    Bytes payload;
    friend bool operator==(const Taken&, const Taken&) = default;
};

std::ostream& operator<<(std::ostream& out, const Taken& taken) {
    out << "offset " << taken.offset << " rowid "
        << (taken.rowid ? std::to_string(*taken.rowid) : "-") << " payload";
    for (uint8_t b : taken.payload) out << ' ' << int{b};
    return out;
}

class Carving : public ::testing::Test {
  protected:
    std::vector<Taken> Carve(const FreeRegion& region, bool ownCells = true) {
        std::vector<Taken> taken;
        CellCarver carver(pages_, kPageSize, TextEncoding::Utf8, judge_, freePages_);
        carver.Carve(page_, region, ownCells, [&](const CarvedRecord& record) {
            taken.push_back(
                {record.offset, record.rowid, Bytes(record.payload.begin(), record.payload.end())});
            EXPECT_TRUE(record.complete);
        });
        return taken;
    }

    static constexpr size_t kPageSize = 512;
    Bytes page_ = Bytes(kPageSize, 0);
    std::vector<TableInfo> tables_ = {
        ParseCreateTable("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER)")->table};
    TableAmongTables judge_{tables_[0], tables_};
    PageSource pages_;
    std::vector<bool> freePages_;
};

TEST_F(Carving, ACellUnderAFreeblockHeaderGivesItsValuesWithoutTheRowid) {
    // P and the rowid take a byte each: the header covers them, the record's header size
    // and its first type, which is the rowid alias's NULL.
    Put(page_, 100, Cell(5, Record("ann", 7)));
    Cover(page_, 100, 0, 10);
    EXPECT_EQ(Carve({RegionKind::Freeblock, 100, 110}),
              (std::vector<Taken>{{100, std::nullopt, Record("ann", 7)}}));
}

TEST_F(Carving, CellsFreedOneAfterAnotherInOneBlock) {
    // Freed upwards, each cell became the block's start and left its header behind; freed
    // downwards, a cell merged onto the block below it is never written over.
    Put(page_, 300, Cell(6, Record("bob", 8)));
    Put(page_, 310, Cell(5, Record("ann", 7)));
    Put(page_, 320, Cell(4, Record("cy", 9)));
    Cover(page_, 300, 0, 29);
    Cover(page_, 310, 0, 19);
    EXPECT_EQ(Carve({RegionKind::Freeblock, 300, 329}),
              (std::vector<Taken>{{300, std::nullopt, Record("bob", 8)},
                                  {310, std::nullopt, Record("ann", 7)},
                                  {320, 4, Record("cy", 9)}}));
}

TEST_F(Carving, UnallocatedSpaceGivesWholeCellsWithTheirRowids) {
    Put(page_, 200, Cell(5, Record("ann", 7)));
    Put(page_, 237, Cell(9, Record("dora", 1)));
    EXPECT_EQ(Carve({RegionKind::Unallocated, 150, 260}),
              (std::vector<Taken>{{200, 5, Record("ann", 7)}, {237, 9, Record("dora", 1)}}));
}

TEST_F(Carving, WhatIsNotWholeOrNotTextIsLeftAlone) {
    struct Case {
        const char* name;
        Bytes cell;
        FreeRegion region;
    } cases[] = {
        {"a cell the region's end cuts",
         Cell(5, Record("ann", 7)),
         {RegionKind::Unallocated, 100, 108}},
        {"a name of control characters",
         Cell(5, Record("\x01\x02\x03", 7)),
         {RegionKind::Unallocated, 100, 200}},
        {"a number in the name", Cell(5, {4, 0, 1, 1, 5, 7}), {RegionKind::Unallocated, 100, 200}},
        {"a record of NULLs without its rowid",
         {0, 0, 0, 8, 4, 0, 0, 0},
         {RegionKind::Freeblock, 100, 108}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_.assign(kPageSize, 0);
        Put(page_, 100, c.cell);
        EXPECT_TRUE(Carve(c.region).empty());
    }
    // A payload size other than the record's: not a cell, but the record in it is one,
    // whose rowid is not known.
    page_.assign(kPageSize, 0);
    Put(page_, 100, {11, 5});
    Put(page_, 102, Record("ann", 7));
    EXPECT_EQ(Carve({RegionKind::Unallocated, 100, 200}),
              (std::vector<Taken>{{102, std::nullopt, Record("ann", 7)}}));
}

TEST_F(Carving, ANewerCellOverAnOlderOnesTailWins) {
    // SQLite took the free space at 410 for a new cell: the older record at 400 lost its
    // last bytes to it.
    Put(page_, 400, Cell(9, Record("abcdefghij", 3)));
    Put(page_, 410, Cell(5, Record("ann", 7)));
    EXPECT_EQ(Carve({RegionKind::Unallocated, 380, 440}),
              (std::vector<Taken>{{410, 5, Record("ann", 7)}}));
}

TEST_F(Carving, FreePagesAndLeavesGiveTheirRegions) {
    // A table leaf: cells at 400 and 416, content from 400, a freeblock at 450 of 20
    // bytes and one at 480 whose size runs past the page.
    Put(page_, 0, {13, 0x01, 0xC2, 0, 2, 0x01, 0x90, 0});
    Put(page_, 8, {0x01, 0x90, 0x01, 0xA0});
    Cover(page_, 450, 480, 20);
    Cover(page_, 480, 0, 0xFFFF);
    const std::vector<FreeRegion> leaf = LeafFreeRegions(page_, 2, kPageSize, true);
    auto has = [&](RegionKind kind, uint32_t start, uint32_t end) {
        for (const FreeRegion& region : leaf)
            if (region.kind == kind && region.start == start && region.end == end) return true;
        return false;
    };
    EXPECT_TRUE(has(RegionKind::Unallocated, 12, 400));
    EXPECT_TRUE(has(RegionKind::Freeblock, 450, 470));
    EXPECT_TRUE(has(RegionKind::Freeblock, 480, kPageSize));
    EXPECT_TRUE(has(RegionKind::Cell, 400, 416));
    EXPECT_TRUE(has(RegionKind::Cell, 416, 450));
    EXPECT_EQ(leaf.size(), 5u);
    EXPECT_EQ(LeafFreeRegions(page_, 2, kPageSize, false).size(), 3u);
    // Not a table leaf: nothing.
    page_[0] = 10;
    EXPECT_TRUE(LeafFreeRegions(page_, 2, kPageSize, true).empty());

    // A trunk listing 3 leaves keeps what the page held after the list; a count past the
    // page leaves nothing.
    Bytes trunk(kPageSize, 0);
    Put(trunk, 4, {0, 0, 0, 3});
    const std::vector<FreeRegion> tail = TrunkFreeRegions(trunk, kPageSize);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].start, 20u);
    EXPECT_EQ(tail[0].end, kPageSize);
    Put(trunk, 4, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(TrunkFreeRegions(trunk, kPageSize).empty());
}

}  // namespace
}  // namespace pw::format3
