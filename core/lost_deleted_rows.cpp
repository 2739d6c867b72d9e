#include "core/lost_deleted_rows.h"

#include "core/deleted_row_load.h"

namespace pw {
namespace {

// The most bytes a record of these values can take beside its texts and blobs: a
// serial type and a number of at most 9 bytes each.
constexpr size_t kMostBytesPerValue = 18;

// Rows of freed pages to the search: the damaged ones, and those that may not lie in
// their page alone, left out; the others with their origin.
class FreedRecords : public RowSink {
  public:
    FreedRecords(DeletedRowLoad& load, size_t maxLocal,
                 const std::function<uint32_t(RowLocator)>& cellOffset)
        : load_(load), maxLocal_(maxLocal), cellOffset_(cellOffset) {}

    void OnRow(const RowView& row) override {
        if (row.damaged) return;
        size_t bytes = 0;
        for (const Value& value : row.values) {
            if (value.damaged) return;
            bytes += value.bytes.size() + kMostBytesPerValue;
        }
        if (bytes > maxLocal_) return;
        RowView found = row;
        found.origin = {FreeSpace::FreelistPage, row.where.page, cellOffset_(row.where), true};
        load_.Deliver(found);
    }

  private:
    DeletedRowLoad& load_;
    size_t maxLocal_;
    const std::function<uint32_t(RowLocator)>& cellOffset_;
};

}  // namespace

void LoadLostDeletedRows(sqlite_base& engine, const OrphanPages& orphans, const TableLoad& load,
                         TableRowSource& source, size_t maxLocal,
                         const std::function<uint32_t(RowLocator)>& cellOffset, RowSink& sink) {
    DeletedRowLoad deleted(engine, load, sink);
    if (deleted.progress().StopRequested() || !load.table) return;
    const std::vector<uint32_t>& pages = FreedPagesOf(orphans, *load.table);
    if (!pages.empty() && source.Ready()) {
        // The bar counts pages; the cells read are not counted first.
        LoadOptions quiet = load.options;
        quiet.progress = LoadOptions::Progress::Writer;
        LoadProgress cells(*engine.host, quiet);
        deleted.progress().Start(1);
        FreedRecords records(deleted, maxLocal, cellOffset);
        // The values the lost-and-found table lists: page and rowid first.
        LostAndFoundRows lostRows(records, !ListsIndexCells(orphans, *load.table));
        FoundRows rows(engine, cells, lostRows);
        const bool done = source.ReadPages(pages, LostRecordColumns(orphans, *load.table), rows);
        deleted.Finish(!done);
        return;
    }
    deleted.Finish(false);
}

}  // namespace pw
