// How many rows of a damaged table come back exactly, against how many of its cells
// still lie intact in the file. A cell lies intact when its bytes, its slot in the cell
// pointer array and its page's header are as in the sound original; every such row must
// come back with its values, whether the walk from the root still reaches its page or
// not. The figures of each case are printed: the rows a walk from the root alone
// recovers (rows on pages it reaches) beside all rows recovered.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "format3/sqlite_ver3.h"
#include "format3/varint.h"
#include "tests/support/files.h"
#include "tests/support/hang_guard.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

constexpr uint32_t kPageSize = 1024;
constexpr size_t kRows = 20000;

// Byte ranges of the original that one row's cell depends on.
struct CellBytes {
    std::string key;
    std::vector<std::pair<size_t, size_t>> ranges;  // offset, length
};

class RecoveryReach : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string path = dir_.File("sound.db");
        CreateDatabase(
            path,
            "create table t(id integer primary key, name text, qty integer, price real, note text);"
            "with recursive c(i) as (select 1 union all select i + 1 from c where i < 20000)"
            " insert into t select i, 'name ' || i, i % 97, i * 0.25,"
            " printf('note %d %.*c', i, i % 40, 'x') from c;",
            {static_cast<int>(kPageSize)});
        sound_ = ReadBytes(path);
        auto file = OpenForTest(path);
        auto& engine = static_cast<format3::sqlite_ver3&>(*file->engine());
        root_ = engine.schema().tables()[0].rootPage;
        CollectingSink sink = LoadTable(*file, "t");
        ASSERT_EQ(sink.rows.size(), kRows);
        for (size_t r = 0; r < sink.rows.size(); ++r) cells_.push_back(CellOf(sink, r));
        for (uint64_t page = 1; page <= engine.pageHeaders.size(); ++page)
            if (engine.pageHeaders[page - 1].type == format3::kInteriorTable)
                interiors_.push_back(page);
        ASSERT_GT(interiors_.size(), 2u) << "the fixture needs a tree of three levels";
    }

    // The page header, the pointer slot and the cell itself (no row here overflows).
    CellBytes CellOf(const CollectingSink& sink, size_t r) const {
        const RowLocator where = sink.locators[r];
        const size_t page = (where.page - 1) * size_t{kPageSize};
        const size_t slot = page + 8 + 2 * size_t{where.cell};
        const size_t cell = page + ((size_t{sound_[slot]} << 8) | sound_[slot + 1]);
        uint64_t payload = 0, rowid = 0;
        size_t used = format3::DecodeVarint(&sound_[cell], 9, payload);
        used += format3::DecodeVarint(&sound_[cell + used], 9, rowid);
        return {sink.Key(r), {{page, 8}, {slot, 2}, {cell, used + payload}}};
    }

    bool Intact(const CellBytes& cell, const Bytes& damaged) const {
        for (auto [offset, length] : cell.ranges) {
            if (offset + length > damaged.size()) return false;
            if (!std::equal(sound_.begin() + offset, sound_.begin() + offset + length,
                            damaged.begin() + offset))
                return false;
        }
        return true;
    }

    struct Figures {
        size_t intact = 0, byWalk = 0, recovered = 0, intactMissing = 0;
    };

    Figures Measure(const std::string& name, const Bytes& damaged) {
        SCOPED_TRACE(name);
        HangGuard guard(name, std::chrono::seconds(60));
        const std::string path = dir_.File("damaged.db");
        WriteBytes(path, damaged);
        auto file = OpenForTest(path);
        Figures figures;
        std::multiset<std::string> original;
        for (const CellBytes& cell : cells_) original.insert(cell.key);
        std::set<std::string> recovered, byWalk;
        if (file->engine() &&
            TableIndex(*file->engine(), "t") < file->engine()->schema().tables().size()) {
            auto& engine = static_cast<format3::sqlite_ver3&>(*file->engine());
            const std::vector<uint32_t>& cutOff = engine.orphans.Of(TableIndex(engine, "t"));
            CollectingSink sink = LoadTable(*file, "t");
            for (size_t r = 0; r < sink.rows.size(); ++r) {
                const std::string key = sink.Key(r);
                if (!original.count(key)) continue;
                recovered.insert(key);
                if (std::find(cutOff.begin(), cutOff.end(), sink.locators[r].page) == cutOff.end())
                    byWalk.insert(key);
            }
        }
        for (const CellBytes& cell : cells_) {
            if (!Intact(cell, damaged)) continue;
            ++figures.intact;
            figures.intactMissing += !recovered.count(cell.key);
        }
        figures.byWalk = byWalk.size();
        figures.recovered = recovered.size();
        std::printf("%-40s %8zu %8zu %10zu %10zu\n", name.c_str(), kRows, figures.intact,
                    figures.byWalk, figures.recovered);
        EXPECT_EQ(figures.intactMissing, 0u) << "intact rows not recovered";
        EXPECT_GE(figures.recovered, figures.byWalk);
        return figures;
    }

    Bytes ZeroedPage(uint64_t page) const {
        Bytes copy = sound_;
        std::fill(copy.begin() + (page - 1) * kPageSize, copy.begin() + page * kPageSize, 0);
        return copy;
    }

    TempDir dir_;
    Bytes sound_;
    uint64_t root_ = 0;
    std::vector<CellBytes> cells_;
    std::vector<uint64_t> interiors_;
};

TEST_F(RecoveryReach, EveryIntactCellComesBack) {
    std::printf("%-40s %8s %8s %10s %10s\n", "damage", "rows", "intact", "walk only", "recovered");
    Measure("none", sound_);
    const uint64_t interior = interiors_[1] == root_ ? interiors_[2] : interiors_[1];
    EXPECT_EQ(Measure("a zeroed interior page", ZeroedPage(interior)).recovered, kRows);
    EXPECT_EQ(Measure("the zeroed root", ZeroedPage(root_)).recovered, kRows);

    // The root's first child pointer turned back to the root: a page cycle.
    Bytes cycle = sound_;
    const size_t rootAt = (root_ - 1) * kPageSize + (root_ == 1 ? 100 : 0);
    const size_t firstCell =
        (root_ - 1) * kPageSize + ((size_t{cycle[rootAt + 12]} << 8) | cycle[rootAt + 13]);
    for (int i = 0; i < 4; ++i) cycle[firstCell + i] = static_cast<uint8_t>(root_ >> (24 - 8 * i));
    EXPECT_EQ(Measure("a child pointer back to the root", cycle).recovered, kRows);

    const size_t pages = sound_.size() / kPageSize;
    Measure("truncated after 60% of its pages",
            Bytes(sound_.begin(), sound_.begin() + pages * 6 / 10 * kPageSize));
    Measure("truncated inside a page",
            Bytes(sound_.begin(), sound_.begin() + pages / 2 * kPageSize + 300));

    for (int flips : {50, 500, 5000}) {
        std::mt19937 random(static_cast<uint32_t>(flips));
        Bytes flipped = sound_;
        // Page 1 holds the header and the schema: flips past it, so that the table is found.
        for (int f = 0; f < flips; ++f)
            flipped[kPageSize + random() % (flipped.size() - kPageSize)] ^=
                static_cast<uint8_t>(1 + random() % 255);
        Measure(std::to_string(flips) + " random byte flips", flipped);
    }
}

}  // namespace
}  // namespace pw::test
