#pragma once
// The children of a 2.1-format b-tree page, for walks that only need the pages of a
// tree (core/orphan_pages.h, core/tree_walk.h): the left child of each cell on the page's
// next-cell chain, then the right child.

#include <cstdint>
#include <span>
#include <vector>

#include "core/page_source.h"
#include "format2/btree_page.h"
#include "format2/sqlite_ver2.h"

namespace pw::format2 {

// Lists the children of a b-tree page for the reached-pages walk: the left child of each
// cell and the right child. A page the file does not hold is not one of the tree.
class TreeChildren {
  public:
    explicit TreeChildren(const sqlite_ver2& engine)
        : pages_(engine.Pages()), order_(engine.Order()) {}

    bool operator()(uint64_t page, std::vector<uint64_t>& children) {
        std::span<const uint8_t> bytes = pages_.Page(page, buffer_);
        if (bytes.empty()) return false;
        const PageHeader2 header = ReadPageHeader2(bytes, order_);
        ReadCellChain(bytes, header.firstCell, order_, cells_);
        for (const PageCell& cell : cells_)
            if (cell.header.leftChild) children.push_back(cell.header.leftChild);
        if (header.rightChild) children.push_back(header.rightChild);
        pages_.ReleaseAround(page);
        return true;
    }

  private:
    PageSource pages_;
    ByteOrder order_;
    PageBuffer buffer_;
    std::vector<PageCell> cells_;
};

}  // namespace pw::format2
