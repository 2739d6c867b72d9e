#pragma once
// A write-ahead log read as SQLite reads it when it recovers its index: the header's
// salts and a checksum that runs on from frame to frame decide which frames count, and
// the last commit frame of that unbroken run ends the log. Frames past it are kept
// apart, as what they are, for the history of the database; none is copied.

#include <cstdint>
#include <string>
#include <vector>

#include "core/reader.h"

namespace pw {

inline constexpr uint32_t kWalMagicLittleEndian = 0x377f0682;
inline constexpr uint32_t kWalMagicBigEndian = 0x377f0683;
inline constexpr uint32_t kWalFormatVersion = 3007000;
inline constexpr uint64_t kWalHeaderSize = 32;
inline constexpr uint64_t kWalFrameHeaderSize = 24;

// Where a frame stands: in the log SQLite would read, or left over for history.
enum class FrameState : uint8_t {
    Committed,           // inside the valid log, at or before the last commit
    AfterLastCommit,     // valid chain, but no commit frame follows it
    AfterChecksumBreak,  // header's salts, after the first frame whose checksum fails
    EarlierGeneration,   // other salts: left behind by a log that a checkpoint restarted
};

struct WalFrame {
    uint64_t offset = 0;  // of the frame header; the page follows it
    uint32_t page = 0;
    uint32_t sizeAfterCommit = 0;  // pages in the database after this commit; 0 otherwise
    uint32_t commit = 0;           // 1-based commit the frame belongs to (Committed only)
    FrameState state = FrameState::Committed;

    uint64_t PageOffset() const { return offset + kWalFrameHeaderSize; }
};

struct WriteAheadLog {
    bool headerOk = false;
    bool bigEndianChecksum = false;
    uint32_t formatVersion = 0;
    uint32_t pageSize = 0;
    uint32_t checkpointSequence = 0;
    uint32_t salt1 = 0;
    uint32_t salt2 = 0;

    // Every whole frame slot of the file, in file order (frame n is frames[n - 1]).
    std::vector<WalFrame> frames;
    uint64_t validFrames = 0;  // frames up to and including the last commit frame
    uint32_t commits = 0;
    uint32_t databasePages = 0;  // size after the last commit (0: no commit)
    uint64_t trailingBytes = 0;  // a torn last frame
    // Why the log or its valid part ends where it does, naming frame and offset.
    std::vector<std::string> problems;

    uint64_t FramesAfterLastCommit() const;
};

// Reads the log's header and indexes its frames. A log that is not one (bad magic,
// version, page size or header checksum) comes back with headerOk false and a problem.
WriteAheadLog ReadWriteAheadLog(const Reader& log);

// SQLite's log checksum: two running sums over pairs of 32-bit words in the byte
// order the magic chose. n must be a multiple of 8.
void WalChecksum(bool bigEndian, const uint8_t* bytes, size_t n, uint32_t& s1, uint32_t& s2);

}  // namespace pw
