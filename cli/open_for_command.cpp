/*
 * Opens a file for a console command the way the open thread does: it probes the file with the
 * user's overrides, keeps the log and journal choices the caller set, and then lets an engine scan
 * it. VersionOptions turns the --wal and --journal options into those choices.
 */
#include "cli/commands.h"

#include "cli/open_options.h"
#include "core/probe.h"

namespace pw::cli {

int OpenForCommand(const std::string& path, bool echo, bool answerYes, OpenDatabaseFile& file) {
    file.host = std::make_unique<ConsoleHost>(echo);
    ConsoleHost& host = *file.host;
    host.questionAnswer = answerYes ? MessageAnswer::Yes : MessageAnswer::No;
    const VersionSettings versions = file.settings.versions;
    file.settings =
        ProbeFile(path, CommandOverrides(), [&](const MessageBox& box) { host.ShowMessage(box); });
    // ProbeFile replaces the whole settings, so the caller's versions are saved beforehand and put
    // back here.
    file.settings.versions = versions;
    if (file.settings.path.empty()) return kExitNotFound;
    bool scanned = OpenDatabase(host, file.settings, file.opened);
    return scanned && file.opened.engine ? kExitOk : kExitNotFound;
}

VersionSettings VersionOptions(const Arguments& arguments) {
    VersionSettings versions;
    versions.walPath = arguments.Option("--wal");
    versions.journalPath = arguments.Option("--journal");
    versions.useWal = !arguments.Has("--no-wal");
    versions.useJournal = !arguments.Has("--no-journal");
    return versions;
}

}  // namespace pw::cli
