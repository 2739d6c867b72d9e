// Grouping lost pages by shape: NULLs never part a table, conflicting classes do, and a
// crafted file cannot make the groups many.

#include "core/lost_shapes.h"

#include <gtest/gtest.h>

namespace pw::test {
namespace {

// The classes are bit flags: T | N marks a column that holds both numbers and texts. Z is a column
// that held only NULLs.
constexpr char N = kNumberClass, T = kTextClass, B = kBlobClass, Z = 0;

// Which group each page joined, by the group's position.
std::vector<size_t> GroupOfEachPage(const std::vector<std::pair<std::string, bool>>& pages) {
    LostShapeGrouping grouping;
    for (size_t p = 0; p < pages.size(); ++p)
        grouping.Add(static_cast<uint32_t>(p + 1), 10, pages[p].first, pages[p].second);
    const std::vector<LostShape> shapes = grouping.Finish();
    std::vector<size_t> groups(pages.size());
    for (size_t s = 0; s < shapes.size(); ++s)
        for (uint32_t page : shapes[s].pages) groups[page - 1] = s;
    return groups;
}

TEST(LostShapeGrouping, PagesGroupByColumnCountAndClasses) {
    // nullable differs from filled only by a NULL-only last column. swapped moves the number to
    // the second column.
    const std::string nullable{N, T, Z}, filled{N, T, T}, swapped{T, N, T};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> pages;
        std::vector<size_t> groups;
    } cases[] = {
        {"a column of NULLs joins one of values", {{nullable, false}, {filled, false}}, {0, 0}},
        {"numbers and texts part", {{filled, false}, {swapped, false}}, {0, 1}},
        {"a column holding both meets either",
         {{std::string{N, T | N, T}, false}, {filled, false}, {std::string{N, N, T}, false}},
         {0, 0, 0}},
        {"another column count is another shape",
         {{filled, false}, {std::string{N, T}, false}},
         {0, 1}},
        {"index cells never join table rows", {{filled, false}, {filled, true}}, {0, 1}},
        {"blobs part from texts", {{std::string{B}, false}, {std::string{T}, false}}, {0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(GroupOfEachPage(c.pages), c.groups) << c.what;
}

// 4096 is 2 to the 12th, so every page has a distinct pattern. Grouping must still end with no
// more than 16 groups.
TEST(LostShapeGrouping, GroupsStayFewWhateverThePagesHold) {
    // Every page a pattern of its own over 12 columns of numbers or texts.
    std::vector<std::pair<std::string, bool>> pages;
    for (int bits = 0; bits < 4096; ++bits) {
        std::string classes;
        for (int c = 0; c < 12; ++c) classes += (bits >> c) & 1 ? T : N;
        pages.emplace_back(classes, false);
    }
    LostShapeGrouping grouping;
    for (size_t p = 0; p < pages.size(); ++p)
        grouping.Add(static_cast<uint32_t>(p + 1), 1, pages[p].first, false);
    const std::vector<LostShape> shapes = grouping.Finish();
    EXPECT_LE(shapes.size(), 16u);
    size_t listed = 0;
    for (const LostShape& shape : shapes) listed += shape.pages.size();
    // The group sizes must add up to the page count: no page is dropped, and a page listed in two
    // groups would push the total over.
    EXPECT_EQ(listed, pages.size()) << "every page is listed in some group";
}

}  // namespace
}  // namespace pw::test
