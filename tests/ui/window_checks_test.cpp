// The tree's check boxes: a group's box sets all its items, a group with some items
// checked shows partly checked, and the engine sees the checked set.

#include <gtest/gtest.h>

#include <thread>

#include "tests/ui/window_harness.h"

namespace pw::ui::test {
namespace {

struct WindowChecks : WindowTest, testing::Test {};

TEST_F(WindowChecks, GroupsFollowTheirItemsAndTheEngineSeesTheCheckedSet) {
    ASSERT_TRUE(Open(MakeShopDatabase(folder.File("shop.db"))));
    ObjectTreeWidget& tree = *frame->objectTree();
    QTreeWidgetItem* tables = Group(*frame, ObjectKind::Table);
    ASSERT_EQ(tables->childCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tree.State(tables->child(i)), CheckState::Unchecked);

    // What the engine asks, from a thread of its own as a worker would.
    auto checkedSeenByEngine = [&](ObjectKind kind) {
        std::vector<int64_t> seen;
        std::atomic<bool> done{false};
        std::thread engine([&] {
            seen = frame->CheckedItemData(kind);
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        engine.join();
        return seen;
    };
    EXPECT_TRUE(checkedSeenByEngine(ObjectKind::Table).empty());

    const size_t lines = LogPane(*frame).size();
    Click(tree, tables, Part::CheckBox);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tree.State(tables->child(i)), CheckState::Checked);
    EXPECT_EQ(tree.State(tables), CheckState::Checked);
    std::vector<int64_t> all;
    for (int i = 0; i < 3; ++i) all.push_back(ObjectTreeWidget::ItemData(tables->child(i)));
    EXPECT_EQ(checkedSeenByEngine(ObjectKind::Table), all);

    QTreeWidgetItem* second = tables->child(1);
    Click(tree, second, Part::CheckBox);
    EXPECT_EQ(tree.State(second), CheckState::Unchecked);
    EXPECT_EQ(tree.State(tables), CheckState::Mixed);
    EXPECT_EQ(tree.State(Root(*frame)), CheckState::Mixed);
    EXPECT_EQ(checkedSeenByEngine(ObjectKind::Table), (std::vector<int64_t>{all[0], all[2]}));
    EXPECT_TRUE(checkedSeenByEngine(ObjectKind::View).empty());

    // Checking the last one makes the group whole again; the root follows its groups.
    Click(tree, second, Part::CheckBox);
    EXPECT_EQ(tree.State(tables), CheckState::Checked);
    Click(tree, Root(*frame), Part::CheckBox);
    for (ObjectKind kind : {ObjectKind::Index, ObjectKind::View, ObjectKind::Trigger})
        EXPECT_EQ(checkedSeenByEngine(kind).size(), 1u);

    // Check boxes load nothing.
    EXPECT_EQ(LogPane(*frame).size(), lines);
    EXPECT_FALSE(frame->WorkerRunning());
}

}  // namespace
}  // namespace pw::ui::test
