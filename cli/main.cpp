// pagewright-cli: the console front end. It opens a file exactly as the desktop
// program does and prints what the engines find.

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/open_options.h"

namespace {

using pw::cli::Command;

// Each entry gives the name, the usage text, the exact number of positional arguments (FILE counts
// as one), and the flags and options it accepts; main runs the entry whose name equals the
// command.
const Command kCommands[] = {
    {"probe", "FILE [--all] [--json]", 1, "--json --all", pw::cli::ProbeCommand},
    {"tree", "FILE [--json]", 1, "--json --yes", pw::cli::TreeCommand},
    {"rows", "FILE TABLE [--deleted | --history] [--provenance] [--json [--typed]]", 2,
     "--deleted --history --provenance --json --typed --yes", pw::cli::RowsCommand},
    {"text", "FILE NAME", 2, "--yes", pw::cli::TextCommand},
    {"sql", "FILE TABLE", 2, "--yes", pw::cli::SqlCommand},
    {"repair", "FILE [--deleted] [--history] [--yes] [--out PATH]", 1,
     "--deleted --history --yes --out", pw::cli::RepairCommand},
    {"export", "FILE TABLE --csv [--out PATH]", 2, "--csv --out --yes", pw::cli::ExportCommand},
};

void PrintUsage() {
    std::fprintf(stderr, "usage: pagewright-cli COMMAND ...\n\ncommands:\n");
    for (const Command& command : kCommands)
        std::fprintf(stderr, "  pagewright-cli %s %s\n", command.name, command.usage);
    std::fprintf(stderr,
                 "\nevery command reads FILE-wal and a hot FILE-journal beside FILE as SQLite\n"
                 "would: --wal PATH and --journal PATH name others, --no-wal and --no-journal\n"
                 "read the file alone\n");
    std::fprintf(stderr,
                 "\nevery command also takes --format 2|3, --offset N, --page-size N,\n"
                 "--reserved N and --encoding utf8|utf16le|utf16be in place of what the\n"
                 "file's header says\n"
                 "\nexit status: 0 the operation ran (even if it reported damage), 1 the file\n"
                 "cannot be opened or the object is not found, 2 bad usage\n");
}

bool Accepts(const Command& command, const std::string& flag) {
    // Every command reads the file with the log or journal beside it, and takes the
    // user's choices in place of the header's.
    if (pw::cli::IsOpenOption(flag)) return true;
    // Padding both the list and the flag with spaces means only whole words match: "--out" is
    // found in " --csv --out --yes " but "--o" is not.
    std::string list = std::string(" ") + command.flags + " " + pw::cli::kVersionOptions + " ";
    return list.find(" " + flag + " ") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    pw::cli::Arguments arguments;
    // These names are parsed as options that carry a value, not as bare flags; the open options
    // such as the offset and page size are added from kOpenOptions.
    std::set<std::string> withValue = {"--out", "--wal", "--journal"};
    withValue.insert(std::begin(pw::cli::kOpenOptions), std::end(pw::cli::kOpenOptions));
    if (!pw::cli::ParseArguments(argc, argv, withValue, arguments)) {
        PrintUsage();
        return pw::cli::kExitUsage;
    }
    for (const Command& command : kCommands) {
        if (arguments.command != command.name) continue;
        // A command is refused when its positional count differs or when any flag or option is one
        // it does not take; the usage printed is that command's own line.
        bool usable = arguments.positional.size() == command.positionalCount;
        for (const std::string& flag : arguments.flags) usable = usable && Accepts(command, flag);
        for (const auto& option : arguments.options)
            usable = usable && Accepts(command, option.first);
        if (!usable) {
            std::fprintf(stderr, "usage: pagewright-cli %s %s\n", command.name, command.usage);
            return pw::cli::kExitUsage;
        }
        pw::OpenOverrides overrides;
        std::string error;
        // Override values are checked only after the command and its arguments have passed, so a
        // bad value gets its own message with usage status 2.
        if (!pw::cli::ReadOpenOverrides(arguments, overrides, error)) {
            std::fprintf(stderr, "pagewright-cli: %s\n", error.c_str());
            return pw::cli::kExitUsage;
        }
        // The overrides are kept for the whole process, and OpenForCommand reads them back through
        // CommandOverrides when it probes the file.
        pw::cli::UseOpenOverrides(overrides);
        return command.run(arguments);
    }
    // No entry has the given command's name.
    PrintUsage();
    return pw::cli::kExitUsage;
}
