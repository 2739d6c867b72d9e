#pragma once
// The engine for files of the 2.1 format, which begin with
// "** This file contains an SQLite 2.1 database **". Pages are always 1024 bytes, the
// schema table's b-tree starts at page 2, and every value is stored as text.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/orphan_pages.h"
#include "core/overflow_chain.h"
#include "core/schema_collector.h"
#include "core/sqlite_base.h"
#include "format2/btree_page.h"
#include "format2/record.h"

namespace pw::format2 {

class sqlite_ver2 : public sqlite_base {
  public:
    explicit sqlite_ver2(Host& owner) : sqlite_base(owner) {}

    bool BuildRepairedDatabase(const RepairRequest& request) override;
    void ScanSchema(const std::string& path) override;
    void LoadTableRows(const TableLoad& load, RowSink& sink) override;
    uint64_t CountTableRows(const std::string& path, uint64_t rootPage) override;
    const OrphanPages* CutOffPages() const override { return &orphans; }
    bool DecodeRow(const TableInfo& table, RowLocator where, RowScratch& scratch,
                   RowView& row) const override;
    // Records that no cell chain names any more: in the free blocks of the table's pages,
    // on freelist pages and on unreachable pages (format2/deleted_rows.cpp).
    void LoadDeletedRows(const TableLoad& load, RowSink& sink) override;
    // The deleted rows of a lost-and-found table: the cells of its freelist pages
    // (core/lost_deleted_rows.h).
    void LoadFreedLostRows(const TableLoad& load, RowSink& sink);

    // The number of cells of the b-tree under page. Interior cells count too: they hold
    // records in this format.
    uint64_t CountTreeCells(uint64_t page);

    // The 8-byte header of every page, at index page number - 1.
    std::vector<PageHeader2> pageHeaders2;
    // B-tree pages that no walk from a root reaches, and the table each belongs to.
    OrphanPages orphans;

    // The database's pages: 1024 bytes each from the start offset, whatever page size
    // the open settings carry.
    PageSource Pages() const;
    ByteOrder Order() const { return byteOrder_; }
    uint32_t FirstFreelistPage() const;

    // What reading one cell gave: a row (read), and whether its record was cut short.
    struct RowRead {
        bool read = false;
        bool payloadCut = false;
        explicit operator bool() const { return read; }
    };
    // Decodes the cell at where into row, its values in scratch (views into the page or
    // the overflow scratch unless copyRecord). Not read when no cell header fits there.
    RowRead ReadRow(const PageSource& pages, std::span<const uint8_t> pageBytes, RowLocator where,
                    RecordShape shape, bool copyRecord, OverflowScratch& overflow,
                    RowScratch& scratch, RowView& row) const;

  private:
    // Room the schema reading reuses from record to record.
    struct SchemaReading {
        explicit SchemaReading(sqlite_base& engine) : collector(engine) {}
        // One for the whole reading: it keeps what is listed already at hand.
        SchemaCollector collector;
        OverflowScratch overflow;
        RowScratch scratch;
        bool onlyNew = false;  // statements listed already are left out
    };

    void ReadPageHeaders();
    void WalkSchema();
    void ReadSchemaPages(const std::vector<uint32_t>& pages);
    void ReadSchemaCell(std::span<const uint8_t> bytes, uint32_t page, uint32_t offset,
                        SchemaReading& reading);

    ByteOrder byteOrder_;
};

}  // namespace pw::format2
