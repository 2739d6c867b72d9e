// The detail pane tells the current row in full and where it lies.

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

#include "tests/support/files.h"
#include "tests/ui/window_harness.h"
#include "ui/command_bar.h"
#include "ui/data_pane.h"
#include "ui/detail_pane.h"
#include "ui/page_hex_view.h"
#include "ui/record_model.h"
#include "ui/row_detail.h"

namespace pw::ui::test {
namespace {

// DescribeRow takes the column names, the values and the row's place, and writes the Where, Found
// and Row bytes lines before one block per value; the text "NULL" comes out as (text), apart from
// the real NULL above it.
TEST(RowDetail, TellsEveryValueWholeAndWhereTheRowLies) {
    // The length form of the constructor keeps the leading zero byte, which the plain char pointer
    // form would stop at, leaving an empty blob.
    const std::string blob("\x00\x41\xff", 3);
    // The smallest 64-bit integer is written as -9223372036854775807 - 1 because the literal
    // 9223372036854775808 does not fit in int64_t.
    const Value values[] = {Value::Integer(-9223372036854775807 - 1), Value::Null(),
                            Value::Text("first\nsecond"), Value::Blob(blob), Value::Text("NULL")};
    // The first field comes out as the cell number, 3, in the Where line.
    RowPlace place{3, true, false, {}};
    place.provenance.page = 12;
    place.provenance.image = {PageOrigin::File, 45056};
    // The row's file offset is the page image's offset plus its place in the page: 45056 + 900 =
    // 45956, the number the Row bytes line must show.
    place.provenance.offset = 45056 + 900;
    place.provenance.inPage = 900;
    place.provenance.size = 40;
    place.provenance.source = "b-tree";
    // The blob's dump fills the 13 missing byte columns of its 16 with three spaces each, so the
    // character column lines up; bytes 00 and FF print as dots.
    EXPECT_EQ(DescribeRow({"id", "gone", "note", "data", "word"}, values, place),
              "Where: page 12 (file offset 45056), cell 3\n"
              "Found: b-tree\n"
              "Row bytes: file offset 45956, 40 bytes (page offset 900)\n"
              "id (integer): -9223372036854775808\n"
              "gone (NULL): NULL\n"
              "note (text, 2 lines):\nfirst\nsecond\n"
              "data (blob, 3 bytes):\n"
              "000000  00 41 FF " +
                  std::string(13 * 3, ' ') + " .A.\n" + "word (text): NULL\n");
    std::string dump;
    // With a limit of 32, two full lines of 16 bytes are dumped and the remaining 40 - 32 = 8 are
    // only counted.
    AppendHexDump(dump, std::string(40, 'a'), 32);
    EXPECT_EQ(dump,
              "000000  61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61  aaaaaaaaaaaaaaaa\n"
              "000010  61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61  aaaaaaaaaaaaaaaa\n"
              "... 8 more bytes not shown\n");
}

struct WindowDetail : WindowTest, testing::Test {};

TEST_F(WindowDetail, TheCurrentRowIsToldInFullWithItsPage) {
    const std::string path = folder.File("detail.db");
    // Pages of 1024 bytes make the 200 rows overflow a single page, so a row lands on a leaf page.
    pw::test::CreateDatabase(path, R"sql(
        PRAGMA page_size = 1024;
        CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT, data BLOB);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
            INSERT INTO t SELECT i, 'line one' || char(10) || 'row ' || i, x'00ff' FROM n;
    )sql");
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    QTableView& grid = *frame->dataPane()->grid();
    // Grid row 150 counts from zero, so it holds id 151, whose note ends "row 151".
    grid.setCurrentIndex(frame->recordModel()->index(150, 1));
    const std::string shown = frame->detailPane()->text()->toPlainText().toStdString();
    EXPECT_NE(shown.find("note (text, 2 lines):\nline one\nrow 151\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("data (blob, 2 bytes):\n000000  00 FF "), std::string::npos) << shown;
    // rfind with position 0 only matches at the start, so this checks the text begins with the
    // Where line.
    ASSERT_EQ(shown.rfind("Where: page ", 0), 0u) << shown;
    // "Where: page " is 12 characters long; stoul reads the page number after it and stops at the
    // following space.
    const uint32_t page = static_cast<uint32_t>(std::stoul(shown.substr(12)));
    // Pages count from 1, so page p begins at (p - 1) * 1024 in the file.
    EXPECT_NE(shown.find("(file offset " + std::to_string((page - 1) * 1024) + ")"),
              std::string::npos);
    EXPECT_GT(page, 2u);  // a leaf, below the table's root
}

// Builds an SQL blob literal, high nibble before low: byte 0x89 gives "89", and no bytes give x''.
std::string SqlHex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex = "x'";
    for (unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex + "'";
}

// Renders a solid red image of the given size and returns its PNG encoding from memory.
std::string PngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The bytes of a file from offset as the page view's hex column writes them.
QString HexOf(const pw::test::Bytes& file, size_t offset, size_t count) {
    QStringList hex;
    for (size_t i = offset; i < offset + count; ++i)
        hex << QString("%1").arg(file[i], 2, 16, QChar('0')).toUpper();
    return hex.join(' ');
}

// Reads one SQLite varint at at and moves at past it: seven bits per byte, high bit set meaning
// more follow, and a ninth byte giving all eight bits; 0x81 0x00 reads as 128.
uint64_t ReadVarint(const pw::test::Bytes& bytes, size_t& at) {
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        const uint8_t byte = bytes[at++];
        if (i == 8) return value << 8 | byte;
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    return value;
}

// Moves the grid's current cell to the row, then reads the detail pane's text for it.
std::string Shown(CMainFrame& frame, int row) {
    frame.dataPane()->grid()->setCurrentIndex(frame.recordModel()->index(row, 1));
    return frame.detailPane()->text()->toPlainText().toStdString();
}

// A row's provenance, its bytes marked on its page, and previews of what its values
// hold, for good values and for garbage that only starts like an image or a structure.
TEST_F(WindowDetail, WhereTheRowLiesItsBytesOnThePageAndPreviews) {
    const std::string path = folder.File("inspect.db");
    const std::string png = PngOf(4, 3);
    // Row 1 holds well-formed JSON and a real PNG; rows 2 to 4 hold values that only begin like
    // JSON, XML or an image.
    pw::test::CreateDatabase(
        path,
        "CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT, data BLOB);"
        "INSERT INTO t VALUES (1, '{\"a\": [1, 2]}', " +
            SqlHex(png) +
            "),"
            " (2, '{\"unclosed', x'89504E470D0A1A0A00000000'),"
            " (3, '<?xml version=\"1.0\"?><plist><dict><key>k</key>', "
            "   "
            "x'62706C6973743030FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF'),"
            " (4, 'BM', x'FFD8FF00');");
    // The bytes are read before the window opens the file, so offsets worked out from them are the
    // ones the pane should show.
    const pw::test::Bytes file = pw::test::ReadBytes(path);
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    DetailPane& pane = *frame->detailPane();

    const std::string first = Shown(*frame, 0);
    // Row 1 is the first cell that page 2's pointer array names.
    const size_t cell = 4096 + ((file[4096 + 8] << 8) | file[4096 + 9]);
    size_t at = cell;
    // A table cell starts with its payload size and then the rowid, both varints, so the row's
    // bytes are those two varints plus the payload.
    const uint64_t payload = ReadVarint(file, at);
    ReadVarint(file, at);
    const size_t size = at - cell + payload;
    EXPECT_NE(first.find("Where: page 2 (file offset 4096), cell 0\nFound: b-tree\nRow bytes: "
                         "file offset " +
                         std::to_string(cell) + ", " + std::to_string(size) +
                         " bytes (page offset " + std::to_string(cell - 4096) + ")\n"),
              std::string::npos)
        << first;
    // The marked stretch of the page view must be exactly the cell's bytes.
    EXPECT_EQ(pane.pageView()->HighlightedHex(), HexOf(file, cell, size));
    // The offset column counts from the file's start.
    EXPECT_TRUE(pane.pageView()->toPlainText().startsWith("00001000  0D 00 00 00 04 "))
        << pane.pageView()->toPlainText().left(80).toStdString();
    // Valid JSON is shown again indented four spaces per level.
    EXPECT_NE(first.find("as JSON:\n{\n    \"a\": [\n        1,\n        2\n    ]\n}\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("data (blob, " + std::to_string(png.size()) + " bytes, PNG image):"),
              std::string::npos);
    ASSERT_NE(pane.image()->pixmap().toImage().size(), QSize());
    EXPECT_EQ(pane.image()->pixmap().size(), QSize(4, 3));
    EXPECT_EQ(pane.imageCaption()->text().toStdString(),
              "PNG image, 4 x 3 pixels, " + std::to_string(png.size()) + " bytes");

    // Garbage behind the signatures: told as stored, nothing indented, no image.
    for (int row = 1; row <= 3; ++row) {
        const std::string shown = Shown(*frame, row);
        // No preview line starting "as " may appear for a value that only starts like a structure.
        EXPECT_EQ(shown.find("as "), std::string::npos) << shown;
        EXPECT_TRUE(pane.image()->pixmap().isNull());
    }
    // After the loop the caption belongs to the last row shown, id 4, whose blob begins with a
    // JPEG signature.
    EXPECT_EQ(pane.imageCaption()->text().toStdString(),
              "JPEG signature, but no image could be read (4 bytes)");
}

TEST_F(WindowDetail, ADeletedRowTellsTheFreeSpaceItWasCarvedFrom) {
    const std::string path = folder.File("deleted.db");
    pw::test::CreateDatabase(path,
                             "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                             "INSERT INTO t VALUES (1, 'ann'), (2, 'bob'), (3, 'cy');");
    // With secure_delete off, SQLite leaves the deleted cell's bytes on the page, where the
    // deleted-rows search can still read them.
    pw::test::ExecuteSql(path, "PRAGMA secure_delete=0; DELETE FROM t WHERE id = 2;");
    const pw::test::Bytes file = pw::test::ReadBytes(path);
    // Bytes 1 and 2 of a b-tree page header give the offset of its first freeblock, big-endian.
    const uint32_t freeblock = (file[4096 + 1] << 8) | file[4096 + 2];
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    frame->commandBar()->deletedRows()->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    // Only "bob" was deleted, so one row is found.
    ASSERT_EQ(frame->recordModel()->rowCount(), 1);

    const std::string shown = Shown(*frame, 0);
    EXPECT_EQ(shown.rfind("Where: page 2 (file offset 4096)\nFound: freeblock\nRow bytes: file "
                          "offset " +
                              std::to_string(4096 + freeblock),
                          0),
              0u)
        << shown;
    EXPECT_NE(shown.find("name (text): bob"), std::string::npos) << shown;
    // The marked bytes run from the freeblock's start to the end of the record.
    const QString marked = frame->detailPane()->pageView()->HighlightedHex();
    // The freeblock's 4-byte header overwrote the start of the old cell, yet it opens the marked
    // bytes.
    EXPECT_TRUE(marked.startsWith(HexOf(file, 4096 + freeblock, 4))) << marked.toStdString();
    EXPECT_TRUE(marked.endsWith("62 6F 62")) << marked.toStdString();  // "bob"
}

}  // namespace
}  // namespace pw::ui::test
