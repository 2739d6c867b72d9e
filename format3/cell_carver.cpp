#include "format3/cell_carver.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>

#include "core/byte_cursor.h"
#include "core/value_hash.h"
#include "format3/lost_serial_type.h"
#include "format3/page_header.h"
#include "format3/table_leaf.h"
#include "format3/varint.h"

namespace pw::format3 {
namespace {

// The freeblock header written over a freed cell's start.
constexpr uint32_t kCoveredBytes = 4;
// Where a covered cell's record may start: after P (1 to 4 bytes) and a rowid (1 to 9).
constexpr uint32_t kFirstRecordOffset = 2;
constexpr uint32_t kLastRecordOffset = 13;
// The smallest record: a header size and one serial type.
constexpr uint32_t kSmallestRecord = 2;
// Free bytes between cells that are too few for a freeblock's header.
constexpr uint32_t kLargestFragment = 3;

// Who a chain belongs to: the record its first page, size and last local bytes tell,
// the same for every reading of one cell (whole, or under a freeblock header).
uint64_t ChainOwner(const CarvedExtent& extent, std::span<const uint8_t> local) {
    constexpr size_t kTail = 16;
    const std::span<const uint8_t> tail = local.last(std::min(kTail, local.size()));
    const uint64_t bytes =
        std::hash<std::string_view>()({reinterpret_cast<const char*>(tail.data()), tail.size()});
    return MixHash(MixHash(bytes, extent.overflowPage), extent.payloadSize);
}

uint32_t Clip(size_t value, size_t limit) {
    return static_cast<uint32_t>(std::min(value, limit));
}

// A varint at the cursor, which must be in its shortest form.
bool ReadShortestVarint(ByteCursor& cursor, uint64_t& value) {
    const size_t start = cursor.position();
    value = ReadVarint(cursor);
    return cursor.ok() &&
           IsShortestVarint(cursor.bytes().data() + start, cursor.position() - start);
}

bool HeaderSizeIsShortest(std::span<const uint8_t> bytes) {
    ByteCursor cursor(bytes);
    uint64_t size = 0;
    return ReadShortestVarint(cursor, size);
}

// The bytes of span from at on (none when at lies past it).
std::span<const uint8_t> From(std::span<const uint8_t> span, size_t at) {
    return ByteCursor(span, at).BytesUpTo(span.size());
}

}  // namespace

std::vector<FreeRegion> LeafFreeRegions(std::span<const uint8_t> pageBytes, uint64_t page,
                                        size_t usableSize, bool namedCells, CellKind kind) {
    std::vector<FreeRegion> regions;
    const PageHeader header = ReadPageHeader(pageBytes, page);
    if (kind == CellKind::TableLeaf ? !header.IsTableLeaf() : header.type != kLeafIndex)
        return regions;
    CellLayout leaf;
    leaf.Read(pageBytes, page, header, usableSize);
    const size_t usable = std::min(usableSize, pageBytes.size());

    const size_t arrayEnd = HeaderOffset(page) + header.HeaderSize() + 2 * size_t{header.cellCount};
    const size_t contentStart = header.contentStart == 0 ? 65536 : header.contentStart;
    if (arrayEnd < std::min(contentStart, usable))
        regions.push_back(
            {RegionKind::Unallocated, Clip(arrayEnd, usable), Clip(contentStart, usable)});

    for (uint16_t at : leaf.freeblocks()) {
        // ReadFreeblocks keeps only freeblocks whose 4-byte header lies in the page.
        ByteCursor cursor(pageBytes.first(usable), size_t{at} + 2);
        const size_t size = cursor.U16BE();
        if (cursor.ok() && size >= kCoveredBytes)
            regions.push_back({RegionKind::Freeblock, at, Clip(size_t{at} + size, usable)});
    }
    if (namedCells) {
        for (size_t cell = 0; cell < leaf.cellCount(); ++cell) {
            const size_t at = leaf.CellOffset(cell);
            regions.push_back(
                {RegionKind::Cell, Clip(at, usable), Clip(at + leaf.CellExtent(cell), usable)});
        }
    }
    return regions;
}

std::vector<FreeRegion> TrunkFreeRegions(std::span<const uint8_t> pageBytes, size_t usableSize) {
    const size_t usable = std::min(usableSize, pageBytes.size());
    ByteCursor cursor(pageBytes.first(usable), 4);
    const size_t listed = cursor.U32BE();
    const size_t most = usable >= 8 ? (usable - 8) / 4 : 0;
    if (!cursor.ok()) return {};
    const size_t start = 8 + 4 * std::min(listed, most);
    if (start >= usable) return {};
    return {{RegionKind::Loose, static_cast<uint32_t>(start), static_cast<uint32_t>(usable)}};
}

std::vector<FreeRegion> UnreachableRegions(std::span<const uint8_t> pageBytes, size_t usableSize) {
    constexpr uint32_t kLeafHeaderSize = 8;
    const auto usable = static_cast<uint32_t>(std::min(usableSize, pageBytes.size()));
    if (usable <= kLeafHeaderSize) return {};
    return {{RegionKind::Unallocated, kLeafHeaderSize, usable}};
}

void CellCarver::Carve(std::span<const uint8_t> page, const FreeRegion& region, bool ownCells,
                       const std::function<void(const CarvedRecord&)>& onRecord) {
    const uint32_t end = Clip(region.end, page.size());
    if (region.start >= end) return;
    page_ = page.first(end);
    clipBlocks_ = region.kind != RegionKind::Freeblock;
    // Only a freeblock of the table's own leaf is known to hold the table's own cells.
    const bool amongBest = !(ownCells && region.kind == RegionKind::Freeblock);
    boundaries_.clear();
    boundariesFrom_ = region.start;
    boundariesRead_ = false;
    fillSteps_ = page.size();
    Reading reading;
    uint32_t at = region.start;
    if (region.kind == RegionKind::Cell) {
        if (WholeCell(at, end, amongBest, reading, true)) Deliver(reading, onRecord);
        return;
    }
    if (region.kind == RegionKind::Freeblock) {
        std::optional<uint32_t> newer;
        listedBlock_ = true;
        const bool covered = CoveredCell(at, Block{end, false}, end, amongBest, reading);
        listedBlock_ = false;
        if (!covered) {
            at += kCoveredBytes;
        } else if ((newer = NewerCellInside(reading, end, amongBest))) {
            at = *newer;
        } else {
            Deliver(reading, onRecord);
            at = reading.end;
        }
    }
    while (at + kSmallestRecord <= end) {
        std::optional<Block> block;
        bool found = WholeCell(at, end, amongBest, reading);
        if (!found && (block = FreeblockHeaderAt(at, end)))
            found = CoveredCell(at, *block, end, amongBest, reading);
        // A bare record has nothing but its header to show for itself; bytes of no known
        // layout are not searched for one.
        if (!found && region.kind != RegionKind::Loose) found = BareRecord(at, end, reading);
        if (!found) {
            ++at;
            continue;
        }
        if (std::optional<uint32_t> newer = NewerCellInside(reading, end, amongBest)) {
            at = *newer;
            continue;
        }
        Deliver(reading, onRecord);
        at = std::max(reading.end, at + 1);
    }
}

std::optional<uint32_t> CellCarver::NewerCellInside(const Reading& reading, uint32_t limit,
                                                    bool amongBest) {
    Reading newer;
    const uint32_t end = reading.end;
    const std::span<const uint8_t> bytes = page_.first(std::min<size_t>(limit, page_.size()));
    // Where a block may end (as FreeblockHeaderAt asks): in the usable area and, inside a
    // listed freeblock, in the region.
    const size_t blockLimit = clipBlocks_ ? usableSize_ : std::min<size_t>(usableSize_, limit);
    const bool tableLeaf = kind_ == CellKind::TableLeaf;
    for (uint32_t at = reading.recordStart + 1; at < end && at < bytes.size(); ++at) {
        // Only a cell that runs to the reading's end counts. The search runs over every
        // byte of every record found, so the first bytes at each offset rule out most of
        // them before anything is read: the size a freeblock header would hold (bytes 2
        // and 3) must put its block's end from the reading's end to where a block may
        // end; and a P of one byte in a table leaf keeps the record whole in the page
        // (the least usable size keeps 222 bytes local), so the cell would end 2 to 10
        // bytes past P's value.
        const uint32_t size =
            at + kCoveredBytes <= bytes.size() ? uint32_t{bytes[at + 2]} << 8 | bytes[at + 3] : 0;
        const bool blockMayReach =
            size >= kCoveredBytes && at + size >= end && at + size <= blockLimit;
        const uint32_t first = bytes[at];
        const bool cellMayReach =
            !(tableLeaf && first < 0x80) || (at + 10 + first >= end && at + 2 + first <= limit);
        if (!blockMayReach && !cellMayReach) continue;
        std::optional<Block> block;
        if (blockMayReach) block = FreeblockHeaderAt(at, limit);
        if (!(block && block->end >= end) && !(cellMayReach && WholeCellMayReach(at, limit, end)))
            continue;
        const bool found = WholeCell(at, limit, amongBest, newer) ||
                           (block && CoveredCell(at, *block, limit, amongBest, newer));
        // A first type told only from where the cell ends is too weak to overrule a
        // reading.
        if (found && newer.end >= end && !newer.firstTypeRebuilt) return at;
    }
    return std::nullopt;
}

bool CellCarver::WholeCellMayReach(uint32_t at, uint32_t limit, uint32_t end) const {
    // A whole cell ends where P says: after P, the rowid, the record's local part and, when
    // the record overflows, the first overflow page's number (as Place measures it).
    ByteCursor cursor(page_.first(limit), at);
    uint64_t payloadSize = 0, rowid = 0;
    if (!ReadShortestVarint(cursor, payloadSize) ||
        (kind_ == CellKind::TableLeaf && !ReadShortestVarint(cursor, rowid)))
        return false;
    const uint64_t local = LocalPayloadSize(payloadSize, usableSize_, kind_);
    const uint64_t cellEnd = cursor.position() + local + (local < payloadSize ? 4 : 0);
    return cellEnd >= end && cellEnd <= limit;
}

bool CellCarver::WholeCell(uint32_t at, uint32_t limit, bool amongBest, Reading& reading,
                           bool namedCell) {
    ByteCursor cursor(page_.first(limit), at);
    uint64_t payloadSize = 0, rowid = 0;
    const bool hasRowid = kind_ == CellKind::TableLeaf;
    if (!ReadShortestVarint(cursor, payloadSize) ||
        (hasRowid && !ReadShortestVarint(cursor, rowid)))
        return false;
    if (payloadSize < kSmallestRecord) return false;
    const auto recordStart = static_cast<uint32_t>(cursor.position());
    std::span<const uint8_t> rest = From(cursor.bytes(), recordStart);
    if (!HeaderSizeIsShortest(rest) || !ReadRecordShape(rest, judge_.shape().storedCount(), shape_))
        return false;
    if (shape_.RecordSize() != payloadSize) return false;
    reading = Reading{};
    reading.cellStart = at;
    if (hasRowid) reading.rowid = static_cast<int64_t>(rowid);
    // A record with fewer values than the table stores (written before ALTER TABLE ADD
    // COLUMN) is believed where a cell pointer names it.
    return Place(shape_, recordStart, limit, {amongBest, !namedCell, false}, reading);
}

bool CellCarver::BareRecord(uint32_t at, uint32_t limit, Reading& reading) {
    std::span<const uint8_t> rest = From(page_.first(limit), at);
    if (!HeaderSizeIsShortest(rest) || !ReadRecordShape(rest, judge_.shape().storedCount(), shape_))
        return false;
    reading = Reading{};
    reading.cellStart = at;
    // Nothing but the header vouches for a bare record: it must look like a row
    // SQLite wrote, a value for every column, each of its column's usual kind, and some
    // of a kind a declared type asks for (a table without types takes any bytes).
    return Place(shape_, at, limit, {true, true, true}, reading);
}

int CellCarver::EndScore(uint32_t end, const Block& block, uint32_t regionEnd, bool amongBest) {
    if (end == block.end) return block.cut ? 1 : 2;
    if (RunsTo(end, block, regionEnd)) return 2;
    const std::optional<Block> next = FreeblockHeaderAt(end, regionEnd);
    if (!block.cut && block.end - end <= kLargestFragment) return 1;
    Reading other;
    return next || WholeCell(end, regionEnd, amongBest, other) ? 1 : 0;
}

const std::vector<std::pair<uint32_t, uint32_t>>& CellCarver::Boundaries() {
    // Read once per region, and only for a table that needs them: a pass over every byte.
    if (!boundariesRead_) {
        const auto end = static_cast<uint32_t>(page_.size());
        for (uint32_t at = boundariesFrom_; at + kCoveredBytes <= end; ++at) {
            const std::optional<Block> block = FreeblockHeaderAt(at, end);
            if (block && !block->cut) boundaries_.emplace_back(block->end, at);
        }
        std::sort(boundaries_.begin(), boundaries_.end());
        boundariesRead_ = true;
    }
    return boundaries_;
}

bool CellCarver::RunsTo(uint32_t at, const Block& block, uint32_t regionEnd) const {
    // Cells freed one after the other, each just below the last, make one block whose
    // headers all say where the run ends.
    const std::optional<Block> header = FreeblockHeaderAt(at, regionEnd);
    return header && !header->cut && !block.cut && header->end == block.end;
}

void CellCarver::Choice::Consider(const Reading& candidate, int score, bool listedBlock) {
    // A record with fewer values than the table stores is believed only where it fills
    // the block exactly.
    if (score < 1 || (!candidate.fit.allColumns && score < 2)) return;
    // With its header rebuilt, a record holding a value of a kind its column seldom holds
    // is too little to go on unless the page's freeblock chain names its start: zeros and
    // a stray byte read as a freeblock header, and what follows them as a blob. A column
    // of numeric affinity keeps a text that reads as no number as it is, so such a text
    // is no sign of stray bytes.
    const bool unusual = candidate.fit.unusual > candidate.storedTexts;
    if (candidate.headLength > 0 && unusual && !listedBlock) return;
    // Better: a better end, then a better fit, then less rebuilt (a rowid needs two
    // bytes from 128 on, so the first type is seldom what the cover took).
    auto rank = [](int endScore, const Reading& r) {
        return std::tuple(endScore, r.fit, !r.firstTypeRebuilt);
    };
    if (!found || rank(bestScore, best) < rank(score, candidate)) {
        found = true;
        ambiguous = false;
        bestScore = score;
        best = candidate;
        return;
    }
    const bool asGood = !(rank(score, candidate) < rank(bestScore, best));
    const bool same = candidate.recordStart == best.recordStart &&
                      candidate.payloadSize == best.payloadSize &&
                      candidate.headLength == best.headLength &&
                      std::equal(candidate.head, candidate.head + candidate.headLength, best.head);
    if (asGood && !same) ambiguous = true;
}

bool CellCarver::CoveredCell(uint32_t at, const Block& block, uint32_t regionEnd, bool amongBest,
                             Reading& reading) {
    if (kind_ == CellKind::IndexLeaf)
        return CoveredIndexCell(at, block, regionEnd, amongBest, reading);
    const uint32_t blockEnd = block.end;
    const size_t stored = judge_.shape().storedCount();
    const std::span<const uint8_t> bytes = page_.first(blockEnd);
    Choice choice;
    for (uint32_t offset = kFirstRecordOffset; offset <= kLastRecordOffset; ++offset) {
        const uint32_t recordStart = at + offset;
        if (size_t{recordStart} + kSmallestRecord > blockEnd) break;
        // Between the covered bytes and the record lies the rest of the rowid varint:
        // bytes with the top bit set, then one without.
        ByteCursor tail(bytes, at + kCoveredBytes);
        bool rowidTail = true;
        for (uint32_t i = at + kCoveredBytes; i < recordStart; ++i)
            rowidTail = rowidTail && ((tail.U8() & 0x80) != 0) == (i + 1 < recordStart);
        if (!rowidTail) continue;

        // Each reading of the cell's start: the header size varint 1 or 2 bytes long where
        // it was covered, or none to rebuild where the record begins after the cover.
        for (uint8_t width = 1; width <= 2; ++width) {
            uint8_t encoded[9];
            Reading candidate;
            candidate.cellStart = at;
            bool placed = false;
            if (offset >= kCoveredBytes) {
                if (width == 2) break;
                std::span<const uint8_t> rest = From(bytes, recordStart);
                placed = HeaderSizeIsShortest(rest) && ReadRecordShape(rest, stored, shape_) &&
                         Place(shape_, recordStart, blockEnd, {amongBest, false, false}, candidate);
            } else {
                const uint32_t typesStart = recordStart + width;
                // With a 1-byte P and rowid and a 1-byte header size, the first serial type
                // was covered too. The rowid alias's is always NULL; any other is told
                // from the room its value takes.
                const uint8_t lostTypes = typesStart < at + kCoveredBytes ? 1 : 0;
                if (lostTypes && !judge_.shape().FirstIsRowidAlias()) {
                    LostFirstType(at, block, regionEnd, amongBest, choice);
                    continue;
                }
                const uint32_t visible = std::max(typesStart, at + kCoveredBytes);
                ByteCursor types(bytes, visible);
                for (size_t i = lostTypes; i < stored; ++i) ReadVarint(types);
                if (!types.ok()) continue;
                const uint64_t headerSize = width + lostTypes + (types.position() - visible);
                if (EncodeVarint(headerSize, encoded) != width) continue;
                // Where part of the header size lies past the cover, it must read so.
                ByteCursor size(bytes, recordStart);
                bool shown = true;
                for (uint32_t i = 0; i < width; ++i) {
                    const uint8_t written = size.U8();
                    shown =
                        shown && (recordStart + i < at + kCoveredBytes || written == encoded[i]);
                }
                if (!shown) continue;
                candidate.head[0] = encoded[0];
                if (width == 2) candidate.head[1] = encoded[1];
                if (lostTypes) candidate.head[width] = 0;
                candidate.headLength = static_cast<uint8_t>(width + lostTypes);
                candidate.firstTypeRebuilt = lostTypes != 0;
                header_.assign(candidate.head, candidate.head + candidate.headLength);
                std::span<const uint8_t> typeBytes =
                    ByteCursor(bytes, visible).Bytes(types.position() - visible);
                header_.insert(header_.end(), typeBytes.begin(), typeBytes.end());
                placed = ReadRecordShape(header_, stored, shape_) &&
                         Place(shape_, recordStart, blockEnd, {amongBest, true, false}, candidate);
            }
            // P, in the covered bytes, is as long as the record's size needs, and leaves
            // room for at least one byte of rowid.
            if (!placed || EncodeVarint(candidate.payloadSize, encoded) >= offset) continue;
            choice.Consider(candidate, EndScore(candidate.end, block, regionEnd, amongBest),
                            listedBlock_);
        }
    }
    // Two readings that fit as well but read differently: neither is certain.
    if (!choice.found || choice.ambiguous) return false;
    reading = choice.best;
    return true;
}

void CellCarver::LostFirstType(uint32_t at, const Block& block, uint32_t regionEnd, bool amongBest,
                               Choice& choice) {
    //   at+0  P (1 byte)        covered
    //   at+1  rowid (1 byte)    covered
    //   at+2  header size       covered; rebuilt from the types that follow
    //   at+3  first type        covered; its varint may end in at+4 (a text of 58 bytes
    //                           or more), whose low 7 bits then stay
    //   at+4  the other types, then the body, the first value first
    const size_t stored = judge_.shape().storedCount();
    const std::span<const uint8_t> bytes = page_.first(block.end);
    const uint32_t recordStart = at + kFirstRecordOffset;
    if (stored < 2) return;
    for (uint8_t lostWidth = 1; lostWidth <= 2; ++lostWidth) {
        const uint32_t visible = at + 3 + lostWidth;
        ByteCursor types(bytes, visible);
        uint64_t others = 0;
        bool reserved = false;
        for (size_t i = 1; i < stored; ++i) {
            const uint64_t type = ReadVarint(types);
            reserved = reserved || type == 10 || type == 11;
            others += SerialTypeSize(type);
        }
        ByteCursor low(bytes, at + kCoveredBytes);
        const uint8_t lowByte = low.U8();
        if (!types.ok() || !low.ok() || reserved || (lostWidth == 2 && (lowByte & 0x80))) continue;
        const uint64_t headerSize = 1 + lostWidth + (types.position() - visible);
        const uint64_t bodyStart = recordStart + headerSize;
        const uint64_t leastEnd = bodyStart + others;
        if (headerSize > 0x7F || leastEnd > block.end) continue;
        uint32_t ends[kMostEnds];
        const size_t endCount = CandidateEnds(leastEnd, block, regionEnd, amongBest, ends);
        for (size_t i = 0; i < endCount; ++i) {
            const uint32_t end = ends[i];
            std::span<const uint8_t> value =
                ByteCursor(bytes, bodyStart).Bytes(static_cast<size_t>(end - leastEnd));
            const std::optional<LostSerialType> lost =
                LostSerialTypeOf(judge_.shape().StoredAffinity(0), value, encoding_);
            uint8_t encoded[9];
            if (!lost || EncodeVarint(lost->type, encoded) != lostWidth ||
                (lostWidth == 2 && encoded[1] != lowByte))
                continue;
            Reading candidate;
            candidate.cellStart = at;
            candidate.head[0] = static_cast<uint8_t>(headerSize);
            candidate.head[1] = encoded[0];
            candidate.headLength = 2;
            candidate.firstTypeRebuilt = true;
            candidate.firstUncertain = lost->uncertain;
            header_.assign(candidate.head, candidate.head + 2);
            std::span<const uint8_t> rest =
                ByteCursor(bytes, at + kCoveredBytes).Bytes(types.position() - at - kCoveredBytes);
            header_.insert(header_.end(), rest.begin(), rest.end());
            if (!ReadRecordShape(header_, stored, shape_) ||
                !Place(shape_, recordStart, block.end, {amongBest, true, false}, candidate))
                continue;
            // Only a record kept whole in the page has an end that tells its size.
            if (candidate.end != end || candidate.localSize != candidate.payloadSize ||
                EncodeVarint(candidate.payloadSize, encoded) != 1)
                continue;
            // A value known only by its place needs the place exactly: the block's end or
            // the next cell of its run, not a fragment short of it.
            const int score = EndScore(end, block, regionEnd, amongBest);
            if (lost->uncertain && score < 2) continue;
            choice.Consider(candidate, score, listedBlock_);
        }
    }
}

// regionEnd goes unused: Boundaries read every header against the region's end, where
// the page is cut.
size_t CellCarver::CandidateEnds(uint64_t leastEnd, const Block& block, uint32_t, bool amongBest,
                                 uint32_t (&ends)[kMostEnds]) {
    // The cell ends at the first header after its fixed part that says the block ends
    // where this one does (the cell freed before it in a run); with none, where whole
    // cells start that fill the rest of the block (freed after it, merged onto its end
    // without a header: another cell's start, which EndScore ranks below the block's end),
    // or at the block's end or a fragment short of it.
    size_t endCount = 0;
    const std::vector<std::pair<uint32_t, uint32_t>>& boundaries = Boundaries();
    const auto first = std::lower_bound(
        boundaries.begin(), boundaries.end(),
        std::pair(block.end, static_cast<uint32_t>(std::min<uint64_t>(leastEnd, block.end))));
    if (!block.cut && first != boundaries.end() && first->first == block.end)
        ends[endCount++] = first->second;
    if (endCount) return endCount;
    for (uint64_t at = leastEnd; at + kSmallestRecord < block.end && !block.cut && fillSteps_;
         ++at) {
        if (WholeCellsFill(static_cast<uint32_t>(at), block, amongBest)) {
            ends[endCount++] = static_cast<uint32_t>(at);
            break;
        }
    }
    for (uint32_t short_ = 0; short_ <= (block.cut ? 0 : kLargestFragment); ++short_)
        if (block.end >= leastEnd + short_) ends[endCount++] = block.end - short_;
    return endCount;
}

bool CellCarver::WholeCellsFill(uint32_t at, const Block& block, bool amongBest) {
    // Each try walks cells to the block's end, from every offset a covered cell could end
    // at: on crafted free space that is the square of the region's size. Past a budget of
    // one cell read per byte of the region, a cell with no other end is left out.
    Reading cell;
    while (at < block.end) {
        if (fillSteps_ == 0) return false;
        --fillSteps_;
        if (!WholeCell(at, block.end, amongBest, cell) || cell.end <= at) return false;
        at = cell.end;
    }
    return at == block.end;
}

bool CellCarver::Place(const RecordShape& shape, uint32_t recordStart, uint32_t limit,
                       const Demand& demand, Reading& reading) {
    const uint64_t payloadSize = shape.RecordSize();
    const uint64_t local = LocalPayloadSize(payloadSize, usableSize_, kind_);
    // The header lies in the cell, never on an overflow page.
    if (shape.headerSize > local) return false;
    const bool overflow = local < payloadSize;
    const uint64_t end = recordStart + local + (overflow ? 4 : 0);
    if (end > limit) return false;
    if (overflow) {
        ByteCursor cursor(page_.first(limit), static_cast<size_t>(recordStart + local));
        reading.overflowPage = cursor.U32BE();
        if (!cursor.ok() || !pages_.Contains(reading.overflowPage)) return false;
    }
    reading.fit = judge_.Fit(shape.types, demand.amongBest);
    if (!reading.fit.fits || (demand.allColumns && !reading.fit.allColumns) ||
        (demand.typical && (reading.fit.unusual || !reading.fit.expected)))
        return false;
    // A record without its rowid whose values are all NULL tells nothing (zeroed bytes
    // read so).
    if (!reading.rowid &&
        std::all_of(shape.types.begin(), shape.types.end(), [](uint64_t t) { return t == 0; }))
        return false;
    if (!TextsReadAsText(shape, recordStart, local) || !NumbersAsStored(shape, recordStart, local))
        return false;
    reading.storedTexts =
        reading.fit.unusual ? TextsInNumericColumns(shape, recordStart, local) : 0;
    reading.recordStart = recordStart;
    reading.end = static_cast<uint32_t>(end);
    reading.payloadSize = payloadSize;
    reading.localSize = local;
    return true;
}

bool CellCarver::NumbersAsStored(const RecordShape& shape, uint32_t recordStart,
                                 uint64_t local) const {
    uint64_t at = shape.headerSize;
    for (size_t i = 0; i < shape.types.size(); ++i) {
        const uint64_t type = shape.types[i];
        const uint64_t size = SerialTypeSize(type);
        if (at + size > local) break;
        if (type >= 1 && type <= 7) {
            ByteCursor cursor(page_, static_cast<size_t>(recordStart + at));
            std::span<const uint8_t> value = cursor.Bytes(static_cast<size_t>(size));
            if (!cursor.ok() || !StoredAsSqliteWould(type, value, judge_.shape().StoredAffinity(i)))
                return false;
        }
        at += size;
    }
    return true;
}

bool CellCarver::TextsReadAsText(const RecordShape& shape, uint32_t recordStart,
                                 uint64_t local) const {
    uint64_t at = shape.headerSize;
    for (uint64_t type : shape.types) {
        const uint64_t size = SerialTypeSize(type);
        if (type >= 13 && type % 2 && at < local) {
            // Rebuilt bytes are header bytes: a text's bytes are all the page's.
            const uint64_t shown = std::min(size, local - at);
            ByteCursor cursor(page_, static_cast<size_t>(recordStart + at));
            std::span<const uint8_t> text = cursor.Bytes(static_cast<size_t>(shown));
            if (!cursor.ok()) return false;
            const bool cut = shown < size;
            if (!ReadsAsText(text, encoding_, cut)) return false;
        }
        at += size;
        if (at >= local) break;
    }
    return true;
}

uint32_t CellCarver::TextsInNumericColumns(const RecordShape& shape, uint32_t recordStart,
                                           uint64_t local) const {
    uint32_t count = 0;
    uint64_t at = shape.headerSize;
    for (size_t i = 0; i < shape.types.size(); ++i) {
        const uint64_t type = shape.types[i];
        const uint64_t size = SerialTypeSize(type);
        if (at + size > local) break;
        const Affinity affinity = judge_.shape().StoredAffinity(i);
        if (type >= 13 && type % 2 && affinity != Affinity::Text && affinity != Affinity::Blob) {
            ByteCursor cursor(page_, static_cast<size_t>(recordStart + at));
            std::span<const uint8_t> text = cursor.Bytes(static_cast<size_t>(size));
            count += cursor.ok() && ReadsAsStoredText(text, affinity, encoding_);
        }
        at += size;
    }
    return count;
}

std::optional<CellCarver::Block> CellCarver::FreeblockHeaderAt(uint32_t at,
                                                               uint32_t regionEnd) const {
    ByteCursor cursor(page_.first(regionEnd), at);
    const uint32_t next = cursor.U16BE();
    const uint32_t size = cursor.U16BE();
    const size_t end = size_t{at} + size;
    if (!cursor.ok() || size < kCoveredBytes || end > usableSize_) return std::nullopt;
    if (end > regionEnd && !clipBlocks_) return std::nullopt;
    // The chain runs forward inside the page, and blocks never touch: the next one
    // begins past this one's end.
    if (next != 0 && (next < end || size_t{next} + kCoveredBytes > usableSize_))
        return std::nullopt;
    if (end > regionEnd) return Block{regionEnd, true};
    return Block{static_cast<uint32_t>(end), false};
}

void CellCarver::Deliver(const Reading& reading,
                         const std::function<void(const CarvedRecord&)>& onRecord) {
    CarvedRecord record;
    record.offset = reading.cellStart;
    record.rowid = reading.rowid;
    record.headerSizeRebuilt = reading.headLength > 0;
    record.firstTypeRebuilt = reading.firstTypeRebuilt;
    record.secondTypeRebuilt = reading.secondTypeRebuilt;
    record.firstUncertain = reading.firstUncertain;
    record.secondUncertain = reading.secondUncertain;
    CarvedExtent& extent = record.extent;
    extent.recordStart = reading.recordStart;
    // Place keeps the local part inside the page.
    extent.localSize = static_cast<uint32_t>(reading.localSize);
    const uint64_t localInPage = std::min<uint64_t>(
        reading.localSize, page_.size() - std::min<uint64_t>(reading.recordStart, page_.size()));
    const bool overflow = reading.localSize < reading.payloadSize;
    record.end = static_cast<uint32_t>(reading.recordStart + localInPage +
                                       (overflow && localInPage == reading.localSize ? 4 : 0));
    extent.payloadSize = reading.payloadSize;
    extent.overflowPage = reading.overflowPage;
    std::copy_n(reading.head, sizeof reading.head, extent.head);
    extent.headLength = reading.headLength;
    GatherPayload(record);
    onRecord(record);
}

bool CellCarver::Reread(std::span<const uint8_t> page, CarvedRecord& record) {
    const CarvedExtent& extent = record.extent;
    if (size_t{extent.recordStart} + extent.localSize > page.size() ||
        extent.headLength > extent.localSize || extent.localSize > extent.payloadSize)
        return false;
    page_ = page;
    GatherPayload(record);
    return true;
}

void CellCarver::GatherPayload(CarvedRecord& record) {
    const CarvedExtent& extent = record.extent;
    std::span<const uint8_t> local = ByteCursor(page_, extent.recordStart).Bytes(extent.localSize);
    const bool overflow = extent.localSize < extent.payloadSize;
    if (!overflow && extent.headLength == 0) {
        record.payload = local;
        record.complete = true;
        return;
    }
    std::string& gathered = payload_.gathered;
    gathered.assign(reinterpret_cast<const char*>(extent.head), extent.headLength);
    std::span<const uint8_t> rest = From(local, extent.headLength);
    gathered.append(reinterpret_cast<const char*>(rest.data()), rest.size());
    uint64_t missing = 0;
    if (overflow)
        missing = AppendFreedOverflowChain(pages_, extent.overflowPage,
                                           extent.payloadSize - extent.localSize, usableSize_, true,
                                           payload_, freePages_, claims_, ChainOwner(extent, rest));
    record.payload = {reinterpret_cast<const uint8_t*>(gathered.data()), gathered.size()};
    record.complete = missing == 0;
}

}  // namespace pw::format3
