#include "core/probe.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/header_evidence.h"
#include "core/write_ahead_log.h"

namespace pw {
namespace {

constexpr const char* kNotSupported = "File Format not supported, please select file again";
constexpr const char* kNotInForm = "The Database content is not in its appropriate form";
constexpr const char* kNoVersion =
    "Version cannot be detected.Please select the version to continue";

inline uint8_t Lower(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

bool EqualsIgnoringCase(const uint8_t* bytes, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (Lower(bytes[i]) != Lower(static_cast<uint8_t>(text[i]))) return false;
    return true;
}

// Searches a window of bytes; offsets are relative to the window. Sixteen positions
// at a time are filtered on the signature's first two bytes, folded to lower case by
// setting bit 5 (which maps no other byte onto a letter's lower case but its upper
// case), so that a search of a large file runs near memory speed; the few positions
// that pass are compared in full.
size_t SearchWindow(const uint8_t* bytes, size_t size, std::string_view text, size_t lastStart) {
    const size_t length = text.size();
    if (size < length) return SIZE_MAX;
    lastStart = std::min(lastStart, size - length);
    const uint8_t first = static_cast<uint8_t>(text[0]) | 0x20;
    const uint8_t second = static_cast<uint8_t>(length > 1 ? text[1] : text[0]) | 0x20;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8(static_cast<char>(first));
    const __m128i b = _mm_set1_epi8(static_cast<char>(second));
    for (; i + 17 <= size && i <= lastStart; i += 16) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(here, fold), a),
                                     _mm_cmpeq_epi8(_mm_or_si128(next, fold), b));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(both)); mask; mask &= mask - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (at <= lastStart && EqualsIgnoringCase(bytes + at, text)) return at;
        }
    }
#endif
    for (; i <= lastStart; ++i)
        if ((bytes[i] | 0x20) == first && EqualsIgnoringCase(bytes + i, text)) return i;
    return SIZE_MAX;
}

}  // namespace

uint64_t FindIgnoringCase(const Reader& reader, std::string_view text, uint64_t from,
                          uint64_t limit) {
    const uint64_t length = reader.Length();
    if (text.empty() || length < text.size()) return UINT64_MAX;
    limit = std::min(limit, length - text.size() + 1);
    // Windows of 1 MiB, each read with the signature's length more so that a match may
    // straddle two windows. Holes of a sparse file are skipped, and a mapped window is
    // let go once searched: a search of a huge file keeps little of it in memory.
    constexpr uint64_t kWindow = 1 << 20;
    const uint8_t* data = reader.Data();
    std::vector<uint8_t> buffer(data ? 0 : kWindow + text.size());
    for (uint64_t start = reader.NextData(from); start < limit;) {
        const uint64_t end = std::min(limit, start + kWindow);
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(end - start + text.size() - 1, length - start));
        const uint8_t* window = data ? data + start : buffer.data();
        if (!data && !reader.ReadAt(start, buffer.data(), want)) return UINT64_MAX;
        size_t at = SearchWindow(window, want, text, static_cast<size_t>(end - 1 - start));
        if (data) reader.Release(start, end - start);
        if (at != SIZE_MAX) return start + at;
        start = std::max(end, reader.NextData(end));
    }
    return UINT64_MAX;
}

namespace {

// Signatures a search checks against their pages before it trusts only the page size
// field: a file can hold any number of them, and each check reads a page.
constexpr int kPageChecks = 1024;

// The first format 3 signature whose header can be right; failing that the first one.
// A copied-in or forged signature ahead of the real database must not hide it.
uint64_t FindFormat3Signature(const Reader& reader, uint64_t limit) {
    uint64_t first = UINT64_MAX;
    int checks = 0;
    for (uint64_t at = FindIgnoringCase(reader, kFormat3Signature, 0, limit); at != UINT64_MAX;
         at = FindIgnoringCase(reader, kFormat3Signature, at + 1, limit)) {
        uint8_t field[2] = {};
        reader.ReadAt(at + 16, field, sizeof field);
        if (IsPageSize(HeaderPageSize(field[0], field[1]))) return at;
        if (checks++ < kPageChecks && PagesLookLikeFormat3(reader, at)) return at;
        if (first == UINT64_MAX) first = at;
    }
    return first;
}

}  // namespace

SignatureMatch FindDatabaseSignature(const Reader& reader, const ShowBox& show) {
    const uint64_t length = reader.Length();
    if (length < 512) {
        show(MessageBox::Notice(kNotSupported));
        return {};
    }
    // Offset 0 is always tested; later offsets only while they lie 512 bytes before the end.
    uint64_t at = FindFormat3Signature(reader, std::max<uint64_t>(1, length - 512));
    if (at != UINT64_MAX) return {FileFormat::Format3, at};

    if (length >= 1024) {
        at = FindIgnoringCase(reader, kFormat2Signature, 0, std::max<uint64_t>(1, length - 1024));
        if (at != UINT64_MAX) return {FileFormat::Format2, at};
    }
    // No signature anywhere, but the pages may still be intact behind a damaged one.
    if (PagesLookLikeFormat3(reader, 0)) return {FileFormat::Format3, 0, true};
    show(MessageBox::Notice(length < 1024 ? kNotSupported : kNotInForm));
    return {};
}

namespace {

void SetEncoding(OpenSettings& settings, uint32_t field) {
    settings.utf8Text = field == 1;
    settings.utf16Text = field == 2 || field == 3;
    settings.utf16BigEndian = field == 3;
}

// The format 3 header's fields, each checked against the pages behind it.
void SettleFormat3(const Reader& reader, bool signatureDamaged, OpenSettings& settings) {
    SettledHeader settled = SettleHeader(reader, settings.startOffset);
    if (signatureDamaged) {
        settings.notes.push_back("Header signature damaged; opened as SQLite format 3");
        settled.sound = false;
    }
    settings.notes.insert(settings.notes.end(), settled.notes.begin(), settled.notes.end());
    settings.headerSound = settled.sound;
    settings.pageSize = settled.pageSize;
    settings.reservedBytes = settled.reservedBytes;
    SetEncoding(settings, settled.textEncoding);
}

// A write-ahead log opened by itself, its database file lost: the log's magic at offset
// 0. Its frames are the database's only pages; the newest page-1 frame holds the file
// header the rest is read by:
//   frame header  24 bytes, then the page image
//   image + 20    1  bytes reserved at the end of every page
//   image + 56    4  text encoding (1 UTF-8, 2 UTF-16le, 3 UTF-16be)
// Nullopt when the file does not begin with the magic.
std::optional<OpenSettings> ProbeLogAlone(const Reader& reader, const ShowBox& show) {
    uint8_t magic[4] = {};
    if (!reader.ReadAt(0, magic, sizeof magic)) return std::nullopt;
    const uint32_t word =
        uint32_t{magic[0]} << 24 | uint32_t{magic[1]} << 16 | uint32_t{magic[2]} << 8 | magic[3];
    if (word != kWalMagicLittleEndian && word != kWalMagicBigEndian) return std::nullopt;
    OpenSettings settings;
    const WriteAheadLog log = ReadWriteAheadLog(reader);
    if (!log.headerOk) {
        show(MessageBox::Notice("The file is a write-ahead log whose header cannot be read: " +
                                (log.problems.empty() ? std::string() : log.problems.front())));
        return settings;
    }
    settings.format = FileFormat::Format3;
    settings.logAlone = true;
    settings.pageSize = log.pageSize;
    settings.pageCount = log.databasePages;
    settings.notes.push_back(
        "The file is a write-ahead log: its frames are read as the database's only pages");
    // The current state's page 1, else the newest image of it in any frame.
    const WalFrame* pageOne = nullptr;
    for (const WalFrame& frame : log.frames)
        if (frame.page == 1 && (frame.state == FrameState::Committed || !pageOne ||
                                pageOne->state != FrameState::Committed))
            pageOne = &frame;
    uint8_t field[4] = {};
    if (pageOne && reader.ReadAt(pageOne->PageOffset() + 56, field, sizeof field)) {
        SetEncoding(settings, uint32_t{field[0]} << 24 | uint32_t{field[1]} << 16 |
                                  uint32_t{field[2]} << 8 | field[3]);
        reader.ReadAt(pageOne->PageOffset() + 20, field, 1);
        settings.reservedBytes = field[0];
    }
    if (!settings.utf8Text && !settings.utf16Text) {
        settings.notes.push_back("No frame of the log holds a readable page 1: read as UTF-8");
        settings.utf8Text = true;
    }
    return settings;
}

// The format at exactly offset: by its signature, else by its pages.
SignatureMatch FormatAt(const Reader& reader, uint64_t offset) {
    uint8_t bytes[kFormat2Signature.size()] = {};
    reader.ReadAt(offset, bytes, sizeof bytes);
    if (EqualsIgnoringCase(bytes, kFormat3Signature)) return {FileFormat::Format3, offset};
    if (EqualsIgnoringCase(bytes, kFormat2Signature)) return {FileFormat::Format2, offset};
    if (PagesLookLikeFormat3(reader, offset)) return {FileFormat::Format3, offset, true};
    return {FileFormat::None, offset};
}

const char* EncodingName(uint32_t encoding) {
    static const char* const kNames[] = {"none", "UTF-8", "UTF-16le", "UTF-16be"};
    return kNames[encoding <= 3 ? encoding : 0];
}

void ApplyChoices(const OpenOverrides& overrides, OpenSettings& settings) {
    if (overrides.pageSize) {
        settings.pageSize = *overrides.pageSize;
        settings.notes.push_back("Page size " + std::to_string(settings.pageSize) +
                                 " as chosen by the user");
    }
    if (overrides.reservedBytes) {
        settings.reservedBytes = *overrides.reservedBytes;
        settings.notes.push_back("Reserved bytes " + std::to_string(settings.reservedBytes) +
                                 " as chosen by the user");
    }
    if (overrides.textEncoding) {
        SetEncoding(settings, *overrides.textEncoding);
        settings.notes.push_back(std::string("Text encoding ") +
                                 EncodingName(*overrides.textEncoding) + " as chosen by the user");
    }
}

// The settings of what the signature search (or the user) found at match.
OpenSettings SettingsAt(const Reader& reader, const SignatureMatch& match,
                        const OpenOverrides& overrides, const ShowBox& show) {
    OpenSettings settings;
    settings.startOffset = match.offset;
    settings.format = match.format;
    if (match.format == FileFormat::None) {
        show(MessageBox::Notice(kNoVersion));
        return settings;
    }
    if (match.format == FileFormat::Format3) {
        SettleFormat3(reader, match.signatureDamaged, settings);
    } else {
        settings.utf8Text = true;
        settings.pageSize = 1024;
    }
    ApplyChoices(overrides, settings);
    const auto length = static_cast<int64_t>(reader.Length());
    settings.pageCount = settings.pageSize != 0 ? length / settings.pageSize : 0;
    return settings;
}

}  // namespace

OpenSettings ProbeReader(const Reader& reader, const ShowBox& show) {
    if (std::optional<OpenSettings> log = ProbeLogAlone(reader, show)) return *log;
    return SettingsAt(reader, FindDatabaseSignature(reader, show), OpenOverrides{}, show);
}

std::string CheckOverrides(const OpenOverrides& overrides, uint64_t length) {
    if (overrides.pageSize && !IsPageSize(*overrides.pageSize))
        return "page size " + std::to_string(*overrides.pageSize) +
               " is not a power of two from 512 to 65536";
    if (overrides.offset && *overrides.offset >= length)
        return "offset " + std::to_string(*overrides.offset) + " lies past the end of the file (" +
               std::to_string(length) + " bytes)";
    if (overrides.reservedBytes && (*overrides.reservedBytes < 0 || *overrides.reservedBytes > 255))
        return "reserved bytes " + std::to_string(*overrides.reservedBytes) +
               " must lie from 0 to 255";
    // SQLite leaves at least 480 usable bytes on every page.
    if (overrides.reservedBytes && overrides.pageSize &&
        *overrides.pageSize - *overrides.reservedBytes < 480)
        return "reserved bytes " + std::to_string(*overrides.reservedBytes) +
               " leave fewer than 480 usable bytes of a " + std::to_string(*overrides.pageSize) +
               "-byte page";
    if (overrides.format == FileFormat::None) return "the format must be 2 or 3";
    if (overrides.textEncoding && (*overrides.textEncoding < 1 || *overrides.textEncoding > 3))
        return "the text encoding must be UTF-8, UTF-16le or UTF-16be";
    return "";
}

OpenSettings ProbeReader(const Reader& reader, const OpenOverrides& overrides,
                         const ShowBox& show) {
    if (!overrides.Any()) return ProbeReader(reader, show);
    if (std::optional<OpenSettings> log = ProbeLogAlone(reader, show)) {
        if (log->format != FileFormat::None) ApplyChoices(overrides, *log);
        return *log;
    }
    // A search's failure is no failure when the user has said what the file is.
    const ShowBox quiet = [](const MessageBox&) {};
    SignatureMatch match = overrides.offset
                               ? FormatAt(reader, *overrides.offset)
                               : FindDatabaseSignature(reader, overrides.format ? quiet : show);
    if (overrides.format && *overrides.format != match.format) {
        match.signatureDamaged = match.format == FileFormat::None;
        match.format = *overrides.format;
    }
    return SettingsAt(reader, match, overrides, show);
}

OpenSettings ProbeFile(const std::string& path, const ShowBox& show) {
    return ProbeFile(path, OpenOverrides{}, show);
}

OpenSettings ProbeFile(const std::string& path, const OpenOverrides& overrides,
                       const ShowBox& show) {
    std::optional<FileStatus> status = StatPath(path);
    // A folder or a device is no database file, whatever it holds.
    if (!status || !status->regular) {
        show(MessageBox::Notice("Please select valid database file."));
        return {};
    }
    std::unique_ptr<Reader> reader = OpenReader(path);
    if (!reader) {
        OpenSettings settings;
        settings.path = path;
        show(MessageBox::Notice("The database file is used by other process."));
        return settings;
    }
    OpenSettings settings = ProbeReader(*reader, overrides, show);
    settings.path = path;
    return settings;
}

}  // namespace pw
