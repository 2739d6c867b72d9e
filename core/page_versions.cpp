/*
 * Records, for each page of a database file, where its image lies at each snapshot: in the file, a
 * hot rollback journal or a write-ahead log. OpenPageVersions opens the journal first and the log
 * second. ApplyJournal adds snapshot-0 entries for restoring records, and ApplyLog adds one entry
 * per committed frame plus entries at commits + 1 for frames after the last commit. Sort must
 * follow both, since it orders entries by page and snapshot, keeps one per pair and builds the
 * per-snapshot index. Find, VersionAt and OlderVersions then answer from the sorted entries, and
 * Bytes reads an image from its source.
 */
#include "core/page_versions.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"

namespace pw {
namespace {

uint64_t FilePages(const Reader& file, uint64_t startOffset, uint32_t pageSize) {
    const uint64_t length = file.Length();
    if (pageSize == 0 || length <= startOffset) return 0;
    // A partial page at the end counts as a page: length 10000 with page size 4096 gives 3.
    return (length - startOffset + pageSize - 1) / pageSize;
}

std::string Beside(const std::string& path, const char* suffix) {
    // An empty path gives an empty name, so no companion file is looked for.
    return path.empty() ? std::string() : path + suffix;
}

// The companion file: the named one, or the one beside path. Null when there is none to
// read; a named file that cannot be read says so.
std::unique_ptr<Reader> OpenCompanion(const std::string& named, const std::string& beside,
                                      const char* what, std::vector<std::string>& log) {
    // A named file is preferred over the one beside the database.
    const std::string& path = named.empty() ? beside : named;
    if (path.empty()) return nullptr;
    std::optional<FileStatus> status = StatPath(path);
    // A missing or empty file is reported only when it was named; an absent file beside the
    // database is not a problem.
    if (!status || status->size == 0) {
        if (!named.empty()) log.push_back(std::string(what) + ": " + path + " not found or empty");
        return nullptr;
    }
    // Mapped, not read into memory: a log may be larger than the database, and only the
    // frames a read needs should be brought in.
    std::unique_ptr<Reader> reader = OpenReader(path, ReaderKind::MemoryMapped);
    // Falls back to a disk reader when the file cannot be mapped.
    if (!reader) reader = OpenReader(path, ReaderKind::Disk);
    if (!reader) log.push_back(std::string(what) + ": " + path + " cannot be opened");
    return reader;
}

// A transaction over several databases committed once its super-journal is gone: SQLite
// then rolls none of its journals back. The name is a path as the writing process saw
// it, looked for as it stands (a relative one from the working folder).
bool SuperJournalStands(const std::string& name, std::vector<std::string>& log) {
    // With no super-journal named, the journal is treated as standing and may be rolled back.
    if (name.empty()) return true;
    if (StatPath(name)) {
        log.push_back("Journal: its super-journal " + name +
                      " exists: the transaction over "
                      "several databases did not commit");
        return true;
    }
    log.push_back("Journal: its super-journal " + name +
                  " is missing: the transaction over "
                  "several databases committed, nothing is rolled back; the journal's pages "
                  "are history only");
    return false;
}

}  // namespace

// Returns the entry of page with the largest snapshot not above snapshot. upper_bound finds the
// first entry after the key, and the one before it is the answer only if it belongs to the same
// page. With entries (5,0), (5,2) and (5,4), asking for (5,3) gives (5,2). With (5,4) and (6,2)
// present, asking for (6,1) lands on (5,4) and gives null.
const PageVersions::Entry* PageVersions::NewestEntry(uint64_t page, int64_t snapshot) const {
    // A page a thousand commits wrote has a thousand entries: found by halving, not in turn.
    auto after = std::upper_bound(entries_.begin(), entries_.end(), std::pair(page, snapshot),
                                  [](const std::pair<uint64_t, int64_t>& key, const Entry& e) {
                                      return key.first != e.page ? key.first < e.page
                                                                 : key.second < e.snapshot;
                                  });
    if (after == entries_.begin()) return nullptr;
    const Entry& found = *std::prev(after);
    return found.page == page ? &found : nullptr;
}

std::optional<PageLocation> PageVersions::Find(uint64_t page, int64_t snapshot) const {
    if (const Entry* found = NewestEntry(page, snapshot)) return found->at;
    return std::nullopt;
}

std::span<const uint32_t> PageVersions::PagesWrittenAt(int64_t snapshot) const {
    // writtenFrom_ holds commits + 3 bounds, so any snapshot outside 0 .. commits + 1 yields an
    // empty span.
    if (snapshot < 0 || static_cast<uint64_t>(snapshot) + 1 >= writtenFrom_.size()) return {};
    const size_t from = writtenFrom_[static_cast<size_t>(snapshot)];
    const size_t to = writtenFrom_[static_cast<size_t>(snapshot) + 1];
    return std::span<const uint32_t>(written_).subspan(from, to - from);
}

PageLocation PageVersions::LocationAt(uint64_t page, int64_t snapshot) const {
    if (std::optional<PageLocation> at = Find(page, snapshot)) return *at;
    // With no entry, the page's image is its own place in the database file.
    return {PageOrigin::File, startOffset_ + (page - 1) * pageSize_};
}

// Labels the image a page has at snapshot: an image from the file, the journal, a commit or the
// uncommitted frames.
OlderVersion PageVersions::VersionAt(uint64_t page, int64_t snapshot) const {
    OlderVersion version{static_cast<uint32_t>(page), LocationAt(page, snapshot), snapshot};
    const Entry* found = NewestEntry(page, snapshot);
    if (!found) {
        // The file's image is the interrupted transaction's only when asked for kFileAlone after a
        // rollback.
        version.kind = snapshot == kFileAlone && rolledBack_ ? OlderVersion::Kind::FileInterrupted
                                                             : OlderVersion::Kind::FileBeforeLog;
    } else if (found->at.origin == PageOrigin::Journal) {
        version.kind = OlderVersion::Kind::Journal;
    } else {
        // Entries above commits_ come from frames after the last commit, all stored at commits +
        // 1.
        version.kind = found->snapshot > commits_ ? OlderVersion::Kind::Uncommitted
                                                  : OlderVersion::Kind::Commit;
        version.commit = static_cast<uint32_t>(found->snapshot);
        version.frame = found->frame;
    }
    return version;
}

std::span<const uint8_t> PageVersions::Bytes(PageLocation at, uint32_t pageSize,
                                             PageBuffer& scratch) const {
    // The reader is chosen by origin; file_ serves File images.
    const Reader* source = at.origin == PageOrigin::Wal       ? wal_.get()
                           : at.origin == PageOrigin::Journal ? journal_.get()
                                                              : file_;
    // The image must lie whole within its source, and a missing source gives an empty span.
    if (!source || at.offset + pageSize > source->Length()) return {};
    if (const uint8_t* data = source->Data()) return {data + at.offset, pageSize};
    scratch.resize(pageSize);
    if (!source->ReadAt(at.offset, scratch.data(), pageSize)) return {};
    return {scratch.data(), pageSize};
}

uint64_t PageVersions::PageCount(int64_t snapshot) const {
    // kFileAlone and below give the file as it lies, 0 gives the state after any rollback, and
    // above commits gives the uncommitted size. Commit n reads commitPages_[n - 1], so snapshot 3
    // reads commitPages_[2].
    if (snapshot <= kFileAlone) return filePages_;
    if (snapshot == 0) return basePages_;
    if (snapshot > commits_) return uncommittedPages_;
    return commitPages_[static_cast<size_t>(snapshot - 1)];
}

// Counts pages whose newest entry at or before the current snapshot comes from the log or journal
// and lies within the current page count.
uint64_t PageVersions::PagesNewerThanFile() const {
    uint64_t n = 0;
    const int64_t current = Current();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        // The entry is the page's newest at current when the next entry is another page's or lies
        // past current. With entries (7,1) and (7,3) and current at 2, only (7,1) counts.
        const bool lastOfPage = i + 1 == entries_.size() || entries_[i + 1].page != e.page ||
                                entries_[i + 1].snapshot > current;
        if (e.snapshot <= current && lastOfPage && e.page <= PageCount(current)) ++n;
    }
    return n;
}

void PageVersions::Sort() {
    // The stable sort keeps log order among equal keys, so the frame written last in a commit
    // stays last in its run, and the loop below keeps exactly that one.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.page != b.page ? a.page < b.page : a.snapshot < b.snapshot;
    });
    // Several frames of one page in one commit: the last one written is the page's.
    auto sameVersion = [](const Entry& a, const Entry& b) {
        return a.page == b.page && a.snapshot == b.snapshot;
    };
    std::vector<Entry> newest;
    newest.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (i + 1 == entries_.size() || !sameVersion(entries_[i], entries_[i + 1]))
            newest.push_back(entries_[i]);
    entries_ = std::move(newest);
    // The index is rebuilt from the deduplicated entries, since it stores positions into them.
    IndexWrittenPages();
}

void PageVersions::IndexWrittenPages() {
    // Counting sort of the pages by the snapshot that wrote them (0 .. commits + 1).
    const size_t snapshots = static_cast<size_t>(commits_) + 2;
    writtenFrom_.assign(snapshots + 1, 0);
    for (const Entry& e : entries_) ++writtenFrom_[static_cast<size_t>(e.snapshot) + 1];
    for (size_t s = 1; s <= snapshots; ++s) writtenFrom_[s] += writtenFrom_[s - 1];
    written_.resize(entries_.size());
    std::vector<size_t> next(writtenFrom_.begin(), writtenFrom_.end() - 1);
    // Entries are sorted by page, so each snapshot's pages come out in ascending order.
    for (const Entry& e : entries_) written_[next[static_cast<size_t>(e.snapshot)]++] = e.page;
}

void PageVersions::ApplyJournal(std::unique_ptr<Reader> reader, RollbackJournal journal,
                                bool rollBack) {
    journal_ = std::move(reader);
    journalLog_ = std::move(journal);
    rolledBack_ = rollBack;
    // After a rollback, the base page count returns to the size before the interrupted
    // transaction.
    if (rollBack) basePages_ = journalLog_.initialPages;
    for (const JournalRecord& record : journalLog_.records)
        if (record.restores)
            entries_.push_back({record.page, 0, {PageOrigin::Journal, record.ImageOffset()}, 0});
}

void PageVersions::ApplyLog(std::unique_ptr<Reader> reader, WriteAheadLog read,
                            std::vector<std::string>& log) {
    wal_ = std::move(reader);
    log_ = std::move(read);
    commits_ = log_.commits;
    // Every page a commit adds past the file's end is written to the log, so no size can
    // exceed the file's pages plus the log's frames: a larger one (or a page number past
    // it) is damage, and taken at its word would make every walk allocate and loop over
    // pages that exist nowhere.
    uint64_t largest = std::max(filePages_, basePages_);
    // The upper bound counts one page for each committed frame and each frame after the last
    // commit, added to the larger of the file and base sizes.
    for (const WalFrame& frame : log_.frames)
        if (frame.state == FrameState::Committed || frame.state == FrameState::AfterLastCommit)
            ++largest;
    uncommittedPages_ = basePages_;
    bool saidPastLargest = false;  // one line, however many such frames
    for (size_t i = 0; i < log_.frames.size(); ++i) {
        const WalFrame& frame = log_.frames[i];
        // Such a frame is still entered, but every page count below is capped at largest, so
        // Contains never reaches its page.
        if (frame.page > largest && !saidPastLargest &&
            (frame.state == FrameState::Committed || frame.state == FrameState::AfterLastCommit)) {
            saidPastLargest = true;
            log.push_back("WAL: frame " + std::to_string(i + 1) + " (offset " +
                          std::to_string(frame.offset) + ") names page " +
                          std::to_string(frame.page) + ", past the " + std::to_string(largest) +
                          " pages the file and the log can hold; such pages are never read");
        }
        if (frame.state == FrameState::Committed) {
            // Frame numbers are 1-based positions in the log.
            entries_.push_back(
                {frame.page, frame.commit, {PageOrigin::Wal, frame.PageOffset()}, i + 1});
            // A frame that carries a size closes its commit, and the size, capped at largest,
            // becomes that commit's page count.
            if (frame.sizeAfterCommit) {
                commitPages_.push_back(std::min<uint64_t>(frame.sizeAfterCommit, largest));
                uncommittedPages_ = commitPages_.back();
            }
        } else if (frame.state == FrameState::AfterLastCommit) {
            // Frames after the last commit share snapshot commits + 1, and that snapshot's page
            // count grows to the highest page they write. Frames in other states get no entry.
            uncommitted_ = true;
            entries_.push_back(
                {frame.page, commits_ + 1, {PageOrigin::Wal, frame.PageOffset()}, i + 1});
            uncommittedPages_ =
                std::max<uint64_t>(uncommittedPages_, std::min<uint64_t>(frame.page, largest));
        }
    }
}

// Lists every image that is not a page's image at the current snapshot. Log images come first,
// then journal and file images, then images from an earlier log.
std::vector<OlderVersion> PageVersions::OlderVersions() const {
    std::vector<OlderVersion> older;
    const int64_t current = Current();
    auto isCurrent = [&](uint32_t page, PageLocation at) {
        if (page > PageCount(current)) return false;
        std::optional<PageLocation> now = Find(page, current);
        return now && now->origin == at.origin && now->offset == at.offset;
    };
    // The frames are walked backwards, so the stable sort below keeps later frames ahead of
    // earlier ones of equal rank.
    for (size_t i = log_.frames.size(); i-- > 0;) {
        const WalFrame& frame = log_.frames[i];
        const PageLocation at{PageOrigin::Wal, frame.PageOffset()};
        // Frames naming page 0, frames with no log reader, and frames that are still current are
        // skipped.
        if (!wal_ || frame.page == 0 || isCurrent(frame.page, at)) continue;
        OlderVersion version{frame.page, at, kNoSnapshot};
        version.frame = i + 1;
        switch (frame.state) {
            case FrameState::Committed:
                version.kind = OlderVersion::Kind::Commit;
                version.commit = frame.commit;
                version.snapshot = frame.commit;
                break;
            case FrameState::AfterLastCommit:
                version.kind = OlderVersion::Kind::Uncommitted;
                version.snapshot = commits_ + 1;
                break;
            case FrameState::AfterChecksumBreak:
                version.kind = OlderVersion::Kind::AfterChecksumBreak;
                break;
            case FrameState::EarlierGeneration:
                version.kind = OlderVersion::Kind::EarlierLog;
                break;
        }
        older.push_back(version);
    }
    // Newest first: what the log wrote after the valid end, then the commits downwards.
    std::stable_sort(older.begin(), older.end(), [](const OlderVersion& a, const OlderVersion& b) {
        // Earlier-log images rank lowest and images with no snapshot, such as those after a
        // checksum break, rank highest; the rest rank by their snapshot.
        auto rank = [](const OlderVersion& v) {
            return v.kind == OlderVersion::Kind::EarlierLog ? INT64_MIN
                   : v.snapshot == kNoSnapshot              ? INT64_MAX
                                                            : v.snapshot;
        };
        return rank(a) > rank(b);
    });
    // The journal and file images are inserted before the first earlier-log image, or at the end
    // if there is none.
    auto earlier = std::find_if(older.begin(), older.end(), [](const OlderVersion& v) {
        return v.kind == OlderVersion::Kind::EarlierLog;
    });
    std::vector<OlderVersion> base;
    for (const JournalRecord& record : journalLog_.records) {
        const PageLocation at{PageOrigin::Journal, record.ImageOffset()};
        if (!journal_ || isCurrent(record.page, at)) continue;
        // A restoring journal record belongs to snapshot 0; any other record has no snapshot.
        OlderVersion version{record.page, at, record.restores ? 0 : kNoSnapshot};
        version.kind = OlderVersion::Kind::Journal;
        base.push_back(version);
    }
    for (uint64_t page = 1; page <= filePages_; ++page) {
        // A file page is superseded when it lies past the current page count or an entry replaces
        // it at current.
        const bool superseded = page > PageCount(current) || Find(page, current).has_value();
        if (!superseded) continue;
        // The file's image counts as interrupted when the journal restores the page or, after a
        // rollback, the page lies past the size before the transaction.
        const bool rolledBack = Find(page, 0).has_value() || (rolledBack_ && page > basePages_);
        OlderVersion version{static_cast<uint32_t>(page),
                             {PageOrigin::File, startOffset_ + (page - 1) * pageSize_},
                             rolledBack ? kFileAlone : 0};
        version.kind =
            rolledBack ? OlderVersion::Kind::FileInterrupted : OlderVersion::Kind::FileBeforeLog;
        base.push_back(version);
    }
    older.insert(earlier, base.begin(), base.end());
    return older;
}

std::string PageVersions::Label(const OlderVersion& v) {
    // The frame text is built once and used only by the kinds that name a frame.
    const std::string frame = "(frame " + std::to_string(v.frame) + ")";
    switch (v.kind) {
        case OlderVersion::Kind::FileBeforeLog:
            return "file (before the WAL)";
        case OlderVersion::Kind::FileInterrupted:
            return "file (interrupted transaction)";
        case OlderVersion::Kind::Commit:
            return "commit " + std::to_string(v.commit) + " " + frame;
        case OlderVersion::Kind::Uncommitted:
            return "uncommitted " + frame;
        case OlderVersion::Kind::AfterChecksumBreak:
            return "after a checksum break " + frame;
        case OlderVersion::Kind::EarlierLog:
            return "earlier WAL " + frame;
        case OlderVersion::Kind::Journal:
            return "journal (page " + std::to_string(v.page) + ")";
    }
    return {};
}

std::unique_ptr<PageVersions> OpenPageVersions(const std::string& path, const Reader& file,
                                               uint64_t startOffset, uint32_t pageSize,
                                               const VersionSettings& settings,
                                               std::vector<std::string>& log) {
    // Sets up the versions with no companion applied: all three page counts equal the file's pages
    // until a journal or log changes them.
    auto versions = std::make_unique<PageVersions>();
    versions->file_ = &file;
    versions->startOffset_ = startOffset;
    versions->pageSize_ = pageSize;
    versions->filePages_ = FilePages(file, startOffset, pageSize);
    versions->basePages_ = versions->filePages_;
    versions->uncommittedPages_ = versions->filePages_;
    bool used = false;

    std::unique_ptr<Reader> journal =
        settings.useJournal
            ? OpenCompanion(settings.journalPath, Beside(path, "-journal"), "Journal", log)
            : nullptr;
    if (journal) {
        RollbackJournal read = ReadRollbackJournal(*journal);
        for (const std::string& problem : read.problems) log.push_back("Journal: " + problem);
        // A hot journal whose page size differs from the file's is not applied; a journal that is
        // not hot is not applied at all.
        if (read.hot && read.pageSize != pageSize) {
            log.push_back("Journal: page size " + std::to_string(read.pageSize) +
                          " differs from the file's " + std::to_string(pageSize) +
                          "; the journal is not applied");
        } else if (read.hot && !SuperJournalStands(read.superJournal, log)) {
            KeepAsHistoryOnly(read);
            versions->ApplyJournal(std::move(journal), std::move(read), false);
            used = true;
        } else if (read.hot) {
            log.push_back("Journal: hot, " + std::to_string(read.RestoredPages()) +
                          " pages rolled back to their state before the interrupted "
                          "transaction; " +
                          std::to_string(read.initialPages) + " pages before it");
            versions->ApplyJournal(std::move(journal), std::move(read), true);
            used = true;
        }
    }

    std::unique_ptr<Reader> wal =
        settings.useWal ? OpenCompanion(settings.walPath, Beside(path, "-wal"), "WAL", log)
                        : nullptr;
    if (wal) {
        WriteAheadLog read = ReadWriteAheadLog(*wal);
        for (const std::string& problem : read.problems) log.push_back("WAL: " + problem);
        // The page-size check is skipped when the file's page size is 0.
        if (read.headerOk && pageSize != 0 && read.pageSize != pageSize) {
            log.push_back("WAL: page size " + std::to_string(read.pageSize) +
                          " differs from the file's " + std::to_string(pageSize) +
                          "; the log is not used");
        } else if (read.headerOk) {
            versions->ApplyLog(std::move(wal), std::move(read), log);
            used = true;
        }
    }
    // Neither companion was applied, so there are no versions to give.
    if (!used) return nullptr;
    // Sort runs only after both Apply calls, since each one appends to entries_.
    versions->Sort();
    if (const WriteAheadLog* applied = versions->Log()) {
        std::string line = "WAL: " + std::to_string(applied->frames.size()) + " frames, " +
                           std::to_string(applied->commits) + " commits, " +
                           std::to_string(versions->PagesNewerThanFile()) +
                           " pages newer than the file";
        // The frames after the last commit are added to the summary only when there are any.
        if (uint64_t after = applied->FramesAfterLastCommit())
            line += "; " + std::to_string(after) + " frames after the last commit ignored";
        log.push_back(line);
    }
    return versions;
}

VersionSettings VersionsToRead(const OpenSettings& settings) {
    // In log-alone mode the given path itself is read as the WAL, and no journal is read.
    if (!settings.logAlone) return settings.versions;
    VersionSettings alone;
    alone.walPath = settings.path;
    alone.useJournal = false;
    return alone;
}

std::unique_ptr<Reader> OpenDatabaseReader(const OpenSettings& settings) {
    // In log-alone mode the database reader is a Reader_Empty instead of the file at path, which
    // VersionsToRead treats as the log.
    if (settings.logAlone) return std::make_unique<Reader_Empty>();
    return OpenReader(settings.path);
}

std::vector<std::string> DescribePageVersions(const OpenSettings& settings) {
    std::vector<std::string> lines;
    // Only format 3 with a positive page size has companion files to describe; the versions built
    // are discarded and only their log lines are returned.
    if (settings.format != FileFormat::Format3 || settings.pageSize <= 0) return lines;
    std::unique_ptr<Reader> file = OpenDatabaseReader(settings);
    if (!file) return lines;
    OpenPageVersions(settings.path, *file, settings.startOffset,
                     static_cast<uint32_t>(settings.pageSize), VersionsToRead(settings), lines);
    return lines;
}

}  // namespace pw
