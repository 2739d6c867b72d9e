/*
 * Resolves the object a command names in an opened file to a kind and a position in the schema. A
 * name of the form #N picks position N directly. Otherwise the object tree's labels are tried
 * first, then the schema's names exactly, then ignoring case. OpenAndFind opens the file first and
 * reports a miss on standard error, adding a hint that lists the lost_and_found tables when the
 * bare name was asked for.
 */
#include "cli/object_lookup.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "core/sql_tokenizer.h"

namespace pw::cli {
namespace {

std::optional<size_t> Position(std::string_view what) {
    // A lone "#" or any other text falls through to the name lookup; for example, "#3" gives 3,
    // while "#3x" and "#-1" give nothing.
    if (what.size() < 2 || what[0] != '#') return std::nullopt;
    size_t n = 0;
    auto [end, error] = std::from_chars(what.data() + 1, what.data() + what.size(), n);
    if (error != std::errc() || end != what.data() + what.size()) return std::nullopt;
    return n;
}

// Lost rows are listed by shape under lost_and_found_1, _2, ...: one who asks for the
// bare name is told which of them there are.
std::string LostTablesHint(const sqlite_base& engine, std::string_view what) {
    if (!EqualsIgnoringCase(TrimBlanks(what), "lost_and_found")) return {};
    std::string names;
    for (const TableInfo& table : engine.schema().tables())
        if (table.lostAndFound) names += (names.empty() ? "" : ", ") + table.name;
    return names.empty() ? names : "; rows that fit no table are listed by shape under " + names;
}

}  // namespace

std::optional<ObjectRef> FindObject(const RecordingHost& host, const sqlite_base& engine,
                                    std::string_view what, std::span<const ObjectKind> kinds) {
    if (std::optional<size_t> position = Position(what)) {
        for (ObjectKind kind : kinds)
            if (*position < engine.schema().Count(kind)) return ObjectRef{kind, *position};
        return std::nullopt;
    }
    what = TrimBlanks(what);
    // The tree's text first, then the bare name, exactly and then ignoring case as
    // SQLite compares names.
    for (ObjectKind kind : kinds) {
        for (TreeItem item : host.tree.Children(host.GroupItem(kind))) {
            const ObjectTree::Item* found = host.tree.Find(item);
            // Items with negative data are skipped, because data is used as the object's position.
            if (found->data >= 0 && TrimBlanks(found->text) == what)
                return ObjectRef{kind, static_cast<size_t>(found->data)};
        }
    }
    for (bool ignoreCase : {false, true}) {
        for (ObjectKind kind : kinds) {
            const size_t count = engine.schema().Count(kind);
            for (size_t i = 0; i < count; ++i) {
                const std::string& name = engine.schema().Name(kind, i);
                if (name == what || (ignoreCase && EqualsIgnoringCase(name, what)))
                    return ObjectRef{kind, i};
            }
        }
    }
    return std::nullopt;
}

int OpenAndFind(const Arguments& arguments, std::string_view what,
                std::span<const ObjectKind> kinds, OpenDatabaseFile& file, ObjectRef& ref) {
    file.settings.versions = VersionOptions(arguments);
    int status = OpenForCommand(arguments.positional[0], true, arguments.Has("--yes"), file);
    if (status != kExitOk) return status;
    std::optional<ObjectRef> found = FindObject(*file.host, *file.opened.engine, what, kinds);
    // A table found through its tree text can carry a position past the schema's tables, and that
    // also counts as not found.
    if (!found || (found->kind == ObjectKind::Table &&
                   found->position >= file.opened.engine->schema().tables().size())) {
        const std::string hint = LostTablesHint(*file.opened.engine, what);
        std::fprintf(stderr, "pagewright-cli: %.*s: no such object%s\n",
                     static_cast<int>(what.size()), what.data(), hint.c_str());
        return kExitNotFound;
    }
    ref = *found;
    return kExitOk;
}

}  // namespace pw::cli
