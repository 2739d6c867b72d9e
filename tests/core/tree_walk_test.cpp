// The shared b-tree walk: every page at most once, nothing outside the database, no
// call-stack depth, and children in the order their page lists them.

#include "core/tree_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace pw {
namespace {

using Pages = std::vector<uint64_t>;
using Tree = std::map<uint64_t, Pages>;  // page -> its children in order

Pages Walk(const Tree& tree, uint64_t pageCount, uint64_t root, uint64_t* skipped = nullptr) {
    Pages visited;
    TreeWalk walk(pageCount);
    walk.Run(root, [&](uint64_t page, std::vector<uint64_t>& children) {
        visited.push_back(page);
        if (auto it = tree.find(page); it != tree.end()) children = it->second;
        return true;
    });
    if (skipped) *skipped = walk.skipped();
    return visited;
}

TEST(TreeWalk, VisitsDepthFirstInListedOrderAndEachPageOnce) {
    struct Case {
        const char* what;
        Tree tree;
        uint64_t pageCount;
        Pages visited;
        uint64_t skipped;
    } cases[] = {
        {"two levels", {{1, {2, 3}}, {2, {4, 5}}, {3, {6}}}, 6, {1, 2, 4, 5, 3, 6}, 0},
        {"a child back to the root", {{1, {2, 3}}, {2, {1}}}, 3, {1, 2, 3}, 1},
        {"a cycle below the root", {{1, {2}}, {2, {3}}, {3, {2}}}, 3, {1, 2, 3}, 1},
        {"two parents claim one page", {{1, {2, 3}}, {2, {4}}, {3, {4}}}, 4, {1, 2, 4, 3}, 1},
        {"page 0 and pages past the end", {{1, {0, 2, 9, 3}}}, 3, {1, 2, 3}, 2},
        {"a root past the end", {}, 3, {}, 1},
        {"a page its own child", {{2, {2, 2}}}, 3, {2}, 2},
    };
    for (const Case& c : cases) {
        uint64_t skipped = 0;
        const uint64_t root = c.visited.empty() ? 4 : c.visited.front();
        EXPECT_EQ(Walk(c.tree, c.pageCount, root, &skipped), c.visited) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
}

// A chain one page deep per level over a million pages would overflow a recursive walk.
TEST(TreeWalk, ADeepTreeCostsNoCallStack) {
    const uint64_t pages = 1000000;
    uint64_t visits = 0;
    TreeWalk walk(pages);
    walk.Run(1, [&](uint64_t page, std::vector<uint64_t>& children) {
        ++visits;
        if (page < pages) children.push_back(page + 1);
        return true;
    });
    EXPECT_EQ(visits, pages);
    EXPECT_TRUE(walk.Visited(pages));
    EXPECT_FALSE(walk.Visited(pages + 1));
}

TEST(TreeWalk, AStopEndsTheWalkAtOnce) {
    Pages visited;
    TreeWalk walk(10);
    walk.Run(1, [&](uint64_t page, std::vector<uint64_t>& children) {
        visited.push_back(page);
        children = {page + 1, page + 2};
        return page != 2;
    });
    EXPECT_EQ(visited, (Pages{1, 2}));
    EXPECT_TRUE(walk.stopped());
}

// Format 2 interior pages hold records too: cell k comes back after the subtree left of
// it, which is key order, and a page visited twice gives its entries once.
TEST(TreeWalk, InOrderWalkHandsEntriesBackAfterTheirLeftSubtree) {
    // Page 1: child 2, entry 1.0, child 3, entry 1.1, right child 4; page 3 links back to 2.
    std::map<uint64_t, std::vector<WalkStep>> steps = {
        {1,
         {WalkStep::Child(2), WalkStep::Entry(1, 0), WalkStep::Child(3), WalkStep::Entry(1, 1),
          WalkStep::Child(4)}},
        {2, {WalkStep::Entry(2, 0), WalkStep::Entry(2, 1)}},
        {3, {WalkStep::Child(2), WalkStep::Entry(3, 0)}},
        {4, {WalkStep::Entry(4, 0)}},
    };
    std::vector<std::pair<uint64_t, uint32_t>> entries;
    TreeWalk walk(4);
    walk.RunInOrder(
        1,
        [&](uint64_t page, std::vector<WalkStep>& out) {
            out = steps[page];
            return true;
        },
        [&](uint64_t page, uint32_t entry) {
            entries.emplace_back(page, entry);
            return true;
        });
    using E = std::pair<uint64_t, uint32_t>;
    EXPECT_EQ(entries, (std::vector<E>{{2, 0}, {2, 1}, {1, 0}, {3, 0}, {1, 1}, {4, 0}}));
    EXPECT_EQ(walk.skipped(), 1u);
}

}  // namespace
}  // namespace pw
