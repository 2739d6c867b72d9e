#include "core/open_sequence.h"

#include "core/engine_factory.h"

namespace pw {

namespace {

// The newest committed state is what SQLite would read, so every command and the window
// read it; the pages it replaces stay reachable for the history walk.
void ReadPageVersions(Host& host, const OpenSettings& settings, OpenedFile& opened) {
    std::vector<std::string> lines;
    opened.versions = OpenPageVersions(settings.path, *opened.reader, settings.startOffset,
                                       static_cast<uint32_t>(host.file.pageSize),
                                       VersionsToRead(settings), lines);
    for (const std::string& line : lines) host.AddLogLine(line);
    if (!opened.versions) return;
    host.file.versions = opened.versions.get();
    host.file.pageCount = opened.versions->PageCount(opened.versions->Current());
}

}  // namespace

bool OpenDatabase(Host& host, const OpenSettings& settings, OpenedFile& opened) {
    host.file.path = settings.path;
    host.file.startOffset = settings.startOffset;
    host.file.pageSize = settings.pageSize > 0 ? static_cast<uint64_t>(settings.pageSize) : 0;
    host.file.reservedBytes = settings.reservedBytes;
    for (const std::string& note : settings.notes) host.AddLogLine(note);

    // A log opened by itself is read as the log of a database file with no pages.
    if (!opened.reader || settings.logAlone) opened.reader = OpenDatabaseReader(settings);
    if (!opened.reader) {
        host.ShowProgress(false);
        host.Report({DiagnosticKind::FileLocked, 0, 0, "The Database file used in another prog"});
        return false;
    }
    host.file.reader = opened.reader.get();
    if (host.file.pageSize == 0) {
        host.ShowProgress(false);
        host.Report({DiagnosticKind::NotParsed, 0, 0, "There is an error to open Database file"});
        return false;
    }
    // A file cut inside a page keeps that page's first bytes: it counts, and reads with
    // its missing bytes as zeros, so the cells that lie in what is left still come back.
    uint64_t length = opened.reader->Length();
    uint64_t databaseBytes = length > settings.startOffset ? length - settings.startOffset : 0;
    host.file.pageCount = (databaseBytes + host.file.pageSize - 1) / host.file.pageSize;
    if (settings.format == FileFormat::Format3) ReadPageVersions(host, settings, opened);

    host.rootItem = host.InsertTreeItem(0, settings.path, kRootItemData, TreeInsert::Last);
    for (int kind = 0; kind < kObjectKinds; ++kind) {
        host.groupItems[kind] =
            host.InsertTreeItem(host.rootItem, kGroupTexts[kind],
                                GroupItemData(static_cast<ObjectKind>(kind)), TreeInsert::Last);
    }

    opened.engine = CreateEngine(settings.format, host);
    if (!opened.engine) {
        host.ShowProgress(false);
        return false;
    }
    opened.engine->utf8Text = settings.utf8Text;
    opened.engine->utf16Text = settings.utf16Text;
    opened.engine->utf16BigEndian = settings.utf16Text && settings.utf16BigEndian;
    host.AddLogLine(" File is Parsing ");
    opened.engine->ScanSchema(settings.path);

    host.Report({DiagnosticKind::ScanCompleted, 0, 0, kScanCompleted});
    host.AddLogLine(kScanCompleted);
    host.ShowProgress(false);
    host.ExpandTreeItem(host.rootItem);
    return true;
}

}  // namespace pw
