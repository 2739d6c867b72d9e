#pragma once
// The recovery engine that both file formats share. An engine turns the bytes of one
// opened file into object lists (tables, indexes, views, triggers), lists the rows of
// a table, counts rows and writes a rebuilt database. It never throws and returns no
// error codes: a failure is reported once through the host and the operation returns.

#include <cstdint>
#include <string>
#include <vector>

#include "core/cut_chains.h"
#include "core/history_sink.h"
#include "core/host.h"
#include "core/load_options.h"
#include "core/reader.h"
#include "core/repair_report.h"
#include "core/repair_request.h"
#include "core/row.h"
#include "core/schema.h"

namespace pw {

// One table load: the arguments of LoadTableRows and the other calls that list rows.
// The table is the parsed one; a load without it lists nothing.
struct OrphanPages;

struct TableLoad {
    std::string path;
    uint32_t rootPage = 0;
    std::string tableName;
    const TableInfo* table = nullptr;
    LoadOptions options;
};

class sqlite_base {
  public:
    explicit sqlite_base(Host& owner) : host(&owner) {}
    virtual ~sqlite_base() = default;
    sqlite_base(const sqlite_base&) = delete;
    sqlite_base& operator=(const sqlite_base&) = delete;

    // The ten operations, in this order. BuildRepairedDatabase writes the request's
    // objects to its output path, or, when that is empty, to "Repaired_" + the file's
    // name beside the file.
    virtual bool BuildRepairedDatabase(const RepairRequest& request);
    virtual void ScanSchema(const std::string& path);
    virtual void LoadTableRows(const TableLoad& load, RowSink& sink);
    // The rows of the tables at these positions of tables, as the build writes them.
    virtual uint64_t CountCheckedTableRows(const std::vector<int64_t>& positions);
    virtual std::string MapColumnType(std::string type) const;
    virtual bool IsKnownColumnType(std::string type) const;
    virtual void ExportTableRows(const TableLoad& load, RowSink& sink);
    virtual uint64_t CountTableRows(const std::string& path, uint64_t rootPage);
    // The rows a load of the table lists. A lost-and-found table has no root page of its
    // own (every one reads 0): it counts the cells of its own shape of lost pages.
    uint64_t CountRowsOf(const TableInfo& table);
    virtual std::string CleanIdentifier(std::string name) const;

    // The deleted rows of a table: records that still stand in the free space of its
    // leaves and on freelist pages and decode as rows of it, each with its origin set.
    // They are never part of LoadTableRows. An engine that cannot find them delivers none.
    virtual void LoadDeletedRows(const TableLoad& load, RowSink& sink);

    // The rows that earlier versions of the table held and its current state no longer
    // holds (deleted since, or with other values), from a write-ahead log's frames, the
    // file's pages they supersede and a journal's images. A row is listed once, with the
    // newest version it stood in; only rows read whole and undamaged. None without a log
    // or journal, or from an engine that cannot read them.
    virtual void LoadHistoryRows(const TableLoad& load, HistorySink& sink);

    // The pages cut off from their tree that the scan found; none in an engine that
    // looks for none.
    virtual const OrphanPages* CutOffPages() const { return nullptr; }

    // Decodes the one row at a locator again, through the same bounded decoder as a load.
    // Safe to call from another thread while a load runs: it reads only what the scan
    // built and the file. False when the locator no longer names a row.
    virtual bool DecodeRow(const TableInfo& table, RowLocator where, RowScratch& scratch,
                           RowView& row) const;

    // Tells the user once per load when the file lost bytes while it was read (it shrank
    // or vanished): the rows from then on could not all be read.
    void ReportLostFileData() {
        if (host->file.reader && host->file.reader->DataLost())
            host->Report(
                {DiagnosticKind::ReadFailed, 0, host->file.reader->Length(), "Error in reading"});
    }

    // The load arguments for table i of the schema, with options.
    TableLoad LoadFor(size_t tableIndex, LoadOptions options = {}) const;

    // What ScanSchema found: built by the scan alone, unchanged after it.
    const Schema& schema() const { return schema_; }

    Host* host;

    // Rows whose overflow chain a load cut at a page another row had used; DecodeRow
    // cuts them the same way.
    CutChains cutChains;

    // What the last BuildRepairedDatabase did.
    RepairReport repairReport;

    // Set while the writer writes rows: it moves the progress bar itself. A load's own
    // decision comes from its options.
    bool writeRows = false;
    bool utf8Text = false;
    bool utf16Text = false;
    bool utf16BigEndian = false;

  private:
    friend class SchemaCollector;
    Schema schema_;
};

}  // namespace pw
