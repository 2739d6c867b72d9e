#pragma once
// The middle of the window: the record grid of a table, or the read-only CREATE text
// of an index, view or trigger. Both cover the whole pane; one of them is visible.

#include <QWidget>

class QPlainTextEdit;
class QTableView;

namespace pw::ui {

class RecordModel;

class CZentiqStatic : public QWidget {
    Q_OBJECT
  public:
    explicit CZentiqStatic(QWidget* parent = nullptr);

    QTableView* grid() const { return grid_; }
    QPlainTextEdit* textBox() const { return textBox_; }
    RecordModel* model() const { return model_; }

    void ShowGrid(bool visible);
    void ShowTextBox(bool visible);
    void SetText(const QString& text);
    // Each inserted column starts 120 pixels wide; the empty last one 1500.
    void SizeColumns();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    RecordModel* model_;
    QTableView* grid_;
    QPlainTextEdit* textBox_;
};

}  // namespace pw::ui
