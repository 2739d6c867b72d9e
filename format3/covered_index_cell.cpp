// A deleted cell of an index leaf, where a WITHOUT ROWID table keeps its rows, whose first
// four bytes a freeblock header overwrote. The cell has no rowid, so the cover reaches into
// the record itself:
//
//   P width  the cover holds                                 rebuilt
//   1        P, header size, first and second serial type    header size, two types
//   1        P, header size, a first serial type of 2 bytes  header size, one type
//   2        P (2 bytes), header size, first serial type     header size, one type
//   3        P (3 bytes), header size                        header size
//
// The serial types from byte 4 on survive, and the cell's end (the block's, or the next
// cell's of its run) fixes how many bytes the lost values take together. Each lost value
// is told from its own bytes and its column's affinity (format3/lost_serial_type.h). Where
// two lost values could split their bytes in more than one way, neither is known: both
// keep their place, and the values after them are read where they stand.

#include <algorithm>

#include "core/byte_cursor.h"
#include "format3/cell_carver.h"
#include "format3/lost_serial_type.h"
#include "format3/varint.h"

namespace pw::format3 {
namespace {

// The freeblock header written over the cell's start.
constexpr uint32_t kCovered = 4;
// The largest value whose serial type takes one byte: a text of 57 bytes (type 127).
constexpr uint64_t kLargestOneByteValue = 57;

// What the cover held after P and the header size: how many serial types, each how wide.
struct LostTypes {
    uint8_t payloadWidth;
    uint8_t count;
    uint8_t widths[2];
};
constexpr LostTypes kLayouts[] = {
    {1, 2, {1, 1}},
    {1, 1, {2, 0}},
    {2, 1, {1, 0}},
    {3, 0, {0, 0}},
};

// The readings of the lost values from the bytes they take together.
struct LostValues {
    uint64_t types[2] = {};
    bool uncertain[2] = {};
};

std::optional<LostSerialType> TypeOfWidth(Affinity affinity, std::span<const uint8_t> value,
                                          TextEncoding encoding, uint8_t width) {
    const std::optional<LostSerialType> lost = LostSerialTypeOf(affinity, value, encoding);
    uint8_t encoded[9];
    if (!lost || EncodeVarint(lost->type, encoded) != width) return std::nullopt;
    return lost;
}

// False when no reading fits.
bool ReadLostValues(const LostTypes& layout, const TableShape& shape,
                    std::span<const uint8_t> bytes, TextEncoding encoding, LostValues& values) {
    if (layout.count == 0) return bytes.empty();
    if (layout.count == 1) {
        const auto lost = TypeOfWidth(shape.StoredAffinity(0), bytes, encoding, layout.widths[0]);
        if (!lost) return false;
        values.types[0] = lost->type;
        values.uncertain[0] = lost->uncertain;
        return true;
    }
    // Two values of at most kLargestOneByteValue bytes each: every split of their bytes.
    if (bytes.size() > 2 * kLargestOneByteValue) return false;
    size_t readings = 0;
    for (size_t first = 0; first <= std::min<size_t>(bytes.size(), kLargestOneByteValue); ++first) {
        const auto a = TypeOfWidth(shape.StoredAffinity(0), bytes.first(first), encoding, 1);
        if (!a) continue;
        const auto b = TypeOfWidth(shape.StoredAffinity(1), bytes.subspan(first), encoding, 1);
        if (!b) continue;
        if (readings++ == 0) values = {{a->type, b->type}, {a->uncertain, b->uncertain}};
    }
    if (readings > 1) values.uncertain[0] = values.uncertain[1] = true;
    return readings > 0;
}

}  // namespace

bool CellCarver::CoveredIndexCell(uint32_t at, const Block& block, uint32_t regionEnd,
                                  bool amongBest, Reading& reading) {
    const size_t stored = judge_.shape().storedCount();
    const std::span<const uint8_t> bytes = page_.first(block.end);
    const uint32_t visible = at + kCovered;
    Choice choice;
    for (const LostTypes& layout : kLayouts) {
        // A record whose every type was lost tells nothing of itself.
        if (stored <= layout.count) continue;
        ByteCursor types(bytes, visible);
        uint64_t others = 0;
        bool someValue = false;
        for (size_t i = layout.count; i < stored; ++i) {
            const uint64_t type = ReadVarint(types);
            others += SerialTypeSize(type);
            someValue = someValue || type != 0;
        }
        if (!types.ok() || !someValue) continue;
        const uint32_t recordStart = at + layout.payloadWidth;
        const uint64_t headerSize = types.position() - recordStart;
        const uint64_t leastEnd = types.position() + others;
        if (headerSize > 0x7F || leastEnd > block.end) continue;
        uint32_t ends[kMostEnds];
        const size_t endCount = CandidateEnds(leastEnd, block, regionEnd, amongBest, ends);
        for (size_t e = 0; e < endCount; ++e) {
            std::span<const uint8_t> lostBytes =
                ByteCursor(bytes, types.position()).Bytes(static_cast<size_t>(ends[e] - leastEnd));
            LostValues lost;
            if (!ReadLostValues(layout, judge_.shape(), lostBytes, encoding_, lost)) continue;
            Reading candidate;
            candidate.cellStart = at;
            candidate.head[0] = static_cast<uint8_t>(headerSize);
            candidate.headLength = 1;
            for (uint8_t i = 0; i < layout.count; ++i) {
                uint8_t type[9];
                const size_t width = EncodeVarint(lost.types[i], type);
                std::copy_n(type, width, candidate.head + candidate.headLength);
                candidate.headLength += static_cast<uint8_t>(width);
            }
            candidate.firstTypeRebuilt = layout.count > 0;
            candidate.secondTypeRebuilt = layout.count > 1;
            candidate.firstUncertain = lost.uncertain[0];
            candidate.secondUncertain = lost.uncertain[1];
            header_.assign(candidate.head, candidate.head + candidate.headLength);
            std::span<const uint8_t> rest =
                ByteCursor(bytes, visible).Bytes(types.position() - visible);
            header_.insert(header_.end(), rest.begin(), rest.end());
            if (!ReadRecordShape(header_, stored, shape_) ||
                !Place(shape_, recordStart, block.end, {amongBest, true, false}, candidate))
                continue;
            // Only a record kept whole in the page has an end that tells its size, and P
            // takes as many bytes as the record's size needs.
            uint8_t encoded[9];
            if (candidate.end != ends[e] || candidate.localSize != candidate.payloadSize ||
                EncodeVarint(candidate.payloadSize, encoded) != layout.payloadWidth)
                continue;
            // A value known only by its place needs the place exactly.
            const int score = EndScore(ends[e], block, regionEnd, amongBest);
            if ((lost.uncertain[0] || lost.uncertain[1]) && score < 2) continue;
            choice.Consider(candidate, score, listedBlock_);
        }
    }
    if (!choice.found || choice.ambiguous) return false;
    reading = choice.best;
    return true;
}

}  // namespace pw::format3
