#include "format3/orphan_pages.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/freelist.h"
#include "core/schema_collector.h"
#include "format3/index_page.h"
#include "format3/lost_index_entries.h"
#include "format3/pointer_map.h"
#include "format3/record_shape.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_leaf.h"

namespace pw::format3 {
namespace {

// SQLite's default limit on a table's columns; a header listing more is not a row.
constexpr size_t kMaxColumns = 2000;

// Lists the children of a table interior page for the reached-pages walk: a leaf has
// none, and a page of any other kind is not one of the tree.
class TableChildren {
  public:
    explicit TableChildren(const sqlite_ver3& engine) : engine_(engine) {}

    bool operator()(uint64_t page, std::vector<uint64_t>& children) {
        const PageHeader* header = engine_.HeaderOf(page);
        if (!header || header->IsTableLeaf()) return true;
        return engine_.ReadInteriorChildren(page, kInteriorTable, buffer_, cells_, children);
    }

  private:
    const sqlite_ver3& engine_;
    PageBuffer buffer_;
    std::vector<uint16_t> cells_;
};

// Reads what the records of one candidate page say about where it belongs.
class PageReading {
  public:
    PageReading(const sqlite_ver3& engine, const DistinctShapes& shapes)
        : engine_(engine), shapes_(shapes), shapeFits_(shapes.shapes().size()) {}

    PageEvidence Read(uint32_t page) {
        PageEvidence evidence;
        evidence.page = page;
        std::fill(shapeFits_.begin(), shapeFits_.end(), PageFit{});
        const PageSource pages = engine_.Pages();
        std::span<const uint8_t> bytes = pages.Page(page, buffer_);
        if (!leaf_.Read(bytes, page, engine_.UsableSize())) return FillTableFits(evidence);
        evidence.cells = leaf_.cellCount();
        for (size_t cell = 0; cell < leaf_.cellCount(); ++cell) {
            const CellPayload payload = ReadShape(pages, bytes, leaf_.Cell(page, cell), evidence);
            if (!payload.ok) continue;
            if (evidence.records == 1) evidence.firstRowid = payload.rowid;
            evidence.schemaRecords += IsSchemaRecord(payload);
            const std::vector<TableShape>& shapes = shapes_.shapes();
            for (size_t s = 0; s < shapes.size(); ++s)
                shapeFits_[s].Add(shapes[s].Fit(shape_.types));
        }
        return FillTableFits(evidence);
    }

    // An index page, leaf or interior (every cell of both holds a record): its records
    // are judged by shape alone.
    PageEvidence ReadIndexPage(uint32_t page) {
        PageEvidence evidence;
        evidence.page = page;
        evidence.indexLeaf = true;
        const PageSource pages = engine_.Pages();
        std::span<const uint8_t> bytes = pages.Page(page, buffer_);
        if (!index_.Read(bytes, page, engine_.UsableSize())) return evidence;
        evidence.cells = index_.cellCount();
        for (size_t cell = 0; cell < index_.cellCount(); ++cell)
            ReadShape(pages, bytes, index_.Cell(page, cell), evidence);
        return evidence;
    }

  private:
    // Reads the record header of one cell into shape_ and adds it to the page's
    // evidence; the payload is not ok when the cell holds no readable record.
    CellPayload ReadShape(const PageSource& pages, std::span<const uint8_t> bytes, const CellAt& at,
                          PageEvidence& evidence) {
        CellPayload payload = ReadCellPayload(pages, bytes, at.offset, at.extent, at.kind,
                                              engine_.UsableSize(), payloadScratch_);
        if (!payload.ok || !ReadRecordShape(payload.bytes, kMaxColumns, shape_)) {
            payload.ok = false;
            return payload;
        }
        ++evidence.records;
        evidence.mostColumns = std::max(evidence.mostColumns, shape_.types.size());
        for (size_t column = 0; column < shape_.types.size(); ++column)
            evidence.classes.Add(column, ClassOf(shape_.types[column]));
        return payload;
    }

    // Each table takes the fits of its shape.
    PageEvidence FillTableFits(PageEvidence& evidence) const {
        evidence.fits.resize(shapes_.tableCount());
        for (size_t t = 0; t < evidence.fits.size(); ++t)
            evidence.fits[t] = shapeFits_[shapes_.ShapeOf(t)];
        return std::move(evidence);
    }

    // A schema record: five values, the first naming a kind of object.
    bool IsSchemaRecord(const CellPayload& payload) {
        if (shape_.types.size() != 5) return false;
        scratch_.Reset();
        RecordResult record =
            DecodeRecord(payload.bytes, payload.complete, engine_.Encoding(), 1, scratch_);
        return record.ok && !scratch_.values.empty() &&
               scratch_.values[0].kind == ValueKind::Text &&
               IsSchemaObjectType(scratch_.values[0].bytes);
    }

    const sqlite_ver3& engine_;
    const DistinctShapes& shapes_;
    std::vector<PageFit> shapeFits_;  // per distinct shape, for the page being read
    TableLeaf leaf_;
    IndexPage index_;
    PageBuffer buffer_;
    PayloadScratch payloadScratch_;
    RowScratch scratch_;
    RecordShape shape_;
};

// Rowid tables whose rows live in table leaves; others are judged by nothing.
// A dropped table has no live rows: no page cut off from a tree is its.
bool HoldsTableLeaves(const TableInfo& table) {
    return !table.withoutRowid && !table.lostAndFound && !table.dropped && !table.IsVirtual();
}

}  // namespace

OrphanPages FindOrphanPages(const sqlite_ver3& engine) {
    const std::vector<TableInfo>& tables = engine.schema().tables();
    const PageSource pages = engine.Pages();
    std::vector<bool> eligible(tables.size()), damagedWalk(tables.size(), false);
    for (size_t t = 0; t < tables.size(); ++t) eligible[t] = HoldsTableLeaves(tables[t]);
    if (engine.pageHeaders.size() < pages.pageCount())
        return OrphanSorter(eligible, damagedWalk).Finish();

    ReachedPages reached(pages.pageCount());
    TableChildren children(engine);
    reached.WalkFrom(1, children);
    for (size_t t = 0; t < tables.size(); ++t)
        if (eligible[t]) damagedWalk[t] = reached.WalkFrom(tables[t].rootPage, children);
    std::vector<uint32_t> trunks;
    const std::vector<uint32_t> freelist =
        ReadFreelist(pages, engine.fileHeader.firstFreelistTrunk, engine.UsableSize(), &trunks);
    for (uint32_t page : freelist) reached.Mark(page);

    const DistinctShapes shapes(tables);
    const PointerMap pointerMap(pages, engine.UsableSize(), engine.fileHeader.largestRootPage != 0);
    // The table a pointer-map root names: the last eligible one with that root.
    std::unordered_map<uint64_t, size_t> namedByRoot;
    for (size_t t = 0; t < tables.size(); ++t)
        if (eligible[t]) namedByRoot[tables[t].rootPage] = t;
    PageReading reading(engine, shapes);
    OrphanSorter sorter(eligible, damagedWalk);
    // With no table or index left in the schema, no walk can reach an index page: those
    // off the freelist hold a lost WITHOUT ROWID table's rows or a lost index's entries.
    // Otherwise an index's pages are not told from cut-off ones, as index roots are not
    // walked.
    const bool schemaLost = tables.empty() && engine.schema().indexes().empty();
    for (uint64_t page = 1; page <= pages.pageCount(); ++page) {
        const PageHeader& header = engine.pageHeaders[page - 1];
        if (reached.Reached(page)) continue;
        if (header.cellCount == 0) {
            // An emptied leaf off every tree: its free bytes may hold deleted records.
            if (header.type == kLeafTable) sorter.AddEmpty(static_cast<uint32_t>(page));
            continue;
        }
        if (header.IsIndex() && schemaLost)
            sorter.Add(reading.ReadIndexPage(static_cast<uint32_t>(page)));
        if (header.type != kLeafTable) continue;
        PageEvidence evidence = reading.Read(static_cast<uint32_t>(page));
        const uint32_t root = pointerMap.RootOf(page);
        if (root == 1) evidence.schemaRecords = evidence.records;
        if (auto named = namedByRoot.find(root); root && named != namedByRoot.end())
            evidence.named = named->second;
        sorter.Add(evidence);
    }
    // Freed table leaves keep their cells; those of a table the file no longer names
    // are deleted records that fit no table.
    std::vector<bool> trunk(pages.pageCount() + 1, false);
    for (uint32_t page : trunks) trunk[page] = true;
    for (uint32_t page : freelist) {
        const PageHeader& header = engine.pageHeaders[page - 1];
        if (!trunk[page] && header.type == kLeafTable && header.cellCount > 0)
            sorter.AddFreed(reading.Read(page));
    }
    OrphanPages found = sorter.Finish();
    if (const size_t pagesDropped = DropLostIndexEntries(engine, found))
        engine.host->AddLogLine(std::to_string(pagesDropped) +
                                " index pages cut off from their tree hold an index over rows"
                                " listed by shape; their entries are not listed again");
    return found;
}

}  // namespace pw::format3
