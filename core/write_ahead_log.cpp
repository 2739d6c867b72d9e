#include "core/write_ahead_log.h"

#include <span>

#include "core/byte_cursor.h"

namespace pw {
namespace {

// Log header (all fields big-endian):
//   0  4  magic: 0x377f0682 (checksum words little-endian) or 0x377f0683 (big-endian)
//   4  4  format version, 3007000
//   8  4  page size (a power of two, 512..65536, 65536 written as is)
//  12  4  checkpoint sequence
//  16  4  salt 1, incremented by every checkpoint that restarts the log
//  20  4  salt 2, random at every restart
//  24  8  checksum of bytes 0..23
//
// Frame header:
//   0  4  page number (0 never occurs in a valid frame)
//   4  4  for a commit frame, the database size in pages after the commit; else 0
//   8  8  the header's salts, or the frame belongs to another generation of the log
//  16  8  checksum of the header's checksum, frame bytes 0..7 and the page, running on
//         from the previous frame

uint32_t Word(const uint8_t* bytes, bool bigEndian) {
    if (bigEndian)
        return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
               bytes[3];
    return uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[1]} << 8 | bytes[0];
}

bool ValidPageSize(uint32_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

std::string At(uint64_t frame, uint64_t offset) {
    return "frame " + std::to_string(frame) + " (offset " + std::to_string(offset) + ")";
}

bool ReadHeader(const Reader& log, WriteAheadLog& wal) {
    uint8_t bytes[kWalHeaderSize] = {};
    if (log.Length() < kWalHeaderSize || !log.ReadAt(0, bytes, sizeof bytes)) {
        wal.problems.push_back("the log is shorter than its 32-byte header");
        return false;
    }
    ByteCursor cursor(bytes);
    const uint32_t magic = cursor.U32BE();
    wal.formatVersion = cursor.U32BE();
    wal.pageSize = cursor.U32BE();
    wal.checkpointSequence = cursor.U32BE();
    wal.salt1 = cursor.U32BE();
    wal.salt2 = cursor.U32BE();
    const uint32_t stored1 = cursor.U32BE();
    const uint32_t stored2 = cursor.U32BE();
    if (magic != kWalMagicLittleEndian && magic != kWalMagicBigEndian) {
        wal.problems.push_back("no log magic at offset 0");
        return false;
    }
    wal.bigEndianChecksum = magic == kWalMagicBigEndian;
    if (wal.formatVersion != kWalFormatVersion) {
        wal.problems.push_back("unknown log format version " + std::to_string(wal.formatVersion) +
                               " at offset 4");
        return false;
    }
    if (!ValidPageSize(wal.pageSize)) {
        wal.problems.push_back("page size " + std::to_string(wal.pageSize) +
                               " at offset 8 is not a power of two from 512 to 65536");
        return false;
    }
    uint32_t s1 = 0, s2 = 0;
    WalChecksum(wal.bigEndianChecksum, bytes, 24, s1, s2);
    if (s1 != stored1 || s2 != stored2) {
        wal.problems.push_back("the header checksum at offset 24 does not match");
        return false;
    }
    return true;
}

// Reads a frame's bytes through the reader; the span points into the file when it is in
// memory, so no frame is copied then.
std::span<const uint8_t> FrameBytes(const Reader& log, uint64_t offset, size_t size,
                                    std::vector<uint8_t>& scratch) {
    if (const uint8_t* data = log.Data()) return {data + offset, size};
    scratch.resize(size);
    if (!log.ReadAt(offset, scratch.data(), size)) return {};
    return scratch;
}

}  // namespace

void WalChecksum(bool bigEndian, const uint8_t* bytes, size_t n, uint32_t& s1, uint32_t& s2) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
        s1 += Word(bytes + i, bigEndian) + s2;
        s2 += Word(bytes + i + 4, bigEndian) + s1;
    }
}

uint64_t WriteAheadLog::FramesAfterLastCommit() const {
    uint64_t n = 0;
    for (const WalFrame& frame : frames)
        if (frame.state != FrameState::Committed) ++n;
    return n;
}

WriteAheadLog ReadWriteAheadLog(const Reader& log) {
    WriteAheadLog wal;
    wal.headerOk = ReadHeader(log, wal);
    if (!wal.headerOk) return wal;

    const uint64_t frameSize = kWalFrameHeaderSize + wal.pageSize;
    const uint64_t length = log.Length();
    const uint64_t slots = (length - kWalHeaderSize) / frameSize;
    wal.trailingBytes = (length - kWalHeaderSize) % frameSize;
    wal.frames.reserve(static_cast<size_t>(slots));

    uint8_t header[kWalHeaderSize] = {};
    log.ReadAt(0, header, sizeof header);
    uint32_t s1 = Word(header + 24, true), s2 = Word(header + 28, true);
    bool chainHolds = true;
    uint32_t commit = 1;
    std::vector<uint8_t> scratch;
    for (uint64_t n = 1; n <= slots; ++n) {
        WalFrame frame;
        frame.offset = kWalHeaderSize + (n - 1) * frameSize;
        std::span<const uint8_t> bytes = FrameBytes(log, frame.offset, frameSize, scratch);
        if (bytes.empty()) break;
        ByteCursor cursor(bytes);
        frame.page = cursor.U32BE();
        frame.sizeAfterCommit = cursor.U32BE();
        const bool ownSalts = cursor.U32BE() == wal.salt1 && cursor.U32BE() == wal.salt2;
        const uint32_t stored1 = cursor.U32BE(), stored2 = cursor.U32BE();
        if (chainHolds) {
            if (!ownSalts) {
                // The usual end of a log that a checkpoint restarted.
                chainHolds = false;
                wal.problems.push_back(At(n, frame.offset) +
                                       " carries other salts than the header (an earlier "
                                       "log's); this and later frames are history only");
            } else {
                WalChecksum(wal.bigEndianChecksum, bytes.data(), 8, s1, s2);
                WalChecksum(wal.bigEndianChecksum, bytes.data() + kWalFrameHeaderSize, wal.pageSize,
                            s1, s2);
                if (frame.page == 0 || s1 != stored1 || s2 != stored2) {
                    chainHolds = false;
                    wal.problems.push_back(
                        (frame.page == 0 ? "page number 0 in " : "checksum fails at ") +
                        At(n, frame.offset) + "; this and later frames are history only");
                }
            }
        }
        if (chainHolds) {
            frame.commit = commit;
            if (frame.sizeAfterCommit != 0) {
                wal.validFrames = n;
                wal.commits = commit++;
                wal.databasePages = frame.sizeAfterCommit;
            }
        }
        frame.state = !ownSalts    ? FrameState::EarlierGeneration
                      : chainHolds ? FrameState::AfterLastCommit
                                   : FrameState::AfterChecksumBreak;
        wal.frames.push_back(frame);
    }
    for (uint64_t i = 0; i < wal.validFrames && i < wal.frames.size(); ++i)
        wal.frames[i].state = FrameState::Committed;
    for (WalFrame& frame : wal.frames)
        if (frame.state != FrameState::Committed) frame.commit = 0;
    if (wal.trailingBytes)
        wal.problems.push_back("the log ends " + std::to_string(wal.trailingBytes) +
                               " bytes into frame " + std::to_string(slots + 1) +
                               ", which is ignored");
    return wal;
}

}  // namespace pw
