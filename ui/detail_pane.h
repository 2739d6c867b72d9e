#pragma once
// "Row": the docking pane on the right that tells the grid's current row in full:
// every value whole, blobs as hex, and where the row lies in the file.

#include <QDockWidget>

class QPlainTextEdit;

namespace pw::ui {

class RecordModel;

class DetailPane : public QDockWidget {
    Q_OBJECT
  public:
    explicit DetailPane(QWidget* parent = nullptr);

    // Shows the shown row of model (-1: none); cellIsOffset: the file names a cell by
    // its byte offset in the page (the 2.1 format), not by its index.
    void ShowRow(const RecordModel& model, int row, bool cellIsOffset);
    QPlainTextEdit* text() const { return text_; }

  private:
    QPlainTextEdit* text_;
};

}  // namespace pw::ui
