// The rows of earlier versions of a table: its b-tree followed back through every
// snapshot the page versions hold (each commit of a log, the state before it, a journal's
// rollback), newest first, reading again only the pages each commit wrote, each leaf
// version decoded once; then leaf images that belong to no whole snapshot (an earlier
// log's frames, frames past a checksum break or after the last commit, journal images not
// rolled back) when their page was a leaf of the table in some snapshot, or a page the
// current state does not use whose records are this table's by their shape.

#include <algorithm>
#include <unordered_set>

#include "core/delivered_rows.h"
#include "core/freelist.h"
#include "core/key_set.h"
#include "core/page_versions.h"
#include "format3/record_shape.h"
#include "format3/row_decoder.h"
#include "format3/sqlite_ver3.h"
#include "format3/table_columns.h"
#include "format3/table_leaf.h"
#include "format3/table_walk.h"
#include "format3/tree_across_versions.h"
#include "format3/varint.h"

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

    // image: where the leaf's bytes were read, which each row delivered tells.
    void Deliver(const RowDecoder& decoder, std::span<const uint8_t> bytes, uint64_t page,
                 const TableLeaf& leaf, const std::string& version, PageLocation image) {
        ForEachWholeRow(decoder, bytes, page, leaf, [&](const RowView& row) {
            const uint64_t fingerprint = DeliveredRows::Fingerprint(row);
            if (current_.Contains(fingerprint) || !listed_.insert(fingerprint).second) return;
            RowView found = row;
            found.image = image;
            sink_.OnHistoryRow(version, found);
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

// Whether a leaf image that no tree of the table reached in any snapshot is the table's:
// one the current state does not use (past its last page, or on its freelist), such as a
// page a transaction that never committed added, every record of which fits the table
// and fits no other table better.
class LooseLeafOwner {
  public:
    LooseLeafOwner(const sqlite_ver3& engine, const TableInfo& table)
        : judge_(table, engine.schema().tables()),
          pageCount_(engine.Pages().pageCount()),
          usable_(engine.UsableSize()) {
        for (uint32_t page :
             ReadFreelist(engine.Pages(), engine.fileHeader.firstFreelistTrunk, usable_))
            free_.insert(page);
    }

    bool Claims(uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf) const {
        if (page <= pageCount_ && !free_.count(page)) return false;
        if (leaf.cellCount() == 0) return false;
        for (size_t cell = 0; cell < leaf.cellCount(); ++cell)
            if (!Fits(bytes, leaf.CellOffset(cell))) return false;
        return true;
    }

  private:
    // Table leaf cell: payload size and rowid (varints), then the record, whose header
    // gives the kinds of its values.
    bool Fits(std::span<const uint8_t> bytes, size_t offset) const {
        uint64_t payload = 0, rowid = 0;
        const size_t end = std::min(bytes.size(), usable_);
        if (offset >= end) return false;
        size_t used = DecodeVarint(bytes.data() + offset, end - offset, payload);
        if (used == 0) return false;
        offset += used;
        used = offset < end ? DecodeVarint(bytes.data() + offset, end - offset, rowid) : 0;
        if (used == 0) return false;
        offset += used;
        RecordShape shape;
        if (!ReadRecordShape(bytes.subspan(offset, end - offset), judge_.shape().storedCount(),
                             shape))
            return false;
        return judge_.Fit(shape.types, true).fits;
    }

    TableAmongTables judge_;
    std::unordered_set<uint64_t> free_;
    uint64_t pageCount_;
    size_t usable_;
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
    TableLeaf leaf;

    TreeAcrossVersions tree(*host, current, load.rootPage, usable, kInteriorTable);
    const RowDecoder now{current, usable, encoding, &columns};
    tree.Start([&](uint64_t page, std::span<const uint8_t> bytes) {
        if (!leaf.Read(bytes, page, usable)) return;
        readLeaves.insert(LocationKey(versions->LocationAt(page, versions->Current())));
        leafPages.insert(page);
        rows.Know(now, bytes, page, leaf);
    });
    rows.CurrentKnown();

    // Each leaf image once, in the newest snapshot whose tree reaches it.
    auto deliver = [&](const PageSource& then, uint64_t page, std::span<const uint8_t> bytes,
                       const TableLeaf& read) {
        leafPages.insert(page);
        if (!readLeaves.insert(LocationKey(versions->LocationAt(page, then.snapshot()))).second)
            return;
        const RowDecoder decoder{then, usable, encoding, &columns};
        const OlderVersion version = versions->VersionAt(page, then.snapshot());
        rows.Deliver(decoder, bytes, page, read, PageVersions::Label(version), version.at);
    };
    // Frames after the last commit: the tree as far as they changed it.
    if (versions->LastSnapshot() > versions->Current()) {
        const PageSource then = current.AtSnapshot(versions->LastSnapshot());
        WalkTableLeaves(*host, then, load.rootPage, usable,
                        [&](uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& read) {
                            deliver(then, page, bytes, read);
                            return true;
                        });
    }
    // Back through the commits: only what each one wrote is read again.
    for (int64_t snapshot = versions->Current() - 1; snapshot >= versions->FirstSnapshot();
         --snapshot) {
        const bool go = tree.StepBack([&](uint64_t page, std::span<const uint8_t> bytes) {
            if (leaf.Read(bytes, page, usable)) deliver(tree.pages(), page, bytes, leaf);
        });
        if (!go) return;
    }

    // An image outside every snapshot has no consistent overflow pages to go with it: it
    // is read with none, so a row that would need them is not listed.
    const PageSource noOverflow(current.reader(), current.startOffset(), current.pageSize(),
                                uint64_t{0});
    const RowDecoder alone{noOverflow, usable, encoding, &columns};
    const LooseLeafOwner owner(*this, *table);
    PageBuffer buffer;
    for (const OlderVersion& version : versions->OlderVersions()) {
        if (host->StopRequested()) return;
        // Frames after the last commit form no whole tree (what had not spilled is
        // missing): their leaves count like images outside every snapshot.
        const bool looseImage = version.snapshot == PageVersions::kNoSnapshot ||
                                version.kind == OlderVersion::Kind::Uncommitted;
        if (!looseImage || !readLeaves.insert(LocationKey(version.at)).second) continue;
        std::span<const uint8_t> bytes = versions->Bytes(version.at, current.pageSize(), buffer);
        if (!leaf.Read(bytes, version.page, usable)) continue;
        if (leafPages.count(version.page) || owner.Claims(version.page, bytes, leaf))
            rows.Deliver(alone, bytes, version.page, leaf, PageVersions::Label(version),
                         version.at);
    }
}

}  // namespace pw::format3
