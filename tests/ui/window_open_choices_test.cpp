// The "Select Database file" dialog takes the user's word: a version chosen after the
// probe failed, a page size typed in, one of several databases inside a file picked.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "tests/support/files.h"
#include "tests/ui/window_harness.h"

namespace pw::ui::test {
namespace {

// Fixture for the choices made in the probe dialog. Each test sets shell.fileToChoose and a
// beforeClosingOpen hook that acts on the dialog before it closes.
struct WindowOpenChoices : WindowTest, testing::Test {
    // Writes folder/name with the given page size, holding one table of two rows, 1 and 2. The
    // table name is spliced in unquoted, so it must be a plain identifier.
    std::string MakeTable(const std::string& name, const std::string& table, int pageSize) {
        const std::string path = folder.File(name);
        pw::test::DatabaseOptions options;
        options.pageSize = pageSize;
        pw::test::CreateDatabase(
            path, "CREATE TABLE " + table + "(x); INSERT INTO " + table + " VALUES (1), (2);",
            options);
        return path;
    }
};

TEST_F(WindowOpenChoices, APageSizeThatCannotBeRightKeepsTheDialogOpen) {
    const std::string path = MakeTable("db", "t", 1024);
    shell.fileToChoose = QString::fromStdString(path);
    // The hook runs while the dialog is still open, so the page size typed here is the one the
    // open checks.
    shell.beforeClosingOpen = [](CZentiqFileSettingDlg& dialog) {
        EXPECT_FALSE(dialog.pageSizeBox()->isReadOnly());
        dialog.pageSizeBox()->setText("1000");
    };
    // OnOpen runs the stubbed file dialog and then the probe dialog. Both answers come from shell.
    frame->OnOpen();
    // The rejected page size ends the open before any worker starts.
    EXPECT_FALSE(frame->WorkerRunning());
    ASSERT_FALSE(shell.boxes.empty());
    // Searched as a substring, because the box's text may hold more than this sentence.
    EXPECT_NE(shell.boxes.back().box.text.find("Page size 1000 is not a power of two"),
              std::string::npos);
}

TEST_F(WindowOpenChoices, TheVersionAndPageSizeChosenAreUsed) {
    // No signature and a page 1 the probe cannot read: the probe gives up, the user's
    // version and page size open the file anyway.
    const std::string path = MakeTable("db", "t", 1024);
    // Zeroing the first 112 bytes wipes the 100-byte SQLite header with its signature, along with
    // the start of page 1's b-tree header.
    pw::test::Bytes bytes = pw::test::ReadBytes(path);
    std::fill(bytes.begin(), bytes.begin() + 112, 0);
    pw::test::WriteBytes(path, bytes);
    shell.fileToChoose = QString::fromStdString(path);
    shell.beforeClosingOpen = [](CZentiqFileSettingDlg& dialog) {
        // FileFormat::None shows that the probe found no version of its own.
        EXPECT_EQ(dialog.settings().format, FileFormat::None);
        // The user picks version 3 and 1024, the page size the file was really made with, so the
        // open can go on without the header.
        dialog.version3()->click();
        dialog.pageSizeBox()->setText("1024");
    };
    frame->OnOpen();
    ASSERT_TRUE(WaitForWorker(*frame));
    const std::vector<std::string> log = LogPane(*frame);
    EXPECT_NE(std::find(log.begin(), log.end(), "Page size 1024 as chosen by the user"), log.end());
}

TEST_F(WindowOpenChoices, OneOfSeveralDatabasesIsPicked) {
    // The image starts with 3000 'z' bytes, so the first database begins at offset 3000.
    pw::test::Bytes image(3000, 'z');
    uint64_t second = 0;
    for (const auto& [name, table] : {std::pair{"a.db", "first"}, std::pair{"b.db", "second"}}) {
        // The offset is taken before each append. After the loop it holds where b.db begins, which
        // is 3000 plus the size of a.db.
        second = image.size();
        pw::test::Bytes bytes = pw::test::ReadBytes(MakeTable(name, table, 4096));
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    const std::string path = folder.File("image");
    pw::test::WriteBytes(path, image);
    shell.fileToChoose = QString::fromStdString(path);
    shell.beforeClosingOpen = [&](CZentiqFileSettingDlg& dialog) {
        // The probe must have found both embedded databases.
        ASSERT_EQ(dialog.databases().size(), 2u);
        EXPECT_FALSE(dialog.databaseList()->isHidden());
        // Until the user chooses, the first database found is the one selected.
        EXPECT_EQ(dialog.settings().startOffset, 3000u);
        // setCurrentIndex alone does not emit activated, so the test emits it to stand for the
        // user's pick.
        dialog.databaseList()->setCurrentIndex(1);
        emit dialog.databaseList()->activated(1);
        EXPECT_EQ(dialog.settings().startOffset, second);
    };
    frame->OnOpen();
    ASSERT_TRUE(WaitForWorker(*frame));
    // Only the chosen database's table appears, which proves the open used the second offset.
    EXPECT_EQ(ChildTexts(*frame, ObjectKind::Table), std::vector<std::string>{" second"});
}

}  // namespace
}  // namespace pw::ui::test
