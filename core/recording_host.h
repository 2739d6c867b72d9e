#pragma once
// A host that keeps what an engine reports instead of showing it: the console front
// end prints it, the tests read it. Each diagnostic is kept as it came and as the box
// the window would show for it; a question a front end asks through ShowMessage gets
// the answer set in questionAnswer.

#include <functional>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/object_tree.h"
#include "core/repair_request.h"

namespace pw {

class RecordingHost : public Host {
  public:
    void AddLogLine(std::string_view text) override;
    void Report(const Diagnostic& diagnostic) override;
    void SetProgressRange(uint64_t maximum) override;
    void SetProgressPosition(uint64_t position) override;
    void ShowProgress(bool visible) override { progressVisible = visible; }
    TreeItem InsertTreeItem(TreeItem parent, std::string_view text, int64_t data,
                            TreeInsert where) override;
    void ExpandTreeItem(TreeItem item) override { tree.Expand(item); }

    // Keeps the box; a Yes/No box gets questionAnswer, any other OK.
    MessageAnswer ShowMessage(const MessageBox& box);
    // Item data of every child of a group, in tree order. New items start unchecked, as
    // in the window's tree.
    std::vector<int64_t> ItemData(ObjectKind kind) const;
    // A request for every object the tree lists, in tree order: what a front end without
    // check boxes writes.
    RepairRequest EveryObject() const;
    // Item data of the checked children of a group, in tree order.
    std::vector<int64_t> CheckedItemData(ObjectKind kind) const;

    // Called for every line and box as it arrives (the console prints them at once).
    virtual void OnLogLine(std::string_view) {}
    virtual void OnMessage(const MessageBox&) {}
    // Called with every progress position as it is set (a test stops an operation at a
    // known point of it).
    std::function<void(uint64_t)> onProgressPosition;

    ObjectTree tree;
    std::vector<std::string> log;
    std::vector<Diagnostic> diagnostics;
    std::vector<MessageBox> messages;
    MessageAnswer questionAnswer = MessageAnswer::No;

    uint64_t progressMaximum = 0;
    uint64_t progressPosition = 0;
    uint64_t progressRangeCount = 0;
    uint64_t progressPositionCount = 0;
    bool progressVisible = false;
};

}  // namespace pw
