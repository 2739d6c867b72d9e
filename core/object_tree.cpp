/*
 * Holds the tree in one flat vector, addressing each item by a 1-based id equal to its index plus
 * one. Each item's children and the top level are kept as ordered id lists. Checking pushes a
 * state down to every descendant, while State derives an item's box upward from its leaves. Ids
 * stay valid until Clear empties both lists, after which they restart at 1.
 */
#include "core/object_tree.h"

namespace pw {

TreeItem ObjectTree::Insert(TreeItem parent, std::string_view text, int64_t data,
                            TreeInsert where) {
    Item item;
    // A parent id naming no item, 0 included, stores 0 and files the item at top level.
    item.parent = Find(parent) ? parent : 0;
    item.text = std::string(text);
    item.data = data;
    items_.push_back(std::move(item));
    // The id is the new size: the first item gets 1, leaving 0 for none.
    TreeItem id = items_.size();
    std::vector<TreeItem>& siblings =
        parent && Find(parent) ? Mutable(parent)->children : topLevel_;
    if (where == TreeInsert::First)
        siblings.insert(siblings.begin(), id);
    else
        siblings.push_back(id);
    return id;
}

void ObjectTree::Expand(TreeItem item) {
    if (Item* found = Mutable(item)) found->expanded = true;
}

void ObjectTree::Clear() {
    items_.clear();
    topLevel_.clear();
}

const ObjectTree::Item* ObjectTree::Find(TreeItem item) const {
    // Id 0 and ids past the end give null; id 3 reads items_[2].
    return item >= 1 && item <= items_.size() ? &items_[item - 1] : nullptr;
}

ObjectTree::Item* ObjectTree::Mutable(TreeItem item) {
    return item >= 1 && item <= items_.size() ? &items_[item - 1] : nullptr;
}

const std::vector<TreeItem>& ObjectTree::Children(TreeItem item) const {
    static const std::vector<TreeItem> kNone;
    const Item* found = Find(item);
    return found ? found->children : kNone;
}

void ObjectTree::SetChecked(TreeItem item, bool checked) {
    std::vector<TreeItem> pending{item};
    while (!pending.empty()) {
        Item* current = Mutable(pending.back());
        pending.pop_back();
        if (!current) continue;
        current->checked = checked;
        pending.insert(pending.end(), current->children.begin(), current->children.end());
    }
}

CheckState ObjectTree::State(TreeItem item) const {
    const Item* found = Find(item);
    if (!found) return CheckState::Unchecked;
    // Once an item has children, its own checked flag is ignored; only leaves decide.
    if (found->children.empty())
        return found->checked ? CheckState::Checked : CheckState::Unchecked;
    bool any = false, all = true;
    for (TreeItem child : found->children) {
        CheckState state = State(child);
        any = any || state != CheckState::Unchecked;
        all = all && state == CheckState::Checked;
    }
    return all ? CheckState::Checked : any ? CheckState::Mixed : CheckState::Unchecked;
}

std::vector<int64_t> ObjectTree::CheckedChildData(TreeItem parent) const {
    std::vector<int64_t> data;
    // Direct children only, in full Checked state; a Mixed child is left out.
    for (TreeItem child : Children(parent))
        if (State(child) == CheckState::Checked) data.push_back(Find(child)->data);
    return data;
}

}  // namespace pw
