#pragma once
// What the window tests share: a shell that answers and records every box, the file
// dialog, web pages and the end of the process; waiting with the event loop running;
// clicks on parts of tree items; and the databases the tests open.

#include <QString>
#include <QTreeWidgetItem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"
#include "ui/file_setting_dialog.h"
#include "ui/file_view.h"
#include "ui/main_frame.h"
#include "ui/shell.h"

namespace pw::ui::test {

struct ShownBox {
    MessageBox box;
    bool owned = false;  // shown over a window (not a box without owner)
    std::string Text() const { return box.caption + ": " + box.text; }
};

// What the "Select Database file" dialog showed after its probe.
struct ProbeShown {
    QString path, pageSize;
    bool version2 = false, version3 = false, utf8 = false, utf16 = false;
    QString versions;  // what it says of a log or journal beside the file
};

class TestShell : public Shell {
  public:
    MessageAnswer ShowMessage(QWidget* owner, const MessageBox& box) override;
    QString ChooseFile(QWidget* owner) override;
    QString ChooseSaveFile(QWidget* owner, const QString& suggested) override;
    int RunDialog(QDialog& dialog) override;
    void OpenUrl(const QUrl& url) override { urls.push_back(url.toString().toStdString()); }
    void EndProcess(int exitCode) override { exitCodes.push_back(exitCode); }

    std::vector<std::string> Texts() const;

    // The file dialog's answer ("" cancels), and whether the probe dialog ends with OK.
    QString fileToChoose;
    // The save dialog's answer ("" cancels), and what it was offered.
    QString saveFileToChoose;
    std::vector<QString> suggestedSaveFiles;
    bool acceptOpen = true;
    // Acts on the probe dialog as a user would before OK or Cancel is clicked.
    std::function<void(CZentiqFileSettingDlg&)> beforeClosingOpen;
    MessageAnswer questionAnswer = MessageAnswer::Yes;
    // Called for each box before it is answered; an answer it gives wins.
    std::function<std::optional<MessageAnswer>(const MessageBox&)> onMessage;

    std::vector<ShownBox> boxes;
    std::vector<ProbeShown> probes;
    std::vector<std::string> urls;
    std::vector<int> exitCodes;
    int fileDialogs = 0;
    int aboutDialogs = 0;
};

// Runs the event loop until done() holds; false after the timeout (a hang).
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);
bool WaitForWorker(const CMainFrame& frame);

using Part = ObjectTreeWidget::Part;
void Click(ObjectTreeWidget& tree, QTreeWidgetItem* item, Part part,
           Qt::MouseButton button = Qt::LeftButton);

QTreeWidgetItem* Root(const CMainFrame& frame);
QTreeWidgetItem* Group(const CMainFrame& frame, ObjectKind kind);
// The item under a group whose text, without its surrounding blanks, is text.
QTreeWidgetItem* Child(const CMainFrame& frame, ObjectKind kind, const QString& text);
std::vector<std::string> ChildTexts(const CMainFrame& frame, ObjectKind kind);
std::vector<std::string> LogPane(const CMainFrame& frame);
// The log file read back: false unless it starts with FF FE; lines without "\r\n".
bool ReadLogFile(const std::string& path, std::vector<std::string>& lines);

// The grid text of every cell of the grid, of rows, and of SQLite's rows of a query.
std::vector<std::vector<std::string>> GridCells(const CMainFrame& frame);
std::vector<std::vector<std::string>> GridTexts(const std::vector<pw::test::OwnedRow>& rows);
std::vector<std::vector<std::string>> SqliteGridTexts(const std::string& path,
                                                      const std::string& query);

// A window over a shell, with its log in the test's folder.
struct WindowTest {
    pw::test::TempDir folder;
    TestShell shell;
    std::unique_ptr<CMainFrame> frame;

    WindowTest();
    ~WindowTest();
    FrameOptions Options() const;
    // Replaces the window (a test's own kind of window).
    void Show(std::unique_ptr<CMainFrame> window);
    // Open through the command with the dialog answered by choosing path.
    bool Open(const std::string& path);
    // A click on the label of an item, and the wait for its load.
    bool Load(QTreeWidgetItem* item);
};

// Tables customers (3 rows), orders (12 rows), empty_one (no rows); an index, a view
// and a trigger.
std::string MakeShopDatabase(const std::string& path);
inline constexpr const char* kShopViewSql =
    "CREATE VIEW big_orders AS SELECT id, total FROM orders WHERE total > 50";

}  // namespace pw::ui::test
