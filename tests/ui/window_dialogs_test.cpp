// The keyboard and the dialogs: the tree follows the keyboard, the Open dialog takes a
// typed path and says in full why it cannot go on, Export names a CSV file, Help opens
// the page that ships with the program.

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/ui/window_harness.h"
#include "ui/caption_bar.h"
#include "ui/command_bar.h"
#include "ui/file_setting_dialog.h"
#include "ui/record_model.h"

namespace pw::ui::test {
namespace {

struct WindowDialogs : WindowTest, testing::Test {
    std::string path;
    void SetUp() override { path = MakeShopDatabase(folder.File("shop.db")); }
};

TEST_F(WindowDialogs, TheTreeFollowsTheKeyboard) {
    ASSERT_TRUE(Open(path));
    ObjectTreeWidget& tree = *frame->objectTree();
    tree.setFocus();
    tree.setCurrentItem(Child(*frame, ObjectKind::Table, "customers"));
    // Enter loads the current item.
    QTest::keyClick(&tree, Qt::Key_Return);
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_EQ(frame->captionBar()->text(), " customers[3]");
    // An arrow key moves on; the item it rests on loads a moment later.
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(tree.currentItem(), Child(*frame, ObjectKind::Table, "orders"));
    ASSERT_TRUE(WaitUntil([&] { return frame->captionBar()->text() == " orders[12]"; }, 5000));
    ASSERT_TRUE(WaitForWorker(*frame));
    // Keys held down load only the last item.
    const size_t lines = LogPane(*frame).size();
    QTest::keyClick(&tree, Qt::Key_Down);
    QTest::keyClick(&tree, Qt::Key_Up);
    QTest::keyClick(&tree, Qt::Key_Up);
    ASSERT_TRUE(WaitUntil([&] { return frame->captionBar()->text() == " customers[3]"; }, 5000));
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_EQ(LogPane(*frame).size(), lines + 2);
}

TEST_F(WindowDialogs, TheOpenDialogTakesATypedPathAndSaysWhyItCannotGoOn) {
    CZentiqFileSettingDlg dialog(shell, frame.get());
    EXPECT_FALSE(dialog.pathBox()->isReadOnly());
    // OK without a file: the dialog stays, and says so in full.
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes.back().box.text, kNoFileChosen);
    // A typed path that does not exist: the dialog stays, the path too.
    const std::string missing = folder.File("missing.db");
    dialog.pathBox()->setText(QString::fromStdString(missing));
    dialog.okButton()->click();  // what Enter in the path box does: OK is the default button
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_EQ(dialog.pathBox()->text().toStdString(), missing);
    EXPECT_EQ(shell.boxes.back().box.text,
              "The file " + missing + " cannot be opened: it does not exist or cannot be read.");
    // A typed database: Enter probes it and shows what it found; OK then opens it.
    dialog.pathBox()->setText(QString::fromStdString(path));
    dialog.okButton()->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.version3()->isChecked());
    EXPECT_EQ(dialog.settings().path, path);
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(WindowDialogs, ExportNamesACsvFileAndHelpOpensThePageBesideTheProgram) {
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "customers")));
    const std::string chosen = folder.File("out");
    shell.saveFileToChoose = QString::fromStdString(chosen);
    frame->commandBar()->exportCsv()->trigger();
    ASSERT_TRUE(WaitForWorker(*frame));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(chosen + ".csv")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(chosen)));

    frame->OnHelp();
    ASSERT_EQ(shell.urls.size(), 1u);
    EXPECT_EQ(shell.urls[0], "file://" + folder.File("help.html"));
    // Without the page beside the program, a notice says where it should be.
    std::filesystem::remove(folder.File("help.html"));
    frame->OnHelp();
    EXPECT_EQ(shell.urls.size(), 1u);
    EXPECT_NE(shell.boxes.back().box.text.find("help.html is missing"), std::string::npos);
}

}  // namespace
}  // namespace pw::ui::test
