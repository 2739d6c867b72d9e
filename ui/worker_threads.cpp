// Two jobs of the main window: the open (the byte source, the tree's top and the schema
// scan) and the table load (a table's rows, its deleted rows, or an object's CREATE
// text). Each runs on its own thread with copies of its inputs, and reaches the widgets
// through OnUiThread.

#include <QProgressBar>
#include <QTreeWidgetItem>
#include <algorithm>
#include <memory>

#include "core/grid_headings.h"
#include "core/origin_column.h"
#include "core/sqlite_base.h"
#include "ui/data_pane.h"
#include "ui/file_view.h"
#include "ui/main_frame.h"
#include "ui/record_model.h"
#include "ui/row_batcher.h"
#include "ui/status_bar.h"

namespace pw::ui {
namespace {

// Hands a batch of rows of the load of generation to the grid, through append, on the
// UI thread and without waiting for it.
template <class Batch>
void PostToGrid(RecordModel* model, uint64_t generation, Batch&& batch,
                void (RecordModel::*append)(uint64_t, Batch&)) {
    auto rows = std::make_shared<Batch>(std::move(batch));
    auto handover = std::make_shared<HandOver>();
    handover->Release();
    QMetaObject::invokeMethod(
        model,
        [model, generation, rows, handover, append] {
            handover->Acquire();
            (model->*append)(generation, *rows);
        },
        Qt::QueuedConnection);
}

}  // namespace

// The opened file (byte source, page versions, engine) is the job's own until it ends:
// only then does the window take it, on the UI thread.
class CMainFrame::OpenJob final : public Job {
  public:
    OpenJob(CMainFrame& frame, OpenSettings settings)
        : frame_(frame), settings_(std::move(settings)) {}

    void Run(const StopToken&) override {
        // The schema scan runs to its end even after a stop: the tree it fills is whole.
        frame_.OnUiThread([&] { frame_.recordModel()->RemoveColumns(); });
        // The byte source, the page count, the tree's root and groups, the engine and its
        // schema scan, the completion notice: the same steps as the console front end.
        OpenDatabase(frame_, settings_, opened_);
        frame_.OnUiThread([&] {
            if (!frame_.losses_.Any()) return;
            frame_.m_strStatusText += QString::fromStdString(", " + frame_.losses_.Parts());
            frame_.ShowStatus(frame_.m_strStatusText);
        });
    }

    void Finish() override {
        frame_.m_opened = std::move(opened_);
        frame_.m_nFormatVersion = FileFormat::None;
    }

  private:
    CMainFrame& frame_;
    const OpenSettings settings_;
    OpenedFile opened_;
};

// The engine is the window's, lent to the job: the window releases it only when no job
// exists. What the job reads of the window (the item, the kind of rows, the path) is
// copied at its start.
class CMainFrame::TableLoadJob final : public Job {
  public:
    TableLoadJob(CMainFrame& frame, sqlite_base* engine, TreeItem item, bool deleted, bool history,
                 std::string path)
        : frame_(frame),
          engine_(engine),
          item_(item),
          deleted_(deleted),
          history_(history),
          path_(std::move(path)) {}

    void Run(const StopToken& stop) override;

  private:
    void LoadTable(size_t index);
    void LoadDeletedRows(size_t index);
    void LoadHistoryRows(size_t index);
    void LoadFoundRows(size_t index, const char* heading,
                       const std::function<void(const TableLoad&, RowSink&)>& find);

    CMainFrame& frame_;
    sqlite_base* const engine_;
    const TreeItem item_;
    const bool deleted_;
    const bool history_;
    const std::string path_;
    // The load ended at a stop, with only the rows read before it.
    bool stopped_ = false;
};

std::unique_ptr<Job> CMainFrame::MakeOpenJob(const OpenSettings& settings) {
    return std::make_unique<OpenJob>(*this, settings);
}

std::unique_ptr<Job> CMainFrame::MakeTableLoadJob(bool deleted, bool history) {
    return std::make_unique<TableLoadJob>(*this, m_opened.engine.get(), m_hLoadItem, deleted,
                                          history, m_strDbPath);
}

void CMainFrame::TableLoadJob::Run(const StopToken& stop) {
    sqlite_base* engine = engine_;
    RecordModel* model = frame_.recordModel();
    CZentiqStatic* pane = frame_.m_pDataPane;
    frame_.OnUiThread([&] {
        model->DeleteAllRows();
        model->RemoveColumns();
        pane->ShowGrid(false);
        pane->SetText(QString());
        pane->ShowTextBox(true);
    });

    // The item whose label was clicked (not whatever the selection has moved to since).
    struct Clicked {
        QString text;
        bool hasParent = false;
        int64_t data = 0;
        int64_t parentData = 0;
    };
    const Clicked clicked = frame_.OnUiThread([&] {
        Clicked found;
        if (const QTreeWidgetItem* item = frame_.m_pObjectTree->Item(item_)) {
            found.text = item->text(0);
            found.data = ObjectTreeWidget::ItemData(item);
            if (const QTreeWidgetItem* parent = item->parent()) {
                found.hasParent = true;
                found.parentData = ObjectTreeWidget::ItemData(parent);
            }
        }
        return found;
    });

    auto endWithoutLoad = [&] { frame_.ShowProgress(false); };
    if (!clicked.hasParent) return endWithoutLoad();

    const bool listed = clicked.data >= 0;
    const auto index = static_cast<size_t>(clicked.data);
    if (clicked.parentData == GroupItemData(ObjectKind::Table)) {
        frame_.OnUiThread([&] {
            pane->ShowGrid(true);
            pane->ShowTextBox(false);
        });
        if (engine && listed && index < engine->schema().tables().size()) {
            if (history_)
                LoadHistoryRows(index);
            else if (deleted_)
                LoadDeletedRows(index);
            else
                LoadTable(index);
            stopped_ = stop.Requested();
        }
    } else if (clicked.parentData == GroupItemData(ObjectKind::Index) ||
               clicked.parentData == GroupItemData(ObjectKind::View) ||
               clicked.parentData == GroupItemData(ObjectKind::Trigger)) {
        const auto kind = static_cast<ObjectKind>(-2 - clicked.parentData);
        if (engine && listed && index < engine->schema().Count(kind)) {
            const std::string& sql = engine->schema().Sql(kind, index);
            frame_.OnUiThread([&] { pane->SetText(QString::fromStdString(sql)); });
        }
    } else {
        return endWithoutLoad();
    }

    const uint64_t rows = frame_.OnUiThread([&] { return model->RowTotal(); });
    QString status = clicked.text;
    if (deleted_) status += " (deleted rows)";
    if (history_) status += " (earlier versions)";
    if (rows > 0) status += "[" + QString::number(rows) + "]";
    // A partial table must never read like a whole one.
    if (stopped_) status += ", stopped";
    const std::string lost = frame_.OnUiThread([&] { return frame_.losses_.Parts(); });
    if (!lost.empty()) status += QString::fromStdString(", " + lost);
    status += frame_.ThroughCaption();
    frame_.OnUiThread([&] {
        frame_.m_strStatusText = status;
        frame_.ShowStatus(frame_.m_strStatusText);
    });
    frame_.AddLogLine("Scanning process completed for folder: " + clicked.text.toStdString());
    if (stopped_)
        frame_.AddLogLine("Loading of" + clicked.text.toStdString() + " was stopped: " +
                          std::to_string(rows) + " rows were read before the stop");
    frame_.ShowProgress(false);
}

// One table's rows into the grid: the headings first, then the engine's walk, whose
// rows go over to the grid as locators in batches.
void CMainFrame::TableLoadJob::LoadTable(size_t index) {
    const sqlite_base& engine = *engine_;
    const TableInfo& table = engine.schema().tables()[index];
    // A virtual table's rows are put together from other tables: no locator names one.
    if (table.IsVirtual())
        return LoadFoundRows(index, nullptr, [&](const TableLoad& load, RowSink& rows) {
            engine_->LoadTableRows(load, rows);
        });
    const std::vector<std::string> headings = GridHeadings(engine, index);
    const uint64_t generation = frame_.OnUiThread([&] {
        RecordModel* model = frame_.recordModel();
        model->SetTable(&engine, &table, headings);
        return model->generation();
    });

    TableLoad load = engine.LoadFor(index);
    load.path = path_;
    // The grid decodes a row again from the file only when it comes into view; the load
    // itself lets go of the mapped pages it has passed.
    RowBatcher batcher(
        [&](RowLocations&& batch) { frame_.DeliverRows(generation, std::move(batch)); });
    engine_->LoadTableRows(load, batcher);
    batcher.Flush();
}

// Rows no locator names again (deleted rows, rows of earlier versions, a virtual
// table's) into the grid: each goes over as its grid texts, after a first column,
// heading (unless null), that says where it was found.
void CMainFrame::TableLoadJob::LoadFoundRows(
    size_t index, const char* heading,
    const std::function<void(const TableLoad&, RowSink&)>& find) {
    const sqlite_base& engine = *engine_;
    const TableInfo& table = engine.schema().tables()[index];
    std::vector<std::string> headings = GridHeadings(engine, index);
    if (heading) headings.insert(headings.begin(), heading);
    RecordModel* model = frame_.recordModel();
    const uint64_t generation = frame_.OnUiThread([&] {
        model->SetTable(&engine, &table, headings);
        return model->generation();
    });

    TableLoad load = engine.LoadFor(index);
    load.path = path_;
    RowBatcher batcher([&](std::vector<DisplayRow>&& batch) {
        PostToGrid(model, generation, std::move(batch), &RecordModel::AppendTextRows);
    });
    find(load, batcher);
    batcher.Flush();
}

void CMainFrame::TableLoadJob::LoadDeletedRows(size_t index) {
    LoadFoundRows(index, "deleted", [&](const TableLoad& load, RowSink& rows) {
        OriginColumnSink withOrigin(rows);
        engine_->LoadDeletedRows(load, withOrigin);
    });
}

// The rows of earlier versions of a table, each after the version it was read in.
void CMainFrame::TableLoadJob::LoadHistoryRows(size_t index) {
    LoadFoundRows(index, "version", [&](const TableLoad& load, RowSink& rows) {
        VersionColumnSink withVersion(rows);
        engine_->LoadHistoryRows(load, withVersion);
    });
}

void CMainFrame::DeliverRows(uint64_t generation, RowLocations&& batch) {
    PostToGrid(recordModel(), generation, std::move(batch), &RecordModel::AppendRows);
}

}  // namespace pw::ui
