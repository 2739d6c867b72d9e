// The commands that arrange the grid's rows: sort by a column, filter, find the next
// matching cell. Each may read every row of a table of millions once from the file, so
// it runs as a job with the progress bar and Stop, under the busy rules of the other
// jobs; the grid changes only when the result is whole, and a stop leaves it as it was.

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

// What an examination does: rows (shown positions or row numbers) to filter, then to
// sort, or to search from a cell, taken from the grid of generation.
struct CMainFrame::ExamineTask {
    enum class Kind { Arrange, Find } kind = Kind::Arrange;
    std::vector<uint32_t> rows;
    std::optional<RowFilter> filter;
    bool clearsFilter = false;
    int sortColumn = -1;
    SortState sortState = SortState::FileOrder;
    uint64_t from = 0;
    int fromColumn = -1;
    uint64_t generation = 0;

    // Every row of the grid's table, to be shown in the order the grid has chosen.
    static ExamineTask EveryRow(const CMainFrame& frame) {
        ExamineTask task;
        task.rows = AllRows(frame.recordModel()->RowTotal());
        task.sortColumn = frame.m_pDataPane->sortColumn();
        task.sortState = frame.m_pDataPane->sortState();
        return task;
    }
};

// Reads the rows through the grid's reader on its own thread; the grid changes, on the
// UI thread, only when the result is whole and the grid still shows that generation.
class CMainFrame::ExamineJob final : public Job {
  public:
    ExamineJob(CMainFrame& frame, ExamineTask task) : frame_(frame), task_(std::move(task)) {}

    void Run(const StopToken& stop) override;

  private:
    void Find(RowReader& reader, const ExamineControl& control, const StopToken& stop);
    void Arrange(std::unique_ptr<RowReader> reader, const ExamineControl& control);

    CMainFrame& frame_;
    ExamineTask task_;
};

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
    ExamineTask task;
    task.rows = model.ShownList();
    task.sortColumn = column;
    task.sortState = state;
    StartExamine(std::move(task));
}

void CMainFrame::OnFilter(const RowFilter& filter) {
    if (filter.text.empty()) return OnClearFilter();
    if (RefuseWhileBusy() || !ShownTable()) return;
    ExamineTask task = ExamineTask::EveryRow(*this);
    task.filter = filter;
    task.filter->showAs = recordModel()->ShowAsColumns();
    StartExamine(std::move(task));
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
    ExamineTask task = ExamineTask::EveryRow(*this);
    task.clearsFilter = true;
    StartExamine(std::move(task));
}

void CMainFrame::OnFindNext(const RowFilter& filter) {
    if (filter.text.empty() || RefuseWhileBusy() || !ShownTable()) return;
    ExamineTask task;
    task.kind = ExamineTask::Kind::Find;
    task.rows = recordModel()->ShownList();
    task.filter = filter;
    task.filter->showAs = recordModel()->ShowAsColumns();
    const QModelIndex current = m_pDataPane->grid()->currentIndex();
    if (current.isValid()) {
        task.from = static_cast<uint64_t>(current.row());
        task.fromColumn = current.column();
    }
    StartExamine(std::move(task));
}

void CMainFrame::StartExamine(ExamineTask task) {
    task.generation = recordModel()->generation();
    SetProgressRange(task.rows.size());
    StartFileJob(std::make_unique<ExamineJob>(*this, std::move(task)));
}

void CMainFrame::ExamineJob::Run(const StopToken& stop) {
    std::unique_ptr<RowReader> reader =
        frame_.OnUiThread([&] { return frame_.recordModel()->MakeReader(); });
    const ExamineControl control{stop.Flag(), &frame_.progressPosition_};
    if (task_.kind == ExamineTask::Kind::Find)
        Find(*reader, control, stop);
    else
        Arrange(std::move(reader), control);
    frame_.ShowProgress(false);
}

void CMainFrame::ExamineJob::Find(RowReader& reader, const ExamineControl& control,
                                  const StopToken& stop) {
    const ExamineTask& task = task_;
    const std::optional<Match> match =
        FindNext(reader, task.rows, task.from, task.fromColumn, *task.filter, control);
    const bool stopped = stop.Requested();
    frame_.OnUiThread([&] {
        QTableView* grid = frame_.m_pDataPane->grid();
        RecordModel* model = frame_.recordModel();
        if (match && model->generation() == task.generation) {
            const QModelIndex at = model->index(static_cast<int>(match->position), match->column);
            grid->setCurrentIndex(at);
            grid->scrollTo(at);
            frame_.ShowArrangement(QString());
        } else {
            frame_.ShowArrangement(stopped ? "search stopped" : "no cell matches");
        }
    });
}

void CMainFrame::ExamineJob::Arrange(std::unique_ptr<RowReader> reader,
                                     const ExamineControl& control) {
    ExamineTask& task = task_;
    std::optional<std::vector<uint32_t>> rows = std::move(task.rows);
    // The filtered rows in file order stay at hand: back to file order reads no row.
    std::vector<uint32_t> filtered;
    if (task.filter) {
        rows = FilterRows(*reader, *rows, *task.filter, control);
        if (rows) filtered = *rows;
    }
    if (rows && task.sortState != SortState::FileOrder) {
        frame_.SetProgressRange(rows->size());
        rows = SortRows(*reader, *rows, task.sortColumn, task.sortState == SortState::Descending,
                        control);
    }
    reader.reset();
    if (!rows) {
        frame_.AddLogLine("Sorting or filtering was stopped: the grid is as it was");
        frame_.OnUiThread([&] { frame_.ShowArrangement("stopped"); });
        return;
    }
    const uint64_t shown = rows->size();
    frame_.OnUiThread([&] {
        RecordModel& model = *frame_.recordModel();
        model.Arrange(task.generation, std::move(*rows));
        if (task.filter) {
            frame_.activeFilter_ = task.filter;
            frame_.filteredRows_ = std::move(filtered);
        }
        if (task.clearsFilter) {
            frame_.activeFilter_.reset();
            frame_.filteredRows_ = {};
        }
        frame_.m_pDataPane->ShowSort(task.sortColumn, task.sortState);
        frame_.ShowArrangement(QString());
    });
    if (task.filter)
        frame_.AddLogLine("Filter \"" + task.filter->text + "\": " + std::to_string(shown) +
                          " rows shown");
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
