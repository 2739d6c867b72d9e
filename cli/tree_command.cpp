/*
 * Implements the tree command. It opens the file for the command, then prints the host's object
 * tree: either as indented lines, with each item's data in brackets when it is not negative, or as
 * one JSON object. The JSON object holds the root's groups and items, plus the host's messages and
 * log. The tree is printed whatever status the open returned, and that status becomes the exit
 * code.
 */
#include <cstdio>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/terminal_text.h"

namespace pw::cli {
namespace {

// Covers exactly two levels below the root, its groups and their items, so deeper children are
// left out. A missing root gives an empty root text and no groups.
std::string TreeJson(const ConsoleHost& host) {
    const ObjectTree& tree = host.tree;
    const ObjectTree::Item* root = tree.Find(host.rootItem);
    std::string out = "{\"root\": " + JsonString(root ? root->text : "") + ", \"groups\": [";
    if (root) {
        for (size_t g = 0; g < root->children.size(); ++g) {
            const ObjectTree::Item* group = tree.Find(root->children[g]);
            if (g) out += ", ";
            out += "{\"text\": " + JsonString(group->text) +
                   ", \"data\": " + std::to_string(group->data) + ", \"items\": [";
            for (size_t i = 0; i < group->children.size(); ++i) {
                const ObjectTree::Item* item = tree.Find(group->children[i]);
                if (i) out += ", ";
                out += "{\"text\": " + JsonString(item->text) +
                       ", \"data\": " + std::to_string(item->data) + "}";
            }
            out += "]}";
        }
    }
    out += "], \"messages\": [";
    for (size_t i = 0; i < host.messages.size(); ++i) {
        if (i) out += ", ";
        out += "{\"caption\": " + JsonString(host.messages[i].caption) +
               ", \"text\": " + JsonString(host.messages[i].text) + "}";
    }
    out += "], \"log\": [";
    for (size_t i = 0; i < host.log.size(); ++i) {
        if (i) out += ", ";
        out += JsonString(host.log[i]);
    }
    out += "]}\n";
    return out;
}

// Recurses depth-first, indenting two spaces per level. Each text is escaped so that one item
// stays on one printed line.
void PrintItem(const ObjectTree& tree, TreeItem id, int depth, std::string& out) {
    const ObjectTree::Item* item = tree.Find(id);
    out.append(2 * depth, ' ');
    AppendTerminalText(out, item->text);
    if (item->data >= 0) out += "  [" + std::to_string(item->data) + "]";
    out += "\n";
    for (TreeItem child : item->children) PrintItem(tree, child, depth + 1, out);
}

}  // namespace

int TreeCommand(const Arguments& arguments) {
    const bool json = arguments.Has("--json");
    OpenDatabaseFile file;
    file.settings.versions = VersionOptions(arguments);
    // The status is kept rather than returned at once, so the tree is printed before the status is
    // passed back.
    int status = OpenForCommand(arguments.positional[0], !json, arguments.Has("--yes"), file);
    if (json) {
        std::fputs(TreeJson(*file.host).c_str(), stdout);
    } else {
        std::string out;
        for (TreeItem top : file.host->tree.TopLevel()) PrintItem(file.host->tree, top, 0, out);
        std::fputs(out.c_str(), stdout);
    }
    return status;
}

}  // namespace pw::cli
