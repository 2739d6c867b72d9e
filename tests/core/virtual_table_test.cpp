// What CREATE VIRTUAL TABLE statements say about a table's columns and where its
// module keeps their values.

#include "core/virtual_table.h"

#include <gtest/gtest.h>

namespace pw {
namespace {

// One expected parse. The defaults describe a table that keeps its own content, names no content
// table or rowid, and has no coordinate or auxiliary columns, so most cases list only statement,
// module and column names.
struct Case {
    const char* statement;
    VirtualModule module;
    std::vector<std::string> columns;
    VirtualContent content = VirtualContent::Own;
    std::string contentTable = "";
    std::string contentRowid = "";
    int coordinates = 0;
    int auxColumns = 0;
};

// Every statement here must parse. Column names come back without quotes, types, leading plus
// signs or options. content= gives None for an empty value and External for a table name. The
// rtree cases count coordinates and auxiliary columns apart: id, a, b, c, d, +label and +"more
// data" give 4 and 2.
TEST(ParseVirtualTable, ColumnsAndContent) {
    const Case cases[] = {
        {"CREATE VIRTUAL TABLE t USING fts3(a, b)", VirtualModule::Fts3, {"a", "b"}},
        // The first word names a column; fts3's "tokenize name" is an option.
        {"create virtual table if not exists main.\"t x\" using FTS3(a TEXT, tokenize porter, b)",
         VirtualModule::Fts3,
         {"a", "b"}},
        {"CREATE VIRTUAL TABLE t USING fts4(a, \"b c\", languageid=lid, notindexed=a, "
         "prefix=\"2,3\", tokenize=unicode61 \"remove_diacritics=2\")",
         VirtualModule::Fts4,
         {"a", "b c"}},
        // Declared without columns, fts3 and fts4 tables have one.
        {"CREATE VIRTUAL TABLE t USING fts4", VirtualModule::Fts4, {"content"}},
        {"CREATE VIRTUAL TABLE t USING fts3(tokenize=porter)", VirtualModule::Fts3, {"content"}},
        {"CREATE VIRTUAL TABLE t USING fts4(content='', a)",
         VirtualModule::Fts4,
         {"a"},
         VirtualContent::None},
        {"CREATE VIRTUAL TABLE t USING fts4(content=\"src\", x, y)",
         VirtualModule::Fts4,
         {"x", "y"},
         VirtualContent::External,
         "src"},
        {"CREATE VIRTUAL TABLE t USING fts5(x, y UNINDEXED, prefix='2 3', tokenize='porter ascii', "
         "columnsize=0, detail=none)",
         VirtualModule::Fts5,
         {"x", "y"}},
        {"CREATE VIRTUAL TABLE t USING fts5(x, content=src, content_rowid=key)",
         VirtualModule::Fts5,
         {"x"},
         VirtualContent::External,
         "src",
         "key"},
        {"CREATE VIRTUAL TABLE t USING rtree(id, a, b, c, d, +label, +\"more data\" BLOB)",
         VirtualModule::Rtree,
         {"id", "a", "b", "c", "d", "label", "more data"},
         VirtualContent::Own,
         "",
         "",
         4,
         2},
        {"CREATE VIRTUAL TABLE t USING rtree_i32(id, x0, x1)",
         VirtualModule::RtreeI32,
         {"id", "x0", "x1"},
         VirtualContent::Own,
         "",
         "",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::optional<TableInfo> table = ParseVirtualTable(c.statement);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->virtualTable.module, c.module);
        std::vector<std::string> columns;
        // Only names are compared, so declared types such as TEXT or BLOB are not checked here.
        for (const ColumnInfo& column : table->columns) columns.push_back(column.name);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(table->virtualTable.content, c.content);
        EXPECT_EQ(table->virtualTable.contentTable, c.contentTable);
        EXPECT_EQ(table->virtualTable.contentRowid, c.contentRowid);
        EXPECT_EQ(table->virtualTable.coordinates, c.coordinates);
        EXPECT_EQ(table->virtualTable.auxColumns, c.auxColumns);
        // Every parsed virtual table reports root page 0, as the schema collector also expects.
        EXPECT_EQ(table->rootPage, 0u);
    }
}

// Other modules, and arguments the module itself would refuse, give no table: no row
// could be read for it.
TEST(ParseVirtualTable, RefusesWhatNoModuleReadHereWouldMake) {
    // The refusals are an unknown module, fts5 with no column even when it has an option, and
    // several bad rtree lists. These are one coordinate, an odd count, a coordinate after an
    // auxiliary column, or twelve coordinates. The last two are a statement cut off before its
    // name and an argument list that never closes.
    for (const char* statement : {
             "CREATE VIRTUAL TABLE t USING csv(filename='x.csv')",
             "CREATE VIRTUAL TABLE t USING fts5",
             "CREATE VIRTUAL TABLE t USING fts5(prefix=2)",
             "CREATE VIRTUAL TABLE t USING rtree(id, a)",         // one coordinate
             "CREATE VIRTUAL TABLE t USING rtree(id, a, b, c)",   // not pairs
             "CREATE VIRTUAL TABLE t USING rtree(id, +x, a, b)",  // coordinate after aux
             "CREATE VIRTUAL TABLE t USING rtree(id, a, b, c, d, e, f, g, h, i, j, k, l)",
             "CREATE VIRTUAL TABLE",
             "CREATE VIRTUAL TABLE t USING fts3(a, (",
         }) {
        SCOPED_TRACE(statement);
        EXPECT_FALSE(ParseVirtualTable(statement));
    }
}

// A shadow name is the table name, an underscore and a suffix the module uses, matched without
// regard to case. fts5 accepts _content and _config but not _node, which rtree uses, nor a longer
// suffix or the bare name. rtree accepts _parent only after the exact table name, so boxes_node
// fails.
TEST(IsShadowTableOf, NamesTheModulesOwnTablesOnly) {
    const TableInfo fts = *ParseVirtualTable("CREATE VIRTUAL TABLE Docs USING fts5(a)");
    const TableInfo rtree = *ParseVirtualTable("CREATE VIRTUAL TABLE box USING rtree(id, a, b)");
    EXPECT_TRUE(IsShadowTableOf(fts, "docs_content"));
    EXPECT_TRUE(IsShadowTableOf(fts, "Docs_Config"));
    EXPECT_FALSE(IsShadowTableOf(fts, "docs_contents"));
    EXPECT_FALSE(IsShadowTableOf(fts, "docs"));
    EXPECT_FALSE(IsShadowTableOf(fts, "docs_node"));
    EXPECT_TRUE(IsShadowTableOf(rtree, "box_parent"));
    EXPECT_FALSE(IsShadowTableOf(rtree, "boxes_node"));
}

}  // namespace
}  // namespace pw
