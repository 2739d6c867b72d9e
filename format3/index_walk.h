#pragma once
// The pages of one index b-tree, leaves and interior pages alike, through the shared walk
// (core/tree_walk.h), in no particular order: for a search that reads every cell of a
// WITHOUT ROWID table's tree, whose interior cells hold rows too. A page that is not an
// index page is counted as unread.

#include <cstdint>
#include <span>
#include <vector>

#include "core/host.h"
#include "core/page_source.h"
#include "core/tree_walk.h"
#include "format3/index_page.h"
#include "format3/table_walk.h"

namespace pw::format3 {

// Calls onPage(page, bytes, indexPage) for each index page under root; it returns false
// to end the walk. A stop request ends the walk before the next page.
template <class OnPage>
TableWalkResult WalkIndexPages(const Host& host, const PageSource& pages, uint64_t root,
                               size_t usableSize, OnPage&& onPage) {
    TableWalkResult result;
    IndexPage read;
    PageBuffer pageBuffer;
    std::vector<uint16_t> cells;
    TreeWalk walk(pages.pageCount());
    walk.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
        if (host.StopRequested()) return false;
        std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
        if (!read.Read(bytes, page, usableSize)) {
            result.unreadPages.push_back(page);
            return true;
        }
        if (read.interior())
            ReadChildPages(bytes, page, read.header(), usableSize, cells, children);
        return onPage(page, bytes, static_cast<const IndexPage&>(read));
    });
    result.brokenLinks = walk.skipped();
    result.stopped = walk.stopped();
    return result;
}

}  // namespace pw::format3
