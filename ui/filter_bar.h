#pragma once
// The line over the grid that filters and searches the rows shown: the text sought, the
// column it is sought in (or any), whether case counts and whether the whole value must
// match. Enter or "Filter" keeps only the matching rows, "Clear" shows every row again,
// "Next" (Ctrl+F, F3) moves to the next matching cell.

#include <QWidget>

#include "ui/row_order.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace pw::ui {

class FilterBar : public QWidget {
    Q_OBJECT
  public:
    explicit FilterBar(QWidget* parent = nullptr);

    // The columns to offer, after "Any column".
    void SetColumns(const QStringList& headings);
    RowFilter filter() const;

    QLineEdit* textLine() const { return text_; }
    QComboBox* columnChoice() const { return column_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QCheckBox* wholeValue() const { return wholeValue_; }
    QPushButton* apply() const { return apply_; }
    QPushButton* clear() const { return clear_; }
    QPushButton* next() const { return next_; }

  signals:
    void filterRequested(const pw::ui::RowFilter& filter);
    void clearRequested();
    void findNextRequested(const pw::ui::RowFilter& filter);

  private:
    QLineEdit* text_;
    QComboBox* column_;
    QCheckBox* matchCase_;
    QCheckBox* wholeValue_;
    QPushButton* apply_;
    QPushButton* clear_;
    QPushButton* next_;
};

}  // namespace pw::ui
