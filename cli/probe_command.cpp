#include <cstdio>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/open_options.h"
#include "core/database_search.h"
#include "core/probe.h"

namespace pw::cli {
namespace {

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

const char* EncodingName(uint32_t encoding) {
    static const char* const kNames[] = {"none", "UTF-8", "UTF-16le", "UTF-16be"};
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
    std::string out = json ? "{\"databases\": [" : "";
    for (size_t i = 0; i < found.size(); ++i) {
        const FoundDatabase& d = found[i];
        const int format = d.format == FileFormat::Format3 ? 3 : 2;
        if (json) {
            out += std::string(i ? ", " : "") + "{\"offset\": " + std::to_string(d.offset) +
                   ", \"format\": " + std::to_string(format) +
                   ", \"page_size\": " + std::to_string(d.pageSize) +
                   ", \"encoding\": " + JsonString(EncodingName(d.textEncoding)) +
                   ", \"pages\": " + std::to_string(d.pages) +
                   ", \"header_sound\": " + (d.headerSound ? "true" : "false") + "}";
        } else {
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
    return found.empty() ? kExitNotFound : kExitOk;
}

}  // namespace

int ProbeCommand(const Arguments& arguments) {
    const bool json = arguments.Has("--json");
    if (arguments.Has("--all")) return ProbeEveryDatabase(arguments.positional[0], json);
    std::vector<MessageBox> messages;
    OpenSettings settings =
        ProbeFile(arguments.positional[0], CommandOverrides(), [&](const MessageBox& box) {
            messages.push_back(box);
            if (!json) std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
        });
    if (json) {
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
        out += "], \"messages\": [";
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
        std::printf("text:          %s\n", settings.utf16Text
                                               ? (settings.utf16BigEndian ? "UTF-16be" : "UTF-16le")
                                           : settings.utf8Text ? "UTF-8"
                                                               : "none");
        if (settings.reservedBytes >= 0) std::printf("reserved:      %d\n", settings.reservedBytes);
        for (const std::string& note : settings.notes)
            std::printf("note:          %s\n", note.c_str());
    }
    return settings.path.empty() ? kExitNotFound : kExitOk;
}

}  // namespace pw::cli
