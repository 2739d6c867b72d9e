/*
 * Implements the probe command. It probes the first positional argument with the run's overrides,
 * keeping each message box, and for a format 3 file it also opens the log or journal beside it. It
 * then prints the settings and what those companions hold, either as labelled lines or as one JSON
 * object. With --all it instead searches the whole file for every database and lists each one. The
 * exit status is kExitNotFound when the probe leaves an empty path or --all finds no database.
 */
#include <cstdio>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/open_options.h"
#include "core/database_search.h"
#include "core/page_versions.h"
#include "core/probe.h"

namespace pw::cli {
namespace {

// Gives the format its label for the text output. None, and any value the switch does not list,
// falls through to "not detected".
const char* FormatName(FileFormat format) {
    switch (format) {
        case FileFormat::Format3:
            return "SQLite format 3";
        case FileFormat::Format2:
            return "SQLite 2.1";
        case FileFormat::None:
            break;
    }
    return "not detected";
}

// What the log and journal beside the file hold, for the probe's output.
struct Companions {
    std::vector<std::string> lines;  // the open's log lines about them
    // Kept in the same struct as the versions it was handed to, so it lives exactly as long as
    // they do.
    std::unique_ptr<Reader> reader;
    // Null when the file is not format 3, has no positive page size, its reader fails to open, or
    // OpenPageVersions returns none.
    std::unique_ptr<PageVersions> versions;
};

Companions ReadCompanions(const OpenSettings& settings) {
    Companions found;
    // Companions are only read for a format 3 file with a known page size; otherwise every member
    // stays empty and both companions print as "none used".
    if (settings.format != FileFormat::Format3 || settings.pageSize <= 0) return found;
    found.reader = OpenDatabaseReader(settings);
    if (!found.reader) return found;
    // The page size was checked positive above, so the cast to uint32_t keeps its value. The
    // open's log lines about the companions collect in found.lines.
    found.versions = OpenPageVersions(settings.path, *found.reader, settings.startOffset,
                                      static_cast<uint32_t>(settings.pageSize),
                                      VersionsToRead(settings), found.lines);
    return found;
}

// Dereferences Log() without a check, so the caller tests it first, as ProbeCommand does.
std::string WalJson(const PageVersions& versions) {
    const WriteAheadLog& wal = *versions.Log();
    return "{\"frames\": " + std::to_string(wal.frames.size()) +
           ", \"commits\": " + std::to_string(wal.commits) +
           ", \"valid_end_frame\": " + std::to_string(wal.validFrames) +
           ", \"frames_after_last_commit\": " + std::to_string(wal.FramesAfterLastCommit()) +
           ", \"checksum_big_endian\": " + (wal.bigEndianChecksum ? "true" : "false") +
           ", \"checkpoint_sequence\": " + std::to_string(wal.checkpointSequence) +
           ", \"pages_newer_than_file\": " + std::to_string(versions.PagesNewerThanFile()) + "}";
}

// Dereferences Journal() without a check; the caller only calls it when a journal is present.
std::string JournalJson(const PageVersions& versions) {
    const RollbackJournal& journal = *versions.Journal();
    return "{\"records\": " + std::to_string(journal.records.size()) +
           ", \"pages_rolled_back\": " + std::to_string(journal.RestoredPages()) +
           ", \"pages_before\": " + std::to_string(journal.initialPages) +
           ", \"super_journal\": " + JsonString(journal.superJournal) +
           ", \"rolled_back\": " + (versions.JournalRolledBack() ? "true" : "false") + "}";
}

// A null versions prints "none used" for both the log and the journal, and leaves out the current
// page count.
void PrintCompanions(const PageVersions* versions) {
    const WriteAheadLog* wal = versions ? versions->Log() : nullptr;
    const RollbackJournal* journal = versions ? versions->Journal() : nullptr;
    if (wal) {
        std::printf(
            "wal:           %llu frames, %u commits, valid to frame %llu, %llu after the "
            "last commit, %llu pages newer than the file\n",
            static_cast<unsigned long long>(wal->frames.size()), wal->commits,
            static_cast<unsigned long long>(wal->validFrames),
            static_cast<unsigned long long>(wal->FramesAfterLastCommit()),
            static_cast<unsigned long long>(versions->PagesNewerThanFile()));
    } else {
        std::printf("wal:           none used\n");
    }
    // A journal that was not rolled back is printed as committed, with its records kept as
    // history. One that was rolled back is printed as hot, with its restored and earlier page
    // counts.
    if (journal && !versions->JournalRolledBack()) {
        std::printf(
            "journal:       committed (its super-journal is missing), %llu records "
            "kept as history\n",
            static_cast<unsigned long long>(journal->records.size()));
    } else if (journal) {
        std::printf("journal:       hot, %llu records, %llu pages rolled back, %u pages before\n",
                    static_cast<unsigned long long>(journal->records.size()),
                    static_cast<unsigned long long>(journal->RestoredPages()),
                    journal->initialPages);
    } else {
        std::printf("journal:       none used\n");
    }
    if (versions)
        std::printf("current pages: %llu\n",
                    static_cast<unsigned long long>(versions->PageCount(versions->Current())));
}

const char* EncodingName(uint32_t encoding) {
    static const char* const kNames[] = {"none", "UTF-8", "UTF-16le", "UTF-16be"};
    // Any encoding above 3 maps to entry 0, "none", so a damaged header's value still indexes
    // inside the table; for example, 7 gives "none".
    return kNames[encoding <= 3 ? encoding : 0];
}

// probe --all: every database in the file, one line (or one JSON object) each.
int ProbeEveryDatabase(const std::string& path, bool json) {
    std::unique_ptr<Reader> reader = OpenReader(path);
    if (!reader) {
        std::fprintf(stderr, "pagewright-cli: cannot open %s\n", path.c_str());
        return kExitNotFound;
    }
    std::vector<FoundDatabase> found = FindEveryDatabase(*reader, nullptr);
    // The whole listing is built in one string and written once. The JSON form wraps the entries
    // in a "databases" array, while the text form starts empty.
    std::string out = json ? "{\"databases\": [" : "";
    for (size_t i = 0; i < found.size(); ++i) {
        const FoundDatabase& d = found[i];
        // Any format other than 3 is shown as 2.
        const int format = d.format == FileFormat::Format3 ? 3 : 2;
        if (json) {
            out += std::string(i ? ", " : "") + "{\"offset\": " + std::to_string(d.offset) +
                   ", \"format\": " + std::to_string(format) +
                   ", \"page_size\": " + std::to_string(d.pageSize) +
                   ", \"encoding\": " + JsonString(EncodingName(d.textEncoding)) +
                   ", \"pages\": " + std::to_string(d.pages) +
                   ", \"header_sound\": " + (d.headerSound ? "true" : "false") + "}";
        } else {
            // 200 bytes fit the fixed words, numbers of up to 20 digits and the longest encoding
            // name; snprintf truncates rather than writing past the buffer.
            char line[200];
            std::snprintf(line, sizeof line,
                          "offset %llu  format %d  page size %lld  %s  %llu pages%s\n",
                          static_cast<unsigned long long>(d.offset), format,
                          static_cast<long long>(d.pageSize), EncodingName(d.textEncoding),
                          static_cast<unsigned long long>(d.pages),
                          d.headerSound ? "" : "  (header damaged)");
            out += line;
        }
    }
    if (json) out += "]}\n";
    std::fputs(out.c_str(), stdout);
    // When no database is found, an empty listing (or empty JSON array) is still printed, and the
    // absence is reported through the exit status.
    return found.empty() ? kExitNotFound : kExitOk;
}

}  // namespace

int ProbeCommand(const Arguments& arguments) {
    const bool json = arguments.Has("--json");
    // --all bypasses the overrides, version options and companions, and reports every database the
    // search finds.
    if (arguments.Has("--all")) return ProbeEveryDatabase(arguments.positional[0], json);
    std::vector<MessageBox> messages;
    // Each message is kept for the JSON "messages" array. In text mode it is also echoed to stderr
    // as it arrives, so that stdout holds only the report.
    OpenSettings settings =
        ProbeFile(arguments.positional[0], CommandOverrides(), [&](const MessageBox& box) {
            messages.push_back(box);
            if (!json) std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
        });
    // The version options must be on the settings before ReadCompanions runs, because it passes
    // the settings to VersionsToRead.
    settings.versions = VersionOptions(arguments);
    Companions companions = ReadCompanions(settings);
    const PageVersions* versions = companions.versions.get();
    if (json) {
        // The JSON "format" field is the enum's integer value, not the label that the text form
        // prints.
        std::string out =
            "{\"path\": " + JsonString(settings.path) +
            ", \"start_offset\": " + std::to_string(settings.startOffset) +
            ", \"format\": " + std::to_string(static_cast<int>(settings.format)) +
            ", \"page_size\": " + std::to_string(settings.pageSize) +
            ", \"page_count\": " + std::to_string(settings.pageCount) +
            ", \"utf8\": " + (settings.utf8Text ? "true" : "false") +
            ", \"utf16\": " + (settings.utf16Text ? "true" : "false") +
            ", \"utf16_big_endian\": " + (settings.utf16BigEndian ? "true" : "false") +
            ", \"reserved_bytes\": " + std::to_string(settings.reservedBytes) +
            ", \"header_sound\": " + (settings.headerSound ? "true" : "false") + ", \"notes\": [";
        for (size_t i = 0; i < settings.notes.size(); ++i)
            out += (i ? ", " : "") + JsonString(settings.notes[i]);
        out += "]";
        // Keys about a log or journal appear only when there is one, so that the shape a
        // script reads for a lone file stays as it was.
        if (versions && versions->Log()) out += ", \"wal\": " + WalJson(*versions);
        if (versions && versions->Journal()) out += ", \"journal\": " + JournalJson(*versions);
        // "companion_log" is added only when the open wrote lines about the companions.
        if (!companions.lines.empty()) {
            out += ", \"companion_log\": [";
            for (size_t i = 0; i < companions.lines.size(); ++i)
                out += (i ? ", " : "") + JsonString(companions.lines[i]);
            out += "]";
        }
        out += ", \"messages\": [";
        for (size_t i = 0; i < messages.size(); ++i) {
            if (i) out += ", ";
            out += "{\"caption\": " + JsonString(messages[i].caption) +
                   ", \"text\": " + JsonString(messages[i].text) + "}";
        }
        out += "]}\n";
        std::fputs(out.c_str(), stdout);
    } else {
        std::printf("path:          %s\n", settings.path.c_str());
        std::printf("format:        %s (%d)\n", FormatName(settings.format),
                    static_cast<int>(settings.format));
        std::printf("start offset:  %llu\n", static_cast<unsigned long long>(settings.startOffset));
        std::printf("page size:     %lld\n", static_cast<long long>(settings.pageSize));
        std::printf("page count:    %lld\n", static_cast<long long>(settings.pageCount));
        // When both text flags are set, UTF-16 wins over UTF-8 because it is tested first.
        std::printf("text:          %s\n", settings.utf16Text
                                               ? (settings.utf16BigEndian ? "UTF-16be" : "UTF-16le")
                                           : settings.utf8Text ? "UTF-8"
                                                               : "none");
        // A negative reserved count is left out of the text output, although the JSON always
        // includes it.
        if (settings.reservedBytes >= 0) std::printf("reserved:      %d\n", settings.reservedBytes);
        for (const std::string& note : settings.notes)
            std::printf("note:          %s\n", note.c_str());
        PrintCompanions(versions);
        // In text mode the companion log lines go to stderr, keeping stdout to the report.
        for (const std::string& line : companions.lines) std::fprintf(stderr, "%s\n", line.c_str());
    }
    // An empty path in the settings is taken to mean that the probe found nothing to open.
    return settings.path.empty() ? kExitNotFound : kExitOk;
}

}  // namespace pw::cli
