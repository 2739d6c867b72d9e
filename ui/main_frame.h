#pragma once
// The program's one window and the engines' host. It owns the opened file (engine,
// byte source, settings), routes the commands (Open, Stop, Repair, Export CSV, Show
// deleted rows, Help, About) and the load request of the object tree, and runs the
// workers: the open thread (probe settings in, schema scan), the table-load thread (rows
// or deleted rows into the grid, or an object's CREATE text), the repair thread (the
// rebuilt database of the checked objects) and the export thread (the grid's table as
// CSV).
//
// Threads: the engines run on the worker; everything they report reaches the widgets
// through calls that the UI thread executes while the worker waits (BlockingQueued),
// except progress, which the worker only stores and a timer shows, and the rows of a
// load, which go over in batches without waiting. The UI thread never waits for a
// worker without serving those calls.
//
// Busy rules: g_bBusy is set while a worker runs; Stop clears it at once and asks the
// engine to end. At most one worker exists at any time: a command that would start
// another while a stopped one is still ending waits a moment for it, and is refused
// with the busy message if it has not ended by then.

#include <QMainWindow>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include <QMetaObject>
#include <QThread>

#include "core/host.h"
#include "core/open_sequence.h"
#include "core/open_settings.h"
#include "ui/data_pane.h"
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

// Set from the moment a command starts a worker until that worker's last step, or
// until a confirmed Stop.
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
    // How long a command waits for a stopped worker that is still ending.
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
    // Fills the grid with the deleted rows of the table shown in it, on the table-load
    // thread: a first column "deleted" says where each was found.
    void OnShowDeletedRows();
    void OnShowEarlierVersions();
    // The tree's load request for an item (a click on its label). True when a worker
    // was started.
    bool OnLoadTreeItem(QTreeWidgetItem* item);
    // Examine the grid's rows: sort by a column (or back to file order), keep only the
    // rows that match a filter (an empty text shows every row), move to the next
    // matching cell. Sort and filter read every row once, on a worker.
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
    MessageAnswer ShowMessage(const MessageBox& box) override;
    TreeItem InsertTreeItem(TreeItem parent, std::string_view text, int64_t itemData,
                            TreeInsert where) override;
    void ExpandTreeItem(TreeItem item) override;
    std::vector<int64_t> CheckedItemData(ObjectKind kind) const override;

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
    const sqlite_base* engine() const { return m_opened.engine.get(); }
    const QString& statusText() const { return m_strStatusText; }
    // A worker thread exists (running, or stopped and still ending).
    bool WorkerRunning() const { return worker_ != nullptr; }
    bool ClosePending() const { return closing_; }

  signals:
    // The worker has ended and its thread is gone.
    void workerEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Hands a batch of found rows of the load of generation to the grid; called on the
    // table-load thread, returns without waiting for the grid.
    virtual void DeliverRows(uint64_t generation, RowLocations&& batch);

  private:
    void CreateParts();
    void ConnectExamine();
    void OpenLogFile();
    void StartOpen(const OpenSettings& settings);
    void ReleaseFile();
    void FinishClose();

    // Workers.
    void StartWorker(void (CMainFrame::*procedure)());
    void OpenThreadProc();
    // Starts the table-load thread for an item of the tree; deleted: the deleted rows of
    // the table it names instead of its rows.
    void StartTableLoad(QTreeWidgetItem* item, bool deleted, bool history = false);
    void TableLoadThreadProc();
    void LoadTable(size_t index);
    void LoadDeletedRows(size_t index);
    void LoadHistoryRows(size_t index);
    void LoadFoundRows(size_t index, const char* heading,
                       const std::function<void(const TableLoad&, RowSink&)>& find);
    void StartFileWorker(void (CMainFrame::*procedure)());
    void EndFileWorker();
    void RepairThreadProc();
    void ExportThreadProc();
    void ExamineThreadProc();
    // Starts the examine worker with examine_ filled in, unless busy.
    void StartExamine();
    void ShowArrangement(const QString& note);
    // The table whose rows the grid shows, if any.
    std::optional<size_t> ShownTable() const;
    void OnWorkerFinished();
    // True when no worker exists, waiting up to endingWorkerWait for a stopped one.
    bool WaitForEndingWorker();
    // The busy refusal of the Open command and the tree: g_bBusy, a closing window,
    // or a stopped worker that does not end in time.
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
    // What the table-load thread loads of a table: its rows, or its deleted rows. Set
    // before the thread starts.
    bool loadDeleted_ = false;
    bool loadHistory_ = false;
    // The table the export thread writes, whether its rows or its deleted rows, and where.
    size_t exportTable_ = 0;
    bool exportDeleted_ = false;
    QString exportPath_;
    QString m_strStatusText;
    // The examine worker's task: rows (shown positions or row numbers) to filter, then
    // to sort, or to search from a cell. Set before the worker starts.
    struct ExamineTask {
        enum class Kind { Arrange, Find } kind = Kind::Arrange;
        std::vector<uint32_t> rows;
        std::optional<RowFilter> filter;
        bool clearsFilter = false;
        int sortColumn = -1;
        SortState sortState = SortState::FileOrder;
        uint64_t from = 0;
        int fromColumn = -1;
        uint64_t generation = 0;
    };
    ExamineTask examine_;
    // The filter that chose the shown rows, if any.
    std::optional<RowFilter> activeFilter_;
    std::vector<uint32_t> filteredRows_;  // the rows it chose, in file order
    // What the running worker's engine said was lost (UI thread only).
    LossWatch losses_;
    // The last table load ended at a stop, with only the rows read before it.
    bool loadStopped_ = false;

    LogFile logFile_;
    QThread* worker_ = nullptr;
    bool closing_ = false;

    // What the engine last asked of the progress bar; the timer shows it.
    std::atomic<uint64_t> progressMaximum_{100};
    std::atomic<uint64_t> progressPosition_{0};
    std::atomic<uint64_t> progressRangeSerial_{0};
    uint64_t shownRangeSerial_ = 0;
};

}  // namespace pw::ui
