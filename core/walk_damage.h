#pragma once
// What a walk of a b-tree could not read, told in one log line at its end. Damage is
// counted rather than reported page by page, so that a badly damaged tree does not
// flood the log, and the first page numbers are named, so that the line leads to the
// bytes:
//
//   "Table t: 3 damaged rows, 2 unreadable pages (pages 5, 9), 1 child page number
//    outside the file or already read"

#include <cstdint>
#include <string>
#include <vector>

namespace pw {

// A subject and its parts, each left out when its count is 0.
class DamageLine {
  public:
    explicit DamageLine(const std::string& subject) : text_(subject + ":") {}

    void Count(uint64_t count, const char* one, const char* many);
    // The count of pages, then the first few of their numbers.
    void Pages(const std::vector<uint64_t>& pages, const char* one, const char* many);

    bool Any() const { return any_; }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    bool any_ = false;
};

// What the shared walk itself met.
struct WalkDamage {
    // Reached, but neither a leaf nor an interior page of the tree, or not wholly in the file.
    std::vector<uint64_t> unreadPages;
    uint64_t brokenLinks = 0;  // child numbers outside the file or to a page already read
    // Overflow pages a row's chain reached after another row's chain had used them; the
    // later row's payload ends there.
    std::vector<uint64_t> reusedOverflowPages;

    void AddTo(DamageLine& line) const;
};

}  // namespace pw
