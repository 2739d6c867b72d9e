// The schema the scan builds: each kind in the order found, every name, label and
// statement read once when it is added, and the texts made from a table afterwards.

#include "core/schema_collector.h"

#include <gtest/gtest.h>

#include "core/recording_host.h"
#include "core/schema_texts.h"

namespace pw {
namespace {

struct Collected {
    RecordingHost host;
    sqlite_base engine{host};
    const Schema& schema() const { return engine.schema(); }
};

TEST(SchemaCollector, EachKindInTheOrderFoundWithNameLabelAndStatement) {
    Collected c;
    SchemaCollector collector(c.engine);
    using Outcome = SchemaCollector::Outcome;
    const struct {
        const char* text;
        Outcome outcome;
    } texts[] = {
        {"table t t 2 CREATE TABLE t(a INTEGER PRIMARY KEY, b)", Outcome::Stored},
        {"CREATE INDEX \"i 1\" ON t(b)", Outcome::Stored},
        {"CREATE UNIQUE INDEX u ON t(a, b)", Outcome::Stored},
        {"%REATE VIEW v AS SELECT b FROM t", Outcome::Stored},
        {"&REATE TRIGGER IF NOT EXISTS g AFTER DELETE ON t BEGIN SELECT 1; END", Outcome::Stored},
        // A module whose tables are read lists as a table; any other is left out.
        {"CREATE VIRTUAL TABLE f USING fts5(x)", Outcome::Stored},
        {"CREATE VIRTUAL TABLE s USING csv(filename='x.csv')", Outcome::Skipped},
        {"sqlite_autoindex_t_1", Outcome::Skipped},
        {"no statement here", Outcome::NoKeyword},
        {"CREATE TABLE cut(a, b", Outcome::Incomplete},
    };
    for (const auto& t : texts)
        EXPECT_EQ(collector.Add(t.text, 2, kFormat3Utf8), t.outcome) << t.text;

    const Schema& schema = c.schema();
    ASSERT_EQ(schema.Count(ObjectKind::Table), 3u);
    EXPECT_EQ(schema.Sql(ObjectKind::Table, 0), "CREATE TABLE t(a INTEGER PRIMARY KEY, b)");
    EXPECT_EQ(schema.tables()[0].RowidAliasColumn(), 0);
    EXPECT_EQ(schema.Name(ObjectKind::Table, 1), "f");
    EXPECT_TRUE(schema.tables()[1].IsVirtual());
    EXPECT_EQ(schema.tables()[1].rootPage, 0u);
    EXPECT_EQ(schema.Name(ObjectKind::Table, 2), "cut");
    ASSERT_EQ(schema.Count(ObjectKind::Index), 2u);
    EXPECT_EQ(schema.Name(ObjectKind::Index, 0), "i 1");
    EXPECT_EQ(schema.Label(ObjectKind::Index, 1), " u ON t");
    // A damaged first letter of the keyword is mended once, where the statement is
    // stored: the tree, the text pane and the rebuilt database all see CREATE.
    ASSERT_EQ(schema.Count(ObjectKind::View), 1u);
    EXPECT_EQ(schema.views()[0].sql, "CREATE VIEW v AS SELECT b FROM t");
    EXPECT_EQ(schema.views()[0].name, "v");
    ASSERT_EQ(schema.Count(ObjectKind::Trigger), 1u);
    EXPECT_EQ(schema.triggers()[0].sql.rfind("CREATE TRIGGER IF NOT EXISTS g", 0), 0u);
    EXPECT_EQ(schema.Label(ObjectKind::Trigger, 0), "g");

    // A stale copy of a statement adds nothing, mended keyword or not.
    EXPECT_EQ(collector.AddIfNew("%REATE VIEW v AS SELECT b FROM t", 0, kFormat3Utf8),
              Outcome::Known);
    EXPECT_EQ(SchemaCollector(c.engine).AddIfNew("x CREATE TABLE t(a INTEGER PRIMARY KEY, b)", 2,
                                                 kFormat3Utf8),
              Outcome::Known);
    EXPECT_EQ(schema.Count(ObjectKind::View) + schema.Count(ObjectKind::Table), 4u);
    EXPECT_EQ(c.host.log, (std::vector<std::string>{"Table tis found", "INDEX i 1 is found",
                                                    "Table f is found", "Table cutis found"}));
}

// The descriptor, the generated statement and its types, as each layout writes them,
// made from the table alone.
TEST(SchemaCollector, TableTextsFollowTheDialectTheTableWasFoundIn) {
    const struct {
        const SchemaDialect* dialect;
        const char* statement;
        const char* descriptor;
        const char* generated;
        std::vector<std::string> types;
    } cases[] = {
        {&kFormat3Utf8,
         "CREATE TABLE t1 (id INTEGER PRIMARY KEY, name TEXT)",
         "t1 +id< P.K >~name~#7",
         "create Table [t1] ( [id]  INTEGER, [name]  TEXT )",
         {"INTEGER", "TEXT"}},
        {&kFormat3Utf16,
         "CREATE TABLE t1 (id INTEGER PRIMARY KEY, name nvarchar(5))",
         "t1 +id< P.K >~name~#7",
         "create Table [t1] ( [id]  INTEGER , [name] TEXT )",
         {"INTEGER", "TEXT"}},
        // The older format marks every key column, and makes a lone INTEGER key declared
        // DESC the record number all the same.
        {&kFormat2,
         "create table k(a text primary key, b blob)",
         "k+a< P.K >~b~#7",
         "create Table [k] ( [a]  TEXT , [b]  OLE Object )",
         {"TEXT", "OLE Object"}},
        {&kFormat2, "create table \"\"(x)", "+x~#7", "create Table [] ( [x] TEXT )", {"TEXT"}},
    };
    for (const auto& c : cases) {
        Collected collected;
        SchemaCollector(collected.engine).Add(c.statement, 7, *c.dialect);
        ASSERT_EQ(collected.schema().tables().size(), 1u) << c.statement;
        const TableInfo& table = collected.schema().tables()[0];
        EXPECT_EQ(TableDescriptor(table), c.descriptor) << c.statement;
        EXPECT_EQ(GeneratedCreateTable(table), c.generated) << c.statement;
        EXPECT_EQ(GeneratedColumnTypes(table), c.types) << c.statement;
    }

    Collected older;
    SchemaCollector(older.engine).Add("create table d(k integer primary key desc, v)", 3, kFormat2);
    SchemaCollector(older.engine)
        .Add("create table d(k integer primary key desc, v)", 3, kFormat3Utf8);
    EXPECT_EQ(older.schema().tables()[0].RowidAliasColumn(), 0);
    EXPECT_EQ(older.schema().tables()[1].RowidAliasColumn(), -1);
}

TEST(SchemaCollector, TablesMadeOrFoundOutsideTheSchemaSaySo) {
    Collected c;
    SchemaCollector(c.engine).Add("CREATE TABLE gone(a)", 4, kFormat3Utf8, TableSource::Dropped);
    SchemaCollector(c.engine).Add("CREATE TABLE lost_and_found(page, rowid, c0)", 0, kFormat3Utf8,
                                  TableSource::LostAndFound);
    const std::vector<TableInfo>& tables = c.schema().tables();
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_TRUE(tables[0].dropped);
    EXPECT_FALSE(tables[0].lostAndFound);
    EXPECT_TRUE(tables[1].lostAndFound);
    EXPECT_FALSE(tables[1].dropped);
    EXPECT_EQ(c.schema().PositionOf(tables[1]), 1u);
    const TableInfo elsewhere;
    EXPECT_EQ(c.schema().PositionOf(elsewhere), 2u);
}

}  // namespace
}  // namespace pw
