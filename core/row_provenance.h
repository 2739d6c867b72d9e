#pragma once
// Where a delivered row lies and how it was found, for the console's provenance columns
// and the window's detail pane: the page, the offset of the row's first byte in the file
// that holds it, and the source, "b-tree", "page cut off from its tree", "freeblock",
// "unallocated space" or "freelist", followed by the log frame or journal record the page
// was read from when not the database file itself (", WAL frame 7", ", journal (page 3)").
//
// Nothing of this is kept per row: it is worked out from the row's locator and the
// page versions only when asked for.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/history_sink.h"
#include "core/host.h"
#include "core/page_source.h"
#include "core/row.h"

namespace pw {

// What a row's provenance is worked out from, small enough to keep beside a row held
// only as its texts (a deleted row, a row of an earlier version).
struct RowSpot {
    uint32_t page = 0;
    uint32_t inPage = 0;  // the row's first byte in its page
    uint32_t size = 0;    // bytes of the page it takes (0: not known)
    FreeSpace space = FreeSpace::None;
    bool cutOff = false;
    std::optional<PageLocation> image;  // unset: the page as the current state reads it
    friend bool operator==(const RowSpot&, const RowSpot&) = default;
};

RowSpot SpotOf(const RowView& row);

struct RowProvenance {
    uint32_t page = 0;
    // Of the cell's first byte (a deleted row: of what its origin names) in the file that
    // holds the page image: the database, its write-ahead log or its rollback journal.
    uint64_t offset = 0;
    // The page image read: in the database, its log or its journal, and where.
    PageLocation image;
    // The row's bytes within the page: first byte and count (0: not known).
    uint32_t inPage = 0;
    uint32_t size = 0;
    std::string source;
};

RowProvenance ProvenanceOf(const RowSpot& spot, const DatabaseFile& file);
inline RowProvenance ProvenanceOf(const RowView& row, const DatabaseFile& file) {
    return ProvenanceOf(SpotOf(row), file);
}

// The bytes of the page image provenance names (empty when the file no longer holds it).
std::span<const uint8_t> PageImageOf(const RowProvenance& provenance, const DatabaseFile& file,
                                     PageBuffer& buffer);

// The console's columns page, offset and source after a row's own values.
class ProvenanceColumnSink : public RowSink {
  public:
    ProvenanceColumnSink(const DatabaseFile& file, RowSink& next) : file_(file), next_(next) {}
    void OnRow(const RowView& row) override;

  private:
    const DatabaseFile& file_;
    RowSink& next_;
    RowProvenance provenance_;
    std::vector<Value> values_;
};

// The same for the rows of earlier versions.
class ProvenanceHistorySink : public HistorySink {
  public:
    ProvenanceHistorySink(const DatabaseFile& file, HistorySink& next) : file_(file), next_(next) {}
    void OnHistoryRow(std::string_view version, const RowView& row) override;

  private:
    const DatabaseFile& file_;
    HistorySink& next_;
    RowProvenance provenance_;
    std::vector<Value> values_;
};

}  // namespace pw
