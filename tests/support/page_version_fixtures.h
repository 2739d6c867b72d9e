#pragma once
// Databases with a write-ahead log or a hot rollback journal beside them, made by SQLite
// itself. A log survives only while a connection holds the database open (closing it
// checkpoints the log and removes it), so a session copies the files while it is open.

#include <cstdint>
#include <string>

struct sqlite3;

namespace pw::test {

class WalSession {
  public:
    // Creates path in WAL mode with automatic checkpoints off and secure_delete as given.
    WalSession(const std::string& path, int pageSize = 4096, bool secureDelete = false);
    ~WalSession();
    WalSession(const WalSession&) = delete;
    WalSession& operator=(const WalSession&) = delete;

    void Exec(const std::string& sql);
    // Copies the database and its log to to and to-wal as they stand now.
    void CopyTo(const std::string& to) const;

  private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

// Writes path and path-wal: table t(id integer primary key, v text) of rows 1 'one' and
// 2 'two' checkpointed into the file, then row 1 deleted and 3 'three' inserted in the
// log. scratch is where the live database is made.
void WriteSmallLogBeside(const std::string& scratch, const std::string& path);

// A test's name made of its case's description: letters and digits, "_" for the rest.
std::string CaseName(const char* what);

// Copies path and whichever of path-wal and path-journal exist to to, to-wal, to-journal.
void CopyWithCompanions(const std::string& path, const std::string& to);

// Runs script in a transaction in a child process that exits without committing, with a
// cache so small that changed pages reach the file: the database is left half-written
// and its journal hot, as after a crash.
void LeaveHotJournal(const std::string& path, const std::string& script);

// What a transaction over several databases leaves of one of them once it committed: the
// file with script committed, and beside it the journal of script (made on a scratch
// copy that crashed) naming superJournal, which the caller leaves missing or makes.
void CommitBesideSuperJournal(const std::string& path, const std::string& script,
                              const std::string& scratch, const std::string& superJournal);

// Ends a hot journal with the name of a super-journal, as a journal of one database in a
// transaction over several ends: at the next sector boundary after its records.
void NameSuperJournal(const std::string& journalPath, const std::string& superJournal);

// Rewrites a log with the big-endian magic, every checksum computed again for it.
void RewriteWalBigEndian(const std::string& walPath);
// The byte offset of frame n (from 1) of a log with the given page size.
uint64_t WalFrameOffset(uint64_t frame, uint32_t pageSize);
// Frames whole in a log.
uint64_t WalFrames(const std::string& walPath);

}  // namespace pw::test
