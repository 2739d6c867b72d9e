/*
 * A pane that shows either read-only text or a grid of records, with a filter bar above the grid,
 * both over one RecordModel. ShowGrid shows or hides the grid and filter bar together and lays
 * them out again, and the text box fills the whole pane. When the model's table changes, columns
 * are sized from their headings, the sort marker is cleared and the filter bar gets the new
 * headings. Rows inserted later widen the columns until 64 rows have been measured. A heading
 * click only emits sortRequested with the next state; the marker shows once ShowSort is called
 * back.
 */
#include "ui/data_pane.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <algorithm>
#include <set>

#include "ui/column_widths.h"
#include "ui/filter_bar.h"
#include "ui/grid_copy.h"
#include "ui/record_model.h"

namespace pw::ui {
namespace {

QFont ArialFont(int weight) {
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace

CZentiqStatic::CZentiqStatic(QWidget* parent) : QWidget(parent) {
    model_ = new RecordModel(this);
    filterBar_ = new FilterBar(this);

    grid_ = new QTableView(this);
    grid_->setModel(model_);
    grid_->setShowGrid(true);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view never sorts by itself; heading clicks go to OnHeaderClicked instead.
    grid_->setSortingEnabled(false);
    grid_->setWordWrap(false);
    grid_->horizontalHeader()->setFont(ArialFont(QFont::Bold));
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setSortIndicatorClearable(true);
    // The marker stays hidden until ShowSort names a column.
    grid_->horizontalHeader()->setSortIndicatorShown(false);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CZentiqStatic::OnHeaderClicked);
    QHeaderView* header = grid_->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](QPoint at) {
        const int column = header->logicalIndexAt(at);
        // A right click beyond the last heading gives -1 and no menu.
        if (column < 0) return;
        MakeHeadingMenu(column)->popup(header->mapToGlobal(at));
    });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = MakeContextMenu();
        menu->popup(grid_->viewport()->mapToGlobal(at));
    });
    // The filter catches Ctrl+C in eventFilter.
    grid_->installEventFilter(this);
    // Rows of one height, so that a table of millions of rows costs the header nothing.
    QHeaderView* rows = grid_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    rows->hide();
    // The last column ends at the grid's right edge: no empty column after it.
    grid_->horizontalHeader()->setStretchLastSection(true);
    // Slots run in connection order, so on a new table the columns are sized before the sort
    // marker and the filter bar are reset.
    connect(model_, &RecordModel::tableChanged, this, &CZentiqStatic::SizeColumns);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &CZentiqStatic::WidenToSample);

    textBox_ = new QPlainTextEdit(this);
    textBox_->setReadOnly(true);
    textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox_->setFont(ArialFont(QFont::Normal));
    textBox_->show();
    grid_->hide();
    filterBar_->hide();
    connect(model_, &RecordModel::tableChanged, this, [this] {
        ShowSort(-1, SortState::FileOrder);
        QStringList headings;
        for (int column = 0; column < model_->GridColumns(); ++column)
            headings.push_back(model_->Heading(column));
        filterBar_->SetColumns(headings);
    });
    SizeColumns();
}

void CZentiqStatic::SizeColumns() {
    // Resetting the count lets WidenToSample measure the new table's rows; a sample of 0 rows
    // sizes the columns from their headings alone.
    sampledRows_ = 0;
    const std::vector<int> widths = SampleColumnWidths(*model_, grid_->fontMetrics(),
                                                       grid_->horizontalHeader()->fontMetrics(), 0);
    for (size_t i = 0; i < widths.size(); ++i)
        grid_->setColumnWidth(static_cast<int>(i), widths[i]);
}

// Rows arrive in batches: the first ones widen the columns until the sample is full,
// and never narrow a column (the user may have widened it meanwhile).
void CZentiqStatic::WidenToSample() {
    if (sampledRows_ >= kWidthSampleRows) return;
    const std::vector<int> widths =
        SampleColumnWidths(*model_, grid_->fontMetrics(), grid_->horizontalHeader()->fontMetrics());
    // The count is taken after measuring. With 10 rows so far, the next batch is measured again,
    // up to 64 rows; once 64 rows have been measured, later batches cost nothing.
    sampledRows_ = std::min(model_->RowTotal(), kWidthSampleRows);
    for (size_t i = 0; i < widths.size(); ++i) {
        const int column = static_cast<int>(i);
        grid_->setColumnWidth(column, std::max(grid_->columnWidth(column), widths[i]));
    }
}

void CZentiqStatic::ShowGrid(bool visible) {
    grid_->setVisible(visible);
    filterBar_->setVisible(visible);
    PlaceChildren();
}
void CZentiqStatic::ShowTextBox(bool visible) {
    textBox_->setVisible(visible);
}

void CZentiqStatic::SetText(const QString& text) {
    textBox_->setPlainText(text);
    QTextCursor cursor = textBox_->textCursor();
    cursor.clearSelection();
    textBox_->setTextCursor(cursor);
}

void CZentiqStatic::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceChildren();
}

void CZentiqStatic::PlaceChildren() {
    // isVisibleTo(this) keeps the bar's place right while the pane itself is not yet shown.
    const int bar = filterBar_->isVisibleTo(this) ? filterBar_->sizeHint().height() : 0;
    filterBar_->setGeometry(0, 0, width(), bar);
    grid_->setGeometry(0, bar, width(), height() - bar);
    // The text box takes the whole pane, the same area as the bar and the grid together.
    textBox_->setGeometry(rect());
}

void CZentiqStatic::OnHeaderClicked(int column) {
    SortState next = SortState::Ascending;
    // Clicking the same column cycles through ascending, descending and file order, and another
    // column starts at ascending. For example, three clicks on column 2 emit Ascending,
    // Descending, then FileOrder.
    if (column == sortColumn_)
        next = sortState_ == SortState::Ascending ? SortState::Descending : SortState::FileOrder;
    emit sortRequested(column, next);
}

void CZentiqStatic::ShowSort(int column, SortState state) {
    QHeaderView* header = grid_->horizontalHeader();
    // File order keeps no column, so the next click on any heading asks for ascending.
    sortColumn_ = state == SortState::FileOrder ? -1 : column;
    sortState_ = state;
    header->setSortIndicatorShown(sortColumn_ >= 0);
    header->setSortIndicator(
        sortColumn_, state == SortState::Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QString CZentiqStatic::SelectedRowsText() const {
    // selectedIndexes holds one entry per selected cell; the set keeps each row once, in ascending
    // order. With no selection, the current row is copied.
    std::set<int> rows;
    for (const QModelIndex& index : grid_->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    if (rows.empty() && grid_->currentIndex().isValid()) rows.insert(grid_->currentIndex().row());
    return CopyText(*model_, std::vector<int>(rows.begin(), rows.end()), AllColumns(*model_), true);
}

QString CZentiqStatic::CurrentCellText() const {
    const QModelIndex index = grid_->currentIndex();
    if (!index.isValid()) return {};
    return model_->CellText(static_cast<uint64_t>(index.row()), index.column());
}

QString CZentiqStatic::CurrentColumnText() const {
    const QModelIndex index = grid_->currentIndex();
    if (!index.isValid()) return {};
    // The current cell's column, over every row the model shows.
    return CopyText(*model_, AllShownRows(*model_), {index.column()}, true);
}

QMenu* CZentiqStatic::MakeContextMenu() {
    auto* menu = new QMenu(this);
    // A new menu is made for each right click and deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto copy = [](const QString& text) { QApplication::clipboard()->setText(text); };
    menu->addAction("Copy cell", this, [this, copy] { copy(CurrentCellText()); });
    menu->addAction("Copy rows with headings", this, [this, copy] { copy(SelectedRowsText()); });
    menu->addAction("Copy column", this, [this, copy] { copy(CurrentColumnText()); });
    return menu;
}

QMenu* CZentiqStatic::MakeHeadingMenu(int column) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QMenu* showAs = menu->addMenu("Show as");
    // The group is exclusive, so checking one scale unchecks the others, and the check starts on
    // the column's current scale.
    auto* choices = new QActionGroup(showAs);
    for (const TimeScale scale : kTimeScales) {
        const std::string_view name = TimeScaleName(scale);
        QAction* action =
            showAs->addAction(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                              this, [this, column, scale] { ShowColumnAs(column, scale); });
        action->setCheckable(true);
        action->setChecked(model_->ShowAs(column) == scale);
        choices->addAction(action);
    }
    return menu;
}

// A date-time is wider than most numbers: the column grows, never shrinks.
void CZentiqStatic::ShowColumnAs(int column, TimeScale scale) {
    model_->SetShowAs(column, scale);
    const std::vector<int> widths =
        SampleColumnWidths(*model_, grid_->fontMetrics(), grid_->horizontalHeader()->fontMetrics());
    // A column beyond the measured widths keeps its width.
    if (static_cast<size_t>(column) < widths.size())
        grid_->setColumnWidth(column, std::max(grid_->columnWidth(column), widths[column]));
}

// Ctrl+C copies the selected rows whole, with their headings.
bool CZentiqStatic::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedRowsText());
        // Returning true ends the key press here, so the grid does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pw::ui
