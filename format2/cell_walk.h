#pragma once
// Every cell of one b-tree in key order, through core's TreeWalk. A page lists its
// steps as "left child of cell 1, cell 1, left child of cell 2, cell 2, ..., right
// child", so a cell comes after the subtree before it: the order SQLite reads a table
// in. Each page is read once, next-cell chains that loop are cut (ReadCellChain), and a
// page whose first-cell offset is 0 has no cells but may still have a right child.

#include <cstdint>
#include <span>
#include <vector>

#include "core/page_source.h"
#include "core/tree_walk.h"
#include "format2/btree_page.h"

namespace pw::format2 {

class CellWalk {
  public:
    CellWalk(const PageSource& pages, ByteOrder order)
        : pages_(pages), order_(order), walk_(pages.pageCount()) {}

    // cell(pageBytes, page, offset) handles one cell; goOn() is asked before every page
    // and every cell. Either returning false ends the walk.
    template <class Cell, class GoOn>
    void Run(uint32_t root, Cell&& cell, GoOn&& goOn) {
        walk_.RunInOrder(
            root,
            [&](uint64_t page, std::vector<WalkStep>& steps) {
                if (!goOn()) return false;
                ListSteps(page, steps);
                return true;
            },
            [&](uint64_t page, uint32_t offset) {
                return goOn() && cell(PageBytes(page), static_cast<uint32_t>(page), offset);
            });
    }

    bool stopped() const { return walk_.stopped(); }
    // Child numbers that ended their branch: 0, past the last page, or read already.
    uint64_t skipped() const { return walk_.skipped(); }
    // Pages reached that the file could not give.
    const std::vector<uint64_t>& unreadPages() const { return unreadPages_; }

  private:
    void ListSteps(uint64_t page, std::vector<WalkStep>& steps) {
        // A walk reads its pages in turn: a mapped file need not keep those behind it.
        release_.PageRead();
        std::span<const uint8_t> bytes = PageBytes(page);
        if (bytes.empty()) {
            unreadPages_.push_back(page);
            return;
        }
        const PageHeader2 header = ReadPageHeader2(bytes, order_);
        ReadCellChain(bytes, header.firstCell, order_, cells_);
        for (const PageCell& cell : cells_) {
            if (cell.header.leftChild) steps.push_back(WalkStep::Child(cell.header.leftChild));
            steps.push_back(WalkStep::Entry(page, cell.offset));
        }
        if (header.rightChild) steps.push_back(WalkStep::Child(header.rightChild));
    }

    // A cell's page is read again after the subtree before the cell, unless it is still
    // the page last read (every cell of a leaf, the common case).
    std::span<const uint8_t> PageBytes(uint64_t page) {
        if (page != bufferedPage_) {
            bytes_ = pages_.Page(page, buffer_);
            bufferedPage_ = page;
        }
        return bytes_;
    }

    PageSource pages_;
    ByteOrder order_;
    TreeWalk walk_;
    ReleasePacer release_{pages_};
    PageBuffer buffer_;
    uint64_t bufferedPage_ = 0;
    std::span<const uint8_t> bytes_;
    std::vector<PageCell> cells_;
    std::vector<uint64_t> unreadPages_;
};

// Every cell of the listed pages, each page's own cells in chain order and no child
// followed: pages cut off from their tree, whose children are found on their own.
// cell(pageBytes, page, offset) returns false to end; so does this, then.
template <class Cell>
bool ForEachCellOfPages(const PageSource& pages, ByteOrder order, const std::vector<uint32_t>& list,
                        Cell&& cell) {
    PageBuffer buffer;
    std::vector<PageCell> cells;
    for (uint32_t page : list) {
        std::span<const uint8_t> bytes = pages.Page(page, buffer);
        if (bytes.empty()) continue;
        ReadCellChain(bytes, ReadPageHeader2(bytes, order).firstCell, order, cells);
        for (const PageCell& at : cells)
            if (!cell(bytes, page, at.offset)) return false;
    }
    return true;
}

}  // namespace pw::format2
