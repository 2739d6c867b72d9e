/*
 * Runs the dialog that picks a database file and how to read it. A chosen or typed path is probed,
 * and the found version, text encoding, page size and page-version lines fill the controls. If the
 * file holds two or more databases, a list offers each offset, and picking one probes the file
 * again at that offset. On OK, only the choices that differ from the probe become overrides. They
 * are checked against the file's size, and the file is probed again with them before the dialog
 * closes. Reset clears the controls and probe state before each new probe, and settings_ holds the
 * last probe's result.
 */
#include "ui/file_setting_dialog.h"

#include <cctype>

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/page_versions.h"
#include "core/probe.h"
#include "ui/shell.h"

namespace pw::ui {

CZentiqFileSettingDlg::CZentiqFileSettingDlg(Shell& shell, QWidget* parent)
    : QDialog(parent), shell_(shell) {
    setWindowTitle("Select Database file");
    // A title bar without the system menu and its close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The initial size only; the layouts can change it.
    resize(531, 322);  // 354 x 198 dialog units

    auto* pathGroup = new QGroupBox("Select file path:", this);
    pathBox_ = new QLineEdit(pathGroup);
    pathBox_->setPlaceholderText("Type or paste a path, or choose a file with ...");
    browse_ = new QPushButton("...", pathGroup);
    browse_->setFixedWidth(32);
    auto* pathRow = new QHBoxLayout(pathGroup);
    pathRow->addWidget(pathBox_);
    pathRow->addWidget(browse_);

    auto* information = new QGroupBox("File Information:", this);
    auto* versionGroup = new QGroupBox("File Version", information);
    version2_ = new QRadioButton("Version 2", versionGroup);
    version3_ = new QRadioButton("Version 3", versionGroup);
    auto* versionColumn = new QVBoxLayout(versionGroup);
    versionColumn->addWidget(version2_);
    versionColumn->addWidget(version3_);
    auto* encodingGroup = new QGroupBox("Data stored format:", information);
    utf8_ = new QRadioButton("UTF-8", encodingGroup);
    utf16_ = new QRadioButton("UTF-16", encodingGroup);
    auto* encodingColumn = new QVBoxLayout(encodingGroup);
    encodingColumn->addWidget(utf8_);
    encodingColumn->addWidget(utf16_);
    auto* pageSizeLabel = new QLabel("Page Size:", information);
    pageSizeBox_ = new QLineEdit(information);
    auto* informationGrid = new QGridLayout(information);
    informationGrid->addWidget(versionGroup, 0, 0);
    informationGrid->addWidget(encodingGroup, 0, 1);
    informationGrid->addWidget(pageSizeLabel, 1, 0);
    informationGrid->addWidget(pageSizeBox_, 1, 1);
    versionsLabel_ = new QLabel(information);
    versionsLabel_->setWordWrap(true);
    // The page-version text sits in row 3, below the database list in row 2, which stays hidden
    // until there are two or more databases.
    informationGrid->addWidget(versionsLabel_, 3, 0, 1, 2);
    databaseList_ = new QComboBox(information);
    databaseList_->setVisible(false);
    informationGrid->addWidget(databaseList_, 2, 0, 1, 2);

    // Each radio unchecks its partner; OK reads them back.
    versions_ = new QButtonGroup(this);
    versions_->addButton(version2_);
    versions_->addButton(version3_);
    encodings_ = new QButtonGroup(this);
    encodings_->addButton(utf8_);
    encodings_->addButton(utf16_);

    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pathGroup);
    layout->addWidget(information);
    layout->addLayout(buttons);

    connect(browse_, &QPushButton::clicked, this, &CZentiqFileSettingDlg::ChooseFile);
    connect(ok_, &QPushButton::clicked, this, &CZentiqFileSettingDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CZentiqFileSettingDlg::reject);
    connect(databaseList_, &QComboBox::activated, this, &CZentiqFileSettingDlg::PickDatabase);

    // Before any probe, Version 2 and UTF-8 are preselected.
    SetChecked(versions_, version2_);
    SetChecked(encodings_, utf8_);
}

void CZentiqFileSettingDlg::SetChecked(QButtonGroup* group, QRadioButton* radio) {
    // An exclusive group cannot uncheck its last checked button.
    group->setExclusive(false);
    // With a null radio, every button in the group ends up unchecked, which Reset relies on.
    for (QAbstractButton* button : group->buttons()) button->setChecked(button == radio);
    group->setExclusive(true);
}

void CZentiqFileSettingDlg::Reset() {
    // Clears the probe flags that ReadChoices compares against. settings_.path is left as it was.
    settings_.startOffset = 0;
    settings_.utf8Text = false;
    settings_.utf16Text = false;
    settings_.utf16BigEndian = false;
    SetChecked(versions_, nullptr);
    SetChecked(encodings_, nullptr);
    pageSizeBox_->clear();
    versionsLabel_->clear();
    pathBox_->clear();
    databases_.clear();
    databaseList_->clear();
    databaseList_->setVisible(false);
    pickedOffset_.reset();
}

void CZentiqFileSettingDlg::ChooseFile() {
    // Clears the dialog even when the file chooser is then cancelled.
    Reset();
    QString path = shell_.ChooseFile(this);
    if (path.isEmpty()) return;
    Probe(path);
}

void CZentiqFileSettingDlg::Probe(const QString& path) {
    Reset();
    OpenSettings found = ProbeFile(
        path.toStdString(), [this](const pw::MessageBox& box) { shell_.ShowMessage(this, box); });
    Show(found);
    // The search for further databases runs only after a probe that found a path.
    if (!found.path.empty()) ListDatabases(found.path);
}

void CZentiqFileSettingDlg::ListDatabases(const std::string& path) {
    std::unique_ptr<Reader> reader = OpenReader(path);
    if (!reader) return;
    QProgressDialog progress("Searching the file for databases...", "Stop", 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Progress is scaled to 0..1000. For example, 250 of 1000 done shows 250, and a total of 0
    // shows 1000. Events are pumped so Stop can be pressed, and the callback returns false once it
    // has been.
    databases_ = FindEveryDatabase(*reader, [&](uint64_t done, uint64_t total) {
        progress.setValue(total ? static_cast<int>(done * 1000 / total) : 1000);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    // A single database (or none) needs no list.
    if (databases_.size() < 2) return;
    for (const FoundDatabase& d : databases_) {
        static const char* const kEncodings[] = {"", "UTF-8", "UTF-16le", "UTF-16be"};
        databaseList_->addItem(QString("Offset %1: version %2, page size %3, %4, %5 pages%6")
                                   .arg(d.offset)
                                   .arg(d.format == FileFormat::Format3 ? 3 : 2)
                                   .arg(d.pageSize)
                                   .arg(kEncodings[d.textEncoding <= 3 ? d.textEncoding : 0])
                                   .arg(d.pages)
                                   .arg(d.headerSound ? "" : " (header damaged)"));
        // Preselects the entry at the offset the probe itself chose.
        if (d.offset == settings_.startOffset)
            databaseList_->setCurrentIndex(databaseList_->count() - 1);
    }
    databaseList_->setVisible(true);
}

// Indices outside the found list, such as -1 from an empty combo box, are ignored.
void CZentiqFileSettingDlg::PickDatabase(int index) {
    if (index < 0 || static_cast<size_t>(index) >= databases_.size()) return;
    OpenOverrides overrides;
    overrides.offset = databases_[static_cast<size_t>(index)].offset;
    // Kept so that OK passes the same offset on through ReadChoices.
    pickedOffset_ = overrides.offset;
    // Probes the same file again at the picked offset and refreshes the controls from that result.
    OpenSettings found = ProbeFile(settings_.path, overrides, [this](const pw::MessageBox& box) {
        shell_.ShowMessage(this, box);
    });
    Show(found);
}

bool CZentiqFileSettingDlg::ReadChoices(OpenOverrides& overrides) {
    overrides.offset = pickedOffset_;
    // With neither radio checked the version is left to the probe.
    const FileFormat version = version3_->isChecked()   ? FileFormat::Format3
                               : version2_->isChecked() ? FileFormat::Format2
                                                        : FileFormat::None;
    if (version != FileFormat::None && version != settings_.format) overrides.format = version;
    // UTF-16 keeps the byte order the probe found; the radio cannot say which.
    if (utf8_->isChecked() && !settings_.utf8Text) overrides.textEncoding = 1;
    if (utf16_->isChecked() && !settings_.utf16Text)
        overrides.textEncoding = settings_.utf16BigEndian ? 3 : 2;
    const QString pageSize = pageSizeBox_->text().trimmed();
    // A text that is not a number reads as 0 and differs from any real page size, so 0 is passed
    // on for CheckOverrides to judge.
    if (!pageSize.isEmpty() && pageSize.toLongLong() != settings_.pageSize)
        overrides.pageSize = pageSize.toLongLong();
    // A path that cannot be stat'ed is checked as a file of size 0.
    std::optional<FileStatus> status = StatPath(settings_.path);
    std::string problem = CheckOverrides(overrides, status ? status->size : 0);
    if (!problem.empty()) {
        // The problem text's first letter is capitalised for the notice. The dialog stays open.
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        shell_.ShowMessage(this, pw::MessageBox::Notice(problem));
        return false;
    }
    return true;
}

// What the probe found, into the controls and the settings. A path that does not
// exist leaves both empty; any later failure leaves the path and a page size of 0.
void CZentiqFileSettingDlg::Show(const OpenSettings& found) {
    if (found.path.empty()) return;
    settings_ = found;
    pathBox_->setText(QString::fromStdString(found.path));
    if (found.format == FileFormat::Format2) SetChecked(versions_, version2_);
    if (found.format == FileFormat::Format3) SetChecked(versions_, version3_);
    // An unknown format leaves the encoding radios and the page size as Reset left them.
    if (found.format == FileFormat::None) return;
    if (found.utf8Text) SetChecked(encodings_, utf8_);
    if (found.utf16Text) SetChecked(encodings_, utf16_);
    pageSizeBox_->setText(QString::number(found.pageSize));
    QStringList lines;
    for (const std::string& line : DescribePageVersions(found))
        lines << QString::fromStdString(line);
    // One line per entry from DescribePageVersions.
    versionsLabel_->setText(lines.join('\n'));
}

// OK (or Enter) on a path typed or pasted since the last probe probes it first and
// shows what it found; a second OK opens it. A path that cannot be opened keeps the
// dialog open with the reason.
void CZentiqFileSettingDlg::accept() {
    const QString typed = pathBox_->text().trimmed();
    if (typed.isEmpty()) {
        shell_.ShowMessage(this, MessageBox::Notice(kNoFileChosen));
        return;
    }
    if (typed.toStdString() != settings_.path) {
        // Probe resets the dialog first, which empties the path box. That is why the typed text is
        // put back if nothing is found.
        Probe(QFileInfo(typed).absoluteFilePath());
        if (settings_.path.empty()) {
            pathBox_->setText(typed);
            shell_.ShowMessage(this, MessageBox::Notice("The file " + typed.toStdString() +
                                                        " cannot be opened: it does not exist"
                                                        " or cannot be read."));
        }
        // This OK only probes; the dialog stays open for a second OK.
        return;
    }
    settings_.path = pathBox_->text().toStdString();
    OpenOverrides overrides;
    if (!settings_.path.empty()) {
        if (!ReadChoices(overrides)) return;
        // The file is probed again only for a changed format, encoding or page size. A picked
        // offset alone was already probed by PickDatabase.
        if (overrides.format || overrides.textEncoding || overrides.pageSize) {
            settings_ = ProbeFile(settings_.path, overrides, [this](const pw::MessageBox& box) {
                shell_.ShowMessage(this, box);
            });
        }
    }
    QDialog::accept();
}

}  // namespace pw::ui
