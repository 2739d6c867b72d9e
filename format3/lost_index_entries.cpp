#include "format3/lost_index_entries.h"

#include <algorithm>
#include <optional>

#include "core/byte_cursor.h"
#include "format3/index_page.h"
#include "format3/payload.h"
#include "format3/record.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_leaf.h"
#include "format3/varint.h"

namespace pw::format3 {
namespace {

// Cells checked per shape: enough that a WITHOUT ROWID table whose last column happens
// to hold numbers is not taken for an index, few enough to cost nothing.
constexpr size_t kSampledCells = 16;
// Cells checked over all shapes: a crafted file may hold thousands of shapes of index
// cells, and each check scans a few pages.
constexpr size_t kSampleBudget = 256;
// Pages before the one whose first rowid is the nearest below a rowid that may hold it
// too: the lost leaves of several tables interleave their rowids.
constexpr size_t kPagesTried = 8;

// The rowid of a table leaf cell, from its header alone: payload size, then rowid. No
// overflow chain is read for a cell whose rowid is not the one sought.
std::optional<int64_t> CellRowid(std::span<const uint8_t> page, const CellAt& at) {
    ByteCursor cursor(page.first(std::min<size_t>(page.size(), size_t{at.offset} + at.extent)),
                      at.offset);
    ReadVarint(cursor);
    const auto rowid = static_cast<int64_t>(ReadVarint(cursor));
    return cursor.ok() ? std::optional(rowid) : std::nullopt;
}

// Equal as stored; two NULLs have no bytes, so they compare equal by them.
bool SameValue(const Value& a, const Value& b) {
    if (a.kind != b.kind || a.damaged || b.damaged) return false;
    if (a.kind == ValueKind::Integer) return a.integer == b.integer;
    if (a.kind == ValueKind::Real) return a.real == b.real;
    return a.bytes == b.bytes;
}

// The values of the records of lost table leaves, found by rowid.
class LostRows {
  public:
    LostRows(const sqlite_ver3& engine, const OrphanPages& found) : engine_(engine) {
        for (const LostShape& shape : found.lost) {
            if (shape.indexCells) continue;
            for (uint32_t page : shape.pages)
                if (std::optional<int64_t> first = FirstRowid(page))
                    byFirstRowid_.emplace_back(*first, page);
        }
        std::sort(byFirstRowid_.begin(), byFirstRowid_.end());
    }

    // Whether a lost row with this rowid holds every one of values.
    bool RowHolds(int64_t rowid, std::span<const Value> values) {
        auto after = std::upper_bound(byFirstRowid_.begin(), byFirstRowid_.end(),
                                      std::pair(rowid, UINT32_MAX));
        for (size_t tried = 0; after != byFirstRowid_.begin() && tried < kPagesTried; ++tried)
            if (PageRowHolds((--after)->second, rowid, values)) return true;
        return false;
    }

  private:
    std::optional<int64_t> FirstRowid(uint32_t page) {
        const PageSource pages = engine_.Pages();
        std::span<const uint8_t> bytes = pages.Page(page, buffer_);
        if (!leaf_.Read(bytes, page, engine_.UsableSize()) || leaf_.cellCount() == 0)
            return std::nullopt;
        return CellRowid(bytes, leaf_.Cell(page, 0));
    }

    bool PageRowHolds(uint32_t page, int64_t rowid, std::span<const Value> values) {
        const PageSource pages = engine_.Pages();
        std::span<const uint8_t> bytes = pages.Page(page, buffer_);
        if (!leaf_.Read(bytes, page, engine_.UsableSize())) return false;
        for (size_t cell = 0; cell < leaf_.cellCount(); ++cell) {
            const CellAt at = leaf_.Cell(page, cell);
            if (CellRowid(bytes, at) != rowid) continue;
            const CellPayload payload = ReadCellPayload(pages, bytes, at.offset, at.extent, at.kind,
                                                        engine_.UsableSize(), payload_);
            if (!payload.ok) return false;
            scratch_.Reset();
            if (!DecodeRecord(payload.bytes, payload.complete, engine_.Encoding(), SIZE_MAX,
                              scratch_)
                     .ok)
                return false;
            // An indexed rowid alias is stored in the row as NULL: the rowid stands for it.
            return std::all_of(values.begin(), values.end(), [&](const Value& value) {
                if (value.kind == ValueKind::Integer && value.integer == rowid) return true;
                return std::any_of(scratch_.values.begin(), scratch_.values.end(),
                                   [&](const Value& stored) { return SameValue(value, stored); });
            });
        }
        return false;
    }

    const sqlite_ver3& engine_;
    std::vector<std::pair<int64_t, uint32_t>> byFirstRowid_;
    PageBuffer buffer_;
    TableLeaf leaf_;
    PayloadScratch payload_;
    RowScratch scratch_;
};

// Whether the sampled cells of a shape of index cells are each an entry over a lost row.
// budget is the cells left to check; a shape it cannot check in full is no index.
bool IsIndexOverLostRows(const sqlite_ver3& engine, const LostShape& shape, LostRows& rows,
                         size_t& budget) {
    if (shape.columns() < 2 || static_cast<uint8_t>(shape.classes.back()) != kNumberClass)
        return false;
    const PageSource pages = engine.Pages();
    PageBuffer buffer;
    IndexPage index;
    PayloadScratch payload;
    RowScratch scratch;
    const size_t step = std::max<size_t>(1, shape.pages.size() / kSampledCells);
    size_t sampled = 0;
    for (size_t p = 0; p < shape.pages.size() && sampled < kSampledCells; p += step) {
        if (budget == 0) return false;
        --budget;
        const uint32_t page = shape.pages[p];
        std::span<const uint8_t> bytes = pages.Page(page, buffer);
        if (!index.Read(bytes, page, engine.UsableSize()) || index.cellCount() == 0) continue;
        const CellAt at = index.Cell(page, 0);
        const CellPayload cell = ReadCellPayload(pages, bytes, at.offset, at.extent, at.kind,
                                                 engine.UsableSize(), payload);
        scratch.Reset();
        if (!cell.ok ||
            !DecodeRecord(cell.bytes, cell.complete, engine.Encoding(), SIZE_MAX, scratch).ok)
            return false;
        const std::span<const Value> values = scratch.values;
        if (values.size() < 2 || values.back().kind != ValueKind::Integer ||
            !rows.RowHolds(values.back().integer, values.first(values.size() - 1)))
            return false;
        ++sampled;
    }
    return sampled > 0;
}

}  // namespace

size_t DropLostIndexEntries(const sqlite_ver3& engine, OrphanPages& found) {
    const bool anyIndexCells = std::any_of(found.lost.begin(), found.lost.end(),
                                           [](const LostShape& shape) { return shape.indexCells; });
    if (!anyIndexCells) return 0;
    LostRows rows(engine, found);
    size_t dropped = 0;
    size_t budget = kSampleBudget;
    std::erase_if(found.lost, [&](const LostShape& shape) {
        if (!shape.indexCells || !IsIndexOverLostRows(engine, shape, rows, budget)) return false;
        dropped += shape.pages.size();
        return true;
    });
    return dropped;
}

}  // namespace pw::format3
