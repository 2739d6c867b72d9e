/*
 * Builds databases with a write-ahead log or a hot rollback journal by driving SQLite, then
 * patches those files byte by byte with big-endian helpers. WalSession keeps one connection open
 * so that the log stays on disk for CopyTo. LeaveHotJournal forks a child that exits
 * mid-transaction, and CommitBesideSuperJournal chains it with NameSuperJournal to leave a
 * committed file beside a journal that names a super-journal. The log helpers place frames after a
 * 32-byte header, each with a 24-byte frame header, and recompute every checksum as one running
 * pair.
 */
#include "tests/support/page_version_fixtures.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "tests/support/files.h"

namespace pw::test {
namespace {

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "?";
        sqlite3_free(error);
        // Only the first 200 characters of the script go into the message.
        throw std::runtime_error("sqlite3_exec: " + message + " in: " + sql.substr(0, 200));
    }
}

// Reads four bytes as one number, most significant byte first; Put32 writes in the same order.
uint32_t Get32(const Bytes& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The log checksum with big-endian words, written here from the format's description
// rather than borrowed from the reader under test.
void BigEndianSums(const Bytes& bytes, size_t from, size_t count, uint32_t& s1, uint32_t& s2) {
    // Works in 8-byte steps of two words each and skips any tail shorter than 8 bytes. s1 and s2
    // carry in and out, so successive calls continue one running checksum. Example: from 0 with
    // count 24 visits offsets 0, 8 and 16.
    for (size_t i = from; i + 8 <= from + count; i += 8) {
        s1 += Get32(bytes, i) + s2;
        s2 += Get32(bytes, i + 4) + s1;
    }
}

}  // namespace

WalSession::WalSession(const std::string& path, int pageSize, bool secureDelete) : path_(path) {
    // Removing the file first makes every session start from an empty database.
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    // page_size only takes effect before the database has content, so it comes first.
    // wal_autocheckpoint=0 keeps every committed frame in the log instead of copying it back into
    // the file.
    Exec("pragma page_size=" + std::to_string(pageSize) +
         "; pragma journal_mode=wal; pragma wal_autocheckpoint=0; pragma secure_delete=" +
         (secureDelete ? "on" : "off") + ";");
}

WalSession::~WalSession() {
    sqlite3_close(db_);
}

void WalSession::Exec(const std::string& sql) {
    test::Exec(db_, sql);
}

void WalSession::CopyTo(const std::string& to) const {
    CopyWithCompanions(path_, to);
}

void CopyWithCompanions(const std::string& path, const std::string& to) {
    namespace fs = std::filesystem;
    // Each target is removed first, so a companion left by an earlier copy does not survive when
    // the source has none.
    for (const char* suffix : {"", "-wal", "-journal"}) {
        fs::remove(to + suffix);
        if (fs::exists(path + suffix))
            fs::copy_file(path + suffix, to + suffix, fs::copy_options::overwrite_existing);
    }
}

void LeaveHotJournal(const std::string& path, const std::string& script) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        sqlite3* db = nullptr;
        int status = 1;
        // The child reports 0 only when both the open and the whole script succeed; the parent
        // reads this through waitpid.
        if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         ("pragma cache_size=1; pragma cache_spill=on; pragma secure_delete=off; "
                          "begin; " +
                          script)
                             .c_str(),
                         nullptr, nullptr, nullptr) == SQLITE_OK)
            status = 0;
        _exit(status);  // no rollback, no close: the journal stays hot
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal also counts as a failure, not only one that exits with a nonzero
    // status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child could not run the transaction");
    if (!std::filesystem::exists(path + "-journal"))
        throw std::runtime_error("no journal was left");
}

void NameSuperJournal(const std::string& journalPath, const std::string& superJournal) {
    Bytes bytes = ReadBytes(journalPath);
    // The journal header holds the sector size at byte 20 and the page size at byte 24, both
    // big-endian.
    const uint32_t sector = Get32(bytes, 20);
    const uint32_t pageSize = Get32(bytes, 24);
    // Rounds up to whole sectors: a 5000-byte journal with 512-byte sectors grows to 5120 bytes.
    bytes.resize((bytes.size() + sector - 1) / sector * sector, 0);
    const size_t at = bytes.size();
    // The record is a 4-byte page number, the name, its 4-byte length, a 4-byte sum and 8 bytes of
    // magic, hence 16 bytes beyond the page number and name.
    bytes.resize(at + 4 + superJournal.size() + 16);
    // With 4096-byte pages this is 262144 + 1 = 262145.
    Put32(bytes, at, 0x40000000 / pageSize + 1);  // the lock byte's page
    std::copy(superJournal.begin(), superJournal.end(), bytes.begin() + at + 4);
    uint32_t sum = 0;
    // Adds each name byte as an unsigned value, wrapping modulo 2^32.
    for (unsigned char c : superJournal) sum += c;
    Put32(bytes, at + 4 + superJournal.size(), static_cast<uint32_t>(superJournal.size()));
    Put32(bytes, at + 8 + superJournal.size(), sum);
    const uint8_t magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::copy(magic, magic + 8, bytes.begin() + at + 12 + superJournal.size());
    WriteBytes(journalPath, bytes);
}

void CommitBesideSuperJournal(const std::string& path, const std::string& script,
                              const std::string& scratch, const std::string& superJournal) {
    // The scratch copy is taken before the script commits on path, so the journal made on it
    // records the pages as they stood before the script.
    std::filesystem::copy_file(path, scratch, std::filesystem::copy_options::overwrite_existing);
    LeaveHotJournal(scratch, script);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    test::Exec(db, "begin;" + script + "commit;");
    sqlite3_close(db);
    // Moves the crashed copy's journal beside path, where the next call appends the super-journal
    // name to it.
    std::filesystem::rename(scratch + "-journal", path + "-journal");
    NameSuperJournal(path + "-journal", superJournal);
}

uint64_t WalFrameOffset(uint64_t frame, uint32_t pageSize) {
    // Example: frame 3 with 4096-byte pages starts at 32 + 2 × 4120 = 8272.
    return 32 + (frame - 1) * (24 + uint64_t{pageSize});
}

uint64_t WalFrames(const std::string& walPath) {
    Bytes bytes = ReadBytes(walPath);
    if (bytes.size() < 32) return 0;
    // The page size comes from byte 8 of the header; integer division drops a partly written last
    // frame.
    return (bytes.size() - 32) / (24 + Get32(bytes, 8));
}

void RewriteWalBigEndian(const std::string& walPath) {
    Bytes bytes = ReadBytes(walPath);
    Put32(bytes, 0, 0x377f0683);
    uint32_t s1 = 0, s2 = 0;
    // The header checksum covers the header's first 24 bytes and is stored at bytes 24 and 28; it
    // also seeds the running sums of the frames.
    BigEndianSums(bytes, 0, 24, s1, s2);
    Put32(bytes, 24, s1);
    Put32(bytes, 28, s2);
    const uint32_t pageSize = Get32(bytes, 8);
    // Frame n is rewritten only while frame n+1 would start within the file, that is, only while
    // frame n is whole.
    for (uint64_t n = 1; WalFrameOffset(n + 1, pageSize) <= bytes.size(); ++n) {
        const size_t at = static_cast<size_t>(WalFrameOffset(n, pageSize));
        // Each frame's sum covers the first 8 bytes of its header and then its page, continuing
        // from the previous frame's values, and is stored at bytes 16 and 20 of that frame header.
        BigEndianSums(bytes, at, 8, s1, s2);
        BigEndianSums(bytes, at + 24, pageSize, s1, s2);
        Put32(bytes, at + 16, s1);
        Put32(bytes, at + 20, s2);
    }
    WriteBytes(walPath, bytes);
}

void WriteSmallLogBeside(const std::string& scratch, const std::string& path) {
    WalSession db(scratch, 4096, true);
    db.Exec(
        "create table t(id integer primary key, v text);"
        "insert into t values(1, 'one'), (2, 'two');");
    // The truncating checkpoint moves rows 1 and 2 into the file and empties the log, so only the
    // delete and insert below stay in the log.
    db.Exec("pragma wal_checkpoint(truncate);");
    db.Exec("delete from t where id = 1;");
    db.Exec("insert into t values(3, 'three');");
    // Copied while the session is still open, because closing it would checkpoint the log and
    // remove it.
    db.CopyTo(path);
}

std::string CaseName(const char* what) {
    std::string name;
    for (const char* c = what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

}  // namespace pw::test
