// The user's word over the probe's: --format, --offset, --page-size, --reserved and
// --encoding on every command, and probe --all over a file that holds several databases.

#include <gtest/gtest.h>

#include <random>

#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/format2_fixtures.h"
#include "tests/support/json_reader.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// A fixed seed gives the same bytes on every run, so the offsets and failures are repeatable.
Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Builds table t with ids 1 to rows and names of the form "row i", under the page size and
// encoding given in options.
std::string MakeTable(TempDir& dir, const std::string& name, int rows,
                      const DatabaseOptions& options) {
    const std::string path = dir.File(name);
    CreateDatabase(path,
                   "create table t(id integer primary key, name text);"
                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < " +
                       std::to_string(rows) + ") insert into t select i, 'row ' || i from c;",
                   options);
    return path;
}

// rows --json prints its columns on the first line, then a row a line.
size_t RowCount(const CliResult& result) {
    // Empty output counts as 0 rows rather than wrapping below zero.
    const size_t lines = result.OutLines().size();
    return lines > 0 ? lines - 1 : 0;
}

TEST(CliOpenOptions, ImpossibleValuesAreRefused) {
    TempDir dir;
    const std::string db = MakeTable(dir, "db", 10, {});
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"rows", db, "t", "--page-size", "1000"}, "page size 1000 is not a power of two"},
        {{"tree", db, "--page-size", "131072"}, "page size 131072 is not a power of two"},
        {{"probe", db, "--page-size", "4k"}, "--page-size takes a whole number"},
        {{"tree", db, "--offset", "8192"}, "offset 8192 lies past the end of the file"},
        {{"tree", db, "--offset", "-1"}, "--offset takes a whole number"},
        {{"tree", db, "--format", "4"}, "--format takes 2 or 3"},
        {{"tree", db, "--encoding", "latin1"}, "--encoding takes utf8, utf16le or utf16be"},
        {{"tree", db, "--reserved", "300"}, "reserved bytes 300 must lie from 0 to 255"},
        {{"tree", db, "--reserved", "40", "--page-size", "512"}, "fewer than 480 usable bytes"},
    };
    // Each refused value must exit with status 2, name the reason on standard error and print
    // nothing on standard output.
    for (const Case& c : cases) {
        CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << c.message;
    }
}

TEST(CliOpenOptions, ChoicesTakeEffect) {
    TempDir dir;
    // A 1024-byte page size, matching the --page-size 1024 forced further down.
    const Bytes database = ReadBytes(MakeTable(dir, "db", 300, {1024}));

    // A database whose signature and page size are gone, behind other data: no search
    // finds it, the user's offset does.
    Bytes hidden = RandomBytes(5000, 1);
    Bytes wiped = database;
    // The first 18 bytes of a database file are its 16-byte signature and its two-byte page size,
    // so zeroing them removes both.
    std::fill(wiped.begin(), wiped.begin() + 18, 0);
    Append(hidden, wiped);
    const std::string path = dir.File("hidden");
    WriteBytes(path, hidden);
    // Without an offset, no search finds the wiped database behind 5000 random bytes, and the
    // command fails with status 1.
    EXPECT_EQ(RunCli({"rows", path, "t", "--json"}).status, 1);
    CliResult found = RunCli({"rows", path, "t", "--json", "--offset", "5000"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(RowCount(found), 300u);
    // Forcing the settings that the file really has must read the same 300 rows.
    CliResult forced = RunCli(
        {"rows", path, "t", "--json", "--offset", "5000", "--format", "3", "--page-size", "1024"});
    EXPECT_EQ(RowCount(forced), 300u);

    // probe reports back the offset, page size, reserved bytes and encoding as the user gave them,
    // and still judges the wiped header unsound.
    CliResult probe = RunCli({"probe", path, "--json", "--offset", "5000", "--page-size", "512",
                              "--reserved", "8", "--encoding", "utf16be"});
    JsonValue settings = ParseJson(probe.out);
    EXPECT_EQ(settings["start_offset"].number, 5000);
    EXPECT_EQ(settings["format"].number, 2);
    EXPECT_EQ(settings["page_size"].number, 512);
    EXPECT_EQ(settings["reserved_bytes"].number, 8);
    EXPECT_TRUE(settings["utf16_big_endian"].boolean);
    EXPECT_FALSE(settings["header_sound"].boolean);
}

TEST(CliOpenOptions, ProbeAllListsEveryDatabase) {
    TempDir dir;
    struct Expected {
        int format;
        int pageSize;
        const char* encoding;
        uint64_t offset = 0;
        uint64_t pages = 0;
        std::string path;
    } expected[] = {
        {3, 512, "UTF-8", 0, 0, ""},
        {3, 4096, "UTF-16le", 0, 0, ""},
        {2, 1024, "UTF-8", 0, 0, ""},
        {3, 65536, "UTF-16be", 0, 0, ""},
    };
    // Random bytes between the databases, and a signature with no database behind it.
    Bytes image = RandomBytes(3000, 7);
    // A signature followed only by zeros, which probe --all must not count as a database.
    Bytes decoy(100, 0);
    std::string signature = "SQLite format 3";
    std::copy(signature.begin(), signature.end(), decoy.begin());
    Append(image, decoy);
    for (size_t i = 0; i < std::size(expected); ++i) {
        Expected& e = expected[i];
        // The gaps grow from 1000 by 777 bytes each (1000, 1777, 2554, 3331), so the databases
        // start at offsets unrelated to any page size.
        Append(image, RandomBytes(1000 + 777 * i, static_cast<uint32_t>(i)));
        e.path = e.format == 2
                     ? Format2Fixture("basic")
                     : MakeTable(dir, "db" + std::to_string(i), 200, {e.pageSize, e.encoding});
        const Bytes bytes = ReadBytes(e.path);
        // The offset is taken before the database's bytes are appended, so it points at its first
        // byte.
        e.offset = image.size();
        // Pages are the file size divided by the page size. They are checked only for format 3
        // below.
        e.pages = bytes.size() / static_cast<uint64_t>(e.pageSize);
        Append(image, bytes);
    }
    // Trailing random bytes after the last database, which probe --all must not report as one.
    Append(image, RandomBytes(4096, 99));
    const std::string path = dir.File("image");
    WriteBytes(path, image);

    CliResult all = RunCli({"probe", path, "--all", "--json"});
    EXPECT_EQ(all.status, 0) << all.err;
    const JsonValue listed = ParseJson(all.out);
    const std::vector<JsonValue>& databases = listed["databases"].array;
    // ASSERT stops the test before indexing past a shorter list.
    ASSERT_EQ(databases.size(), std::size(expected)) << all.out;
    for (size_t i = 0; i < databases.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.pageSize);
        EXPECT_EQ(databases[i]["offset"].number, static_cast<double>(e.offset));
        EXPECT_EQ(databases[i]["format"].number, e.format);
        EXPECT_EQ(databases[i]["page_size"].number, e.pageSize);
        EXPECT_EQ(databases[i]["encoding"].string, e.encoding);
        EXPECT_TRUE(databases[i]["header_sound"].boolean);
        // Only the tables made by MakeTable are known to hold 200 rows in t, so the row check
        // skips the format 2 fixture.
        if (e.format == 3) {
            EXPECT_EQ(databases[i]["pages"].number, static_cast<double>(e.pages));
            CliResult rows =
                RunCli({"rows", path, "t", "--json", "--offset", std::to_string(e.offset)});
            EXPECT_EQ(RowCount(rows), 200u);
        }
    }
    // A missing image fails with status 1, the status for a file that cannot be read, not 2.
    EXPECT_EQ(RunCli({"probe", dir.File("missing"), "--all"}).status, 1);
}

}  // namespace
}  // namespace pw::test
