// The two commands that write what was recovered to a new file, and their jobs: the
// repair (the rebuilt database of the checked objects, beside the source) and the
// export (the rows of the table in the grid, or its deleted rows when the grid shows
// those, as CSV). Both keep the busy and stop rules of the other jobs: one job at a
// time, Stop ends the rows of this job only.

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
#include "writer/replace_question.h"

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

void CMainFrame::StartFileJob(std::unique_ptr<Job> job) {
    statusBar_->progress()->show();
    SetProgressPosition(0);
    StartJob(std::move(job));
}

// The engine is the window's, lent to the job; the request (the objects checked in the
// tree, the output, the answer about replacing it) is the job's own copy.
class CMainFrame::RepairJob final : public Job {
  public:
    RepairJob(CMainFrame& frame, sqlite_base& engine, RepairRequest request)
        : frame_(frame), engine_(engine), request_(std::move(request)) {}

    void Run(const StopToken&) override {
        engine_.BuildRepairedDatabase(request_);
        const RepairReport& report = engine_.repairReport;
        // A declined replacement and an output that could not be written have been told.
        if (report.completed) {
            const std::vector<std::string> losses =
                frame_.OnUiThread([&] { return frame_.losses_.lines(); });
            frame_.ShowMessage(MessageBox::Notice(RepairNotice(report, losses)));
        } else if (report.stopped) {
            frame_.ShowMessage(
                MessageBox::Notice("The repair was stopped: nothing was written to " +
                                   report.outputPath + ", and no file was replaced."));
        } else if (!report.declined && report.error.empty()) {
            frame_.ShowMessage(MessageBox::Notice("No object is checked: nothing was written."));
        }
        frame_.ShowProgress(false);
    }

  private:
    CMainFrame& frame_;
    sqlite_base& engine_;
    const RepairRequest request_;
};

void CMainFrame::OnRepair() {
    if (RefuseWhileBusy() || !m_opened.engine) return;
    losses_.Clear();
    // The request comes from the check boxes; an existing output is asked about here, so
    // that the job never waits on a question. A No still runs the build, which then
    // declines as it always has, after its first log lines.
    RepairRequest request;
    for (int kind = 0; kind < kObjectKinds; ++kind)
        request.objects[kind] = CheckedItemData(static_cast<ObjectKind>(kind));
    SettleReplacement(request, m_strDbPath,
                      [&](const MessageBox& question) { return ShowMessage(question); });
    StartFileJob(std::make_unique<RepairJob>(*this, *m_opened.engine, std::move(request)));
}

// The table, the kind of rows and the file to write are copied at the start; the
// engine is lent.
class CMainFrame::ExportJob final : public Job {
  public:
    ExportJob(CMainFrame& frame, sqlite_base& engine, size_t table, bool deleted, std::string path,
              std::string sourcePath)
        : frame_(frame),
          engine_(engine),
          table_(table),
          deleted_(deleted),
          path_(std::move(path)),
          sourcePath_(std::move(sourcePath)) {}

    void Run(const StopToken& stop) override;

  private:
    CMainFrame& frame_;
    sqlite_base& engine_;
    const size_t table_;
    const bool deleted_;
    const std::string path_;
    const std::string sourcePath_;
};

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
    StartFileJob(std::make_unique<ExportJob>(*this, *m_opened.engine, *table, deleted,
                                             path.toStdString(), m_strDbPath));
}

void CMainFrame::ExportJob::Run(const StopToken& stop) {
    sqlite_base& engine = engine_;
    const TableInfo& table = engine.schema().tables()[table_];
    const std::string& path = path_;
    frame_.AddLogLine("Exporting table " + table.name + " to " + path);

    std::FILE* stream = std::fopen(path.c_str(), "wb");
    bool written = stream != nullptr;
    std::string why = written ? std::string() : std::strerror(errno);
    uint64_t rows = 0;
    if (stream) {
        std::vector<std::string> columns;
        if (deleted_) columns.push_back("deleted");
        for (const ColumnInfo& column : table.columns) columns.push_back(column.name);
        CsvWriter csv(stream, columns);
        TableLoad load = engine.LoadFor(table_);
        load.path = sourcePath_;
        if (deleted_) {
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
        frame_.AddLogLine("Total " + std::to_string(rows) + " rows exported");
        const char* stopped = stop.Requested() ? "The export was stopped: " : "";
        frame_.ShowMessage(
            MessageBox::Notice(stopped + RowsText(rows) + " exported to " + path + "."));
    } else {
        frame_.AddLogLine("Error: " + (why.empty() ? std::string("write failed") : why));
        frame_.ShowMessage(MessageBox::Notice("The rows could not be written to " + path + "."));
    }
    frame_.ShowProgress(false);
}

}  // namespace pw::ui
