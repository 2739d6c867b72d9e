/*
 * Groups lost pages by column count and index flag. Add puts each page in the first group with
 * that key whose column classes meet the page's own, or opens a new group, and then widens that
 * group's classes. Finish, called after every Add, sorts each group's pages and returns the
 * groups.
 */
#include "core/lost_shapes.h"

#include <algorithm>

namespace pw {
namespace {

constexpr size_t kMostGroupsOfOneWidth = 16;

// Two columns can be one: either has held nothing but NULL, or both held a common class.
bool ColumnsMeet(uint8_t a, uint8_t b) {
    // For example, 1 and 3 share the number bit and meet, but 1 and 2 do not.
    return a == 0 || b == 0 || (a & b) != 0;
}

bool ShapesMeet(const std::string& group, const std::string& page) {
    // The group and the page have the same length, since Add looks only among groups with the
    // page's column count.
    for (size_t i = 0; i < group.size(); ++i)
        if (!ColumnsMeet(static_cast<uint8_t>(group[i]), static_cast<uint8_t>(page[i])))
            return false;
    return true;
}

}  // namespace

void LostShapeGrouping::Add(uint32_t page, uint64_t cells, const std::string& classes,
                            bool indexCells, bool freed) {
    // The key is twice the column count plus the index flag, so three columns give 6 for table
    // leaves and 7 for index leaves.
    std::vector<size_t>& sameWidth = byColumns_[classes.size() * 2 + indexCells];
    auto found = std::find_if(sameWidth.begin(), sameWidth.end(), [&](size_t position) {
        return ShapesMeet(shapes_[position].classes, classes);
    });
    size_t position;
    if (found != sameWidth.end()) {
        position = *found;
    } else if (sameWidth.size() == kMostGroupsOfOneWidth) {
        position = sameWidth.front();
    } else {
        position = shapes_.size();
        sameWidth.push_back(position);
        shapes_.push_back(LostShape{{}, 0, {}, std::string(classes.size(), '\0'), indexCells});
    }
    LostShape& group = shapes_[position];
    if (freed) {
        group.freedPages.push_back(page);
    } else {
        group.pages.push_back(page);
        group.cells += cells;
    }
    // The union widens the group, so later pages meet it more easily.
    for (size_t i = 0; i < classes.size(); ++i) group.classes[i] |= classes[i];
}

std::vector<LostShape> LostShapeGrouping::Finish() {
    for (LostShape& shape : shapes_) {
        std::sort(shape.pages.begin(), shape.pages.end());
        std::sort(shape.freedPages.begin(), shape.freedPages.end());
    }
    return std::move(shapes_);
}

}  // namespace pw
