#pragma once
// The middle of the window: the record grid of a table, with the filter line over it,
// or the read-only CREATE text of an index, view or trigger. One of the two is visible
// and covers the whole pane.
//
// A header click asks for the rows sorted by that column, ascending, then descending,
// then back in file order; the window runs the sort and shows its indicator. The grid's
// context menu and Ctrl+C copy cells, whole rows with their headings, or a column. The
// header's context menu shows a column's numbers as stored or as date-times.

#include <QWidget>
#include <cstdint>

#include "core/date_time_text.h"

class QMenu;
class QPlainTextEdit;
class QTableView;

namespace pw::ui {

class FilterBar;
class RecordModel;

enum class SortState { FileOrder, Ascending, Descending };

class CZentiqStatic : public QWidget {
    Q_OBJECT
  public:
    explicit CZentiqStatic(QWidget* parent = nullptr);

    QTableView* grid() const { return grid_; }
    QPlainTextEdit* textBox() const { return textBox_; }
    RecordModel* model() const { return model_; }
    FilterBar* filterBar() const { return filterBar_; }

    void ShowGrid(bool visible);
    void ShowTextBox(bool visible);
    void SetText(const QString& text);
    // Each column starts as wide as its heading and the first rows need; a column the
    // user has resized keeps its width.
    void SizeColumns();
    // The sort the grid shows (column -1: none).
    void ShowSort(int column, SortState state);
    int sortColumn() const { return sortColumn_; }
    SortState sortState() const { return sortState_; }

    // What the copy commands put on the clipboard.
    QString SelectedRowsText() const;
    QString CurrentCellText() const;
    QString CurrentColumnText() const;
    // The context menu of the grid (built anew for each showing).
    QMenu* MakeContextMenu();
    // The context menu of a column's heading: "Show as" and its clocks.
    QMenu* MakeHeadingMenu(int column);
    // Shows column's numbers on scale, widening it for the new texts.
    void ShowColumnAs(int column, TimeScale scale);

  signals:
    void sortRequested(int column, pw::ui::SortState state);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void WidenToSample();
    void OnHeaderClicked(int column);
    void PlaceChildren();

    RecordModel* model_;
    FilterBar* filterBar_;
    QTableView* grid_;
    QPlainTextEdit* textBox_;
    // Rows measured for the present table's widths.
    uint64_t sampledRows_ = 0;
    int sortColumn_ = -1;
    SortState sortState_ = SortState::FileOrder;
};

}  // namespace pw::ui
