// Files that are huge, that change under the reader, that another process holds, that
// are no files at all, or whose paths are unusual.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/probe.h"
#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/hang_guard.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;

// 3000 rows with ids 1 to 3000, a count the checks below rely on.
const char* kTable =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
    " INSERT INTO t SELECT i, printf('value %06d', i) FROM c;";

// Reads VmHWM, the most resident memory this process has had so far, in kilobytes; std::stol skips
// the spaces after the label, and 0 comes back if the line is absent.
long PeakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// A file of size bytes, sparse but for database at offset at.
void WriteSparse(const std::string& path, uint64_t size, uint64_t at, const Bytes& database) {
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extending with ftruncate writes no data, so everything before at is a hole that reads as
    // zeros and, on file systems with sparse files, takes no disk space.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(::pwrite(fd, database.data(), database.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(database.size()));
    ::close(fd);
}

TEST(OddFiles, ADatabaseAtTheEndOfASparseEightGigabyteFile) {
    TempDir dir;
    CreateDatabase(dir.File("db"), kTable);
    Bytes database = ReadBytes(dir.File("db"));
    // 8 GiB, with the database in its last bytes, so the probe has to find the header at offset
    // size - database.size().
    const uint64_t size = 8ull << 30;
    std::string path = dir.File("huge.img");
    WriteSparse(path, size, size - database.size(), database);
    long before = PeakResidentKilobytes();
    HangGuard guard("sparse 8 GiB file", std::chrono::seconds(300));
    auto file = OpenForTest(path);
    ASSERT_TRUE(file->scanned);
    EXPECT_EQ(file->settings.startOffset, size - database.size());
    EXPECT_STREQ(file->opened.reader->KindName(), "memory map");
    CollectingSink rows = LoadTable(*file, "t");
    EXPECT_EQ(rows.rows.size(), 3000u);
    // VmHWM only grows, so this bounds how much the open and load raised the process's peak: under
    // 200 MiB, far below the 8 GiB the file spans, so the reader cannot have touched the whole
    // file.
    EXPECT_LT(PeakResidentKilobytes() - before, 200L * 1024);
}

// Ends the load's file halfway: after the first row, the sink cuts or removes it.
class CuttingSink : public CollectingSink {
  public:
    explicit CuttingSink(std::function<void()> cut) : cut_(std::move(cut)) {}
    void OnRow(const RowView& row) override {
        CollectingSink::OnRow(row);
        // The cut runs exactly once, right after the first row arrives, while the load is still
        // under way.
        if (rows.size() == 1) cut_();
    }

  private:
    std::function<void()> cut_;
};

TEST(OddFiles, AFileThatShrinksOrVanishesWhileATableLoads) {
    TempDir dir;
    // 1024-byte pages spread the 3000 rows over many pages, so cutting the file to 2048 bytes
    // leaves most of them unreadable.
    CreateDatabase(dir.File("db"), kTable, {1024});
    Bytes database = ReadBytes(dir.File("db"));
    struct Case {
        const char* what;
        ReaderKind kind;
        bool remove;
    } cases[] = {{"mapped, shrinks", ReaderKind::MemoryMapped, false},
                 {"disk, shrinks", ReaderKind::Disk, false},
                 {"disk, vanishes", ReaderKind::Disk, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.File("moving.db");
        WriteBytes(path, database);
        // Opened step by step rather than through OpenForTest so that the reader kind can be
        // chosen for each case.
        auto file = std::make_unique<OpenedForTest>();
        file->settings = ProbeFile(path, [](const MessageBox&) {});
        file->opened.reader = OpenReader(path, c.kind);
        ASSERT_TRUE(file->opened.reader);
        ASSERT_TRUE(OpenDatabase(file->host, file->settings, file->opened));
        CuttingSink sink([&] {
            if (c.remove)
                fs::remove(path);
            else
                fs::resize_file(path, 2048);
        });
        // Index 0 is t, the only table the database holds.
        file->engine()->LoadTableRows(file->engine()->LoadFor(0), sink);
        EXPECT_LT(sink.rows.size(), 3000u);
        // The load has to stop short of 3000 rows and report the read error as its last message.
        EXPECT_EQ(file->host.messages.back().text, "Error in reading");
    }
}

TEST(OddFiles, AFileAnotherProcessHolds) {
    TempDir dir;
    std::string path = dir.File("held.db");
    CreateDatabase(path, kTable);
    // The pipe makes the parent wait until the child holds the lock; without it the open could run
    // before flock and find the file free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(path.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    auto file = OpenForTest(path);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(
        file->MessageTexts(),
        (std::vector<std::string>{"Pagewright v18.0: The database file is used by other process.",
                                  "File_LOCKED: The Database file used in another prog"}));
    // A locked file gives both messages and no engine at all.
    EXPECT_FALSE(file->engine());
}

TEST(OddFiles, FoldersDevicesAndUnusualPaths) {
    TempDir dir;
    // A folder and two devices: none is a regular database file, so the probe must answer each
    // with one message and the tree command must exit with status 1.
    for (std::string path : {dir.path(), std::string("/dev/zero"), std::string("/dev/null")}) {
        std::vector<std::string> messages;
        ProbeFile(path, [&](const MessageBox& box) { messages.push_back(box.text); });
        EXPECT_EQ(messages, std::vector<std::string>{"Please select valid database file."}) << path;
        EXPECT_EQ(RunCli({"tree", path}).status, 1) << path;
    }
    fs::create_directory(dir.File("a folder with spaces"));
    // Spaces, non-ASCII UTF-8 and single quotes in one path, which must reach the command line
    // tool as a single argument.
    std::string path = dir.File("a folder with spaces/b\xC3\xA4se \xE2\x98\x83 'quoted'.db");
    CreateDatabase(path, kTable);
    CliResult rows = RunCli({"rows", path, "t"});
    EXPECT_EQ(rows.status, 0);
    // 3000 rows give 3001 lines of output.
    EXPECT_EQ(rows.OutLines().size(), 3001u);
    CliResult tree = RunCli({"tree", path, "--json"});
    // The JSON is expected to carry the path exactly as given, unescaped, as the root value.
    EXPECT_NE(tree.out.find("\"root\": \"" + path + "\""), std::string::npos);
}

}  // namespace
}  // namespace pw::test
