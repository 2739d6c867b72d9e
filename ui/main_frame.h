#pragma once
// The program's one window and the engines' host. It owns the opened file (engine,
// byte source, settings), routes the commands (Open, Stop, Repair, Export CSV, Show
// deleted rows, Help, About) and the load request of the object tree, and starts the
// jobs (ui/job.h): the open (probe settings in, schema scan), the table load (rows or
// deleted rows into the grid, or an object's CREATE text), the repair (the rebuilt
// database of the checked objects), the export (the grid's table as CSV) and the
// examination of the grid's rows (sort, filter, find).
//
// Threads: a job and its engine run on the job's thread; everything they report reaches
// the widgets through calls that the UI thread executes while the job waits
// (BlockingQueued), except progress, which the job only stores and a timer shows, and
// the rows of a load, which go over in batches without waiting. A job's results (the
// opened file's engine among them) reach the window's members only in its Finish, on
// the UI thread. The UI thread never waits for a job without serving those calls.
//
// Busy rules (ui/job_runner.h): g_bBusy is set while a job runs; Stop clears it at once
// and asks the engine to end. At most one job exists at any time: a command that would
// start another while a stopped one is still ending waits a moment for it, and is
// refused with the busy message if it has not ended by then.

#include <QMainWindow>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <QMetaObject>
#include <QThread>

#include "core/host.h"
#include "core/open_sequence.h"
#include "core/open_settings.h"
#include "core/repair_request.h"
#include "ui/data_pane.h"
#include "ui/job_runner.h"
#include "ui/log_file.h"
#include "ui/loss_watch.h"
#include "ui/row_locations.h"
#include "ui/row_order.h"
#include "ui/thread_handover.h"

class QTimer;
class QTreeWidgetItem;

namespace pw::ui {

class CFileView;
class CMyCaptionBar;
class COutputWnd;
class CRibbonStatusBarCls;
class CZentiqStatic;
class CommandBar;
class DetailPane;
class ObjectTreeWidget;
class RecordModel;
class Shell;

// Set from the moment a command starts a job until that job's last step, or until a
// confirmed Stop; written only by the job runner.
extern std::atomic<bool> g_bBusy;

inline constexpr const char* kWaitForRun = "Please wait for the running process.";
inline constexpr const char* kStopToContinue =
    "Please stop the running process to continue the process.";
inline constexpr const char* kStopToClose =
    "Please stop the running process to close the application.";
inline constexpr const char* kStopQuestion = "Are you sure to stop the running process?";
inline constexpr const char* kCloseQuestion = "Do you want to close the application?";
inline constexpr const char* kSelectFileCaption =
    "Select database file to continue the recovery process.";

struct FrameOptions {
    // Where the log file goes; empty: the desktop folder, or the home folder where
    // there is none.
    QString logFolder;
    // The help page; empty: the one beside the program.
    QString helpPage;
    // How long a command waits for a stopped job that is still ending.
    std::chrono::milliseconds endingWorkerWait{1000};
};

class CMainFrame : public QMainWindow, public Host {
    Q_OBJECT
  public:
    explicit CMainFrame(Shell& shell, FrameOptions options = {});
    ~CMainFrame() override;

    // Commands.
    void OnOpen();
    void OnStop();
    void OnHelp();
    void OnAbout();
    // Builds the rebuilt database of the checked objects beside the file.
    void OnRepair();
    // Writes the rows of the table shown in the grid (or its deleted rows, when the grid
    // shows those) to a CSV file the user names.
    void OnExportCsv();
    // Fills the grid with the deleted rows of the table shown in it, as a table load: a
    // first column "deleted" says where each was found.
    void OnShowDeletedRows();
    // The same with the rows earlier versions of the table held (a log or journal read
    // with the file): a first column "version" says where each was read.
    void OnShowEarlierVersions();
    // The tree's load request for an item (a click on its label). True when a job was
    // started.
    bool OnLoadTreeItem(QTreeWidgetItem* item);
    // Examine the grid's rows: sort by a column (or back to file order), keep only the
    // rows that match a filter (an empty text shows every row), move to the next
    // matching cell. Sort and filter read every row once, in a job.
    void OnSortColumn(int column, SortState state);
    void OnFilter(const RowFilter& filter);
    void OnClearFilter();
    void OnFindNext(const RowFilter& filter);
    // The file named on the command line: the dialog's probe without showing the
    // dialog, then what OK would do.
    void OpenAtStart(const QString& path);

    // Host.
    void AddLogLine(std::string_view text) override;
    void SetProgressRange(uint64_t maximum) override;
    void SetProgressPosition(uint64_t position) override;
    void ShowProgress(bool visible) override;
    // An engine's diagnostic is the box the window shows for it; the worker waits for it
    // to be closed, as for every box of the window.
    void Report(const Diagnostic& diagnostic) override;
    TreeItem InsertTreeItem(TreeItem parent, std::string_view text, int64_t itemData,
                            TreeInsert where) override;
    void ExpandTreeItem(TreeItem item) override;

    // Shows the box from any thread and waits for the answer.
    MessageAnswer ShowMessage(const MessageBox& box);
    // Item data of the checked children of a group, in tree order.
    std::vector<int64_t> CheckedItemData(ObjectKind kind) const;

    // The parts of the window.
    CommandBar* commandBar() const { return commandBar_; }
    CMyCaptionBar* captionBar() const { return captionBar_; }
    CRibbonStatusBarCls* statusBarControl() const { return statusBar_; }
    CFileView* fileView() const { return fileView_; }
    ObjectTreeWidget* objectTree() const { return m_pObjectTree; }
    COutputWnd* outputWnd() const { return m_pLogList; }
    CZentiqStatic* dataPane() const { return m_pDataPane; }
    DetailPane* detailPane() const { return detail_; }
    RecordModel* recordModel() const;

    const LogFile& logFile() const { return logFile_; }
    // The opened file's engine, once the job that opens it has ended.
    const sqlite_base* engine() const { return m_opened.engine.get(); }
    const QString& statusText() const { return m_strStatusText; }
    // A job exists (running, or stopped and still ending).
    bool WorkerRunning() const { return jobs_.Running(); }
    bool ClosePending() const { return closing_; }

  signals:
    // The job has ended, its results are in the window and its thread is gone.
    void workerEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Hands a batch of found rows of the load of generation to the grid; called on the
    // table load's thread, returns without waiting for the grid.
    virtual void DeliverRows(uint64_t generation, RowLocations&& batch);

  private:
    void CreateParts();
    void ConnectExamine();
    void OpenLogFile();
    void StartOpen(const OpenSettings& settings);
    void ReleaseFile();
    void FinishClose();

    // Jobs: each is defined beside the commands that start it (worker_threads.cpp,
    // repair_and_export.cpp, examine_commands.cpp).
    class OpenJob;
    class TableLoadJob;
    class RepairJob;
    class ExportJob;
    class ExamineJob;
    struct ExamineTask;
    std::unique_ptr<Job> MakeOpenJob(const OpenSettings& settings);
    // The load of the item m_hLoadItem; deleted: the deleted rows of the table it names.
    // history: the rows of its earlier versions.
    std::unique_ptr<Job> MakeTableLoadJob(bool deleted, bool history);
    void StartJob(std::unique_ptr<Job> job);
    // Starts the table load for an item of the tree; deleted: the deleted rows of the
    // table it names instead of its rows.
    void StartTableLoad(QTreeWidgetItem* item, bool deleted, bool history = false);
    // Shows the progress bar and starts a job that writes a file or arranges the grid.
    void StartFileJob(std::unique_ptr<Job> job);
    // Starts the examination of the grid's rows, unless busy.
    void StartExamine(ExamineTask task);
    void ShowArrangement(const QString& note);
    // The table whose rows the grid shows, if any.
    std::optional<size_t> ShownTable() const;
    void OnJobEnded();
    // True when no job exists, waiting up to endingWorkerWait for a stopped one.
    bool WaitForEndingWorker();
    // The busy refusal of the Open command and the tree: g_bBusy, a closing window,
    // or a stopped job that does not end in time.
    bool RefuseWhileBusy();
    void ShowNotice(const char* text);
    void RefreshProgressAndCommands();
    void ShowStatus(const QString& text);
    // " (through the WAL: 9 commits)" for a file read through a log or a rolled-back
    // journal: its tables' rows are not the file's alone. Empty otherwise.
    QString ThroughCaption() const;

    // Runs f on the UI thread: at once when called there, else while the caller waits.
    template <class F>
    auto OnUiThread(F&& f) const -> std::invoke_result_t<F&> {
        using Result = std::invoke_result_t<F&>;
        auto* self = const_cast<CMainFrame*>(this);
        if (QThread::currentThread() == thread()) return f();
        // Everything this thread wrote for the call, the result's slot included, is
        // written before the hand-over is marked.
        HandOver handover;
        if constexpr (std::is_void_v<Result>) {
            handover.Release();
            QMetaObject::invokeMethod(
                self,
                [&] {
                    handover.Acquire();
                    f();
                    handover.Release();
                },
                Qt::BlockingQueuedConnection);
            handover.Acquire();
        } else {
            Result result{};
            handover.Release();
            QMetaObject::invokeMethod(
                self,
                [&] {
                    handover.Acquire();
                    result = f();
                    handover.Release();
                },
                Qt::BlockingQueuedConnection);
            handover.Acquire();
            return result;
        }
    }

    Shell& shell_;
    FrameOptions options_;

    CommandBar* commandBar_ = nullptr;
    CMyCaptionBar* captionBar_ = nullptr;
    CRibbonStatusBarCls* statusBar_ = nullptr;
    CFileView* fileView_ = nullptr;
    ObjectTreeWidget* m_pObjectTree = nullptr;
    COutputWnd* m_pLogList = nullptr;
    CZentiqStatic* m_pDataPane = nullptr;
    DetailPane* detail_ = nullptr;
    QTimer* refresh_ = nullptr;

    // The opened file.
    OpenSettings openSettings_;
    OpenedFile m_opened;  // m_pEngine and m_pReader
    std::string m_strDbPath;
    FileFormat m_nFormatVersion = FileFormat::None;
    TreeItem m_hLoadItem = 0;
    // What the grid shows of the last table loaded: its rows, or its deleted rows.
    bool loadDeleted_ = false;
    // ... or the rows of its earlier versions.
    bool loadHistory_ = false;
    QString m_strStatusText;
    // The filter that chose the shown rows, if any.
    std::optional<RowFilter> activeFilter_;
    std::vector<uint32_t> filteredRows_;  // the rows it chose, in file order
    // What the running job's engine said was lost (UI thread only).
    LossWatch losses_;

    LogFile logFile_;
    JobRunner jobs_{g_bBusy, m_bStopRequested};
    bool closing_ = false;

    // What the engine last asked of the progress bar; the timer shows it.
    std::atomic<uint64_t> progressMaximum_{100};
    std::atomic<uint64_t> progressPosition_{0};
    std::atomic<uint64_t> progressRangeSerial_{0};
    uint64_t shownRangeSerial_ = 0;
};

}  // namespace pw::ui
