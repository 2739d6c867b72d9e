#pragma once
// A rollback journal read as SQLite plays it back when it finds it hot: each record
// holds a page as it stood before the interrupted transaction, and the first record
// of a page is its original. Records are indexed where they lie, never copied.

#include <cstdint>
#include <string>
#include <vector>

#include "core/reader.h"

namespace pw {

inline constexpr uint8_t kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

struct JournalRecord {
    uint64_t offset = 0;  // of the record; the page image follows its 4-byte page number
    uint32_t page = 0;
    // The first valid record of its page within the database's initial size: the one a
    // rollback writes back. Others are history only.
    bool restores = false;

    uint64_t ImageOffset() const { return offset + 4; }
};

struct RollbackJournal {
    bool hot = false;  // a header SQLite would play back
    uint32_t pageSize = 0;
    uint32_t sectorSize = 0;
    uint32_t initialPages = 0;  // database size before the transaction (first header)
    uint32_t headers = 0;
    // The super-journal of a transaction over several databases, as the journal's end
    // names it (empty: none). Its absence means that transaction committed.
    std::string superJournal;
    std::vector<JournalRecord> records;
    // Why playback ends where it does, naming the offset.
    std::vector<std::string> problems;

    uint64_t RestoredPages() const;
};

// Leaves every record as history only: the transaction it would undo committed.
void KeepAsHistoryOnly(RollbackJournal& journal);

// Reads the journal's headers and records. A journal whose first header is not whole
// and valid is not hot: a rollback would do nothing with it.
RollbackJournal ReadRollbackJournal(const Reader& journal);

}  // namespace pw
