#pragma once
// Records carved out of the free bytes of a page: what is left of the cells a delete
// gave back to a table leaf, and of the pages the freelist took. A table leaf cell is
//
//   payload size P (varint), rowid (varint), record header, record body, [overflow page (4)]
//
// (the record is P bytes; the part that stays in the cell follows LocalPayloadSize).
// A delete leaves the cell's bytes where they are, with one change that decides how the
// cell reads back:
//
//   - A cell freed inside the content area becomes a freeblock, or joins its neighbour:
//
//       offset  size  freeblock header, written over the cell's first four bytes
//       0       2     next freeblock (0: last), ascending
//       2       2     size of the freeblock in bytes
//
//     With a 1-byte P and a 1-byte rowid those four bytes are P, the rowid, the header
//     size and the first serial type; a longer prefix loses less of the record, but the
//     rowid is always gone. A cell freed just below a freeblock takes its place as the
//     merged block's start and the old header stays behind, stale, inside it; a cell
//     freed just above one is merged onto its end without being written at all.
//   - A cell freed at the very start of the content area is not listed as a freeblock:
//     the content area just begins after it. SQLite (3.40) still writes the header over
//     its start; older versions left such a cell whole in unallocated space.
//
// A freed page keeps all its bytes; one that becomes a freelist trunk loses its first
// 8 + 4 * L bytes to the list.
//
// So at each offset of a free region the carver tries:
//   (a) a whole cell: P, a rowid, and a record whose size is P;
//   (b) where a freeblock header, live or stale, lies over a cell's start: the record
//       2 to 13 bytes in. A header that starts 2 or 3 bytes in lost its size varint and
//       perhaps its first serial type; it is rebuilt when the record holds every stored
//       column (the types that follow then fix the size) and the lost type, if any, is
//       the rowid alias's, which is always NULL;
//   (c) a bare record: a well-formed header and values that fit, rowid unknown.
// A record is accepted only when its header is well formed and its serial types fit the
// table (TableAmongTables), and the carver goes on after its end: records never overlap.
// Every read is bounded by the region, and the region by the page.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/overflow_chain.h"
#include "core/page_source.h"
#include "format3/payload.h"
#include "format3/record.h"
#include "format3/record_shape.h"

namespace pw::format3 {

enum class RegionKind : uint8_t {
    Cell,         // a cell the pointer array of a freed page still names: whole or nothing
    Freeblock,    // a freeblock of the chain: its start is a cell start under its header
    Unallocated,  // between the cell pointer array and the cell content area
    Loose,        // bytes of no known layout (a trunk page after its list)
};

struct FreeRegion {
    RegionKind kind = RegionKind::Loose;
    uint32_t start = 0;  // byte offsets within the page
    uint32_t end = 0;
};

// The free regions of a page read as a leaf of kind (a table leaf, type 13, or an index
// leaf, type 10, where a WITHOUT ROWID table keeps its rows): its freeblocks, its
// unallocated space and, with namedCells, the cells its pointer array names. Nothing for
// any other page.
std::vector<FreeRegion> LeafFreeRegions(std::span<const uint8_t> pageBytes, uint64_t page,
                                        size_t usableSize, bool namedCells,
                                        CellKind kind = CellKind::TableLeaf);
// The bytes of a freelist trunk page after its list of L leaf pages (from offset 8 + 4L).
std::vector<FreeRegion> TrunkFreeRegions(std::span<const uint8_t> pageBytes, size_t usableSize);
// A page no walk reaches: its header and cell pointers led no walk to its rows, so they
// are not to be trusted, and all of it after a leaf's header is searched alike.
std::vector<FreeRegion> UnreachableRegions(std::span<const uint8_t> pageBytes, size_t usableSize);

// Where a carved record's bytes lie, which reads it again without another search of its
// page (CellCarver::Reread): its part in the page, the first bytes rebuilt in place of
// those a freeblock header covered, and the overflow chain of the rest.
struct CarvedExtent {
    uint32_t recordStart = 0;  // in the page; its first headLength bytes read as head
    uint32_t localSize = 0;    // the record's bytes in the page, up to the overflow page number
    uint64_t payloadSize = 0;  // the whole record's
    uint32_t overflowPage = 0;
    uint8_t head[3] = {};  // rebuilt first bytes, standing for the lost ones
    uint8_t headLength = 0;
};

struct CarvedRecord {
    uint32_t offset = 0;  // of the cell, or of the record when no cell start was seen
    std::optional<int64_t> rowid;
    std::span<const uint8_t> payload;  // the record, or as much of it as is intact
    uint32_t end = 0;  // past the cell's last byte in the page (its overflow link included)
    bool complete = false;
    // What was rebuilt of a header a freeblock's header covered.
    bool headerSizeRebuilt = false;
    bool firstTypeRebuilt = false;
    bool secondTypeRebuilt = false;
    // The first stored value's type was told only by its size, which more than one value
    // could take: it holds the value's place, its value is unknown.
    bool firstUncertain = false;
    // The same for the second stored value, on an index leaf, whose cells lose two serial
    // types to a freeblock header.
    bool secondUncertain = false;
    CarvedExtent extent;
};

class CellCarver {
  public:
    // freePages marks the pages an overflow chain of a deleted record may pass through:
    // the freelist's leaves (a chain that leaves them has been reused). A page is given to
    // one record's chain: where the chains of two records meet, neither takes it, even
    // one read before (Reread cuts it there). kind is the cells' layout: table leaf cells,
    // or index leaf cells (no rowid).
    CellCarver(const PageSource& pages, size_t usableSize, TextEncoding encoding,
               const TableAmongTables& judge, const std::vector<bool>& freePages,
               CellKind kind = CellKind::TableLeaf)
        : pages_(pages),
          usableSize_(usableSize),
          encoding_(encoding),
          judge_(judge),
          freePages_(freePages),
          kind_(kind) {}

    // Calls onRecord for each record carved from region of page. With ownCells (the
    // page is a leaf of the table), a cell in a freeblock region was one of the table's
    // own and needs only to fit it; every other record must also fit no other table
    // better. The record's bytes are valid during the call.
    void Carve(std::span<const uint8_t> page, const FreeRegion& region, bool ownCells,
               const std::function<void(const CarvedRecord&)>& onRecord);
    // Reads a record that Carve found in page again, from its extent: sets its payload
    // (valid until the next Carve or Reread) and whether it is complete. False when the
    // extent does not lie in page.
    bool Reread(std::span<const uint8_t> page, CarvedRecord& record);

  private:
    // One reading of a cell or record, before it is accepted.
    struct Reading {
        uint32_t cellStart = 0;
        uint32_t recordStart = 0;
        uint32_t end = 0;  // first byte after it in the page
        std::optional<int64_t> rowid;
        // Rebuilt first bytes of the record, standing for the lost ones.
        uint8_t head[3] = {};
        uint8_t headLength = 0;
        bool firstTypeRebuilt = false;
        bool secondTypeRebuilt = false;
        bool firstUncertain = false;
        bool secondUncertain = false;
        uint64_t payloadSize = 0;
        uint64_t localSize = 0;
        uint32_t overflowPage = 0;
        RecordFit fit;
        // Of its unusual values, texts in columns of numeric affinity that SQLite would
        // have kept as text: a value such a column holds as it is, not stray bytes.
        uint32_t storedTexts = 0;
    };

    // What a reading must show beyond a well-formed header that fits.
    struct Demand {
        bool amongBest = true;    // no other table fits it better
        bool allColumns = false;  // a value for every stored column
        bool typical = false;     // no value unusual for its column, some its type asks for
    };

    bool WholeCell(uint32_t at, uint32_t limit, bool amongBest, Reading& reading,
                   bool namedCell = false);
    bool BareRecord(uint32_t at, uint32_t limit, Reading& reading);
    // Whether a whole cell at `at` could end at end or past it, by limit: its payload size
    // and rowid alone can tell not.
    bool WholeCellMayReach(uint32_t at, uint32_t limit, uint32_t end) const;
    // The best reading of a cell whose first four bytes a freeblock header overwrote,
    // which ends by the block's end: where it ends must be that end, a few bytes short of
    // it, or the start of another cell.
    struct Block {
        uint32_t end = 0;
        bool cut = false;  // the block ran on past the region, which ends it here
    };
    bool CoveredCell(uint32_t at, const Block& block, uint32_t regionEnd, bool amongBest,
                     Reading& reading);
    // The readings of a covered cell: the best, and whether another as good reads
    // differently.
    struct Choice {
        bool found = false;
        bool ambiguous = false;
        int bestScore = -1;
        Reading best;
        // listedBlock: the page's freeblock chain names the cell's start.
        void Consider(const Reading& candidate, int score, bool listedBlock);
    };
    // How well a covered cell's reading that ends at end meets what follows it: 2 the
    // block's end or the start of the cell freed before it, 1 a fragment short of the
    // end or another cell's start, 0 the middle of something.
    int EndScore(uint32_t end, const Block& block, uint32_t regionEnd, bool amongBest);
    // Whether a header at `at` is that of a cell freed before the one whose block is
    // block, in the same run: it says the block ends where block does.
    bool RunsTo(uint32_t at, const Block& block, uint32_t regionEnd) const;
    // The readings of a covered cell of a table whose first stored column is not the
    // rowid alias, whose first serial type was covered: told from where the cell ends.
    void LostFirstType(uint32_t at, const Block& block, uint32_t regionEnd, bool amongBest,
                       Choice& choice);
    // Where a cell whose fixed part ends at leastEnd may end in block: the next cell of
    // its run, else the start of whole cells that fill the rest of the block, the block's
    // end or a fragment short of it. Returns how many of ends it filled.
    static constexpr size_t kMostEnds = 5;
    size_t CandidateEnds(uint64_t leastEnd, const Block& block, uint32_t regionEnd, bool amongBest,
                         uint32_t (&ends)[kMostEnds]);
    // Whether whole cells, one after another from `at`, fill block to its end: cells
    // freed after the one whose block it is, just above it, merged onto its end unwritten.
    bool WholeCellsFill(uint32_t at, const Block& block, bool amongBest);
    // The readings of a covered index leaf cell (format3/covered_index_cell.cpp).
    bool CoveredIndexCell(uint32_t at, const Block& block, uint32_t regionEnd, bool amongBest,
                          Reading& reading);
    // A record of shape at recordStart, the first headLength bytes rebuilt in reading:
    // its extent in the page (within limit), its overflow page and its fit.
    bool Place(const RecordShape& shape, uint32_t recordStart, uint32_t limit, const Demand& demand,
               Reading& reading);
    // Whether the texts of a record read as text: in the encoding, without NUL characters
    // (zeroed or overwritten bytes read so). Only the part in the page is judged.
    bool TextsReadAsText(const RecordShape& shape, uint32_t recordStart, uint64_t local) const;
    // How many texts of a record, whole in the page, stand in columns of numeric affinity
    // that would have kept them as text (format3/lost_serial_type.h).
    uint32_t TextsInNumericColumns(const RecordShape& shape, uint32_t recordStart,
                                   uint64_t local) const;
    // Whether every number of a record in the page is stored as SQLite stores it in its
    // column (format3/lost_serial_type.h): bytes that were never a record seldom are.
    bool NumbersAsStored(const RecordShape& shape, uint32_t recordStart, uint64_t local) const;
    // SQLite places a new cell at the end of the free space it takes, often over the tail
    // of an older one there: a cell (whole, or covered since) that starts inside the
    // reading and runs to its end or beyond means the reading's last bytes are not its
    // own. Where it starts.
    std::optional<uint32_t> NewerCellInside(const Reading& reading, uint32_t limit, bool amongBest);
    // A stale or live freeblock header at `at`: its block, which lies in the usable area
    // and, inside a freeblock, in the region. Elsewhere the block may run past the region
    // (the content area has since grown over its end) and is cut there.
    std::optional<Block> FreeblockHeaderAt(uint32_t at, uint32_t regionEnd) const;
    void Deliver(const Reading& reading, const std::function<void(const CarvedRecord&)>& onRecord);
    // The payload of a record whose extent lies in page_: its local part, after the
    // rebuilt bytes, and what its overflow chain gives.
    void GatherPayload(CarvedRecord& record);

    const PageSource& pages_;
    size_t usableSize_;
    TextEncoding encoding_;
    const TableAmongTables& judge_;
    const std::vector<bool>& freePages_;
    CellKind kind_;
    std::span<const uint8_t> page_;  // the page being carved, cut at the region's end
    bool clipBlocks_ = false;        // the region is not a freeblock of the chain
    bool listedBlock_ = false;       // reading the cell at the start of a listed freeblock
    // Where a freeblock header, live or stale, could stand in the region, as (end of its
    // block, offset) pairs, ascending; blocks cut at the region's end are left out. Sorted
    // by end, the headers of one run lie together: a cell's end is found by a search, not
    // by a pass over every header after it.
    const std::vector<std::pair<uint32_t, uint32_t>>& Boundaries();
    std::vector<std::pair<uint32_t, uint32_t>> boundaries_;
    uint32_t boundariesFrom_ = 0;
    bool boundariesRead_ = false;
    size_t fillSteps_ = 0;  // cells WholeCellsFill may still read in this region
    RecordShape shape_;
    std::vector<uint8_t> header_;
    PayloadScratch payload_;
    // The free pages the chains read so far took, for every chain read after them.
    ChainClaims claims_;
};

}  // namespace pw::format3
