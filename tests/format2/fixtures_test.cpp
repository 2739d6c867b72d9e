// The real files SQLite 2.8 wrote, against what SQLite 2.8 read from them.

#include <gtest/gtest.h>

#include "core/ddl_parser.h"
#include "core/probe.h"
#include "tests/support/format2_fixtures.h"

namespace pw::test {
namespace {

// Each TEST_P below runs once for each fixture name given to INSTANTIATE_TEST_SUITE_P, and
// GetParam() returns that name.
class Fixture : public ::testing::TestWithParam<const char*> {};

// The names of a group's items, and that each item's number leads to its statement.
std::vector<std::string> GroupNames(const OpenedForTest& file, ObjectKind kind) {
    std::vector<std::string> names;
    for (TreeItem id : file.host.tree.Children(file.host.GroupItem(kind))) {
        const ObjectTree::Item* item = file.host.tree.Find(id);
        names.push_back(LabelName(item->text));
        const Schema& schema = file.engine()->schema();
        // An item's data holds its position among the schema's objects of that kind, which is how
        // the label is checked against the statement's own name.
        const auto position = static_cast<size_t>(item->data);
        EXPECT_LT(position, schema.Count(kind));
        // EXPECT_LT only records a failure and carries on, so this guard keeps Sql from being
        // asked for a position past the end.
        if (position < schema.Count(kind)) {
            EXPECT_EQ(ObjectName(kind, schema.Sql(kind, position)), names.back());
        }
    }
    return names;
}

TEST_P(Fixture, ProbeFindsTheDatabaseWhereSqlite2Put_It) {
    ExpectedFile expected = ReadExpected(GetParam());
    // The probe reports problems through this callback; any message box it shows fails the test
    // and names its caption and text.
    OpenSettings settings = ProbeFile(Format2Fixture(GetParam()), [](const MessageBox& box) {
        ADD_FAILURE() << box.caption << ": " << box.text;
    });
    EXPECT_EQ(settings.format, FileFormat::Format2);
    // The enum's numeric value is checked too because the CLI's JSON reports the format as this
    // number.
    EXPECT_EQ(static_cast<int>(settings.format), 1);
    EXPECT_EQ(settings.startOffset, expected.startOffset);
    EXPECT_EQ(settings.pageSize, 1024);
    EXPECT_TRUE(settings.utf8Text);
    EXPECT_FALSE(settings.utf16Text);
}

TEST_P(Fixture, TreeListsEveryObjectInSchemaOrder) {
    ExpectedFile expected = ReadExpected(GetParam());
    auto file = OpenForTest(Format2Fixture(GetParam()));
    ASSERT_TRUE(file->scanned);
    EXPECT_EQ(file->host.file.startOffset, expected.startOffset);
    // A clean scan produces exactly one message, the completion line; any warning would add to the
    // list and fail here.
    EXPECT_EQ(file->MessageTexts(),
              std::vector<std::string>{"Pagewright v18.0: Scanning process for selected file has "
                                       "been completed successfully."});
    std::vector<std::string> tables;
    for (const ExpectedTable& table : expected.tables) tables.push_back(table.name);
    EXPECT_EQ(GroupNames(*file, ObjectKind::Table), tables);
    EXPECT_EQ(GroupNames(*file, ObjectKind::Index), expected.indexes);
    EXPECT_EQ(GroupNames(*file, ObjectKind::View), expected.views);
    EXPECT_EQ(GroupNames(*file, ObjectKind::Trigger), expected.triggers);
}

TEST_P(Fixture, EveryTableListsSqlite2sRowsInOrder) {
    ExpectedFile expected = ReadExpected(GetParam());
    auto file = OpenForTest(Format2Fixture(GetParam()));
    ASSERT_TRUE(file->scanned);
    for (const ExpectedTable& table : expected.tables) {
        SCOPED_TRACE(table.name);
        size_t index = TableIndex(*file->engine(), table.name);
        ASSERT_LT(index, file->engine()->schema().tables().size());
        std::vector<std::string> columns;
        for (const ColumnInfo& column : file->engine()->schema().tables()[index].columns)
            columns.push_back(column.name);
        EXPECT_EQ(columns, table.columns);
        LoadedRows loaded = LoadRows(*file, index);
        ASSERT_EQ(loaded.rows.size(), table.rows.size());
        for (size_t r = 0; r < table.rows.size(); ++r) {
            // ASSERT stops at the first mismatch, so a single missing or shifted row does not
            // report every later row as well.
            ASSERT_EQ(loaded.rows[r], table.rows[r]) << "row " << r;
            EXPECT_FALSE(loaded.damaged[r]) << "row " << r;
        }
        // Every table of the fixtures keys its rows 1, 2, 3, ... in insertion order.
        for (size_t r = 0; r < loaded.rowids.size(); ++r)
            EXPECT_EQ(loaded.rowids[r], int64_t(r + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite28, Fixture,
                         ::testing::Values("basic", "embedded", "many", "overflow"));

TEST(Format2Fixtures, TheCliProbeAndTreeOpenTheEmbeddedFileAtItsStart) {
    std::string command = std::string(PW_CLI_PATH) + " probe --json " + Format2Fixture("embedded");
    // The CLI runs as a separate process through the shell; its stdout is read in 512-byte chunks
    // until fread returns 0 at end of output.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose returns the child's exit status, and 0 means the CLI ran without error.
    EXPECT_EQ(pclose(pipe), 0);
    JsonValue probe = ParseJson(out);
    // The embedded fixture's database begins 5000 bytes into the file, and the CLI must find the
    // same offset the probe does.
    EXPECT_EQ(probe["start_offset"].number, 5000);
    EXPECT_EQ(probe["format"].number, 1);
    EXPECT_EQ(probe["page_size"].number, 1024);
    EXPECT_TRUE(probe["utf8"].boolean);

    command = std::string(PW_CLI_PATH) + " tree --json " + Format2Fixture("embedded");
    pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    out.clear();
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    JsonValue tree = ParseJson(out);
    // The first group of the tree JSON holds the tables; at(0) throws if the CLI printed no
    // groups.
    const JsonValue& tables = tree["groups"].array.at(0)["items"];
    ASSERT_EQ(tables.array.size(), 1u);
    EXPECT_EQ(LabelName(tables.array[0]["text"].string), "people");
}

}  // namespace
}  // namespace pw::test
