// The rows of earlier versions of a table: its b-tree walked again as it stood at every
// snapshot the page versions hold (each commit of a log, the state before it, a journal's
// rollback), newest first, each leaf version decoded once; then leaf images that belong
// to no whole snapshot (an earlier log's frames, frames past a checksum break or after the
// last commit, journal images not rolled back) when their page was a leaf of the table
// in some snapshot.

#include <unordered_set>

#include "core/delivered_rows.h"
#include "core/key_set.h"
#include "core/page_versions.h"
#include "format3/row_decoder.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"
#include "format3/table_leaf.h"
#include "format3/table_walk.h"

namespace pw::format3 {
namespace {

// Delivers each row of a leaf that is whole, undamaged and not yet known.
class HistoryRows {
  public:
    HistoryRows(const Host& host, HistorySink& sink) : host_(host), sink_(sink) {}

    // Rows of the current state are known from the start: none of them is history.
    void Know(const RowDecoder& decoder, std::span<const uint8_t> bytes, uint64_t page,
              const TableLeaf& leaf) {
        ForEachWholeRow(decoder, bytes, page, leaf,
                        [&](const RowView& row) { current_.Add(DeliveredRows::Fingerprint(row)); });
    }
    void CurrentKnown() { current_.Seal(); }

    void Deliver(const RowDecoder& decoder, std::span<const uint8_t> bytes, uint64_t page,
                 const TableLeaf& leaf, const std::string& version) {
        ForEachWholeRow(decoder, bytes, page, leaf, [&](const RowView& row) {
            const uint64_t fingerprint = DeliveredRows::Fingerprint(row);
            if (!current_.Contains(fingerprint) && listed_.insert(fingerprint).second)
                sink_.OnHistoryRow(version, row);
        });
    }

  private:
    template <class OnRow>
    void ForEachWholeRow(const RowDecoder& decoder, std::span<const uint8_t> bytes, uint64_t page,
                         const TableLeaf& leaf, OnRow&& onRow) {
        for (size_t cell = 0; cell < leaf.cellCount() && !host_.StopRequested(); ++cell) {
            const RowDecoder::Outcome outcome =
                decoder.Decode(bytes, leaf.Cell(page, cell), false, payload_, scratch_, row_);
            // A value that cannot be read for certain is no row of an earlier version.
            if (outcome.delivered && !outcome.payloadCut && !row_.damaged) onRow(row_);
        }
    }

    const Host& host_;
    HistorySink& sink_;
    // The current state's rows, sorted once (a set of nodes for a large table would cost
    // far more), and the rows listed so far.
    KeySet current_;
    std::unordered_set<uint64_t> listed_;
    PayloadScratch payload_;
    RowScratch scratch_;
    RowView row_;
};

}  // namespace

void sqlite_ver3::LoadHistoryRows(const TableLoad& load, HistorySink& sink) {
    const PageVersions* versions = host->file.versions;
    const TableInfo* table = load.table;
    const TextEncoding encoding = Encoding();
    if (!versions || !table || table->withoutRowid || table->lostAndFound || table->IsVirtual() ||
        encoding == TextEncoding::None)
        return;
    const TableColumns columns(*table);
    const size_t usable = UsableSize();
    const PageSource current = Pages();
    HistoryRows rows(*host, sink);
    std::unordered_set<uint64_t> readLeaves;
    std::unordered_set<uint64_t> leafPages;

    const RowDecoder now{current, usable, encoding, &columns};
    WalkTableLeaves(
        *host, current, load.rootPage, usable,
        [&](uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf) {
            readLeaves.insert(LocationKey(versions->LocationAt(page, versions->Current())));
            leafPages.insert(page);
            rows.Know(now, bytes, page, leaf);
            return true;
        });
    rows.CurrentKnown();

    for (int64_t snapshot = versions->LastSnapshot(); snapshot >= versions->FirstSnapshot();
         --snapshot) {
        if (snapshot == versions->Current()) continue;
        const PageSource then = current.AtSnapshot(snapshot);
        const RowDecoder decoder{then, usable, encoding, &columns};
        WalkTableLeaves(
            *host, then, load.rootPage, usable,
            [&](uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf) {
                leafPages.insert(page);
                if (!readLeaves.insert(LocationKey(versions->LocationAt(page, snapshot))).second)
                    return true;
                rows.Deliver(decoder, bytes, page, leaf,
                             PageVersions::Label(versions->VersionAt(page, snapshot)));
                return true;
            });
    }

    // An image outside every snapshot has no consistent overflow pages to go with it: it
    // is read with none, so a row that would need them is not listed.
    const PageSource noOverflow(current.reader(), current.startOffset(), current.pageSize(),
                                uint64_t{0});
    const RowDecoder alone{noOverflow, usable, encoding, &columns};
    PageBuffer buffer;
    TableLeaf leaf;
    for (const OlderVersion& version : versions->OlderVersions()) {
        if (host->StopRequested()) return;
        // Frames after the last commit form no whole tree (what had not spilled is
        // missing): their leaves count like images outside every snapshot.
        const bool looseImage = version.snapshot == PageVersions::kNoSnapshot ||
                                version.kind == OlderVersion::Kind::Uncommitted;
        if (!looseImage || !leafPages.count(version.page) ||
            !readLeaves.insert(LocationKey(version.at)).second)
            continue;
        std::span<const uint8_t> bytes = versions->Bytes(version.at, current.pageSize(), buffer);
        if (leaf.Read(bytes, version.page, usable))
            rows.Deliver(alone, bytes, version.page, leaf, PageVersions::Label(version));
    }
}

}  // namespace pw::format3
