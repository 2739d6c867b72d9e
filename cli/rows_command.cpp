// pagewright-cli rows FILE TABLE [--deleted|--history] [--provenance] [--json] [--typed]:
// the rows of a table as the grid shows them, in the order they are decoded.
//
//   --deleted only the table's deleted rows, after a first column "deleted" that says
//             where each was found ("page 12 offset 340 freeblock")
//   --history only rows that earlier versions of the table held (a write-ahead log's
//             commits and the file's pages they supersede, a hot journal's images) and
//             the current state does not, after a first column "version" that says
//             where each was read ("commit 3 (frame 12)", "file (before the WAL)")
//   --provenance  three columns after the row's own: page, offset (of the row's first
//             byte in the file that holds its page: the database, or its WAL or journal)
//             and source, how the row was found ("b-tree", "page cut off from its tree",
//             "freeblock", "unallocated space", "freelist"), then where the page was read
//             when not from the database file (", WAL frame 7", ", journal (page 3)")
//   --json    line 1 {"columns": [heading, ...]}, then one JSON array per row
//   --typed   with --json: values typed (null, numbers, strings, {"blob": "HEX"})
//             instead of their grid texts
//   neither   a header line and one line per row, tab-separated, each name and text
//             value escaped so that it stays one field on one line (cli/terminal_text.h)

#include <optional>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/object_lookup.h"
#include "cli/output.h"
#include "cli/terminal_text.h"
#include "core/grid_headings.h"
#include "core/origin_column.h"
#include "core/row_provenance.h"
#include "core/value_text.h"

namespace pw::cli {
namespace {

constexpr ObjectKind kTables[] = {ObjectKind::Table};

enum class RowForm { Tabs, JsonGrid, JsonTyped };

class RowPrinter : public RowSink {
  public:
    RowPrinter(Output& out, RowForm form) : out_(out), form_(form) {}

    void OnRow(const RowView& row) override { Print(row, {}); }

    // The row after a first text field (the version of a history row), when lead is set.
    void Print(const RowView& row, std::optional<std::string_view> lead) {
        std::string& text = out_.buffer();
        const bool json = form_ != RowForm::Tabs;
        if (json) text.push_back('[');
        if (lead) {
            if (json)
                AppendJsonString(text, *lead);
            else
                AppendTerminalText(text, *lead);
        }
        for (size_t i = 0; i < row.values.size(); ++i) {
            if (i || lead) text.push_back(json ? ',' : '\t');
            const Value& value = row.values[i];
            switch (form_) {
                case RowForm::JsonTyped:
                    AppendTypedJsonValue(text, value);
                    break;
                case RowForm::JsonGrid:
                    if (value.kind == ValueKind::Text) {
                        AppendJsonUtf8String(text, value.bytes);
                    } else {
                        // Numbers, NULL and the blob placeholder need no escaping.
                        text.push_back('"');
                        AppendGridText(text, value);
                        text.push_back('"');
                    }
                    break;
                case RowForm::Tabs:
                    if (value.kind == ValueKind::Text)
                        AppendTerminalText(text, value.bytes);
                    else
                        AppendGridText(text, value);
                    break;
            }
        }
        text.append(json ? "]\n" : "\n");
        out_.Wrote();
    }

  private:
    Output& out_;
    RowForm form_;
};

class HistoryPrinter : public HistorySink {
  public:
    explicit HistoryPrinter(RowPrinter& printer) : printer_(printer) {}
    void OnHistoryRow(std::string_view version, const RowView& row) override {
        printer_.Print(row, version);
    }

  private:
    RowPrinter& printer_;
};

}  // namespace

int RowsCommand(const Arguments& arguments) {
    const bool json = arguments.Has("--json");
    if (arguments.Has("--typed") && !json) {
        std::fprintf(stderr, "pagewright-cli rows: --typed needs --json\n");
        return kExitUsage;
    }
    OpenDatabaseFile file;
    ObjectRef table{};
    if (int status = OpenAndFind(arguments, arguments.positional[1], kTables, file, table))
        return status;
    sqlite_base& engine = *file.opened.engine;

    Output out;
    std::string& text = out.buffer();
    const bool deleted = arguments.Has("--deleted");
    const bool history = arguments.Has("--history");
    if (deleted && history) {
        std::fprintf(stderr, "pagewright-cli rows: --deleted and --history do not go together\n");
        return kExitUsage;
    }
    std::vector<std::string> headings = GridHeadings(engine, table.position);
    if (deleted) headings.insert(headings.begin(), "deleted");
    if (history) headings.insert(headings.begin(), "version");
    const bool provenance = arguments.Has("--provenance");
    if (provenance) headings.insert(headings.end(), {"page", "offset", "source"});
    if (json) text.append("{\"columns\": [");
    for (size_t i = 0; i < headings.size(); ++i) {
        if (i) text.append(json ? ", " : "\t");
        if (json)
            AppendJsonString(text, headings[i]);
        else
            AppendTerminalText(text, headings[i]);
    }
    text.append(json ? "]}\n" : "\n");

    RowPrinter printer(out, !json                      ? RowForm::Tabs
                            : arguments.Has("--typed") ? RowForm::JsonTyped
                                                       : RowForm::JsonGrid);
    const DatabaseFile& opened = engine.host->file;
    ProvenanceColumnSink withProvenance(opened, printer);
    RowSink& rows = provenance ? static_cast<RowSink&>(withProvenance) : printer;
    if (history) {
        HistoryPrinter historyPrinter(printer);
        ProvenanceHistorySink historyWithProvenance(opened, historyPrinter);
        engine.LoadHistoryRows(
            engine.LoadFor(table.position),
            provenance ? static_cast<HistorySink&>(historyWithProvenance) : historyPrinter);
    } else if (deleted) {
        OriginColumnSink withOrigin(rows);
        engine.LoadDeletedRows(engine.LoadFor(table.position), withOrigin);
    } else {
        engine.LoadTableRows(engine.LoadFor(table.position), rows);
    }
    return kExitOk;
}

}  // namespace pw::cli
