// The detail pane tells the current row in full and where it lies.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTableView>

#include "tests/ui/window_harness.h"
#include "ui/data_pane.h"
#include "ui/detail_pane.h"
#include "ui/record_model.h"
#include "ui/row_detail.h"

namespace pw::ui::test {
namespace {

TEST(RowDetail, TellsEveryValueWholeAndWhereTheRowLies) {
    const std::string blob("\x00\x41\xff", 3);
    const Value values[] = {Value::Integer(-9223372036854775807 - 1), Value::Null(),
                            Value::Text("first\nsecond"), Value::Blob(blob), Value::Text("NULL")};
    EXPECT_EQ(
        DescribeRow({"id", "gone", "note", "data", "word"}, values, RowPlace{12, 3, false, 45056}),
        "Where: page 12 (file offset 45056), cell 3\n"
        "id (integer): -9223372036854775808\n"
        "gone (NULL): NULL\n"
        "note (text, 2 lines):\nfirst\nsecond\n"
        "data (blob, 3 bytes):\n"
        "000000  00 41 FF " +
            std::string(13 * 3, ' ') + " .A.\n" + "word (text): NULL\n");
    std::string dump;
    AppendHexDump(dump, std::string(40, 'a'), 32);
    EXPECT_EQ(dump,
              "000000  61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61  aaaaaaaaaaaaaaaa\n"
              "000010  61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61  aaaaaaaaaaaaaaaa\n"
              "... 8 more bytes not shown\n");
}

struct WindowDetail : WindowTest, testing::Test {};

TEST_F(WindowDetail, TheCurrentRowIsToldInFullWithItsPage) {
    const std::string path = folder.File("detail.db");
    pw::test::CreateDatabase(path, R"sql(
        PRAGMA page_size = 1024;
        CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT, data BLOB);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
            INSERT INTO t SELECT i, 'line one' || char(10) || 'row ' || i, x'00ff' FROM n;
    )sql");
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    QTableView& grid = *frame->dataPane()->grid();
    grid.setCurrentIndex(frame->recordModel()->index(150, 1));
    const std::string shown = frame->detailPane()->text()->toPlainText().toStdString();
    EXPECT_NE(shown.find("note (text, 2 lines):\nline one\nrow 151\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("data (blob, 2 bytes):\n000000  00 FF "), std::string::npos) << shown;
    ASSERT_EQ(shown.rfind("Where: page ", 0), 0u) << shown;
    const uint32_t page = static_cast<uint32_t>(std::stoul(shown.substr(12)));
    EXPECT_NE(shown.find("(file offset " + std::to_string((page - 1) * 1024) + ")"),
              std::string::npos);
    EXPECT_GT(page, 2u);  // a leaf, below the table's root
}

}  // namespace
}  // namespace pw::ui::test
