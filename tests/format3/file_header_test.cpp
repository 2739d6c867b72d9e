// A damaged file header hides no intact page: each field damaged alone, and the
// combinations seen in damaged files, still give back every row of the table.

#include <gtest/gtest.h>

#include <set>

#include "tests/support/files.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// One run of bytes to write over a copy of the file, starting at offset; header fields are
// big-endian, so {0x03, 0xE8} at 16 sets page size 1000.
struct Patch {
    size_t offset;
    std::vector<uint8_t> bytes;
};

// Works on its own copy, so the sound image is reused unchanged by every case; patches apply in
// list order, so a later one wins where two overlap.
Bytes Patched(Bytes bytes, const std::vector<Patch>& patches) {
    for (const Patch& patch : patches)
        std::copy(patch.bytes.begin(), patch.bytes.end(),
                  bytes.begin() + static_cast<long>(patch.offset));
    return bytes;
}

// Empty when no engine was opened or table t is not in the schema, so a lost table fails the
// comparison; a multiset keeps duplicate rows counted.
std::multiset<std::string> RowsOf(OpenedForTest& file) {
    std::multiset<std::string> keys;
    if (!file.engine() ||
        TableIndex(*file.engine(), "t") == file.engine()->schema().tables().size())
        return keys;
    CollectingSink sink = LoadTable(file, "t");
    for (size_t r = 0; r < sink.rows.size(); ++r) keys.insert(sink.Key(r));
    return keys;
}

// rfind at position 0 tests for a prefix, so a note such as "Page count " matches whatever number
// the log line goes on with.
bool LogHas(const OpenedForTest& file, const std::string& start) {
    for (const std::string& line : file.host.log)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

// Rows long enough that the top cell of most pages reaches the page's end, where a
// wrong reserved count cuts it.
std::string TableScript(int rows) {
    // The width 20 + i % 50 pads i with zeros to 20 to 69 digits, e.g. i = 7 gives 27 characters;
    // the index on qty adds a second b-tree to recover.
    return "create table t(id integer primary key, name text, qty integer);"
           "create index t_qty on t(qty);"
           "with recursive c(i) as (select 1 union all select i + 1 from c where i < " +
           std::to_string(rows) +
           ") insert into t select i, printf('name %0*d', 20 + i % 50, i), i * 7 from c;";
}

TEST(FileHeader, EachFieldDamagedAloneLosesNoRow) {
    TempDir dir;
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        const std::string path = dir.File(std::string("db-") + encoding);
        CreateDatabase(path, TableScript(3000), {1024, encoding});
        const Bytes sound = ReadBytes(path);
        auto intact = OpenForTest(path);
        const std::multiset<std::string> rows = RowsOf(*intact);
        ASSERT_EQ(rows.size(), 3000u);
        ASSERT_EQ(QueryColumn(path, "select count(*) from t"), std::vector<std::string>{"3000"});
        const std::string encodingNote = std::string("Text encoding ") + encoding + " inferred";

        // Offsets follow the header layout: 0 signature, 16 page size, 18 and 19 versions, 20
        // reserved bytes, 21 to 23 payload fractions, 28 page count, 44 schema format, 56
        // encoding, where 0 and 9 are outside the valid 1 to 3.
        struct Case {
            const char* what;
            std::vector<Patch> patches;
            std::string note;  // the log line that says what was inferred ("" for none)
        } cases[] = {
            {"signature", {{0, {'S', 'Q', 'L', 'i', 't', 'X'}}}, "Header signature damaged"},
            {"signature gone", {{0, std::vector<uint8_t>(16, 0)}}, "Header signature damaged"},
            {"page size 0", {{16, {0, 0}}}, "Page size 1024 inferred from"},
            {"page size 1", {{16, {0, 1}}}, "Page size 1024 inferred from"},
            {"page size 1000", {{16, {0x03, 0xE8}}}, "Page size 1024 inferred from"},
            {"page size 4096", {{16, {0x10, 0x00}}}, "Page size 1024 inferred from"},
            {"versions", {{18, {0xFF, 0xFF}}}, ""},
            {"reserved space", {{20, {0xFF}}}, "Reserved bytes 0 inferred from"},
            {"payload fractions", {{21, {0xFF, 0xFF, 0xFF}}}, ""},
            {"page count", {{28, {0, 0, 0, 1}}}, "Page count "},
            {"encoding", {{56, {0, 0, 0, 9}}}, encodingNote},
            {"encoding 0", {{56, {0, 0, 0, 0}}}, encodingNote},
            {"schema format", {{44, {0xFF, 0xFF, 0xFF, 0xFF}}}, ""},
            {"bytes 18 to 23 and page count",
             {{18, std::vector<uint8_t>(6, 0xFF)}, {28, {0, 0, 0, 1}}},
             "Reserved bytes 0 inferred from"},
            {"signature, page size and encoding",
             {{0, std::vector<uint8_t>(18, 0)}, {56, {0, 0, 0, 0}}},
             "Page size 1024 inferred from"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(encoding) + ": " + c.what);
            auto file = OpenBytesForTest(Patched(sound, c.patches));
            EXPECT_TRUE(RowsOf(*file) == rows);
            if (!c.note.empty()) {
                EXPECT_TRUE(LogHas(*file, c.note));
            }
            // A header counts as damaged exactly when something had to be inferred; versions,
            // payload fractions and schema format are damaged yet leave it sound.
            EXPECT_EQ(file->settings.headerSound, c.note.empty());
        }
    }
}

TEST(FileHeader, SoundHeadersAreTakenAsTheyAre) {
    TempDir dir;
    struct Case {
        DatabaseOptions options;
    } cases[] = {{{512}}, {{65536}}, {{4096, "UTF-8", false, 40}}, {{1024, "UTF-8", true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.pageSize);
        const std::string path = dir.File("db");
        CreateDatabase(path, TableScript(400), c.options);
        auto file = OpenForTest(path);
        EXPECT_TRUE(file->settings.headerSound);
        // No notes means nothing was inferred or overridden.
        EXPECT_TRUE(file->settings.notes.empty());
        EXPECT_EQ(file->settings.pageSize, c.options.pageSize);
        EXPECT_EQ(file->settings.reservedBytes, c.options.reservedBytes);
        EXPECT_EQ(RowsOf(*file).size(), 400u);
    }
}

TEST(FileHeader, OnlyTheSchemaPageLost) {
    // Page 1 overwritten past its first few hundred bytes: the header and the b-tree
    // header are intact, so the page size and the pages are still trusted.
    TempDir dir;
    const std::string path = dir.File("db");
    CreateDatabase(path, TableScript(500), {4096});
    Bytes bytes = ReadBytes(path);
    // Page 1 is bytes 0 to 4095; the 100-byte file header and the b-tree header after it lie well
    // below byte 3000 and survive.
    std::fill(bytes.begin() + 3000, bytes.begin() + 4096, 0xA5);
    auto file = OpenBytesForTest(bytes);
    EXPECT_EQ(file->settings.pageSize, 4096);
    EXPECT_TRUE(file->settings.headerSound);
}

}  // namespace
}  // namespace pw::test
