#pragma once
// "Select Database file": the dialog the Open command runs. Choosing a file with "..."
// probes it at once (where the database starts, format, text encoding, page size) and
// shows what was found. What the user changes (version, encoding, page size, or which
// of several databases in the file) stands in for the probe's finding when OK is
// pressed; OK hands the settings over.

#include <QDialog>
#include <optional>
#include <vector>

#include "core/database_search.h"
#include "core/open_settings.h"

class QButtonGroup;
class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pw::ui {

class Shell;

inline constexpr const char* kNoFileChosen =
    "No database file is chosen. Type or paste the path of a file, or choose one with the"
    " \"...\" button, then press OK.";

class CZentiqFileSettingDlg : public QDialog {
    Q_OBJECT
  public:
    CZentiqFileSettingDlg(Shell& shell, QWidget* parent = nullptr);

    // "...": the file dialog, then the probe of the chosen file.
    void ChooseFile();
    // The probe alone, for a path chosen elsewhere (the command line): resets the
    // controls, probes, shows the results and the probe's messages.
    void Probe(const QString& path);

    const OpenSettings& settings() const { return settings_; }

    // The controls, for whoever needs to read what the probe showed.
    QLineEdit* pathBox() const { return pathBox_; }
    QLineEdit* pageSizeBox() const { return pageSizeBox_; }
    // What the write-ahead log or hot journal beside the file holds (empty: none).
    QLabel* versionsLabel() const { return versionsLabel_; }
    QRadioButton* version2() const { return version2_; }
    QRadioButton* version3() const { return version3_; }
    QRadioButton* utf8() const { return utf8_; }
    QRadioButton* utf16() const { return utf16_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The databases found in the file, shown when there is more than one.
    QComboBox* databaseList() const { return databaseList_; }
    const std::vector<FoundDatabase>& databases() const { return databases_; }

    void accept() override;

  private:
    void Reset();
    void Show(const OpenSettings& found);
    // Every database in the file, with progress and Stop; listed when there are several.
    void ListDatabases(const std::string& path);
    void PickDatabase(int index);
    // What the controls say differently from the probe. False (after a message) when
    // the user's page size cannot be right.
    bool ReadChoices(OpenOverrides& overrides);
    static void SetChecked(QButtonGroup* group, QRadioButton* radio);

    Shell& shell_;
    OpenSettings settings_;
    QLineEdit* pathBox_;
    QLineEdit* pageSizeBox_;
    QLabel* versionsLabel_;
    QPushButton* browse_;
    QRadioButton* version2_;
    QRadioButton* version3_;
    QRadioButton* utf8_;
    QRadioButton* utf16_;
    QButtonGroup* versions_;
    QButtonGroup* encodings_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QComboBox* databaseList_;
    std::vector<FoundDatabase> databases_;
    // The offset the user picked from the list, if any.
    std::optional<uint64_t> pickedOffset_;
};

}  // namespace pw::ui
