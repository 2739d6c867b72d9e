#pragma once
// Every database inside a large file: a disk image, a memory dump or a backup archive
// may hold any number of format 3 and 2.1 databases at any offset.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/open_settings.h"
#include "core/reader.h"

namespace pw {

struct FoundDatabase {
    uint64_t offset = 0;
    FileFormat format = FileFormat::None;
    int64_t pageSize = 0;
    uint32_t textEncoding = 0;  // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    // The header's own count while it is valid, else the pages up to the next database
    // or the end of the file.
    uint64_t pages = 0;
    bool headerSound = true;
};

// Told how far the search has come; false stops it (what was found so far is kept).
using SearchProgress = std::function<bool(uint64_t done, uint64_t total)>;

// Every database whose signature heads something that can be a database, in file
// order (the first 100,000 of them). Reads the file once, in windows it lets go of,
// so memory stays bounded.
std::vector<FoundDatabase> FindEveryDatabase(const Reader& reader, const SearchProgress& progress);

}  // namespace pw
