#include "format3/tree_across_versions.h"

#include <algorithm>

#include "core/page_versions.h"
#include "format3/page_header.h"

namespace pw::format3 {
namespace {

// No valid b-tree is this deep; a parent chain longer than this is damage, and the step
// walks the whole tree instead of trusting it.
constexpr int kDeepest = 64;

}  // namespace

TreeAcrossVersions::TreeAcrossVersions(const Host& host, const PageSource& current, uint64_t root,
                                       size_t usableSize, uint8_t interiorType)
    : host_(host),
      current_(current),
      pages_(current),
      root_(root),
      usableSize_(usableSize),
      interiorType_(interiorType) {
    uint64_t largest = current.pageCount();
    if (const PageVersions* versions = current.versions())
        for (int64_t s = versions->FirstSnapshot(); s <= versions->LastSnapshot(); ++s)
            largest = std::max(largest, versions->PageCount(s));
    parent_.assign(largest + 1, kNone);
    readAt_.assign(largest + 1, 0);
    dirtyAt_.assign(largest + 1, 0);
}

bool TreeAcrossVersions::Start(const OnPage& onPage) {
    return WalkAll(onPage);
}

bool TreeAcrossVersions::WalkAll(const OnPage& onPage) {
    std::fill(parent_.begin(), parent_.end(), kNone);
    children_.clear();
    detached_.clear();
    namedPastCount_ = false;
    ++step_;
    if (!pages_.Contains(root_)) return true;
    parent_[root_] = kAboveRoot;
    dirtyAt_[root_] = step_;
    return Rebuild(onPage);
}

bool TreeAcrossVersions::StepBack(const OnPage& onPage) {
    const int64_t newer = pages_.snapshot();
    const uint64_t newerCount = pages_.pageCount();
    pages_ = current_.AtSnapshot(newer - 1);
    const uint64_t olderCount = pages_.pageCount();
    ++step_;
    // A larger count back then makes pages readable that a kept parent named past the
    // end; a smaller one makes pages of the kept tree unreadable. Only the pages a commit
    // added (and so wrote) lie between the two counts, unless the log is damaged.
    const bool grew = olderCount > newerCount && namedPastCount_;
    const uint64_t dropped = olderCount < newerCount ? newerCount - olderCount : 0;
    const PageVersions* versions = current_.versions();
    const size_t written = versions ? versions->PagesWrittenAt(newer).size() : 0;
    if (grew || dropped > 2 * written + 64 || !pages_.Contains(root_)) return WalkAll(onPage);
    for (uint64_t page = olderCount + 1; page <= newerCount; ++page)
        if (parent_[page] != kNone && !MarkAbove(static_cast<uint32_t>(page)))
            return WalkAll(onPage);
    if (!MarkWrittenPages(newer)) return WalkAll(onPage);
    if (dirtyAt_[root_] != step_) return true;  // no page of the tree was written
    return Rebuild(onPage);
}

bool TreeAcrossVersions::MarkWrittenPages(int64_t newer) {
    const PageVersions* versions = current_.versions();
    if (!versions) return true;
    for (uint32_t page : versions->PagesWrittenAt(newer))
        if (page < parent_.size() && parent_[page] != kNone && !MarkAbove(page)) return false;
    return true;
}

bool TreeAcrossVersions::MarkAbove(uint32_t page) {
    for (int depth = 0; page != kAboveRoot && page != kNone && dirtyAt_[page] != step_; ++depth) {
        if (depth > kDeepest) return false;
        dirtyAt_[page] = step_;
        page = parent_[page];
    }
    return true;
}

// Reads again, from the root down, every page that was written or lies above one, and
// every page the tree did not hold before; a child that is neither keeps its subtree.
bool TreeAcrossVersions::Rebuild(const OnPage& onPage) {
    std::vector<uint32_t> stack(1, static_cast<uint32_t>(root_));
    readAt_[root_] = step_;
    while (!stack.empty()) {
        if (host_.StopRequested()) return false;
        const uint32_t page = stack.back();
        stack.pop_back();
        if (auto old = children_.find(page); old != children_.end()) {
            for (uint32_t child : old->second) detached_.push_back({child, page});
            children_.erase(old);
        }
        std::span<const uint8_t> bytes = pages_.Page(page, buffer_);
        const PageHeader header = ReadPageHeader(bytes, page);
        if (bytes.empty() || header.type != interiorType_) {
            onPage(page, bytes);
            continue;
        }
        ReadChildPages(bytes, page, header, usableSize_, cells_, childScratch_);
        std::vector<uint32_t>& kids = children_[page];
        const size_t firstToRead = stack.size();
        for (uint64_t child : childScratch_) {
            if (child == 0 || !pages_.Contains(child)) {
                namedPastCount_ |= child != 0;
                continue;
            }
            // Read already in this step: a loop, or a page two parents claim.
            if (readAt_[child] == step_) continue;
            const bool kept = parent_[child] != kNone && dirtyAt_[child] != step_;
            parent_[child] = page;
            readAt_[child] = step_;
            kids.push_back(static_cast<uint32_t>(child));
            if (!kept) stack.push_back(static_cast<uint32_t>(child));
        }
        // In b-tree order: the first child is read first.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(firstToRead), stack.end());
    }
    DropDetached();
    return true;
}

// Pages that their rebuilt parent no longer names leave the tree, with what hangs below
// them, unless this step found them under another parent.
void TreeAcrossVersions::DropDetached() {
    while (!detached_.empty()) {
        const auto [page, formerParent] = detached_.back();
        detached_.pop_back();
        if (readAt_[page] == step_ || parent_[page] != formerParent) continue;
        parent_[page] = kNone;
        if (auto old = children_.find(page); old != children_.end()) {
            for (uint32_t child : old->second) detached_.push_back({child, page});
            children_.erase(old);
        }
    }
}

}  // namespace pw::format3
