/*
 * Supports the window tests. TestShell answers every box, file choice and dialog from fields set
 * beforehand, and records what was shown. WaitUntil keeps the event loop running so that results
 * from the frame's worker arrive. Tree helpers find items by group position and trimmed label.
 * Grid helpers turn both the model's cells and SQLite's query rows into display text, so tests can
 * compare the two directly. WindowTest builds the frame on the shell, with its log in a temporary
 * folder. Open sets fileToChoose before OnOpen runs.
 */
#include "tests/ui/window_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>

#include "core/value_text.h"
#include "tests/support/files.h"
#include "ui/about_dialog.h"
#include "ui/file_setting_dialog.h"
#include "ui/output_wnd.h"
#include "ui/record_model.h"
#include "ui/value_display.h"

namespace pw::ui::test {

// Records each box before answering, so a test can check boxes that onMessage answered too. If no
// hook answer applies, a Yes/No question gets questionAnswer and every other box gets Ok.
MessageAnswer TestShell::ShowMessage(QWidget* owner, const MessageBox& box) {
    boxes.push_back({box, owner != nullptr});
    if (onMessage) {
        if (std::optional<MessageAnswer> answer = onMessage(box)) return *answer;
    }
    return box.buttons == MessageButtons::YesNo ? questionAnswer : MessageAnswer::Ok;
}

QString TestShell::ChooseFile(QWidget*) {
    ++fileDialogs;
    return fileToChoose;
}

QString TestShell::ChooseSaveFile(QWidget*, const QString& suggested) {
    suggestedSaveFiles.push_back(suggested);
    return saveFileToChoose;
}

// The probe is recorded after Browse and before beforeClosingOpen, so it captures what the dialog
// showed, not the test's own edits. An about dialog is only counted. Every dialog other than the
// file dialog returns Rejected without being shown.
int TestShell::RunDialog(QDialog& dialog) {
    if (auto* open = qobject_cast<CZentiqFileSettingDlg*>(&dialog)) {
        open->browseButton()->click();
        probes.push_back({open->pathBox()->text(), open->pageSizeBox()->text(),
                          open->version2()->isChecked(), open->version3()->isChecked(),
                          open->utf8()->isChecked(), open->utf16()->isChecked(),
                          open->versionsLabel()->text()});
        if (beforeClosingOpen) beforeClosingOpen(*open);
        (acceptOpen ? open->okButton() : open->cancelButton())->click();
        return open->result();
    }
    if (qobject_cast<CZentiqAboutDlg*>(&dialog)) ++aboutDialogs;
    return QDialog::Rejected;
}

std::vector<std::string> TestShell::Texts() const {
    std::vector<std::string> texts;
    for (const ShownBox& shown : boxes) texts.push_back(shown.Text());
    return texts;
}

// Waits in slices of up to 5 ms of events plus a 1 ms sleep, until done() holds or the time runs
// out. A final pass handles events queued as the condition became true.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    return true;
}

// A worker that is not yet running at entry counts as done, so the action that starts it must
// already have run.
bool WaitForWorker(const CMainFrame& frame) {
    return WaitUntil([&] { return !frame.WorkerRunning(); });
}

void Click(ObjectTreeWidget& tree, QTreeWidgetItem* item, Part part, Qt::MouseButton button) {
    tree.scrollToItem(item);
    const QRect label = tree.PartRect(item, Part::Label);
    QPoint point = tree.PartRect(item, part).center();
    // The point is set 12 pixels right of the label, level with its centre, rather than at the
    // centre of the part's own rectangle.
    if (part == Part::RightOfLabel) point = QPoint(label.right() + 12, label.center().y());
    QTest::mouseClick(tree.viewport(), button, Qt::NoModifier, point);
}

QTreeWidgetItem* Root(const CMainFrame& frame) {
    return frame.objectTree()->topLevelItem(0);
}

QTreeWidgetItem* Group(const CMainFrame& frame, ObjectKind kind) {
    QTreeWidgetItem* root = Root(frame);
    // Groups are found by position: the root's child at the kind's integer value. The tree's group
    // order must therefore follow ObjectKind. If no root exists, the result is null.
    return root ? root->child(static_cast<int>(kind)) : nullptr;
}

QTreeWidgetItem* Child(const CMainFrame& frame, ObjectKind kind, const QString& text) {
    QTreeWidgetItem* group = Group(frame, kind);
    for (int i = 0; group && i < group->childCount(); ++i)
        if (group->child(i)->text(0).trimmed() == text) return group->child(i);
    return nullptr;
}

std::vector<std::string> ChildTexts(const CMainFrame& frame, ObjectKind kind) {
    std::vector<std::string> texts;
    QTreeWidgetItem* group = Group(frame, kind);
    for (int i = 0; group && i < group->childCount(); ++i)
        texts.push_back(group->child(i)->text(0).toStdString());
    return texts;
}

std::vector<std::string> LogPane(const CMainFrame& frame) {
    std::vector<std::string> lines;
    for (const QString& line : frame.outputWnd()->Lines()) lines.push_back(line.toStdString());
    return lines;
}

bool ReadLogFile(const std::string& path, std::vector<std::string>& lines) {
    pw::test::Bytes bytes = pw::test::ReadBytes(path);
    // The file must start with the bytes FF FE and have an even length. For example, FF FE 61 00
    // 0D 00 0A 00 reads as the single line "a" and returns true.
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE || bytes.size() % 2) return false;
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    lines.clear();
    size_t at = 0;
    for (size_t end; (end = text.find(u"\r\n", at)) != std::u16string::npos; at = end + 2)
        lines.push_back(QString::fromStdU16String(text.substr(at, end - at)).toStdString());
    // Returns true only if the text ends right after a "\r\n". Any trailing text without one makes
    // the result false.
    return at == text.size();
}

std::vector<std::vector<std::string>> GridCells(const CMainFrame& frame) {
    const RecordModel& model = *frame.recordModel();
    std::vector<std::vector<std::string>> cells;
    // ShownRows counts only the rows the current filter keeps, so this reads exactly what the grid
    // shows.
    for (uint64_t row = 0; row < model.ShownRows(); ++row) {
        std::vector<std::string> texts;
        for (int column = 0; column < model.GridColumns(); ++column)
            texts.push_back(model.CellText(row, column).toStdString());
        cells.push_back(texts);
    }
    return cells;
}

// Rebuilds each owned value as a Value and formats it with AppendDisplayText. This gives SQLite's
// rows text that can be compared with GridCells.
std::vector<std::vector<std::string>> GridTexts(const std::vector<pw::test::OwnedRow>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const pw::test::OwnedRow& row : rows) {
        std::vector<std::string> texts;
        for (const pw::test::OwnedValue& owned : row) {
            Value value;
            value.kind = owned.kind;
            value.integer = owned.integer;
            value.real = owned.real;
            value.bytes = owned.bytes;
            std::string text;
            AppendDisplayText(text, value);
            texts.push_back(text);
        }
        cells.push_back(texts);
    }
    return cells;
}

std::vector<std::vector<std::string>> SqliteGridTexts(const std::string& path,
                                                      const std::string& query) {
    return GridTexts(pw::test::QueryRows(path, query));
}

WindowTest::WindowTest() {
    // The folder and shell are declared before the frame, so both exist by the time the frame is
    // built from them.
    Show(std::make_unique<CMainFrame>(shell, Options()));
}

FrameOptions WindowTest::Options() const {
    FrameOptions options;
    options.logFolder = QString::fromStdString(folder.path());
    // The help page the program would find beside itself.
    options.helpPage = QString::fromStdString(folder.File("help.html"));
    if (!QFileInfo::exists(options.helpPage))
        pw::test::WriteBytes(folder.File("help.html"), pw::test::Bytes{'<', 'p', '>'});
    return options;
}

void WindowTest::Show(std::unique_ptr<CMainFrame> window) {
    // Replacing the frame destroys the previous window. Every window gets the same 1200 by 800
    // size.
    frame = std::move(window);
    frame->resize(1200, 800);
    frame->show();
}

WindowTest::~WindowTest() {
    // Frees the window first, while the shell it was built on and the folder holding its log still
    // exist.
    frame.reset();
}

bool WindowTest::Open(const std::string& path) {
    shell.fileToChoose = QString::fromStdString(path);
    frame->OnOpen();
    return WaitForWorker(*frame);
}

bool WindowTest::Load(QTreeWidgetItem* item) {
    // A null item returns false, so an ASSERT fails instead of clicking nothing.
    if (!item) return false;
    Click(*frame->objectTree(), item, Part::Label);
    return WaitForWorker(*frame);
}

std::string MakeShopDatabase(const std::string& path) {
    pw::test::CreateDatabase(path, std::string(R"sql(
        CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT, city TEXT);
        INSERT INTO customers VALUES(1, 'O''Brien', 'Cork'), (2, 'Zoë', NULL), (3, 'Ann', 'Oslo');
        CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER, total REAL, memo BLOB);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
            INSERT INTO orders SELECT i, i % 3 + 1, i * 10.5, CASE WHEN i % 4 = 0 THEN x'00ff' END FROM n;
        CREATE TABLE empty_one(a, b);
        CREATE INDEX orders_by_customer ON orders(customer);
        )sql") + kShopViewSql + R"sql(;
        CREATE TRIGGER stamp AFTER INSERT ON orders BEGIN SELECT 1; END;
    )sql");
    return path;
}

}  // namespace pw::ui::test
