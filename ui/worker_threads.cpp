// The two workers of the main window: the open thread and the table-load thread (a
// table's rows, its deleted rows, or an object's CREATE text).
// Both run on their own thread with the window as their only argument, and reach
// the widgets through OnUiThread.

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

void CMainFrame::OpenThreadProc() {
    OnUiThread([&] { recordModel()->RemoveColumns(); });
    // The byte source, the page count, the tree's root and groups, the engine and its
    // schema scan, the completion notice: the same steps as the console front end.
    OpenDatabase(*this, openSettings_, m_opened);
    OnUiThread([&] {
        if (!losses_.Any()) return;
        m_strStatusText += QString::fromStdString(", " + losses_.Parts());
        ShowStatus(m_strStatusText);
    });
    m_nFormatVersion = FileFormat::None;
    g_bBusy = false;
}

void CMainFrame::TableLoadThreadProc() {
    sqlite_base* engine = m_opened.engine.get();
    if (engine) {
        engine->progressPosition = 0;
        engine->writeRows = false;
    }
    OnUiThread([&] {
        recordModel()->DeleteAllRows();
        recordModel()->RemoveColumns();
        m_pDataPane->ShowGrid(false);
        m_pDataPane->SetText(QString());
        m_pDataPane->ShowTextBox(true);
    });

    // The item whose label was clicked (not whatever the selection has moved to since).
    struct Clicked {
        QString text;
        bool hasParent = false;
        int64_t data = 0;
        int64_t parentData = 0;
    };
    const Clicked clicked = OnUiThread([&] {
        Clicked found;
        if (const QTreeWidgetItem* item = m_pObjectTree->Item(m_hLoadItem)) {
            found.text = item->text(0);
            found.data = ObjectTreeWidget::ItemData(item);
            if (const QTreeWidgetItem* parent = item->parent()) {
                found.hasParent = true;
                found.parentData = ObjectTreeWidget::ItemData(parent);
            }
        }
        return found;
    });

    auto endWithoutLoad = [&] {
        ShowProgress(false);
        g_bBusy = false;
    };
    if (!clicked.hasParent) return endWithoutLoad();

    const bool listed = clicked.data >= 0;
    const auto index = static_cast<size_t>(clicked.data);
    if (clicked.parentData == GroupItemData(ObjectKind::Table)) {
        OnUiThread([&] {
            m_pDataPane->ShowGrid(true);
            m_pDataPane->ShowTextBox(false);
        });
        if (engine && listed && index < engine->tableSpecs.size() &&
            index < engine->tables.size()) {
            if (loadHistory_)
                LoadHistoryRows(index);
            else if (loadDeleted_)
                LoadDeletedRows(index);
            else
                LoadTable(index);
        }
    } else if (clicked.parentData == GroupItemData(ObjectKind::Index) ||
               clicked.parentData == GroupItemData(ObjectKind::View) ||
               clicked.parentData == GroupItemData(ObjectKind::Trigger)) {
        const auto kind = static_cast<ObjectKind>(-2 - clicked.parentData);
        if (engine && listed && index < engine->SqlList(kind).size()) {
            const std::string& sql = engine->SqlList(kind)[index];
            OnUiThread([&] { m_pDataPane->SetText(QString::fromStdString(sql)); });
        }
    } else {
        return endWithoutLoad();
    }

    const uint64_t rows = OnUiThread([&] { return recordModel()->RowTotal(); });
    QString status = clicked.text;
    if (loadDeleted_) status += " (deleted rows)";
    if (loadHistory_) status += " (earlier versions)";
    if (rows > 0) status += "[" + QString::number(rows) + "]";
    // A partial table must never read like a whole one.
    if (loadStopped_) status += ", stopped";
    const std::string lost = OnUiThread([&] { return losses_.Parts(); });
    if (!lost.empty()) status += QString::fromStdString(", " + lost);
    status += ThroughCaption();
    OnUiThread([&] {
        m_strStatusText = status;
        ShowStatus(m_strStatusText);
    });
    AddLogLine("Scanning process completed for folder: " + clicked.text.toStdString());
    if (loadStopped_)
        AddLogLine("Loading of" + clicked.text.toStdString() +
                   " was stopped: " + std::to_string(rows) + " rows were read before the stop");
    ShowProgress(false);
    g_bBusy = false;
}

// One table's rows into the grid: the headings first, then the engine's walk, whose
// rows go over to the grid as locators in batches.
void CMainFrame::LoadTable(size_t index) {
    const sqlite_base& engine = *m_opened.engine;
    const TableInfo& table = engine.tables[index];
    const std::vector<std::string> headings = GridHeadings(engine, index);
    const uint64_t generation = OnUiThread([&] {
        RecordModel* model = recordModel();
        model->SetTable(&engine, &table, headings);
        return model->generation();
    });

    TableLoad load = engine.LoadFor(index);
    load.path = m_strDbPath;
    // The grid decodes a row again from the file only when it comes into view; the load
    // itself lets go of the mapped pages it has passed.
    RowBatcher batcher([&](RowLocations&& batch) { DeliverRows(generation, std::move(batch)); });
    m_opened.engine->LoadTableRows(load, batcher);
    batcher.Flush();
    loadStopped_ = m_bStopRequested;
    m_bStopRequested = false;
}

// Rows no locator names again (deleted rows, rows of earlier versions) into the grid:
// each goes over as its grid texts, after a first column, heading, that says where it
// was found.
void CMainFrame::LoadFoundRows(size_t index, const char* heading,
                               const std::function<void(const TableLoad&, RowSink&)>& find) {
    const sqlite_base& engine = *m_opened.engine;
    const TableInfo& table = engine.tables[index];
    std::vector<std::string> headings = GridHeadings(engine, index);
    headings.insert(headings.begin(), heading);
    RecordModel* model = recordModel();
    const uint64_t generation = OnUiThread([&] {
        model->SetTable(&engine, &table, headings);
        return model->generation();
    });

    TableLoad load = engine.LoadFor(index);
    load.path = m_strDbPath;
    RowBatcher batcher([&](std::vector<DisplayRow>&& batch) {
        PostToGrid(model, generation, std::move(batch), &RecordModel::AppendTextRows);
    });
    find(load, batcher);
    batcher.Flush();
    loadStopped_ = m_bStopRequested;
    m_bStopRequested = false;
}

void CMainFrame::LoadDeletedRows(size_t index) {
    LoadFoundRows(index, "deleted", [&](const TableLoad& load, RowSink& rows) {
        OriginColumnSink withOrigin(rows);
        m_opened.engine->LoadDeletedRows(load, withOrigin);
    });
}

// The rows of earlier versions of a table, each after the version it was read in.
void CMainFrame::LoadHistoryRows(size_t index) {
    LoadFoundRows(index, "version", [&](const TableLoad& load, RowSink& rows) {
        VersionColumnSink withVersion(rows);
        m_opened.engine->LoadHistoryRows(load, withVersion);
    });
}

void CMainFrame::DeliverRows(uint64_t generation, RowLocations&& batch) {
    PostToGrid(recordModel(), generation, std::move(batch), &RecordModel::AppendRows);
}

}  // namespace pw::ui
