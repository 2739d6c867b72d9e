// pagewright-cli repair FILE [--deleted] [--history] [--yes] [--out PATH]: the rebuilt
// database of every object, and what went into it. --deleted adds, for each table with
// deleted rows, a table of them named after it + "_deleted"; --history, for each table
// whose earlier versions in a log or journal held rows it no longer holds, a table of
// them named after it + "_history", their version first. Each object whose stored statement did not
// go in follows the totals on a line "not used", with the reason.

#include <cstdio>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "platform/interrupt_stop.h"
#include "writer/replace_question.h"

namespace pw::cli {

int RepairCommand(const Arguments& arguments) {
    OpenDatabaseFile file;
    file.settings.versions = VersionOptions(arguments);
    if (int status = OpenForCommand(arguments.positional[0], true, arguments.Has("--yes"), file))
        return status;
    sqlite_base& engine = *file.opened.engine;
    ConsoleHost& host = *file.host;
    RepairRequest request = host.EveryObject();
    request.outputPath = arguments.Option("--out");
    request.deletedRows = arguments.Has("--deleted");
    request.historyRows = arguments.Has("--history");
    // The question is printed as the window would show it, and answered by --yes.
    SettleReplacement(request, host.file.path,
                      [&](const MessageBox& question) { return host.ShowMessage(question); });
    {
        // Ctrl-C stops the build as Stop does in the window: the log line says so, and
        // neither a temporary file nor a half-built output is left behind.
        InterruptStop interrupt(host.m_bStopRequested);
        engine.BuildRepairedDatabase(request);
    }
    const RepairReport& report = engine.repairReport;
    if (report.stopped) return kExitNotFound;
    if (report.declined) {
        std::fprintf(stderr, "%s exists; not replaced (--yes replaces it)\n",
                     report.outputPath.c_str());
        return kExitNotFound;
    }
    if (!report.error.empty()) return kExitNotFound;
    if (!report.completed) {
        std::printf("nothing checked: no output written\n");
        return kExitOk;
    }
    // One line per table, whatever its name holds: tab, line breaks and controls escaped.
    std::printf("output: %s\n", TerminalText(report.outputPath).c_str());
    for (const RepairReport::Table& table : report.tables) {
        std::printf("%s\t%llu rows", TerminalText(table.name).c_str(),
                    static_cast<unsigned long long>(table.rowsWritten));
        if (table.rowsFailed)
            std::printf(" (%llu not written)", static_cast<unsigned long long>(table.rowsFailed));
        if (!table.created) std::printf(" (table not created)");
        std::printf("\n");
    }
    std::printf("total\t%llu rows\n", static_cast<unsigned long long>(report.RowsWritten()));
    // A stored statement the build would not run, or SQLite would not take, is part of
    // what a script must know about the output.
    for (const std::string& object : report.notUsed) std::printf("not used\t%s\n", object.c_str());
    return kExitOk;
}

}  // namespace pw::cli
