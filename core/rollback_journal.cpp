#include "core/rollback_journal.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/byte_cursor.h"

namespace pw {
namespace {

// Journal header (big-endian), at offset 0 and again at a sector boundary for every
// later segment; it fills a whole sector:
//   0  8  magic d9 d5 05 f9 20 a1 63 d7
//   8  4  records in this segment (0xffffffff: as many as the file holds)
//  12  4  nonce that seeds every record checksum of the segment
//  16  4  database size in pages before the transaction
//  20  4  sector size (a power of two, 32..65536)
//  24  4  page size (a power of two, 512..65536)
//
// Record: 4 page number, page size bytes of the original page, 4 checksum: the nonce
// plus every 200th byte of the page, from page size - 200 down to (not including) 0.
struct SegmentHeader {
    uint32_t records = 0;
    uint32_t nonce = 0;
    uint32_t pages = 0;
    uint32_t sectorSize = 0;
    uint32_t pageSize = 0;
};

bool PowerOfTwoIn(uint32_t value, uint32_t low, uint32_t high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

bool ReadSegmentHeader(const Reader& journal, uint64_t offset, SegmentHeader& header) {
    uint8_t bytes[28] = {};
    if (!journal.ReadAt(offset, bytes, sizeof bytes)) return false;
    if (std::memcmp(bytes, kJournalMagic, sizeof kJournalMagic) != 0) return false;
    ByteCursor cursor(bytes, 8);
    header.records = cursor.U32BE();
    header.nonce = cursor.U32BE();
    header.pages = cursor.U32BE();
    header.sectorSize = cursor.U32BE();
    header.pageSize = cursor.U32BE();
    return true;
}

// A journal of one database in a transaction over several ends with the name of the
// transaction's super-journal, written after the last record:
//   end - 16 - n - 4  4  the page number of the lock byte page (not used here)
//   end - 16 - n      n  the super-journal's path, not 0-terminated
//   end - 16          4  n
//   end - 12          4  the sum of the name's bytes
//   end - 8           8  the journal magic
// A name whose length, sum or magic does not hold is no name, as SQLite reads it.
std::string ReadSuperJournalName(const Reader& journal) {
    constexpr uint64_t kLongestName = 65536;
    const uint64_t length = journal.Length();
    uint8_t tail[16] = {};
    if (length < 16 || !journal.ReadAt(length - 16, tail, sizeof tail)) return {};
    if (std::memcmp(tail + 8, kJournalMagic, sizeof kJournalMagic) != 0) return {};
    ByteCursor cursor(tail);
    const uint32_t size = cursor.U32BE();
    const uint32_t sum = cursor.U32BE();
    if (size == 0 || size > kLongestName || size > length - 16) return {};
    std::string name(size, '\0');
    if (!journal.ReadAt(length - 16 - size, name.data(), size)) return {};
    // SQLite sums the name as chars, whose sign the platform chooses: either sum is its.
    uint32_t unsignedSum = 0, signedSum = 0;
    for (char c : name) {
        unsignedSum += static_cast<uint8_t>(c);
        signedSum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    if (sum != unsignedSum && sum != signedSum) return {};
    // A name ends at its first 0 byte.
    name.resize(std::strlen(name.c_str()));
    return name;
}

uint32_t RecordChecksum(uint32_t nonce, const uint8_t* page, uint32_t pageSize) {
    uint32_t sum = nonce;
    for (int64_t i = int64_t{pageSize} - 200; i > 0; i -= 200) sum += page[i];
    return sum;
}

}  // namespace

uint64_t RollbackJournal::RestoredPages() const {
    return static_cast<uint64_t>(std::count_if(records.begin(), records.end(),
                                               [](const JournalRecord& r) { return r.restores; }));
}

void KeepAsHistoryOnly(RollbackJournal& journal) {
    for (JournalRecord& record : journal.records) record.restores = false;
}

RollbackJournal ReadRollbackJournal(const Reader& journal) {
    RollbackJournal result;
    SegmentHeader first;
    if (!ReadSegmentHeader(journal, 0, first)) {
        result.problems.push_back("no journal header at offset 0: nothing to roll back");
        return result;
    }
    if (!PowerOfTwoIn(first.sectorSize, 32, 65536) || !PowerOfTwoIn(first.pageSize, 512, 65536)) {
        result.problems.push_back("the journal header at offset 0 is torn (sector size " +
                                  std::to_string(first.sectorSize) + ", page size " +
                                  std::to_string(first.pageSize) + "): nothing to roll back");
        return result;
    }
    result.hot = true;
    result.pageSize = first.pageSize;
    result.sectorSize = first.sectorSize;
    result.initialPages = first.pages;
    result.superJournal = ReadSuperJournalName(journal);

    const uint64_t length = journal.Length();
    const uint64_t recordSize = 8 + uint64_t{first.pageSize};
    std::vector<uint8_t> image(first.pageSize);
    std::unordered_set<uint32_t> restored;
    uint64_t offset = 0;
    SegmentHeader segment = first;
    bool playing = true;
    while (offset < length) {
        if (offset != 0 && !ReadSegmentHeader(journal, offset, segment)) break;
        if (segment.pageSize != first.pageSize || segment.sectorSize != first.sectorSize) {
            result.problems.push_back("journal header at offset " + std::to_string(offset) +
                                      " disagrees with the first; playback ends there");
            break;
        }
        ++result.headers;
        offset += first.sectorSize;
        uint64_t count = segment.records;
        if (count == 0xffffffff) count = (length - std::min(length, offset)) / recordSize;
        for (uint64_t r = 0; r < count; ++r, offset += recordSize) {
            if (offset + recordSize > length) {
                result.problems.push_back("journal record at offset " + std::to_string(offset) +
                                          " is cut off by the end of the file");
                offset = length;
                break;
            }
            uint8_t number[4] = {}, stored[4] = {};
            journal.ReadAt(offset, number, 4);
            journal.ReadAt(offset + 4, image.data(), image.size());
            journal.ReadAt(offset + 4 + first.pageSize, stored, 4);
            JournalRecord record{offset, ByteCursor(number).U32BE(), false};
            const bool sound =
                record.page != 0 && RecordChecksum(segment.nonce, image.data(), first.pageSize) ==
                                        ByteCursor(stored).U32BE();
            if (!sound && playing) {
                result.problems.push_back("journal record at offset " + std::to_string(offset) +
                                          " fails its checksum; playback stops there");
                playing = false;
            }
            record.restores =
                playing && record.page <= first.pages && restored.insert(record.page).second;
            if (sound) result.records.push_back(record);
        }
        // The next segment starts at the next sector boundary.
        offset = (offset + first.sectorSize - 1) / first.sectorSize * first.sectorSize;
    }
    return result;
}

}  // namespace pw
