#pragma once
// What the probe finds out about a file before an engine starts: where the database
// begins, its format, text encoding and page size. Chosen anew for every file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pw {

enum class FileFormat : int { None = 0, Format2 = 1, Format3 = 2 };

// The write-ahead log and rollback journal to read with the file.
struct VersionSettings {
    std::string walPath;      // empty: FILE-wal beside the file
    std::string journalPath;  // empty: FILE-journal beside the file
    bool useWal = true;
    bool useJournal = true;
};

struct OpenSettings {
    std::string path;
    uint64_t startOffset = 0;
    FileFormat format = FileFormat::None;
    int64_t pageSize = 0;
    int64_t pageCount = 0;
    bool utf8Text = false;
    bool utf16Text = false;
    // With utf16Text: the file's UTF-16 is big-endian (header text encoding 3).
    bool utf16BigEndian = false;
    VersionSettings versions;
    // Bytes reserved at the end of every page when the probe or the user settled them;
    // -1 leaves them to the header.
    int reservedBytes = -1;
    // False when a header field had to be inferred from the pages.
    bool headerSound = true;
    // The file is a write-ahead log opened by itself, its database file lost: the log's
    // frames are the only pages there are (see VersionsToRead).
    bool logAlone = false;
    // What the probe inferred and why, for the log.
    std::vector<std::string> notes;
};

// What the user chose in place of the probe's findings; a field left unset is the
// probe's to find.
struct OpenOverrides {
    std::optional<FileFormat> format;
    std::optional<uint64_t> offset;
    std::optional<int64_t> pageSize;
    std::optional<int> reservedBytes;
    std::optional<uint32_t> textEncoding;  // 1 UTF-8, 2 UTF-16le, 3 UTF-16be

    bool Any() const { return format || offset || pageSize || reservedBytes || textEncoding; }
};

}  // namespace pw
