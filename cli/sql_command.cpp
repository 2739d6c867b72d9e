// pagewright-cli sql FILE TABLE: the insert statement of every row of a table, one
// per row, in the order the rows are decoded.
//
// Written to a file or a pipe, each statement is the SQL the rebuilt database receives,
// its texts byte for byte, so that it can be run as it is. Written to a terminal, the
// texts and names in it are data an adversary may have written: a statement is then
// escaped as the text command escapes a stored statement (cli/terminal_text.h), its line
// breaks kept and every other control character shown as \xNN.

#include <unistd.h>

#include <cstdio>

#include "cli/commands.h"
#include "cli/object_lookup.h"
#include "cli/output.h"
#include "cli/terminal_text.h"
#include "core/row_statement.h"

namespace pw::cli {
namespace {

constexpr ObjectKind kTables[] = {ObjectKind::Table};

class StatementPrinter : public RowSink {
  public:
    StatementPrinter(Output& out, std::string_view table, bool toTerminal)
        : out_(out), table_(table), toTerminal_(toTerminal) {}
    void OnRow(const RowView& row) override {
        if (toTerminal_) {
            statement_.clear();
            AppendRowStatement(statement_, table_, row);
            AppendTerminalText(out_.buffer(), statement_, LineBreaks::Keep);
        } else {
            AppendRowStatement(out_.buffer(), table_, row);
        }
        out_.buffer().push_back('\n');
        out_.Wrote();
    }

  private:
    Output& out_;
    std::string_view table_;
    bool toTerminal_;
    std::string statement_;  // room reused from row to row
};

}  // namespace

int SqlCommand(const Arguments& arguments) {
    OpenDatabaseFile file;
    ObjectRef table{};
    if (int status = OpenAndFind(arguments, arguments.positional[1], kTables, file, table))
        return status;
    sqlite_base& engine = *file.opened.engine;
    TableLoad load = engine.LoadFor(table.position);
    Output out;
    StatementPrinter printer(out, load.tableName, ::isatty(::fileno(stdout)) == 1);
    engine.LoadTableRows(load, printer);
    return kExitOk;
}

}  // namespace pw::cli
