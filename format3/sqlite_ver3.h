#pragma once
// The engine for files that begin with "SQLite format 3".

#include <cstdint>
#include <string>
#include <vector>

#include "core/sqlite_base.h"
#include "format3/file_header.h"
#include "format3/orphan_pages.h"
#include "format3/page_header.h"
#include "format3/payload.h"
#include "format3/record.h"
#include "format3/row_decoder.h"

namespace pw {
class FoundRows;
}

namespace pw::format3 {

class sqlite_ver3 : public sqlite_base {
  public:
    explicit sqlite_ver3(Host& owner) : sqlite_base(owner) {}

    bool BuildRepairedDatabase(const RepairRequest& request) override;
    void ScanSchema(const std::string& path) override;
    void LoadTableRows(const TableLoad& load, RowSink& sink) override;
    uint64_t CountTableRows(const std::string& path, uint64_t rootPage) override;
    const OrphanPages* CutOffPages() const override { return &orphans; }
    bool DecodeRow(const TableInfo& table, RowLocator where, RowScratch& scratch,
                   RowView& row) const override;
    void LoadDeletedRows(const TableLoad& load, RowSink& sink) override;
    // The deleted rows of a lost-and-found table: the cells of its freelist pages
    // (core/lost_deleted_rows.h).
    void LoadFreedLostRows(const TableLoad& load, RowSink& sink);
    void LoadHistoryRows(const TableLoad& load, HistorySink& sink) override;

    // A page whose free space LoadDeletedRows searches, and what it is: a leaf of the
    // table (its cells are live rows; what its freeblocks held was the table's), or a
    // freelist page (all of it free, its records of any table), or a table leaf that
    // neither a tree nor the freelist holds (core/orphan_pages.h: its records of any table).
    enum class SearchedAs { TableLeaf, FreelistLeaf, FreelistTrunk, Unreachable };
    struct SearchedPage {
        uint32_t page = 0;
        SearchedAs as = SearchedAs::TableLeaf;
    };
    // The pages searched for the deleted rows of table, each once: the leaves its walk
    // reaches, in b-tree order, its leaves cut off from the tree, then the freelist's
    // pages in chain order, then the unreachable table leaves (a rowid table's search).
    std::vector<SearchedPage> DeletedRowPages(const TableInfo& table) const;
    // The same as pages stood at another version (firstTrunk: that version's freelist),
    // without leaves cut off from the tree, which only the current state knows.
    std::vector<SearchedPage> DeletedRowPages(const TableInfo& table, const PageSource& pages,
                                              uint32_t firstTrunk) const;

    // The cells of every table leaf under page (the progress total of a load), as the load
    // reads them (ReadCellPointers). Under an index b-tree's root (a WITHOUT ROWID table)
    // every cell of every page is a row, and all of them are counted.
    uint64_t CountLeafCells(uint64_t page);

    // Appends the children of page when the page header pass says it is an interior page
    // of interiorType, and lets go of what the read mapped: interior pages lie scattered
    // over the file. False for a page of any other type.
    bool ReadInteriorChildren(uint64_t page, uint8_t interiorType, PageBuffer& buffer,
                              std::vector<uint16_t>& cells, std::vector<uint64_t>& children) const;

    // The header of every page, at index page number - 1.
    std::vector<PageHeader> pageHeaders;
    // The file header as the header check read it.
    FileHeader fileHeader;
    // Table leaves that no walk from a root reaches, and the table each belongs to.
    OrphanPages orphans;
    // Length in bytes of the last schema text read.
    size_t schemaTextLength = 0;

    // The rows of a WITHOUT ROWID table, each cell to rows: its index b-tree, walked in
    // key order. False when a stop ended it.
    bool ReadIndexTree(const RowDecoder& decoder, uint64_t rootPage, FoundRows& rows) const;
    // The cells of the listed index pages (lost ones, which no tree reaches), each page's
    // cells in order and no child followed. False when a stop ended it.
    bool ReadIndexPages(const RowDecoder& decoder, const std::vector<uint32_t>& pages,
                        FoundRows& rows) const;

    PageSource Pages() const { return host->file.Pages(); }
    // Page size less the bytes reserved at the end of every page.
    size_t UsableSize() const { return host->file.pageSize - reservedBytes_; }
    TextEncoding Encoding() const;
    const PageHeader* HeaderOf(uint64_t page) const {
        return page >= 1 && page <= pageHeaders.size() ? &pageHeaders[page - 1] : nullptr;
    }

  private:
    bool CheckHeader();

    bool ReadPageHeaders();
    void ReadSchema();

    uint8_t reservedBytes_ = 0;
};

}  // namespace pw::format3
