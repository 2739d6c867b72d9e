// Damaged copies of a sound WITHOUT ROWID table: no crash, no hang, and every row on a
// page the walk can still reach intact comes back, from leaves and interior pages
// alike. Which pages those are follows from SQLite's own map of the sound tree (the
// dbstat table), not from the engine.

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

// Each b-tree page by its dbstat path: "/" for the root, "/000/" for its first child,
// "/000/00a/" for that child's eleventh, and so on; the right-most child is the last.
struct TreeMap {
    std::map<uint64_t, std::string> pathOf;
    std::map<std::string, uint64_t> pageAt;
    std::set<uint64_t> interior;

    uint64_t Parent(uint64_t page) const {
        const std::string& path = pathOf.at(page);
        if (path == "/") return 0;
        return pageAt.at(path.substr(0, path.rfind('/', path.size() - 2) + 1));
    }
    std::vector<uint64_t> Children(uint64_t page) const {
        const std::string& path = pathOf.at(page);
        std::vector<uint64_t> children;
        for (auto it = pageAt.upper_bound(path); it != pageAt.end() && it->first.starts_with(path);
             ++it)
            if (it->first.size() == path.size() + 4) children.push_back(it->second);
        return children;
    }
    // Whether page or any page above it is lost.
    bool Lost(uint64_t page, const std::function<bool(uint64_t)>& lost) const {
        for (; page; page = Parent(page))
            if (lost(page)) return true;
        return false;
    }
};

uint32_t Be(const uint8_t* p, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | p[i];
    return value;
}

void PutBe32(uint8_t* p, uint64_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

class DamagedKeyedTable : public ::testing::Test {
  protected:
    void SetUp() override {
        original_ = dir_.File("sound.db");
        // Records of about 60 bytes: none needs an overflow page, so a row is either
        // whole or lost with its page.
        CreateDatabase(
            original_,
            "create table k(name text primary key, qty integer, note text) without rowid;"
            "with recursive c(i) as (select 1 union all select i + 1 from c where i < 4000)"
            " insert into k select printf('name%06d', (i * 7919) % 4001), i * 7,"
            " printf('%040d', i) from c;",
            {static_cast<int>(kPageSize)});
        bytes_ = ReadBytes(original_);
        for (const OwnedRow& page : QueryRows(original_,
                                              "select pageno, path, pagetype from dbstat"
                                              " where name = 'k' and pagetype != 'overflow'")) {
            const auto number = static_cast<uint64_t>(page[0].integer);
            tree_.pathOf[number] = page[1].bytes;
            tree_.pageAt[page[1].bytes] = number;
            if (page[2].bytes == "internal") tree_.interior.insert(number);
        }
        root_ = tree_.pageAt.at("/");
        ASSERT_NE(FirstInteriorBelowRoot(), 0u) << "the fixture needs three levels";

        auto file = OpenForTest(original_);
        CollectingSink sink = LoadTable(*file, "k");
        ASSERT_EQ(sink.rows.size(), 4000u);
        for (size_t r = 0; r < sink.rows.size(); ++r)
            rowsAt_[{sink.locators[r].page, sink.locators[r].cell}] = sink.Key(r);
    }

    // The rows of the cells whose page is intact and reachable, less the cells lostCell names.
    std::multiset<std::string> Expected(
        const std::function<bool(uint64_t)>& lostPage,
        const std::function<bool(RowLocator)>& lostCell = {}) const {
        std::multiset<std::string> rows;
        for (const auto& [where, key] : rowsAt_)
            if (!tree_.Lost(where.first, lostPage) &&
                !(lostCell && lostCell({where.first, where.second})))
                rows.insert(key);
        return rows;
    }

    LoadedCopy LoadDamaged(const Bytes& damaged) { return LoadDamagedCopy(dir_, damaged, "k"); }
    uint8_t* PageOf(Bytes& bytes, uint64_t page) const {
        return bytes.data() + (page - 1) * kPageSize;
    }
    uint64_t FirstInteriorBelowRoot() const {
        for (uint64_t child : tree_.Children(root_))
            if (tree_.interior.count(child)) return child;
        return 0;
    }
    uint64_t MiddleLeaf() const {
        std::vector<uint64_t> leaves;
        for (const auto& [page, path] : tree_.pathOf)
            if (!tree_.interior.count(page)) leaves.push_back(page);
        return leaves[leaves.size() / 2];
    }

    TempDir dir_;
    std::string original_;
    Bytes bytes_;
    uint64_t root_ = 0;
    TreeMap tree_;
    std::map<std::pair<uint32_t, uint32_t>, std::string> rowsAt_;
};

TEST_F(DamagedKeyedTable, AnyDamageCostsWhatItHitsAndNothingElse) {
    const uint64_t leaf = MiddleLeaf();
    const uint64_t interior = FirstInteriorBelowRoot();
    const std::vector<uint64_t> children = tree_.Children(interior);
    const uint64_t pages = bytes_.size() / kPageSize;
    struct Damage {
        std::string what;
        Bytes bytes;
        std::function<bool(uint64_t)> lostPage;
        std::function<bool(RowLocator)> lostCell;
        std::string log;  // the load's last log line; "" when not checked
    };
    std::vector<Damage> damages;
    damages.push_back({"a zeroed leaf",
                       ZeroedPage(bytes_, leaf, kPageSize),
                       [&](uint64_t p) { return p == leaf; },
                       {},
                       "Table k: 1 unreadable page (page " + std::to_string(leaf) + ")"});
    damages.push_back({"a zeroed interior page: its own rows and its subtree's",
                       ZeroedPage(bytes_, interior, kPageSize),
                       [&](uint64_t p) { return p == interior; },
                       {},
                       "Table k: 1 unreadable page (page " + std::to_string(interior) + ")"});
    {
        // The interior page's first child points back at the root, its right-most child
        // at the page itself: both branches end, the page's own rows stay.
        Bytes copy = bytes_;
        uint8_t* page = PageOf(copy, interior);
        PutBe32(page + Be(page + 12, 2), root_);
        PutBe32(page + 8, interior);
        damages.push_back(
            {"child pointers in a cycle",
             copy,
             [&](uint64_t p) { return p == children.front() || p == children.back(); },
             {},
             "Table k: 2 child page numbers outside the file or already read"});
    }
    {
        // The first cell of the interior page claims an empty record: that row is lost,
        // the subtree to its left is not.
        Bytes copy = bytes_;
        uint8_t* page = PageOf(copy, interior);
        page[Be(page + 12, 2) + 4] = 0;
        const uint32_t number = static_cast<uint32_t>(interior);
        damages.push_back({"an interior cell without a record", copy,
                           [](uint64_t) { return false; },
                           [=](RowLocator where) {
                               return where == RowLocator{number, 0};
                           },
                           "Table k: 1 unreadable cell"});
    }
    for (uint64_t keep : {pages * 6 / 10, pages / 3})
        for (uint64_t extra : {uint64_t{0}, uint64_t{100}})
            damages.push_back(
                {"cut after page " + std::to_string(keep) + " + " + std::to_string(extra),
                 Bytes(bytes_.begin(),
                       bytes_.begin() + static_cast<long>(keep * kPageSize + extra)),
                 [=](uint64_t p) { return p > keep; },
                 {},
                 ""});

    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        LoadedCopy loaded = LoadDamaged(damage.bytes);
        std::multiset<std::string> expected = Expected(damage.lostPage, damage.lostCell);
        EXPECT_LT(expected.size(), 4000u);
        EXPECT_EQ(loaded.rows, expected);
        if (!damage.log.empty()) {
            ASSERT_FALSE(loaded.log.empty());
            EXPECT_EQ(loaded.log.back(), damage.log);
        }
    }
}

TEST_F(DamagedKeyedTable, RandomByteFlipsNeverLoseAnIntactPage) {
    ExpectFlippedCopiesKeepIntactRows(
        dir_, bytes_, "k", kPageSize, 2024, [&](const std::set<uint64_t>& flipped) {
            return Expected([&](uint64_t p) { return flipped.count(p) > 0; });
        });
}

}  // namespace
}  // namespace pw::test
