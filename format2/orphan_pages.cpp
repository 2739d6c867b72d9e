#include "format2/orphan_pages.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/freelist.h"
#include "format2/cell_payload.h"
#include "format2/record.h"
#include "format2/sqlite_ver2.h"
#include "format2/tree_children.h"

namespace pw::format2 {
namespace {

// What a fit looks at in a table: its column count and the column the record number
// stands for. Many tables are alike in both, and a record fits all of them alike, so it
// is judged once per group: a schema of many tables then costs no more per record.
struct FitGroup {
    size_t columns;
    int key;
};

// A record of the table fits it when it has one field per column and the field of the
// column the record number stands for is empty, as this format stores it.
RecordFit FitOf(const FitGroup& group, size_t fields, bool keyFieldEmpty) {
    RecordFit fit;
    if (fields != group.columns || (group.key >= 0 && !keyFieldEmpty)) return fit;
    fit.fits = true;
    fit.allColumns = true;
    fit.expected = static_cast<uint32_t>(fields);
    return fit;
}

// Reads what the records of one candidate page say about where it belongs.
class PageReading {
  public:
    explicit PageReading(const sqlite_ver2& engine) : engine_(engine), pages_(engine.Pages()) {
        std::map<std::pair<size_t, int>, size_t> byShape;
        for (const TableInfo& table : engine.schema().tables()) {
            const FitGroup group{table.columns.size(), table.RowidAliasColumn()};
            auto [at, added] = byShape.emplace(std::pair(group.columns, group.key), groups_.size());
            if (added) groups_.push_back(group);
            groupOf_.push_back(at->second);
        }
        groupFits_.resize(groups_.size());
    }

    PageEvidence Read(uint32_t page) {
        PageEvidence evidence;
        evidence.page = page;
        std::fill(groupFits_.begin(), groupFits_.end(), PageFit{});
        std::span<const uint8_t> bytes = pages_.Page(page, buffer_);
        if (bytes.empty()) return FillTableFits(evidence);
        const PageHeader2 header = ReadPageHeader2(bytes, engine_.Order());
        ReadCellChain(bytes, header.firstCell, engine_.Order(), cells_);
        evidence.cells = cells_.size();
        for (const PageCell& cell : cells_) {
            CellPayload payload =
                ReadCellPayload(pages_, bytes, cell.offset, engine_.Order(), overflow_);
            if (!payload.ok || cell.header.keySize != kTableKeySize) continue;
            const std::optional<size_t> fields =
                SoundRecordFields(payload.data, payload.header.dataSize);
            if (!fields) continue;
            if (evidence.records++ == 0) evidence.firstRowid = payload.recordNumber;
            evidence.mostColumns = std::max(evidence.mostColumns, *fields);
            evidence.schemaRecords += IsSchemaRecord(payload, *fields);
            for (size_t g = 0; g < groups_.size(); ++g) {
                const FitGroup& group = groups_[g];
                if (group.columns != *fields) continue;
                const bool keyEmpty =
                    group.key < 0 || FieldEmpty(payload, static_cast<size_t>(group.key));
                groupFits_[g].Add(FitOf(group, *fields, keyEmpty));
            }
        }
        return FillTableFits(evidence);
    }

  private:
    // Each table takes the fits of its group.
    PageEvidence FillTableFits(PageEvidence& evidence) const {
        evidence.fits.resize(groupOf_.size());
        for (size_t t = 0; t < groupOf_.size(); ++t) evidence.fits[t] = groupFits_[groupOf_[t]];
        return std::move(evidence);
    }

    bool FieldEmpty(const CellPayload& payload, size_t field) {
        scratch_.Reset();
        const RecordShape shape{field + 1, -1, 0};
        DecodeRecord(payload.data, payload.header.dataSize, payload.complete, shape, scratch_);
        return scratch_.values.size() > field && scratch_.values[field].kind == ValueKind::Null &&
               !scratch_.values[field].damaged;
    }

    // A schema record: five fields, the first naming a kind of object.
    bool IsSchemaRecord(const CellPayload& payload, size_t fields) {
        if (fields != 5) return false;
        scratch_.Reset();
        DecodeRecord(payload.data, payload.header.dataSize, payload.complete, RecordShape{1, -1, 0},
                     scratch_);
        return !scratch_.values.empty() && scratch_.values[0].kind == ValueKind::Text &&
               IsSchemaObjectType(scratch_.values[0].bytes);
    }

    const sqlite_ver2& engine_;
    PageSource pages_;
    PageBuffer buffer_;
    std::vector<PageCell> cells_;
    OverflowScratch overflow_;
    RowScratch scratch_;
    std::vector<FitGroup> groups_;
    std::vector<size_t> groupOf_;     // per table, its group
    std::vector<PageFit> groupFits_;  // per group, for the page being read
};

}  // namespace

OrphanPages FindOrphanPages(const sqlite_ver2& engine) {
    const std::vector<TableInfo>& tables = engine.schema().tables();
    const PageSource pages = engine.Pages();
    std::vector<bool> eligible(tables.size()), damagedWalk(tables.size(), false);
    for (size_t t = 0; t < tables.size(); ++t) eligible[t] = !tables[t].lostAndFound;

    ReachedPages reached(pages.pageCount());
    reached.Mark(1);  // the file header
    TreeChildren children(engine);
    reached.WalkFrom(kSchemaRootPage, children);
    for (size_t t = 0; t < tables.size(); ++t)
        if (eligible[t]) damagedWalk[t] = reached.WalkFrom(tables[t].rootPage, children);
    std::vector<uint32_t> trunks;
    const std::vector<uint32_t> freelist = ReadFreelist(
        pages, engine.FirstFreelistPage(), kPageSize, &trunks, engine.Order().bigEndian);
    for (uint32_t page : freelist) reached.Mark(page);

    PageReading reading(engine);
    OrphanSorter sorter(eligible, damagedWalk);
    for (uint64_t page = 2; page <= pages.pageCount(); ++page) {
        if (reached.Reached(page)) continue;
        const PageEvidence evidence = reading.Read(static_cast<uint32_t>(page));
        // A page with no record to read is kept only when it could be a tree page: an
        // overflow page holds no deleted records of its own.
        if (evidence.records == 0 &&
            (page > engine.pageHeaders2.size() ||
             !LooksLikeTreePage(engine.pageHeaders2[page - 1], pages.pageCount())))
            continue;
        sorter.Add(evidence);
    }
    // Freed pages keep their cells; those of a table the file no longer names are
    // deleted records that fit no table.
    std::vector<bool> trunk(pages.pageCount() + 1, false);
    for (uint32_t page : trunks) trunk[page] = true;
    for (uint32_t page : freelist)
        if (!trunk[page]) sorter.AddFreed(reading.Read(page));
    return sorter.Finish();
}

}  // namespace pw::format2
