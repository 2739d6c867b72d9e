#pragma once
// One b-tree followed from the current state back through every earlier snapshot the
// page versions hold, at a cost that grows with the pages the commits wrote, not with
// commits times the tree. One snapshot back, only the pages the newer commit wrote can
// change the tree: they and the interior pages above them are read again, and a subtree
// none of whose pages was written stands as it did, so it is not walked again (its
// leaves were handed over when it was first reached).
//
// Kept between steps: each page's parent in the tree of the last snapshot (an array over
// the largest page count), and the child lists of its interior pages. A step that changes
// the page count, or follows a tree that once named pages past the count, walks the whole
// tree again: the count decides which children can be read at all.

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/host.h"
#include "core/page_source.h"

namespace pw::format3 {

class TreeAcrossVersions {
  public:
    // Gets every page of the tree that is not one of its interior pages (a leaf, or a
    // page that reads as neither), with its bytes in the snapshot stepped to.
    using OnPage = std::function<void(uint64_t page, std::span<const uint8_t> bytes)>;

    // interiorType: the type byte of the tree's interior pages (table or index).
    TreeAcrossVersions(const Host& host, const PageSource& current, uint64_t root,
                       size_t usableSize, uint8_t interiorType);

    // The tree in the current state: every page but the interior ones. False on a stop.
    bool Start(const OnPage& onPage);
    // One snapshot further back (the one below the last): the pages read again, among
    // them every one whose bytes differ from the newer tree's. False on a stop.
    bool StepBack(const OnPage& onPage);

    // The pages of the snapshot stepped to last.
    const PageSource& pages() const { return pages_; }
    int64_t snapshot() const { return pages_.snapshot(); }

  private:
    static constexpr uint32_t kNone = 0;
    static constexpr uint32_t kAboveRoot = UINT32_MAX;

    bool MarkWrittenPages(int64_t newer);
    bool MarkAbove(uint32_t page);
    bool Rebuild(const OnPage& onPage);
    void DropDetached();
    bool WalkAll(const OnPage& onPage);

    const Host& host_;
    const PageSource current_;
    PageSource pages_;
    const uint64_t root_;
    const size_t usableSize_;
    const uint8_t interiorType_;

    uint32_t step_ = 0;
    std::vector<uint32_t> parent_;   // kNone: not in the tree
    std::vector<uint32_t> readAt_;   // the step that read or kept the page
    std::vector<uint32_t> dirtyAt_;  // the step that found it or a page below it written
    std::unordered_map<uint32_t, std::vector<uint32_t>> children_;
    // Children of rebuilt pages as they stood before, with that parent: those no page
    // names any more leave the tree.
    std::vector<std::pair<uint32_t, uint32_t>> detached_;
    bool namedPastCount_ = false;
    PageBuffer buffer_;
    std::vector<uint16_t> cells_;
    std::vector<uint64_t> childScratch_;
};

}  // namespace pw::format3
