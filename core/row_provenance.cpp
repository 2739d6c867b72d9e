/*
 * Works out on demand where a row lies and how it was found. SpotOf reduces a row view to its
 * page, in-page offset, size and kind of space. ProvenanceOf chooses the page image: an image the
 * row names, else the page versions' current location, else the page's place in the database file.
 * It then adds the image's offset and builds the source text. The two sinks append page, offset
 * and source after a row's values and pass it on. They reuse one value buffer, so the row they
 * pass on is valid only during that call.
 */
#include "core/row_provenance.h"

#include "core/page_versions.h"
#include "core/write_ahead_log.h"

namespace pw {
namespace {

// A log is a 32-byte header and then frames, each a 24-byte header and one page:
//
//   0                    32        log header
//   32 + (n - 1) * (24 + pageSize)  frame n's header, its page image 24 bytes on
uint64_t FrameOfImage(uint64_t imageOffset, uint64_t pageSize) {
    // With a 32-byte log header, 24-byte frame headers and 4096-byte pages, frame 1's image starts
    // at 56 and frame 2's at 4176: (4176 - 56) / 4120 + 1 = 2. An offset before 56 gives 0.
    const uint64_t first = kWalHeaderSize + kWalFrameHeaderSize;
    if (imageOffset < first) return 0;
    return (imageOffset - first) / (kWalFrameHeaderSize + pageSize) + 1;
}

void AppendImageSource(std::string& source, PageLocation at, uint32_t page, uint64_t pageSize) {
    switch (at.origin) {
        case PageOrigin::File:
            return;
        case PageOrigin::Wal:
            source += ", WAL frame " + std::to_string(FrameOfImage(at.offset, pageSize));
            return;
        case PageOrigin::Journal:
            source += ", journal (page " + std::to_string(page) + ")";
            return;
    }
}

void AppendProvenance(const RowProvenance& provenance, std::span<const Value> values,
                      std::vector<Value>& out) {
    // The source column is a view into provenance.source, so provenance must outlive every use of
    // out; the sinks keep it as a member for this reason.
    out.assign(values.begin(), values.end());
    out.push_back(Value::Integer(provenance.page));
    out.push_back(Value::Integer(static_cast<int64_t>(provenance.offset)));
    out.push_back(Value::Text(provenance.source));
}

// How the row was found, without the file it was read from.
const char* FoundBy(const RowSpot& spot) {
    switch (spot.space) {
        case FreeSpace::Freeblock:
            return "freeblock";
        case FreeSpace::Unallocated:
            return "unallocated space";
        case FreeSpace::FreelistPage:
            return "freelist";
        case FreeSpace::UnreachablePage:
            return "unreachable page";
        case FreeSpace::None:
            break;
    }
    return spot.cutOff ? "page cut off from its tree" : "b-tree";
}

}  // namespace

RowSpot SpotOf(const RowView& row) {
    const bool deleted = row.origin.Deleted();
    // A deleted row's locator names no cell, so its page and offset come from its origin.
    return {deleted ? row.origin.page : row.where.page,
            deleted ? row.origin.offset : row.cellOffset,
            row.cellSize,
            row.origin.space,
            row.cutOff,
            row.image};
}

RowProvenance ProvenanceOf(const RowSpot& spot, const DatabaseFile& file) {
    RowProvenance provenance;
    provenance.page = spot.page;
    // Page numbers start at 1; a row names none only when no page holds it.
    const uint64_t page = spot.page ? spot.page : 1;
    PageLocation at{PageOrigin::File, file.startOffset + (page - 1) * file.pageSize};
    if (spot.image)
        at = *spot.image;
    else if (file.versions)
        at = file.versions->LocationAt(page, file.versions->Current());
    provenance.image = at;
    provenance.inPage = spot.inPage;
    provenance.size = spot.size;
    // A row 100 bytes into the image of WAL frame 1 lies at 56 + 100 = 156 in the log file.
    provenance.offset = at.offset + spot.inPage;
    provenance.source = FoundBy(spot);
    AppendImageSource(provenance.source, at, spot.page, file.pageSize);
    return provenance;
}

std::span<const uint8_t> PageImageOf(const RowProvenance& provenance, const DatabaseFile& file,
                                     PageBuffer& buffer) {
    // With page versions, the exact image recorded is read; without them the page is read by its
    // number from the database pages.
    if (file.versions)
        return file.versions->Bytes(provenance.image, static_cast<uint32_t>(file.pageSize), buffer);
    return file.Pages().Page(provenance.page, buffer);
}

void ProvenanceColumnSink::OnRow(const RowView& row) {
    provenance_ = ProvenanceOf(row, file_);
    AppendProvenance(provenance_, row.values, values_);
    RowView shown = row;
    shown.values = values_;
    next_.OnRow(shown);
}

void ProvenanceHistorySink::OnHistoryRow(std::string_view version, const RowView& row) {
    provenance_ = ProvenanceOf(row, file_);
    AppendProvenance(provenance_, row.values, values_);
    RowView shown = row;
    shown.values = values_;
    next_.OnHistoryRow(version, shown);
}

}  // namespace pw
