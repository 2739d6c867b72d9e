#pragma once
// Every version of the database's pages that lies on disk: the file, a hot rollback
// journal's original images and a write-ahead log's frames. The map answers "the bytes
// of page n as of snapshot s"; the format code reads through PageSource and never
// learns whether a page came from the file, a frame or a journal image.
//
// Snapshots, oldest first:
//   kFileAlone   the file's own bytes (for a hot journal: the half-written state)
//   0            the file after a hot journal's rollback: the state before the log
//   1..commits   the state after each commit of the log
//   commits + 1  with the frames after the last commit (never the current state)
// The current state is the last commit (0 without a log).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/open_settings.h"
#include "core/page_location.h"
#include "core/reader.h"
#include "core/rollback_journal.h"
#include "core/write_ahead_log.h"

namespace pw {

using PageBuffer = std::vector<uint8_t>;

// Where a page version that is not in the current state came from.
struct OlderVersion {
    uint32_t page = 0;
    PageLocation at;
    int64_t snapshot = 0;  // the snapshot it belongs to (kNoSnapshot: none)
    // Label parts: the frame (1-based) or the journal record's page.
    enum class Kind : uint8_t {
        FileBeforeLog,
        FileInterrupted,
        Commit,
        Uncommitted,
        AfterChecksumBreak,
        EarlierLog,
        Journal
    } kind = Kind::FileBeforeLog;
    uint32_t commit = 0;
    uint64_t frame = 0;
};

class PageVersions {
  public:
    static constexpr int64_t kFileAlone = -1;
    static constexpr int64_t kNoSnapshot = INT64_MIN;

    // The page's location as of snapshot, or nullopt when it reads from the file.
    std::optional<PageLocation> Find(uint64_t page, int64_t snapshot) const;
    // The page's bytes at a location outside the file (the file is PageSource's).
    std::span<const uint8_t> Bytes(PageLocation at, uint32_t pageSize, PageBuffer& scratch) const;
    // Pages in the database as of snapshot.
    uint64_t PageCount(int64_t snapshot) const;
    int64_t Current() const { return commits_; }
    // The oldest and newest snapshot that history can walk.
    int64_t FirstSnapshot() const { return rolledBack_ ? kFileAlone : 0; }
    int64_t LastSnapshot() const { return commits_ + (uncommitted_ ? 1 : 0); }

    // The pages whose bytes at snapshot differ from those at snapshot - 1 (for snapshot 0,
    // the pages a rollback restores), each once, ascending. From an index built once: a
    // walk back through the versions reads only what each one changed.
    std::span<const uint32_t> PagesWrittenAt(int64_t snapshot) const;

    // Where page n's bytes stand as of snapshot, the file included.
    PageLocation LocationAt(uint64_t page, int64_t snapshot) const;
    // The version page n reads from as of snapshot, for its label.
    OlderVersion VersionAt(uint64_t page, int64_t snapshot) const;

    // Every page version that the current state does not read, newest first.
    std::vector<OlderVersion> OlderVersions() const;
    static std::string Label(const OlderVersion& version);
    static std::string SnapshotLabel(int64_t snapshot, int64_t commits);

    const Reader* LogReader() const { return wal_.get(); }
    const Reader* JournalReader() const { return journal_.get(); }
    const WriteAheadLog* Log() const { return wal_ ? &log_ : nullptr; }
    const RollbackJournal* Journal() const { return journal_ ? &journalLog_ : nullptr; }
    // False for a journal whose transaction committed (its super-journal is gone).
    bool JournalRolledBack() const { return rolledBack_; }
    // Pages whose current bytes are not the file's.
    uint64_t PagesNewerThanFile() const;

  private:
    friend std::unique_ptr<PageVersions> OpenPageVersions(const std::string&, const Reader&,
                                                          uint64_t, uint32_t,
                                                          const VersionSettings&,
                                                          std::vector<std::string>&);
    struct Entry {
        uint32_t page;
        int64_t snapshot;  // from which the location holds
        PageLocation at;
        uint64_t frame;  // 1-based, 0 for a journal image
    };
    void ApplyJournal(std::unique_ptr<Reader> reader, RollbackJournal journal, bool rollBack);
    void ApplyLog(std::unique_ptr<Reader> reader, WriteAheadLog read,
                  std::vector<std::string>& log);
    void Sort();
    void IndexWrittenPages();
    const Entry* NewestEntry(uint64_t page, int64_t snapshot) const;

    const Reader* file_ = nullptr;
    uint64_t startOffset_ = 0;
    uint32_t pageSize_ = 0;
    uint64_t filePages_ = 0;
    uint64_t basePages_ = 0;         // snapshot 0
    uint64_t uncommittedPages_ = 0;  // snapshot commits + 1
    std::unique_ptr<Reader> wal_;
    std::unique_ptr<Reader> journal_;
    WriteAheadLog log_;
    RollbackJournal journalLog_;
    bool rolledBack_ = false;  // the journal is hot: snapshot 0 is its rollback
    int64_t commits_ = 0;
    bool uncommitted_ = false;
    std::vector<uint64_t> commitPages_;  // pages after commit k at [k - 1]
    std::vector<Entry> entries_;         // sorted by page, then snapshot; one per both
    std::vector<uint32_t> written_;      // entries' pages by snapshot, then page
    std::vector<size_t> writtenFrom_;    // snapshot s's pages start at written_[writtenFrom_[s]]
};

// Looks for the log and the journal that settings name, or those beside path, and reads
// what applies. Null when neither is there or used (the file alone is the database).
// Every finding and problem is added to log as one line.
std::unique_ptr<PageVersions> OpenPageVersions(const std::string& path, const Reader& file,
                                               uint64_t startOffset, uint32_t pageSize,
                                               const VersionSettings& settings,
                                               std::vector<std::string>& log);

// The log and journal to read with a probed file: those its settings name, or, for a log
// opened by itself, that file as the log and no journal.
VersionSettings VersionsToRead(const OpenSettings& settings);
// The reader of a probed file's own pages: none for a log opened by itself.
std::unique_ptr<Reader> OpenDatabaseReader(const OpenSettings& settings);

// What the log and journal beside a probed file hold, as the open will log it (empty:
// neither is there or used). Opens them and lets them go again.
std::vector<std::string> DescribePageVersions(const OpenSettings& settings);

}  // namespace pw
