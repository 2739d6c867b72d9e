// The commands that arrange the grid's rows: sort by a column, filter, find the next
// matching cell. Each may read every row of a table of millions once from the file, so
// it runs on a worker with the progress bar and Stop, under the busy rules of the other
// workers; the grid changes only when the result is whole, and a stop leaves it as it was.

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>

#include "ui/data_pane.h"
#include "ui/filter_bar.h"
#include "ui/main_frame.h"
#include "ui/record_model.h"

namespace pw::ui {
namespace {

QString SortNote(const RecordModel& model, int column, SortState state) {
    if (state == SortState::FileOrder || column < 0) return {};
    return "sorted by " + model.Heading(column).trimmed() +
           (state == SortState::Descending ? ", descending" : ", ascending");
}

}  // namespace

void CMainFrame::ConnectExamine() {
    FilterBar* bar = m_pDataPane->filterBar();
    connect(m_pDataPane, &CZentiqStatic::sortRequested, this, &CMainFrame::OnSortColumn);
    connect(bar, &FilterBar::filterRequested, this, &CMainFrame::OnFilter);
    connect(bar, &FilterBar::clearRequested, this, &CMainFrame::OnClearFilter);
    connect(bar, &FilterBar::findNextRequested, this, &CMainFrame::OnFindNext);
    // Ctrl+F goes to the filter line, or on to the next match once it holds a text.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this, bar] {
        if (bar->textLine()->text().isEmpty() || !bar->isVisible()) {
            bar->textLine()->setFocus();
            bar->textLine()->selectAll();
            return;
        }
        OnFindNext(bar->filter());
    });
    auto* next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, this, [this, bar] { OnFindNext(bar->filter()); });
}

void CMainFrame::OnSortColumn(int column, SortState state) {
    if (RefuseWhileBusy() || !ShownTable()) return;
    RecordModel& model = *recordModel();
    if (state == SortState::FileOrder) {
        // The filtered rows (or all) in the order they were found: no row is read.
        if (activeFilter_) {
            model.Arrange(model.generation(), filteredRows_);
        } else {
            model.ShowAllRows();
        }
        m_pDataPane->ShowSort(-1, SortState::FileOrder);
        ShowArrangement(QString());
        return;
    }
    examine_ = {};
    examine_.rows = model.ShownList();
    examine_.sortColumn = column;
    examine_.sortState = state;
    StartExamine();
}

void CMainFrame::OnFilter(const RowFilter& filter) {
    if (filter.text.empty()) return OnClearFilter();
    if (RefuseWhileBusy() || !ShownTable()) return;
    examine_ = {};
    examine_.rows = AllRows(recordModel()->RowTotal());
    examine_.filter = filter;
    examine_.sortColumn = m_pDataPane->sortColumn();
    examine_.sortState = m_pDataPane->sortState();
    StartExamine();
}

void CMainFrame::OnClearFilter() {
    if (!activeFilter_ || RefuseWhileBusy() || !ShownTable()) return;
    if (m_pDataPane->sortColumn() < 0) {
        activeFilter_.reset();
        filteredRows_ = {};
        recordModel()->ShowAllRows();
        ShowArrangement(QString());
        return;
    }
    // Every row again, in the order chosen.
    examine_ = {};
    examine_.rows = AllRows(recordModel()->RowTotal());
    examine_.clearsFilter = true;
    examine_.sortColumn = m_pDataPane->sortColumn();
    examine_.sortState = m_pDataPane->sortState();
    StartExamine();
}

void CMainFrame::OnFindNext(const RowFilter& filter) {
    if (filter.text.empty() || RefuseWhileBusy() || !ShownTable()) return;
    examine_ = {};
    examine_.kind = ExamineTask::Kind::Find;
    examine_.rows = recordModel()->ShownList();
    examine_.filter = filter;
    const QModelIndex current = m_pDataPane->grid()->currentIndex();
    if (current.isValid()) {
        examine_.from = static_cast<uint64_t>(current.row());
        examine_.fromColumn = current.column();
    }
    StartExamine();
}

void CMainFrame::StartExamine() {
    examine_.generation = recordModel()->generation();
    SetProgressRange(examine_.rows.size());
    StartFileWorker(&CMainFrame::ExamineThreadProc);
}

void CMainFrame::ExamineThreadProc() {
    ExamineTask task = std::move(examine_);
    std::unique_ptr<RowReader> reader = OnUiThread([&] { return recordModel()->MakeReader(); });
    const ExamineControl control{&m_bStopRequested, &progressPosition_};

    if (task.kind == ExamineTask::Kind::Find) {
        const std::optional<Match> match =
            FindNext(*reader, task.rows, task.from, task.fromColumn, *task.filter, control);
        const bool stopped = m_bStopRequested;
        OnUiThread([&] {
            QTableView* grid = m_pDataPane->grid();
            if (match && recordModel()->generation() == task.generation) {
                const QModelIndex at =
                    recordModel()->index(static_cast<int>(match->position), match->column);
                grid->setCurrentIndex(at);
                grid->scrollTo(at);
                ShowArrangement(QString());
            } else {
                ShowArrangement(stopped ? "search stopped" : "no cell matches");
            }
        });
        return EndFileWorker();
    }

    std::optional<std::vector<uint32_t>> rows = std::move(task.rows);
    // The filtered rows in file order stay at hand: back to file order reads no row.
    std::vector<uint32_t> filtered;
    if (task.filter) {
        rows = FilterRows(*reader, *rows, *task.filter, control);
        if (rows) filtered = *rows;
    }
    if (rows && task.sortState != SortState::FileOrder) {
        SetProgressRange(rows->size());
        rows = SortRows(*reader, *rows, task.sortColumn, task.sortState == SortState::Descending,
                        control);
    }
    reader.reset();
    if (!rows) {
        AddLogLine("Sorting or filtering was stopped: the grid is as it was");
        OnUiThread([&] { ShowArrangement("stopped"); });
        return EndFileWorker();
    }
    const uint64_t shown = rows->size();
    OnUiThread([&] {
        RecordModel& model = *recordModel();
        model.Arrange(task.generation, std::move(*rows));
        if (task.filter) {
            activeFilter_ = task.filter;
            filteredRows_ = std::move(filtered);
        }
        if (task.clearsFilter) {
            activeFilter_.reset();
            filteredRows_ = {};
        }
        m_pDataPane->ShowSort(task.sortColumn, task.sortState);
        ShowArrangement(QString());
    });
    if (task.filter)
        AddLogLine("Filter \"" + task.filter->text + "\": " + std::to_string(shown) +
                   " rows shown");
    EndFileWorker();
}

// The caption keeps the table's status and adds how the rows are arranged.
void CMainFrame::ShowArrangement(const QString& note) {
    const RecordModel& model = *recordModel();
    QStringList parts;
    if (activeFilter_)
        parts << QString("%1 of %2 rows match \"%3\"")
                     .arg(model.ShownRows())
                     .arg(model.RowTotal())
                     .arg(QString::fromStdString(activeFilter_->text));
    const QString sorted = SortNote(model, m_pDataPane->sortColumn(), m_pDataPane->sortState());
    if (!sorted.isEmpty()) parts << sorted;
    if (!note.isEmpty()) parts << note;
    ShowStatus(parts.isEmpty() ? m_strStatusText : m_strStatusText + " (" + parts.join("; ") + ")");
}

}  // namespace pw::ui
