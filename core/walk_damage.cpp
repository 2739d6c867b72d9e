/*
 * Builds the single damage line. DamageLine adds counted parts after its subject, separated by
 * commas, and WalkDamage adds its three kinds of damage in a fixed order, leaving out each one
 * that is empty.
 */
#include "core/walk_damage.h"

namespace pw {

void DamageLine::Count(uint64_t count, const char* one, const char* many) {
    if (!count) return;
    // The first part follows the colon after a single space, and every later part gets a comma
    // first, as in "t: 2 unreadable pages, 1 child page number ...".
    if (any_) text_.push_back(',');
    text_.append(" ").append(std::to_string(count)).append(" ").append(count == 1 ? one : many);
    any_ = true;
}

void DamageLine::Pages(const std::vector<uint64_t>& pages, const char* one, const char* many) {
    if (pages.empty()) return;
    Count(pages.size(), one, many);
    // With six pages, the first five are named and the list closes with ", ...)"; with five or
    // fewer, it closes with ")".
    constexpr size_t kNamed = 5;
    text_.append(pages.size() == 1 ? " (page " : " (pages ");
    for (size_t i = 0; i < pages.size() && i < kNamed; ++i)
        text_.append(i ? ", " : "").append(std::to_string(pages[i]));
    text_.append(pages.size() > kNamed ? ", ...)" : ")");
}

void WalkDamage::AddTo(DamageLine& line) const {
    line.Pages(unreadPages, "unreadable page", "unreadable pages");
    line.Count(brokenLinks, "child page number outside the file or already read",
               "child page numbers outside the file or already read");
    line.Pages(reusedOverflowPages, "overflow page already used by another row",
               "overflow pages already used by other rows");
}

}  // namespace pw
