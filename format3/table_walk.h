#pragma once
// The leaves of one table's b-tree, in b-tree order, through the shared walk
// (core/tree_walk.h): every page is read at most once, interior pages hand over their
// children, and a page that is neither a table leaf nor a table interior page is
// counted as unread. What reads the rows of a leaf is the caller's. The same for the
// pages of a WITHOUT ROWID table's index b-tree.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/host.h"
#include "core/page_source.h"
#include "core/tree_walk.h"
#include "format3/index_page.h"
#include "format3/page_header.h"
#include "format3/table_leaf.h"

namespace pw::format3 {

// What the walk could not follow.
struct TableWalkResult {
    std::vector<uint64_t> unreadPages;  // reached, but neither a table leaf nor interior
    uint64_t brokenLinks = 0;           // child numbers outside the file or to a page already read
    bool stopped = false;               // the host's stop, or the leaf handler, ended it
};

// Each page under root read as a Layout (TableLeaf, or IndexPage for a WITHOUT ROWID
// table's rows); every page its Read accepts goes to onPage(page, bytes, layout), which
// returns false to end the walk. An interior page hands over its children: one of type
// interiorType that Read does not accept (a table's) as well. A page of neither kind is
// counted as unread. A stop request ends the walk before the next page.
template <class Layout, class OnPage>
TableWalkResult WalkPagesAs(const Host& host, const PageSource& pages, uint64_t root,
                            size_t usableSize, uint8_t interiorType, OnPage&& onPage) {
    TableWalkResult result;
    Layout layout;
    PageBuffer pageBuffer;
    std::vector<uint16_t> cells;
    TreeWalk walk(pages.pageCount());
    walk.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
        if (host.StopRequested()) return false;
        std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
        const bool read = layout.Read(bytes, page, usableSize);
        if (layout.header().type == interiorType)
            ReadChildPages(bytes, page, layout.header(), usableSize, cells, children);
        else if (!read)
            result.unreadPages.push_back(page);
        return !read || onPage(page, bytes, static_cast<const Layout&>(layout));
    });
    result.brokenLinks = walk.skipped();
    result.stopped = walk.stopped();
    return result;
}

// Each page of pageNumbers read as a Layout, in the order given, without a walk (pages cut
// off from a tree, or a lost table's): every page its Read accepts goes to
// onPage(page, bytes, layout), which returns false to end; every other page to
// onUnread(page). stop() is asked before each page. False when ended early.
template <class Layout, class Stop, class OnPage, class OnUnread>
bool ReadPagesAs(const PageSource& pages, std::span<const uint32_t> pageNumbers, size_t usableSize,
                 Stop&& stop, OnPage&& onPage, OnUnread&& onUnread) {
    Layout layout;
    PageBuffer pageBuffer;
    for (uint32_t page : pageNumbers) {
        if (stop()) return false;
        std::span<const uint8_t> bytes = pages.Page(page, pageBuffer);
        if (!layout.Read(bytes, page, usableSize))
            onUnread(page);
        else if (!onPage(page, bytes, static_cast<const Layout&>(layout)))
            return false;
    }
    return true;
}

// Calls onLeaf(page, bytes, leaf) for each table leaf under root; it returns false to
// end the walk. A stop request ends the walk before the next page.
template <class OnLeaf>
TableWalkResult WalkTableLeaves(const Host& host, const PageSource& pages, uint64_t root,
                                size_t usableSize, OnLeaf&& onLeaf) {
    return WalkPagesAs<TableLeaf>(host, pages, root, usableSize, kInteriorTable,
                                  std::forward<OnLeaf>(onLeaf));
}

// Calls onPage(page, bytes, indexPage) for each page, leaf or interior, of the index
// b-tree under root, where a WITHOUT ROWID table keeps its rows (interior cells hold rows
// too); it returns false to end the walk.
template <class OnPage>
TableWalkResult WalkIndexPages(const Host& host, const PageSource& pages, uint64_t root,
                               size_t usableSize, OnPage&& onPage) {
    return WalkPagesAs<IndexPage>(host, pages, root, usableSize, kInteriorIndex,
                                  std::forward<OnPage>(onPage));
}

// The leaves of a table: those a walk from root reaches (no walk without a root: the
// lost-and-found table has no tree), then those cut off from its tree, in their order.
// onLeaf(page, bytes, leaf, cutOff) returns false to end; so does a stop request.
template <class OnLeaf>
TableWalkResult WalkTableLeavesAndCutOff(const Host& host, const PageSource& pages,
                                         std::optional<uint64_t> root,
                                         const std::vector<uint32_t>& cutOff, size_t usableSize,
                                         OnLeaf&& onLeaf) {
    TableWalkResult result;
    if (root) {
        result = WalkTableLeaves(
            host, pages, *root, usableSize,
            [&](uint64_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf) {
                return onLeaf(page, bytes, leaf, false);
            });
    }
    if (result.stopped) return result;
    result.stopped = !ReadPagesAs<TableLeaf>(
        pages, cutOff, usableSize, [&] { return host.StopRequested(); },
        [&](uint32_t page, std::span<const uint8_t> bytes, const TableLeaf& leaf) {
            return onLeaf(page, bytes, leaf, true);
        },
        [](uint32_t) {});
    return result;
}

}  // namespace pw::format3
