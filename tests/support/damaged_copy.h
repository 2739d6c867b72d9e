#pragma once
// Damaged copies of a sound database, made and loaded as the damage tests need them.

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/temp_dir.h"

namespace pw::test {

// A copy of bytes with page (of pageSize bytes, from 1) all zeros.
Bytes ZeroedPage(const Bytes& bytes, uint64_t page, uint32_t pageSize);

// Flips count random bytes of bytes at or after firstByte; returns the pages they hit.
std::set<uint64_t> FlipRandomBytes(Bytes& bytes, std::mt19937& random, uint64_t firstByte,
                                   uint32_t pageSize, int count = 12);

// What a grid load of a damaged copy delivered: each row as its key, and the log.
struct LoadedCopy {
    std::multiset<std::string> rows;
    std::vector<std::string> log;
};

using RowKeyOf = std::function<std::string(const CollectingSink& sink, size_t row)>;

// Writes bytes to a file in dir, opens it and loads table, under a guard against a
// hang. Every row delivered must decode again from its locator to the same values.
LoadedCopy LoadDamagedCopy(const TempDir& dir, const Bytes& bytes, const std::string& table,
                           const RowKeyOf& key);

}  // namespace pw::test
