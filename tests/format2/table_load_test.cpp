// Table loading: key order through trees of any depth, the full record number, records
// of 64 KiB and more, the log line and progress of a load, the stop flag, the row counts,
// and DecodeRow giving back the row at a locator.

#include <gtest/gtest.h>

#include <thread>

#include "core/schema_texts.h"
#include "tests/format2/format2_builder.h"
#include "tests/support/files.h"
#include "tests/support/format2_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// Writes the bytes under name in dir before opening, so a second call with the same name replaces
// the file.
std::unique_ptr<OpenedForTest> OpenBytes(const TempDir& dir, const Bytes& bytes,
                                         const std::string& name = "t.db") {
    WriteBytes(dir.File(name), bytes);
    return OpenForTest(dir.File(name));
}

// Lays cells out as a b-tree of at most `fanout` cells per page, keeping their order
// as key order: child, cell, child, cell, ..., right child. Returns the root page.
uint32_t BuildTree(Format2Builder& builder, const std::vector<CellSpec>& cells, size_t fanout = 3) {
    // The page is taken before its children are built, so a parent's number is lower than any page
    // below it.
    const uint32_t page = builder.NewPage();
    // A small enough group becomes a leaf. An empty group still gets a page, with no cells.
    if (cells.size() <= fanout) {
        builder.SetCells(page, cells);
        return page;
    }
    // Each of the fanout left children gets chunk cells, and the right child takes what remains.
    // For 200 cells and fanout 3, chunk is 197 / 4 = 49; three children and three separators use
    // 150, and the right child gets 50 and splits again. At 5 cells the chunk is 0, so the left
    // children are empty leaves.
    const size_t chunk = (cells.size() - fanout) / (fanout + 1);
    std::vector<CellSpec> separators;
    size_t at = 0;
    for (size_t i = 0; i < fanout; ++i) {
        std::vector<CellSpec> below(cells.begin() + at, cells.begin() + at + chunk);
        at += chunk;
        // The separator comes right after its left subtree in the input, so every key below it is
        // smaller and key order stays the input order.
        CellSpec separator = cells[at++];
        separator.leftChild = BuildTree(builder, below, fanout);
        separators.push_back(separator);
    }
    uint32_t right = BuildTree(builder, {cells.begin() + at, cells.end()}, fanout);
    builder.SetCells(page, separators, right);
    return page;
}

// Record numbers run from 1. The NULL first field is the integer primary key column, which the
// load fills from the record number.
std::vector<CellSpec> NumberedRows(int count) {
    std::vector<CellSpec> cells;
    for (int i = 1; i <= count; ++i)
        cells.push_back({i, MakeRecord({std::nullopt, "row " + std::to_string(i)})});
    return cells;
}

class Format2Load : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(Format2Load, DeepTreesListEveryObjectAndRowInKeyOrderInEitherByteOrder) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        Format2Builder builder(bigEndian);
        // 200 rows at fanout 3 make a tree several levels deep.
        const uint32_t tableRoot = BuildTree(builder, NumberedRows(200));
        std::vector<CellSpec> schema;
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i) {
            std::string name = "t" + std::to_string(i);
            names.push_back(name);
            // Only t0 has rows; the other tables get empty root pages.
            uint32_t root = i == 0 ? tableRoot : builder.NewPage();
            schema.push_back(
                {i + 1, SchemaRecord("table", name, name, root,
                                     "create table " + name + "(id integer primary key, v)")});
        }
        // The schema tree below page 2: page 2 itself takes the root's cells.
        uint32_t schemaRoot = BuildTree(builder, schema);
        // The schema must be rooted at page 2, so the root's bytes are copied there. Its child
        // pages stay where BuildTree put them, and the page copied from is left unreferenced.
        builder.Page(2) = builder.Page(schemaRoot);
        auto file = OpenBytes(dir, builder.Build());

        std::vector<std::string> listed;
        for (const std::string& text : file->ItemTexts(ObjectKind::Table))
            listed.push_back(LabelName(text));
        EXPECT_EQ(listed, names);
        // Index 0 is t0, the table with the tree.
        LoadedRows loaded = LoadRows(*file, 0);
        ASSERT_EQ(loaded.rows.size(), 200u);
        for (size_t i = 0; i < loaded.rows.size(); ++i) {
            EXPECT_EQ(loaded.rows[i],
                      (TextRow{std::to_string(i + 1), "row " + std::to_string(i + 1)}));
            // The first column and the rowid both come from the record number.
            EXPECT_EQ(loaded.rowids[i], int64_t(i + 1));
        }
        auto& engine = Engine2(*file);
        EXPECT_EQ(engine.CountTableRows("", tableRoot), 200u);
    }
}

TEST_F(Format2Load, RecordNumbersPastSixteenBitsAndRecordsOf64KiBShowInFull) {
    Format2Builder builder;
    // The table root is page 3, taken before SetCells appends the overflow pages of the 70000-byte
    // record after it.
    const uint32_t root = builder.NewPage();
    const std::string body(70000, 'b');
    // Cells are given in key order: with the top bit flipped, -5 sorts before 70000 and INT32_MAX.
    builder.SetCells(root, {{-5, MakeRecord({std::nullopt, "short", std::nullopt})},
                            {70000, MakeRecord({std::nullopt, body, "end"})},
                            {2147483647, MakeRecord({std::nullopt, "", "last"})}});
    builder.SetCells(
        2, {{1, SchemaRecord("table", "big", "big", root,
                             "create table big(id integer primary key, body text, tail)")},
            {2, SchemaRecord("table", "far", "far", 70003, "create table far(a)")},
            {3, SchemaRecord("index", "(big autoindex 1)", "big", 4, std::nullopt)}});
    auto file = OpenBytes(dir, builder.Build());
    sqlite_base& engine = *file->engine();
    ASSERT_EQ(engine.schema().tables().size(), 2u);
    EXPECT_EQ(engine.schema().tables()[1].rootPage, 70003u);
    EXPECT_EQ(TableDescriptor(engine.schema().tables()[1]), "far+a~#70003");
    EXPECT_TRUE(file->ItemTexts(ObjectKind::Index).empty());

    LoadedRows loaded = LoadRows(*file, 0);
    ASSERT_EQ(loaded.rows.size(), 3u);
    EXPECT_EQ(loaded.rows[0], (TextRow{"-5", "short", std::nullopt}));
    EXPECT_EQ(loaded.rows[1], (TextRow{"70000", body, "end"}));
    EXPECT_EQ(loaded.rows[2], (TextRow{"2147483647", "", "last"}));
    EXPECT_EQ(loaded.rowids, (std::vector<int64_t>{-5, 70000, 2147483647}));
    EXPECT_EQ(loaded.damaged, (std::vector<bool>{false, false, false}));
    // A root page past the end of the file has no rows.
    EXPECT_TRUE(LoadRows(*file, 1).rows.empty());
}

TEST_F(Format2Load, ARecordNumberEditedPastSixteenBitsInARealFileShowsInFull) {
    Bytes bytes = ReadBytes(Format2Fixture("basic"));
    // Row 5 of people is the cell at offset 0xa8 of page 3; its key follows the header.
    const size_t key = 2 * 1024 + 0xa8 + 12;
    // Checks that the fixture holds row 5 there: the big-endian key ends in 05.
    ASSERT_EQ(bytes[key + 3], 5);
    // 0x00011170 is 70000, and flipping the top bit gives 0x80011170.
    const uint8_t edited[4] = {0x80, 0x01, 0x11, 0x70};  // 70000
    std::copy(edited, edited + 4, bytes.begin() + key);
    auto file = OpenBytes(dir, bytes);
    LoadedRows loaded = LoadRows(*file, 0);
    ASSERT_EQ(loaded.rows.size(), 5u);
    EXPECT_EQ(loaded.rows[4][0], "70000");
    EXPECT_EQ(loaded.rowids[4], 70000);
}

TEST_F(Format2Load, SqliteTwoTakesADescendingIntegerKeyAsTheRecordNumber) {
    Format2Builder builder;
    const uint32_t root = builder.NewPage();
    // Record number 7 with a NULL first field; the desc on the key column does not stop the row
    // from showing 7.
    builder.SetCells(root, {{7, MakeRecord({std::nullopt, "x"})}});
    builder.SetCells(2, {{1, SchemaRecord("table", "d", "d", root,
                                          "create table d(id integer primary key desc, v)")}});
    auto file = OpenBytes(dir, builder.Build());
    EXPECT_EQ(LoadRows(*file, 0).rows, (std::vector<TextRow>{{"7", "x"}}));
}

TEST_F(Format2Load, ALoadLogsItsTotalAndReportsProgressPerRow) {
    auto file = OpenForTest(Format2Fixture("basic"));
    // Cleared so that only the lines of this load are compared.
    file->host.log.clear();
    LoadedRows loaded = LoadRows(*file, 0);
    EXPECT_EQ(loaded.rows.size(), 5u);
    EXPECT_EQ(file->host.log, std::vector<std::string>{"Table peoplehave5 entry"});
    EXPECT_EQ(file->host.progressMaximum, 5u);
    EXPECT_EQ(file->host.progressPosition, 5u);
    EXPECT_EQ(file->host.progressPositionCount, 5u);
}

class StoppingSink : public RowSink {
  public:
    StoppingSink(Host& host, size_t after) : host_(host), after_(after) {}
    void OnRow(const RowView&) override {
        // The stop flag is set as the after-th row arrives. With after at 0 it is never set,
        // because rows is at least 1 when compared.
        if (++rows == after_) host_.m_bStopRequested = true;
    }
    size_t rows = 0;

  private:
    Host& host_;
    size_t after_;
};

TEST_F(Format2Load, AStopRequestEndsTheLoadAfterTheCurrentRow) {
    auto file = OpenForTest(Format2Fixture("many"));
    sqlite_base& engine = *file->engine();
    const size_t big = TableIndex(engine, "big");
    // Stops at the first row, early, midway, and one row before big's 3000.
    for (size_t after : {1, 3, 1288, 2999}) {
        SCOPED_TRACE(after);
        StoppingSink sink(file->host, after);
        engine.LoadTableRows(engine.LoadFor(big), sink);
        // Exactly after rows arrive, because the row in hand when the flag is set still reaches
        // the sink.
        EXPECT_EQ(sink.rows, after);
        EXPECT_EQ(file->host.progressPosition, 3000u);  // the total, as a stopped load ends
        // Cleared so that the next load starts unstopped.
        file->host.m_bStopRequested = false;
    }
    // The flag is set before the load starts, so no row may arrive.
    file->host.m_bStopRequested = true;
    StoppingSink none(file->host, 0);
    engine.LoadTableRows(engine.LoadFor(big), none);
    EXPECT_EQ(none.rows, 0u);
}

TEST_F(Format2Load, CountsCoverEveryCellAndOnlyTheCheckedTables) {
    auto file = OpenForTest(Format2Fixture("many"));
    auto& engine = Engine2(*file);
    const size_t big = TableIndex(engine, "big");
    // Each count stands alone: nothing of one is left over for the next.
    EXPECT_EQ(engine.CountTreeCells(engine.schema().tables()[big].rootPage), 3000u);
    EXPECT_EQ(engine.CountTreeCells(engine.schema().tables()[big].rootPage), 3000u);
    // Checking the root item checks every table. The 3000 expected is big's count alone, so the
    // other tables add nothing here.
    file->host.tree.SetChecked(file->host.rootItem, true);
    EXPECT_EQ(engine.CountCheckedTableRows(file->host.CheckedItemData(ObjectKind::Table)), 3000u);
    // The writer counts each table again after the checked ones: the same count.
    EXPECT_EQ(engine.CountTableRows("", engine.schema().tables()[big].rootPage), 3000u);
    EXPECT_EQ(
        engine.CountTableRows("", engine.schema().tables()[TableIndex(engine, "t00")].rootPage),
        0u);
    // Unchecks only the item whose data is big's table index, after which the checked tables total
    // 0 rows.
    for (TreeItem item : file->host.tree.Children(file->host.GroupItem(ObjectKind::Table)))
        if (file->host.tree.Find(item)->data == static_cast<int64_t>(big))
            file->host.tree.SetChecked(item, false);
    EXPECT_EQ(engine.CountCheckedTableRows(file->host.CheckedItemData(ObjectKind::Table)), 0u);
}

TEST_F(Format2Load, DecodeRowGivesBackEachRowWhileALoadRuns) {
    auto file = OpenForTest(Format2Fixture("many"));
    auto& engine = Engine2(*file);
    const size_t big = TableIndex(engine, "big");
    // A first load gives the rows, rowids and locators that the decodes below are checked against.
    LoadedRows first = LoadRows(*file, big);
    ASSERT_EQ(first.rows.size(), 3000u);

    // A second load of the same table runs while this thread decodes rows by locator. The thread
    // captures by reference, so it is joined before file goes out of scope.
    std::thread load([&] { LoadRows(*file, big); });
    RowScratch scratch;
    RowView row;
    for (size_t i = 0; i < first.rows.size(); ++i) {
        ASSERT_TRUE(
            engine.DecodeRow(engine.schema().tables()[big], first.locators[i], scratch, row));
        EXPECT_EQ(AsTextRow(row), first.rows[i]);
        EXPECT_EQ(row.rowid, first.rowids[i]);
    }
    load.join();
    // Records over overflow chains too, and a locator that names no cell.
    auto docs = OpenForTest(Format2Fixture("overflow"));
    // Table 0 of the overflow fixture has records that run onto overflow pages.
    LoadedRows loaded = LoadRows(*docs, 0);
    for (size_t i = 0; i < loaded.rows.size(); ++i) {
        ASSERT_TRUE(docs->engine()->DecodeRow(docs->engine()->schema().tables()[0],
                                              loaded.locators[i], scratch, row));
        EXPECT_EQ(AsTextRow(row), loaded.rows[i]);
    }
    EXPECT_FALSE(
        docs->engine()->DecodeRow(docs->engine()->schema().tables()[0], {3, 1020}, scratch, row));
    EXPECT_FALSE(
        docs->engine()->DecodeRow(docs->engine()->schema().tables()[0], {999, 8}, scratch, row));
}

}  // namespace
}  // namespace pw::test
