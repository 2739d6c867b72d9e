#pragma once
// Damaged copies of a sound database, made and loaded as the damage tests need them.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/temp_dir.h"

namespace pw::test {

// A copy of bytes with page (of pageSize bytes, from 1) all zeros.
Bytes ZeroedPage(const Bytes& bytes, uint64_t page, uint32_t pageSize);

// What a grid load of a damaged copy delivered: each row as its key
// (CollectingSink::Key), and the log.
struct LoadedCopy {
    std::multiset<std::string> rows;
    std::vector<std::string> log;
};

// Writes bytes to a file in dir, opens it and loads table, under a guard against a
// hang. Every row delivered must decode again from its locator to the same values.
LoadedCopy LoadDamagedCopy(const TempDir& dir, const Bytes& bytes, const std::string& table);

// Forty copies of bytes with twelve random bytes flipped in each, loaded. In the first
// thirty page 1 is spared, so that table is still found, and every row that
// intactRows names for the pages hit must come back; the other ten may hit the file
// header and the schema as well, and need only end.
using IntactRows =
    std::function<std::multiset<std::string>(const std::set<uint64_t>& flippedPages)>;
void ExpectFlippedCopiesKeepIntactRows(const TempDir& dir, const Bytes& bytes,
                                       const std::string& table, uint32_t pageSize, uint32_t seed,
                                       const IntactRows& intactRows);

// Damaged copies, each with its name.
using NamedCopies = std::vector<std::pair<std::string, Bytes>>;

// Adds count copies of bytes with forty random bytes flipped in each, page 1 spared.
void AddFlippedCopies(NamedCopies& copies, const Bytes& bytes, uint32_t pageSize, int count,
                      uint32_t seed);

// Loads the deleted rows of table from each copy under a guard against a hang: every row
// must say where it lies, on a page after the first of the pageCount, inside its page.
void ExpectDeletedRowsEndInPlace(const NamedCopies& copies, const std::string& table,
                                 size_t pageCount, uint32_t pageSize);

}  // namespace pw::test
