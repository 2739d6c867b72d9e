#include "ui/file_setting_dialog.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/probe.h"
#include "ui/shell.h"

namespace pw::ui {

CZentiqFileSettingDlg::CZentiqFileSettingDlg(Shell& shell, QWidget* parent)
    : QDialog(parent), shell_(shell) {
    setWindowTitle("Select Database file");
    // A title bar without the system menu and its close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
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
    pageSizeBox_->setReadOnly(true);
    auto* informationGrid = new QGridLayout(information);
    informationGrid->addWidget(versionGroup, 0, 0);
    informationGrid->addWidget(encodingGroup, 0, 1);
    informationGrid->addWidget(pageSizeLabel, 1, 0);
    informationGrid->addWidget(pageSizeBox_, 1, 1);

    // Each radio unchecks its partner; nothing reads the radios back.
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

    SetChecked(versions_, version2_);
    SetChecked(encodings_, utf8_);
}

void CZentiqFileSettingDlg::SetChecked(QButtonGroup* group, QRadioButton* radio) {
    // An exclusive group cannot uncheck its last checked button.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(button == radio);
    group->setExclusive(true);
}

void CZentiqFileSettingDlg::Reset() {
    settings_.startOffset = 0;
    settings_.utf8Text = false;
    settings_.utf16Text = false;
    settings_.utf16BigEndian = false;
    SetChecked(versions_, nullptr);
    SetChecked(encodings_, nullptr);
    pageSizeBox_->clear();
    pathBox_->clear();
}

void CZentiqFileSettingDlg::ChooseFile() {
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
}

// What the probe found, into the controls and the settings. A path that does not
// exist leaves both empty; any later failure leaves the path and a page size of 0.
void CZentiqFileSettingDlg::Show(const OpenSettings& found) {
    if (found.path.empty()) return;
    settings_ = found;
    pathBox_->setText(QString::fromStdString(found.path));
    if (found.format == FileFormat::Format2) SetChecked(versions_, version2_);
    if (found.format == FileFormat::Format3) SetChecked(versions_, version3_);
    if (found.format == FileFormat::None) return;
    if (found.utf8Text) SetChecked(encodings_, utf8_);
    if (found.utf16Text) SetChecked(encodings_, utf16_);
    pageSizeBox_->setText(QString::number(found.pageSize));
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
        Probe(QFileInfo(typed).absoluteFilePath());
        if (settings_.path.empty()) {
            pathBox_->setText(typed);
            shell_.ShowMessage(this, MessageBox::Notice("The file " + typed.toStdString() +
                                                        " cannot be opened: it does not exist"
                                                        " or cannot be read."));
        }
        return;
    }
    settings_.path = pathBox_->text().toStdString();
    QDialog::accept();
}

}  // namespace pw::ui
