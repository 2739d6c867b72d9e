#include "ui/record_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/recording_host.h"
#include "core/sqlite_base.h"

namespace pw::ui {
namespace {

// An engine whose rows are made up from their locators: row (page, cell) holds the
// integer page * 1000 + cell, the text "p<page>c<cell>", and NULL; cell 99 is gone.
class MadeUpEngine : public sqlite_base {
  public:
    using sqlite_base::sqlite_base;
    bool DecodeRow(const TableInfo&, RowLocator where, RowScratch& scratch,
                   RowView& row) const override {
        ++decodes;
        if (where.cell == 99) return false;
        std::string& text = scratch.Text();
        text = "p" + std::to_string(where.page) + "c" + std::to_string(where.cell);
        scratch.values = {Value::Integer(where.page * 1000 + where.cell),
                          Value::Text(scratch.Commit(text)), Value::Null()};
        row.where = where;
        row.values = scratch.values;
        return true;
    }
    mutable int decodes = 0;
};

struct ModelTest : testing::Test {
    RecordingHost host;
    MadeUpEngine engine{host};
    TableInfo table;
    RecordModel model;

    RowLocations Rows(uint32_t page, uint32_t from, uint32_t to) {
        RowLocations rows;
        for (uint32_t cell = from; cell < to; ++cell) rows.Append({page, cell});
        return rows;
    }
};

TEST_F(ModelTest, HeadingsAndRowsDecodedFromTheirLocators) {
    model.SetTable(&engine, &table, {"id< P.K >", "name", "note"});
    const uint64_t generation = model.DeleteAllRows();
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "id< P.K >");

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    RowLocations first = Rows(2, 0, 50), second = Rows(3, 90, 100);
    model.AppendRows(generation, first);
    model.AppendRows(generation, second);
    ASSERT_EQ(inserted.count(), 2);  // one insertion per batch, not per row
    EXPECT_EQ(inserted[1][1].toInt(), 50);
    EXPECT_EQ(inserted[1][2].toInt(), 59);
    ASSERT_EQ(model.rowCount(), 60);

    EXPECT_EQ(model.data(model.index(7, 0), Qt::DisplayRole).toString(), "2007");
    EXPECT_EQ(model.data(model.index(7, 1), Qt::DisplayRole).toString(), "p2c7");
    EXPECT_EQ(model.data(model.index(7, 2), Qt::DisplayRole).toString(), "NULL");
    // A locator that no longer names a row shows an empty row.
    EXPECT_EQ(model.data(model.index(59, 0), Qt::DisplayRole).toString(), "");
}

TEST_F(ModelTest, ARowInViewIsDecodedOnceAndTheCacheStaysBounded) {
    model.SetTable(&engine, &table, {"a", "b", "c"});
    const uint64_t generation = model.DeleteAllRows();
    RowLocations rows;
    for (uint32_t page = 2; page < 2 + 100; ++page) rows.Append(Rows(page, 0, 90));
    model.AppendRows(generation, rows);
    ASSERT_EQ(model.RowTotal(), 9000u);

    // A screen of rows, painted many times over: decoded once each.
    for (int paint = 0; paint < 5; ++paint)
        for (int row = 100; row < 140; ++row)
            for (int column = 0; column < 3; ++column)
                model.data(model.index(row, column), Qt::DisplayRole);
    EXPECT_EQ(engine.decodes, 40);

    // Scrolling through everything keeps only the last rows decoded.
    for (int row = 0; row < 9000; ++row) model.data(model.index(row, 0), Qt::DisplayRole);
    const int afterScroll = engine.decodes;
    model.data(model.index(8999, 0), Qt::DisplayRole);
    EXPECT_EQ(engine.decodes, afterScroll);
    model.data(model.index(0, 0), Qt::DisplayRole);
    EXPECT_EQ(engine.decodes, afterScroll + 1);
}

TEST_F(ModelTest, BatchesOfAnEarlierLoadAreDropped) {
    model.SetTable(&engine, &table, {"a"});
    const uint64_t old = model.DeleteAllRows();
    RowLocations early = Rows(2, 0, 10);
    model.AppendRows(old, early);
    const uint64_t current = model.DeleteAllRows();
    ASSERT_NE(old, current);
    RowLocations late = Rows(2, 10, 20), fresh = Rows(5, 0, 3);
    model.AppendRows(old, late);
    model.AppendRows(current, fresh);
    ASSERT_EQ(model.RowTotal(), 3u);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "5000");
    // Without a table (after the columns are removed) nothing is decoded.
    model.RemoveColumns();
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.CellText(0, 0), "");
}

// Rows that no locator names again are held as their texts, dropped like any batch
// when they belong to an earlier load, and never mixed with located rows.
TEST_F(ModelTest, TextRowsAreShownAsGivenAndNeverMixedWithLocatedRows) {
    model.SetTable(&engine, &table, {"deleted", "a", "b"});
    const uint64_t old = model.DeleteAllRows();
    std::vector<DisplayRow> stale{{{"freeblock 2", "x", "y"}, {}, {}}};
    const uint64_t generation = model.DeleteAllRows();
    model.AppendTextRows(old, stale);
    std::vector<DisplayRow> found{
        {{"freeblock 4", "1", "one"}, {ValueKind::Text, ValueKind::Integer, ValueKind::Text}, {}},
        {{"freelist 9", "2"}, {ValueKind::Text, ValueKind::Integer}, {}}};
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.AppendTextRows(generation, found);
    EXPECT_EQ(inserted.count(), 1);
    RowLocations located = Rows(2, 0, 5);
    model.AppendRows(generation, located);
    ASSERT_EQ(model.RowTotal(), 2u);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "freeblock 4");
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), "one");
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), "");
    EXPECT_EQ(model.CellKind(0, 1), ValueKind::Integer);
    EXPECT_EQ(engine.decodes, 0);
}

}  // namespace
}  // namespace pw::ui
