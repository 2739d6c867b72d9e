#include "format3/orphan_pages.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/schema_collector.h"
#include "core/sql_tokenizer.h"
#include "core/tree_walk.h"
#include "format3/freelist.h"
#include "format3/pointer_map.h"
#include "format3/record_shape.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_leaf.h"

namespace pw::format3 {
namespace {

// SQLite's default limit on a table's columns; a header listing more is not a row.
constexpr size_t kMaxColumns = 2000;

// Marks the pages that walks from the schema's root and every rowid table's root reach,
// and which tables' walks met damage (a child that is missing, out of range, already
// reached, or not a table page).
class ReachedPages {
public:
    explicit ReachedPages(const sqlite_ver3& engine)
        : engine_(engine), pages_(engine.Pages()), reached_(pages_.pageCount() + 1, false),
          walk_(pages_.pageCount()) {}

    // True when the walk from root met damage.
    bool WalkFrom(uint64_t root) {
        const uint64_t skippedBefore = walk_.skipped();
        bool strange = false;
        walk_.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
            reached_[page] = true;
            const PageHeader* header = engine_.HeaderOf(page);
            if (!header || header->IsTableLeaf()) return true;
            if (header->type != kInteriorTable) {
                strange = true;
                return true;
            }
            std::span<const uint8_t> bytes = pages_.Page(page, buffer_);
            if (!bytes.empty())
                ReadChildPages(bytes, page, *header, engine_.UsableSize(), cells_, children);
            return true;
        });
        return strange || walk_.skipped() != skippedBefore;
    }

    void Mark(uint64_t page) {
        if (pages_.Contains(page)) reached_[page] = true;
    }
    bool Reached(uint64_t page) const { return reached_[page]; }

private:
    const sqlite_ver3& engine_;
    PageSource pages_;
    std::vector<bool> reached_;
    TreeWalk walk_;
    PageBuffer buffer_;
    std::vector<uint16_t> cells_;
};

// How well the records of one page fit one table.
struct PageFit {
    uint32_t fitting = 0;     // records that fit
    uint32_t allColumns = 0;  // of those, records that fill every column
    uint64_t unusual = 0;
    uint64_t expected = 0;

    void Add(const ShapeFit& fit) {
        if (!fit.fits) return;
        ++fitting;
        allColumns += fit.allColumns;
        unusual += fit.unusual;
        expected += fit.expected;
    }
    friend bool operator<(const PageFit& a, const PageFit& b) {
        if (a.fitting != b.fitting) return a.fitting < b.fitting;
        if (a.allColumns != b.allColumns) return a.allColumns < b.allColumns;
        if (a.unusual != b.unusual) return a.unusual > b.unusual;
        return a.expected < b.expected;
    }
    friend bool operator==(const PageFit&, const PageFit&) = default;
};

bool IsSchemaType(std::string_view type) {
    for (std::string_view known : {"table", "index", "view", "trigger"})
        if (EqualsIgnoringCase(type, known)) return true;
    return false;
}

// What the records of one candidate page say about where it belongs.
class PageReading {
public:
    PageReading(const sqlite_ver3& engine, std::vector<TableShape> const& shapes)
        : engine_(engine), shapes_(shapes), fits_(shapes.size()) {}

    // Reads page's cells; false when the page holds no record at all.
    bool Read(uint32_t page) {
        std::fill(fits_.begin(), fits_.end(), PageFit());
        records_ = schemaRecords_ = 0;
        mostColumns_ = 0;
        firstRowid_ = 0;
        const PageSource pages = engine_.Pages();
        std::span<const uint8_t> bytes = pages.Page(page, buffer_);
        if (!leaf_.Read(bytes, page, engine_.UsableSize())) return false;
        for (size_t cell = 0; cell < leaf_.cellCount(); ++cell) {
            CellPayload payload = ReadCellPayload(pages, bytes, leaf_.CellOffset(cell), leaf_.CellExtent(cell),
                                                  CellKind::TableLeaf, engine_.UsableSize(), payloadScratch_);
            if (!payload.ok || !ReadRecordShape(payload.bytes, kMaxColumns, shape_)) continue;
            if (records_++ == 0) firstRowid_ = payload.rowid;
            mostColumns_ = std::max(mostColumns_, shape_.types.size());
            if (IsSchemaRecord(payload)) ++schemaRecords_;
            for (size_t t = 0; t < shapes_.size(); ++t) fits_[t].Add(shapes_[t].Fit(shape_.types));
        }
        return records_ > 0;
    }

    uint32_t records() const { return records_; }
    bool MostlySchema() const { return schemaRecords_ * 2 > records_; }
    const PageFit& FitOf(size_t table) const { return fits_[table]; }
    bool MostlyFits(size_t table) const { return fits_[table].fitting * 2 > records_; }
    size_t mostColumns() const { return mostColumns_; }
    int64_t firstRowid() const { return firstRowid_; }

private:
    // A schema record: five values, the first naming a kind of object.
    bool IsSchemaRecord(const CellPayload& payload) {
        if (shape_.types.size() != 5) return false;
        scratch_.Reset();
        RecordResult record = DecodeRecord(payload.bytes, payload.complete, engine_.Encoding(), 1, scratch_);
        return record.ok && !scratch_.values.empty() && scratch_.values[0].kind == ValueKind::Text &&
               IsSchemaType(scratch_.values[0].bytes);
    }

    const sqlite_ver3& engine_;
    const std::vector<TableShape>& shapes_;
    std::vector<PageFit> fits_;
    TableLeaf leaf_;
    PageBuffer buffer_;
    PayloadScratch payloadScratch_;
    RowScratch scratch_;
    RecordShape shape_;
    uint32_t records_ = 0;
    uint32_t schemaRecords_ = 0;
    size_t mostColumns_ = 0;
    int64_t firstRowid_ = 0;
};

// Rowid tables whose rows live in table leaves; others are judged by nothing.
bool HoldsTableLeaves(const TableInfo& table) { return !table.withoutRowid && !table.lostAndFound; }

}  // namespace

size_t OrphanPages::Count() const {
    size_t count = schema.size() + lost.size();
    for (const auto& pages : ofTable) count += pages.size();
    return count;
}

OrphanPages FindOrphanPages(const sqlite_ver3& engine) {
    const std::vector<TableInfo>& tables = engine.tables;
    const PageSource pages = engine.Pages();
    OrphanPages found;
    found.ofTable.resize(tables.size());
    found.cellsOfTable.resize(tables.size());
    if (engine.pageHeaders.size() < pages.pageCount()) return found;

    ReachedPages reached(engine);
    reached.WalkFrom(1);
    std::vector<bool> damagedWalk(tables.size(), false);
    for (size_t t = 0; t < tables.size(); ++t)
        if (HoldsTableLeaves(tables[t])) damagedWalk[t] = reached.WalkFrom(tables[t].rootPage);
    for (uint32_t page : ReadFreelist(pages, engine.fileHeader.firstFreelistTrunk, engine.UsableSize()))
        reached.Mark(page);

    std::vector<TableShape> shapes;
    shapes.reserve(tables.size());
    for (const TableInfo& table : tables) shapes.emplace_back(table);
    const PointerMap pointerMap(pages, engine.UsableSize(), engine.fileHeader.largestRootPage != 0);
    PageReading reading(engine, shapes);
    std::vector<std::vector<std::pair<int64_t, uint32_t>>> byRowid(tables.size());

    for (uint64_t page = 1; page <= pages.pageCount(); ++page) {
        const PageHeader& header = engine.pageHeaders[page - 1];
        if (reached.Reached(page) || header.type != kLeafTable || header.cellCount == 0) continue;
        const auto leaf = static_cast<uint32_t>(page);
        if (!reading.Read(leaf)) continue;

        // The pointer map names the tree; its word is taken unless the records deny it.
        const uint32_t root = pointerMap.RootOf(page);
        if (root == 1 || reading.MostlySchema()) {
            found.schema.push_back(leaf);
            continue;
        }
        std::optional<size_t> owner;
        for (size_t t = 0; t < tables.size() && root; ++t)
            if (tables[t].rootPage == root && HoldsTableLeaves(tables[t]) && reading.FitOf(t).fitting > 0)
                owner = t;
        for (size_t t = 0; t < tables.size() && !owner.has_value(); ++t) {
            if (!HoldsTableLeaves(tables[t]) || !reading.MostlyFits(t)) continue;
            owner = t;
        }
        if (owner) {
            // The best fit wins; between equal fits, a table whose walk met damage.
            for (size_t t = *owner + 1; t < tables.size() && !root; ++t) {
                if (!HoldsTableLeaves(tables[t]) || !reading.MostlyFits(t)) continue;
                const PageFit& best = reading.FitOf(*owner);
                const PageFit& other = reading.FitOf(t);
                if (best < other || (best == other && damagedWalk[t] && !damagedWalk[*owner])) owner = t;
            }
            byRowid[*owner].emplace_back(reading.firstRowid(), leaf);
            found.cellsOfTable[*owner] += header.cellCount;
        } else {
            found.lost.push_back(leaf);
            found.lostCells += header.cellCount;
            found.lostColumns = std::max(found.lostColumns, reading.mostColumns());
        }
    }
    for (size_t t = 0; t < tables.size(); ++t) {
        std::sort(byRowid[t].begin(), byRowid[t].end());
        for (const auto& [rowid, page] : byRowid[t]) found.ofTable[t].push_back(page);
    }
    return found;
}

}  // namespace pw::format3

namespace pw::format3 {

void sqlite_ver3::RecoverOrphanPages(
    const std::function<void(const std::vector<uint32_t>&)>& readSchemaLeaves) {
    orphans = FindOrphanPages(*this);
    if (!orphans.schema.empty()) {
        host->AddLogLine("Schema: " + std::to_string(orphans.schema.size()) +
                         " pages cut off from the schema's tree were read");
        const size_t tablesBefore = tables.size();
        readSchemaLeaves(orphans.schema);
        // The tables found there reach their own pages now.
        if (tables.size() != tablesBefore) orphans = FindOrphanPages(*this);
    }
    if (!orphans.lost.empty()) AddLostAndFoundTable();
    const size_t owned = orphans.Count() - orphans.schema.size() - orphans.lost.size();
    if (owned || !orphans.lost.empty()) {
        host->AddLogLine(std::to_string(owned + orphans.lost.size()) +
                         " table pages are cut off from their tree; " + std::to_string(orphans.lost.size()) +
                         " of them fit no table and are listed under " + tables.back().name);
    }
}

// A table of its own for the rows of pages that fit no table: their page, their rowid,
// then c0, c1, ... as wide as the widest record. Its name is one no table of the file has.
void sqlite_ver3::AddLostAndFoundTable() {
    std::string name = "lost_and_found";
    for (int suffix = 1;; ++suffix) {
        bool taken = false;
        for (const TableInfo& table : tables) taken = taken || EqualsIgnoringCase(table.name, name);
        if (!taken) break;
        name = "lost_and_found_" + std::to_string(suffix);
    }
    std::string sql = "CREATE TABLE " + name + " (page INTEGER, rowid INTEGER";
    for (size_t i = 0; i < orphans.lostColumns; ++i) sql += ", c" + std::to_string(i);
    sql += ")";
    SchemaCollector(*this).Add(sql, 0, Encoding() == TextEncoding::Utf8 ? kFormat3Utf8 : kFormat3Utf16);
    tables.back().lostAndFound = true;
}

}  // namespace pw::format3
