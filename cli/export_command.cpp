// pagewright-cli export FILE TABLE --csv [--out PATH]: a table's recovered rows as CSV,
// to PATH or to standard output.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/object_lookup.h"
#include "writer/csv_export.h"

namespace pw::cli {

int ExportCommand(const Arguments& arguments) {
    if (!arguments.Has("--csv")) {
        std::fprintf(stderr, "usage: pagewright-cli export FILE TABLE --csv [--out PATH]\n");
        return kExitUsage;
    }
    OpenDatabaseFile file;
    ObjectRef table{};
    constexpr ObjectKind kTables[] = {ObjectKind::Table};
    // A nonzero status (the file cannot be opened or there is no such table) is passed straight
    // back as the exit status.
    if (int status = OpenAndFind(arguments, arguments.positional[1], kTables, file, table))
        return status;

    const std::string path = arguments.Option("--out");
    // Without --out the rows go to standard output; a named file is opened in binary mode so the
    // CSV bytes reach it unchanged.
    std::FILE* stream = path.empty() ? stdout : std::fopen(path.c_str(), "wb");
    if (!stream) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return kExitNotFound;
    }
    sqlite_base& engine = *file.opened.engine;
    std::vector<std::string> columns;
    // The column names come from the schema's table at the position that was found, the same
    // position LoadFor is given below.
    for (const ColumnInfo& column : engine.schema().tables()[table.position].columns)
        columns.push_back(column.name);
    bool written;
    {
        CsvWriter csv(stream, columns);
        engine.LoadTableRows(engine.LoadFor(table.position), csv);
        written = csv.Finish();
    }
    // A failing close can lose buffered rows, so it also counts as not written; standard output is
    // left open.
    if (stream != stdout && std::fclose(stream) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", path.empty() ? "standard output" : path.c_str());
        return kExitNotFound;
    }
    return kExitOk;
}

}  // namespace pw::cli
