// The two commands that write what was recovered to a new file, and their workers: the
// repair thread (the rebuilt database of the checked objects, beside the source) and
// the export thread (the rows of the table in the grid, or its deleted rows when the
// grid shows those, as CSV). Both keep the busy
// and stop rules of the other workers: one worker at a time, Stop ends the rows.

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTreeWidgetItem>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/origin_column.h"
#include "core/sqlite_base.h"
#include "ui/file_view.h"
#include "ui/main_frame.h"
#include "ui/shell.h"
#include "ui/status_bar.h"
#include "writer/csv_export.h"

namespace pw::ui {
namespace {

std::string RowsText(uint64_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

// losses: what the reads of the tables could not recover, one line per table, which the
// rebuilt database cannot hold either.
std::string RepairNotice(const RepairReport& report, const std::vector<std::string>& losses) {
    std::string text = "The repaired database is written to " + report.outputPath + ".\n" +
                       RowsText(report.RowsWritten()) + " written";
    uint64_t failed = 0;
    for (const RepairReport::Table& table : report.tables) failed += table.rowsFailed;
    if (failed) text += ", " + RowsText(failed) + " could not be written (see the log)";
    text += ".";
    if (!losses.empty()) {
        text += "\nNot recovered, so not in the repaired database:";
        for (const std::string& line : losses) text += "\n" + line;
    }
    return text;
}

}  // namespace

std::optional<size_t> CMainFrame::ShownTable() const {
    const sqlite_base* engine = m_opened.engine.get();
    const QTreeWidgetItem* item = m_pObjectTree->Item(m_hLoadItem);
    if (!engine || !item || !item->parent()) return std::nullopt;
    if (ObjectTreeWidget::ItemData(item->parent()) != GroupItemData(ObjectKind::Table))
        return std::nullopt;
    const int64_t index = ObjectTreeWidget::ItemData(item);
    if (index < 0 || static_cast<uint64_t>(index) >= engine->schema().tables().size())
        return std::nullopt;
    return static_cast<size_t>(index);
}

void CMainFrame::StartFileWorker(void (CMainFrame::*procedure)()) {
    g_bBusy = true;
    m_bStopRequested = false;
    statusBar_->progress()->show();
    SetProgressPosition(0);
    StartWorker(procedure);
}

// A stop ends the rows of this worker only, never the next one.
void CMainFrame::EndFileWorker() {
    m_bStopRequested = false;
    ShowProgress(false);
    g_bBusy = false;
}

void CMainFrame::OnRepair() {
    if (RefuseWhileBusy() || !m_opened.engine) return;
    losses_.Clear();
    StartFileWorker(&CMainFrame::RepairThreadProc);
}

void CMainFrame::RepairThreadProc() {
    sqlite_base& engine = *m_opened.engine;
    engine.BuildRepairedDatabase(std::string());
    const RepairReport& report = engine.repairReport;
    // A declined replacement and an output that could not be written have been told.
    if (report.completed) {
        const std::vector<std::string> losses = OnUiThread([&] { return losses_.lines(); });
        ShowMessage(MessageBox::Notice(RepairNotice(report, losses)));
    } else if (report.stopped) {
        ShowMessage(MessageBox::Notice("The repair was stopped: nothing was written to " +
                                       report.outputPath + ", and no file was replaced."));
    } else if (!report.declined && report.error.empty()) {
        ShowMessage(MessageBox::Notice("No object is checked: nothing was written."));
    }
    EndFileWorker();
}

void CMainFrame::OnExportCsv() {
    if (RefuseWhileBusy()) return;
    const std::optional<size_t> table = ShownTable();
    if (!table) return;
    const QFileInfo source(QString::fromStdString(m_strDbPath));
    // What the grid shows goes out: the table's rows, or its deleted rows.
    const bool deleted = loadDeleted_;
    const QString name = QString::fromStdString(m_opened.engine->schema().tables()[*table].name) +
                         (deleted ? "_deleted" : "");
    QString path = shell_.ChooseSaveFile(this, source.absoluteDir().filePath(name + ".csv"));
    if (path.isEmpty()) return;
    // A name typed without an extension still makes a file that opens as CSV.
    if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
    exportTable_ = *table;
    exportDeleted_ = deleted;
    exportPath_ = path;
    StartFileWorker(&CMainFrame::ExportThreadProc);
}

void CMainFrame::ExportThreadProc() {
    sqlite_base& engine = *m_opened.engine;
    const TableInfo& table = engine.schema().tables()[exportTable_];
    const std::string path = exportPath_.toStdString();
    AddLogLine("Exporting table " + table.name + " to " + path);

    std::FILE* stream = std::fopen(path.c_str(), "wb");
    bool written = stream != nullptr;
    std::string why = written ? std::string() : std::strerror(errno);
    uint64_t rows = 0;
    if (stream) {
        std::vector<std::string> columns;
        if (exportDeleted_) columns.push_back("deleted");
        for (const ColumnInfo& column : table.columns) columns.push_back(column.name);
        CsvWriter csv(stream, columns);
        engine.progressPosition = 0;
        engine.writeRows = false;
        TableLoad load = engine.LoadFor(exportTable_);
        load.path = m_strDbPath;
        if (exportDeleted_) {
            OriginColumnSink withOrigin(csv);
            engine.LoadDeletedRows(load, withOrigin);
        } else {
            engine.LoadTableRows(load, csv);
        }
        written = csv.Finish();
        rows = csv.rows;
        if (std::fclose(stream) != 0) written = false;
    }
    if (written) {
        AddLogLine("Total " + std::to_string(rows) + " rows exported");
        const char* stopped = m_bStopRequested ? "The export was stopped: " : "";
        ShowMessage(MessageBox::Notice(stopped + RowsText(rows) + " exported to " + path + "."));
    } else {
        AddLogLine("Error: " + (why.empty() ? std::string("write failed") : why));
        ShowMessage(MessageBox::Notice("The rows could not be written to " + path + "."));
    }
    EndFileWorker();
}

}  // namespace pw::ui
