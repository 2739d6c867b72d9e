/*
 * Implements the recording host. Each report is first appended to a public list and only then
 * passed to the virtual hook or callback, so an override or test already sees the stored state
 * when it is called. The tree queries read item data back from the object tree, below the group
 * item of each object kind.
 */
#include "core/recording_host.h"

namespace pw {

void RecordingHost::AddLogLine(std::string_view text) {
    log.emplace_back(text);
    OnLogLine(text);
}

void RecordingHost::Report(const Diagnostic& diagnostic) {
    diagnostics.push_back(diagnostic);
    // The diagnostic is kept twice: as it came in diagnostics, and through ShowMessage as its box
    // in messages. Whatever answer ShowMessage returns is dropped.
    ShowMessage(DiagnosticBox(diagnostic));
}

void RecordingHost::SetProgressRange(uint64_t maximum) {
    progressMaximum = maximum;
    // The counts let a test check how often progress was set, not only the last value.
    ++progressRangeCount;
}

void RecordingHost::SetProgressPosition(uint64_t position) {
    progressPosition = position;
    ++progressPositionCount;
    if (onProgressPosition) onProgressPosition(position);
}

MessageAnswer RecordingHost::ShowMessage(const MessageBox& box) {
    messages.push_back(box);
    OnMessage(box);
    if (box.buttons == MessageButtons::YesNo) return questionAnswer;
    return MessageAnswer::Ok;
}

TreeItem RecordingHost::InsertTreeItem(TreeItem parent, std::string_view text, int64_t data,
                                       TreeInsert where) {
    return tree.Insert(parent, text, data, where);
}

std::vector<int64_t> RecordingHost::ItemData(ObjectKind kind) const {
    std::vector<int64_t> data;
    for (TreeItem child : tree.Children(GroupItem(kind))) data.push_back(tree.Find(child)->data);
    return data;
}

RepairRequest RecordingHost::EveryObject() const {
    RepairRequest request;
    for (int kind = 0; kind < kObjectKinds; ++kind)
        request.objects[kind] = ItemData(static_cast<ObjectKind>(kind));
    return request;
}

std::vector<int64_t> RecordingHost::CheckedItemData(ObjectKind kind) const {
    return tree.CheckedChildData(GroupItem(kind));
}

}  // namespace pw
