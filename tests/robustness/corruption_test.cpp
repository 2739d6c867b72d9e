// Damaged copies of sound files of both formats: truncated at every page boundary and
// inside every page, every page zeroed in turn, child pointers turned into cycles, and
// thousands of seeded byte flips. Each copy must open and load every table without a
// crash or a hang and within a bound of memory, and every row whose cell, overflow
// pages and whole path from the root are still intact must come back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "format2/btree_page.h"
#include "format3/page_header.h"
#include "tests/robustness/heap_peak.h"
#include "tests/support/files.h"
#include "tests/support/format2_fixtures.h"
#include "tests/support/hang_guard.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// A sound file, its page geometry, which page is whose parent, every row with the
// pages it depends on, and the most heap its open and load hold at once.
struct SoundFile {
    std::string name;
    Bytes bytes;
    uint64_t start = 0;
    uint32_t pageSize = 0;
    std::map<uint64_t, uint64_t> parent;
    uint64_t heldAtMost = 0;

    struct Row {
        std::string table;
        std::string key;             // rowid and values
        uint64_t page;               // where its cell is
        std::vector<uint64_t> read;  // every page decoding it reads: its leaf, its overflow chain
    };
    std::vector<Row> rows;

    uint64_t PageCount() const { return (bytes.size() - start) / pageSize; }
    size_t Offset(uint64_t page) const {
        return static_cast<size_t>(start + (page - 1) * pageSize);
    }
};

// Maps each page of a sound tree to its parent, through the engines' own page readers
// (tested on their own); the file is sound, so the recursion ends. A WITHOUT ROWID
// table's tree is an index b-tree.
void MapFormat3Tree(SoundFile& file, uint64_t page) {
    std::span<const uint8_t> bytes(file.bytes.data() + file.Offset(page), file.pageSize);
    format3::PageHeader header = format3::ReadPageHeader(bytes, page);
    if (header.type != format3::kInteriorTable && header.type != format3::kInteriorIndex) return;
    std::vector<uint16_t> cells;
    std::vector<uint64_t> children;
    format3::ReadChildPages(bytes, page, header, file.pageSize, cells, children);
    for (uint64_t child : children) {
        file.parent[child] = page;
        MapFormat3Tree(file, child);
    }
}

void MapFormat2Tree(SoundFile& file, uint64_t page, format2::ByteOrder order) {
    std::span<const uint8_t> bytes(file.bytes.data() + file.Offset(page), file.pageSize);
    format2::PageHeader2 header = format2::ReadPageHeader2(bytes, order);
    std::vector<format2::PageCell> cells;
    format2::ReadCellChain(bytes, header.firstCell, order, cells);
    std::vector<uint64_t> children;
    for (const format2::PageCell& cell : cells)
        if (cell.header.leftChild) children.push_back(cell.header.leftChild);
    if (header.rightChild) children.push_back(header.rightChild);
    for (uint64_t child : children) {
        file.parent[child] = page;
        MapFormat2Tree(file, child, order);
    }
}

// Bytes in memory read only through ReadAt, with the pages each read touched kept until
// Clear: decoding one row again tells which pages that row lives on.
class PageRecordingReader final : public Reader {
  public:
    PageRecordingReader(Bytes bytes, uint64_t start, uint32_t pageSize)
        : bytes_(std::move(bytes)), start_(start), pageSize_(pageSize) {
        data = bytes_.data();
        length = bytes_.size();
    }
    // No direct view: the engines then read every page through ReadAt.
    const uint8_t* Data() const override { return nullptr; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) const override {
        if (count && offset >= start_) {
            const uint64_t last = (offset + count - 1 - start_) / pageSize_ + 1;
            for (uint64_t page = (offset - start_) / pageSize_ + 1; page <= last; ++page)
                pages_.insert(page);
        }
        std::memset(destination, 0, count);
        if (offset >= bytes_.size()) return count == 0;
        const size_t n = std::min<uint64_t>(count, bytes_.size() - offset);
        std::memcpy(destination, bytes_.data() + offset, n);
        return n == count;
    }
    const char* KindName() const override { return "recording"; }

    std::vector<uint64_t> Pages() const { return {pages_.begin(), pages_.end()}; }
    void Clear() { pages_.clear(); }

  private:
    Bytes bytes_;
    uint64_t start_;
    uint32_t pageSize_;
    mutable std::set<uint64_t> pages_;
};

std::map<std::string, CollectingSink> LoadAll(OpenedForTest& opened) {
    std::map<std::string, CollectingSink> tables;
    if (!opened.engine()) return tables;
    for (size_t i = 0; i < opened.engine()->schema().tables().size(); ++i) {
        CollectingSink sink;
        opened.engine()->LoadTableRows(opened.engine()->LoadFor(i), sink);
        tables.emplace(opened.engine()->schema().tables()[i].name, std::move(sink));
    }
    return tables;
}

// A file opened and every table loaded, as each copy is checked, and the most heap that
// held at once.
struct Loaded {
    std::unique_ptr<OpenedForTest> opened;
    std::map<std::string, CollectingSink> tables;
    uint64_t heldAtMost = 0;
};

Loaded OpenAndLoad(const Bytes& bytes) {
    HeapPeak heap;
    Loaded loaded;
    loaded.opened = OpenBytesForTest(bytes);
    loaded.tables = LoadAll(*loaded.opened);
    loaded.heldAtMost = heap.Bytes();
    return loaded;
}

SoundFile Prepare(std::string name, Bytes bytes, bool format2) {
    SoundFile file;
    file.name = std::move(name);
    file.bytes = std::move(bytes);
    const Loaded sound = OpenAndLoad(file.bytes);
    file.heldAtMost = sound.heldAtMost;
    const OpenedForTest* opened = sound.opened.get();
    file.start = opened->settings.startOffset;
    file.pageSize = static_cast<uint32_t>(opened->host.file.pageSize);
    sqlite_base& engine = *opened->engine();
    for (const TableInfo& table : engine.schema().tables()) {
        if (format2) {
            std::span<const uint8_t> page1(file.bytes.data() + file.start, file.pageSize);
            MapFormat2Tree(file, table.rootPage, format2::ByteOrderOf(page1));
        } else {
            MapFormat3Tree(file, table.rootPage);
        }
    }

    // The same file again, each row decoded once more from its place with the pages read
    // recorded.
    auto recorder = std::make_unique<PageRecordingReader>(file.bytes, file.start, file.pageSize);
    PageRecordingReader& reads = *recorder;
    auto recorded = OpenReaderForTest(std::move(recorder));
    RowScratch scratch;
    RowView row;
    for (auto& [table, sink] : LoadAll(*recorded)) {
        const TableInfo& info =
            recorded->engine()->schema().tables()[TableIndex(*recorded->engine(), table)];
        for (size_t r = 0; r < sink.rows.size(); ++r) {
            reads.Clear();
            scratch.Reset();
            EXPECT_TRUE(recorded->engine()->DecodeRow(info, sink.locators[r], scratch, row));
            file.rows.push_back({table, sink.Key(r), sink.locators[r].page, reads.Pages()});
        }
    }
    return file;
}

// Whether page still holds exactly the sound file's bytes.
bool Intact(const SoundFile& file, const Bytes& damaged, uint64_t page) {
    size_t offset = file.Offset(page);
    if (page == 0 || offset + file.pageSize > damaged.size()) return false;
    return std::equal(damaged.begin() + static_cast<long>(offset),
                      damaged.begin() + static_cast<long>(offset + file.pageSize),
                      file.bytes.begin() + static_cast<long>(offset));
}

// Opens and loads a damaged copy and checks that every row whose pages are intact is
// there. Returns the most heap the open and load held at once.
uint64_t Check(const SoundFile& file, const Bytes& damaged, const std::string& what) {
    SCOPED_TRACE(file.name + ": " + what);
    HangGuard guard(file.name + ": " + what, std::chrono::seconds(20));
    const Loaded loaded = OpenAndLoad(damaged);
    std::map<std::string, std::multiset<std::string>> found;
    for (const auto& [table, sink] : loaded.tables)
        for (size_t r = 0; r < sink.rows.size(); ++r) found[table].insert(sink.Key(r));

    // Page 1 holds the file header that every read relies on; a table found again in
    // the damaged schema must still give every row whose path is intact.
    if (!Intact(file, damaged, 1)) return loaded.heldAtMost;
    size_t missing = 0;
    std::string first;
    for (const SoundFile::Row& row : file.rows) {
        if (!loaded.tables.count(row.table)) continue;
        bool intact = true;
        for (uint64_t page : row.read) intact = intact && Intact(file, damaged, page);
        for (uint64_t page = row.page; page && intact;) {
            intact = Intact(file, damaged, page);
            auto up = file.parent.find(page);
            page = up == file.parent.end() ? 0 : up->second;
        }
        if (intact && !found[row.table].count(row.key)) {
            if (!missing++)
                first = row.table + " " + row.key.substr(0, 80) + " on page " +
                        std::to_string(row.page);
        }
    }
    EXPECT_EQ(missing, 0u) << "first missing row: " << first;
    return loaded.heldAtMost;
}

void RunSuite(const SoundFile& file, uint32_t flipCopies) {
    // The damaged copy whose open and load held the most heap at once.
    uint64_t mostHeld = 0;
    std::string heldByWhat;
    auto check = [&](const Bytes& damaged, const std::string& what) {
        const uint64_t held = Check(file, damaged, what);
        if (held > mostHeld) {
            mostHeld = held;
            heldByWhat = what;
        }
    };
    const uint64_t pages = file.PageCount();
    for (uint64_t kept = 1; kept < pages; ++kept) {
        size_t boundary = file.Offset(kept + 1);
        check(Bytes(file.bytes.begin(), file.bytes.begin() + static_cast<long>(boundary)),
              "truncated after page " + std::to_string(kept));
        check(Bytes(file.bytes.begin(),
                    file.bytes.begin() + static_cast<long>(boundary - file.pageSize / 2)),
              "truncated inside page " + std::to_string(kept));
    }
    for (uint64_t page = 1; page <= pages; ++page) {
        Bytes zeroed = file.bytes;
        std::fill(zeroed.begin() + static_cast<long>(file.Offset(page)),
                  zeroed.begin() + static_cast<long>(file.Offset(page) + file.pageSize), 0);
        check(zeroed, "page " + std::to_string(page) + " zeroed");
    }
    // Every child pointer in turn aimed back at its own parent, and at the root.
    for (const auto& [child, parent] : file.parent) {
        for (uint64_t target : {parent, uint64_t{1}}) {
            Bytes cyclic = file.bytes;
            for (size_t i = file.Offset(parent); i + 4 <= file.Offset(parent) + file.pageSize;
                 ++i) {
                bool bigEndian =
                    cyclic[i] == (child >> 24 & 0xFF) && cyclic[i + 1] == (child >> 16 & 0xFF) &&
                    cyclic[i + 2] == (child >> 8 & 0xFF) && cyclic[i + 3] == (child & 0xFF);
                bool littleEndian = cyclic[i + 3] == (child >> 24 & 0xFF) &&
                                    cyclic[i + 2] == (child >> 16 & 0xFF) &&
                                    cyclic[i + 1] == (child >> 8 & 0xFF) &&
                                    cyclic[i] == (child & 0xFF);
                if (!bigEndian && !littleEndian) continue;
                for (int k = 0; k < 4; ++k)
                    cyclic[i + k] = static_cast<uint8_t>(target >> (8 * (bigEndian ? 3 - k : k)));
                break;
            }
            check(cyclic, "child " + std::to_string(child) + " of " + std::to_string(parent) +
                              " pointing to " + std::to_string(target));
        }
    }
    std::mt19937 random(7 + flipCopies);
    for (uint32_t copy = 0; copy < flipCopies; ++copy) {
        Bytes flipped = file.bytes;
        for (uint32_t f = 1 + random() % 8; f > 0; --f)
            flipped[random() % flipped.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        check(flipped, "flip copy " + std::to_string(copy));
    }
    // An open and load hold the file's bytes, the engine's page headers and the rows
    // delivered (here kept by the test): 3 to 5 times the size of these small files, and
    // on a damaged copy at most about twice what the sound original holds. Three times
    // the sound copy, and a MiB for what damage may rightly enlarge (a cell array of up
    // to 65535 entries, a cut payload gathered), leaves room for both and still catches
    // an allocation sized by a damaged count or length.
    EXPECT_LE(mostHeld, 3 * file.heldAtMost + (uint64_t{1} << 20))
        << heldByWhat << " held " << mostHeld << " bytes; the sound file " << file.heldAtMost;
}

Bytes MadeBySqlite(const std::string& script, const DatabaseOptions& options) {
    TempDir dir;
    CreateDatabase(dir.File("db"), script, options);
    return ReadBytes(dir.File("db"));
}

const char* kFormat3Script = R"sql(
    CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL);
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1500)
    INSERT INTO items SELECT i, printf('item %05d', i), i % 17, i / 4.0 FROM c;
    CREATE INDEX items_name ON items(name);
    CREATE TABLE notes(k TEXT, body TEXT);
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 40)
    INSERT INTO notes SELECT 'n' || i, printf('%.*c', 300 + i * 37, 'x') FROM c;
    CREATE VIEW cheap AS SELECT * FROM items WHERE price < 2;
    CREATE TABLE keyed(code TEXT PRIMARY KEY, qty INTEGER, label TEXT) WITHOUT ROWID;
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 400)
    INSERT INTO keyed SELECT printf('k%05d', (i * 7919) % 401), i, 'label ' || i FROM c;
)sql";

TEST(Corruption, Format3Utf8) {
    RunSuite(Prepare("format3 utf-8", MadeBySqlite(kFormat3Script, {1024}), false), 1500);
}

TEST(Corruption, Format3Utf16WithSmallPages) {
    RunSuite(Prepare("format3 utf-16", MadeBySqlite(kFormat3Script, {512, "UTF-16le"}), false),
             500);
}

TEST(Corruption, Format2Fixtures) {
    RunSuite(Prepare("format2 many", ReadBytes(Format2Fixture("many")), true), 1000);
    RunSuite(Prepare("format2 overflow", ReadBytes(Format2Fixture("overflow")), true), 300);
}

}  // namespace
}  // namespace pw::test
