// pagewright-cli text FILE NAME: the CREATE statement of an index, view or trigger as
// the file stores it (and of a table, when NAME names one).

#include <cstdio>

#include "cli/commands.h"
#include "cli/object_lookup.h"
#include "cli/terminal_text.h"

namespace pw::cli {
namespace {

constexpr ObjectKind kTextKinds[] = {ObjectKind::Index, ObjectKind::View, ObjectKind::Trigger,
                                     ObjectKind::Table};

}  // namespace

int TextCommand(const Arguments& arguments) {
    OpenDatabaseFile file;
    ObjectRef object{};
    if (int status = OpenAndFind(arguments, arguments.positional[1], kTextKinds, file, object))
        return status;
    // The statement keeps its own line breaks; anything else that is no text is escaped.
    const std::string text = TerminalText(
        file.opened.engine->schema().Sql(object.kind, object.position), LineBreaks::Keep);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return kExitOk;
}

}  // namespace pw::cli
