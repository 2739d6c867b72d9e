/*
 * Builds the main window, routes its commands and the object tree's load requests, and runs each
 * file task as a job through jobs_. A command checks the busy state, resets the members it
 * replaces (tree, grid, caption, losses), then StartJob hands the job over and starts the refresh
 * timer. OnJobEnded stops the timer, refreshes, signals workerEnded and finishes a pending close.
 * Calls from a job's thread go through OnUiThread, while progress goes through atomics that
 * RefreshProgressAndCommands reads on each tick.
 */
#include "ui/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>

#include "core/page_versions.h"
#include "ui/about_dialog.h"
#include "ui/addresses.h"
#include "ui/caption_bar.h"
#include "ui/command_bar.h"
#include "ui/data_pane.h"
#include "ui/detail_pane.h"
#include "ui/file_setting_dialog.h"
#include "ui/file_view.h"
#include "ui/help_page.h"
#include "ui/look.h"
#include "ui/output_wnd.h"
#include "ui/record_model.h"
#include "ui/shell.h"
#include "ui/status_bar.h"

namespace pw::ui {

// Commands and the keyboard's load read this flag without locking; jobs_ receives it by reference
// at construction.
std::atomic<bool> g_bBusy{false};

namespace {

// How often the progress bar and the commands' state follow the running job.
constexpr int kRefreshMilliseconds = 40;

// Falls back to the home folder when the desktop location is empty or is not a directory.
QString DesktopFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
    return QDir::homePath();
}

}  // namespace

CMainFrame::CMainFrame(Shell& shell, FrameOptions options)
    : shell_(shell), options_(std::move(options)) {
    setWindowTitle(kAppTitle);
    ApplyApplicationLook(*this);
    CreateParts();
    // After CreateParts, since ShowStatus writes to the caption and status bars it makes.
    ShowStatus(kSelectFileCaption);
    statusBar_->progress()->hide();
    OpenLogFile();
    // Connected last, after every member OnJobEnded touches exists.
    connect(&jobs_, &JobRunner::ended, this, &CMainFrame::OnJobEnded);
}

CMainFrame::~CMainFrame() {
    // A job still running uses the engine and calls into this window: ask it to end
    // and serve its calls until it has.
    jobs_.RequestStop();
    // Without a deadline: ReleaseFile below frees the engine, which a running job may still be
    // using.
    jobs_.WaitForEnd(QDeadlineTimer::Forever);
    ReleaseFile();
}

void CMainFrame::CreateParts() {
    // Command bar and caption strip span the window above the panes.
    commandBar_ = new CommandBar(this);
    captionBar_ = new CMyCaptionBar(this);
    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(commandBar_);
    topLayout->addWidget(captionBar_);
    setMenuWidget(top);

    statusBar_ = new CRibbonStatusBarCls(this);
    statusBar_->link()->setToolTip("Pagewright help");
    setStatusBar(statusBar_);

    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    fileView_ = new CFileView(this);
    addDockWidget(Qt::LeftDockWidgetArea, fileView_);
    resizeDocks({fileView_}, {200}, Qt::Horizontal);
    m_pLogList = new COutputWnd(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_pLogList);
    resizeDocks({m_pLogList}, {100}, Qt::Vertical);

    m_pObjectTree = fileView_->tree();
    m_pDataPane = new CZentiqStatic(this);
    setCentralWidget(m_pDataPane);
    detail_ = new DetailPane(this);
    addDockWidget(Qt::RightDockWidgetArea, detail_);
    resizeDocks({detail_}, {320}, Qt::Horizontal);
    connect(m_pDataPane->grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // -1 tells the pane that no row is current.
                detail_->ShowRow(*recordModel(), current.isValid() ? current.row() : -1,
                                 openSettings_.format == FileFormat::Format2);
            });

    connect(commandBar_->open(), &QAction::triggered, this, &CMainFrame::OnOpen);
    connect(commandBar_->stop(), &QAction::triggered, this, &CMainFrame::OnStop);
    connect(commandBar_->repair(), &QAction::triggered, this, &CMainFrame::OnRepair);
    connect(commandBar_->exportCsv(), &QAction::triggered, this, &CMainFrame::OnExportCsv);
    connect(commandBar_->deletedRows(), &QAction::triggered, this, &CMainFrame::OnShowDeletedRows);
    connect(commandBar_->earlierVersions(), &QAction::triggered, this,
            &CMainFrame::OnShowEarlierVersions);
    connect(commandBar_->help(), &QAction::triggered, this, &CMainFrame::OnHelp);
    connect(commandBar_->about(), &QAction::triggered, this, &CMainFrame::OnAbout);
    connect(m_pObjectTree, &ObjectTreeWidget::labelClicked, this, &CMainFrame::OnLoadTreeItem);
    // The keyboard's choice loads only when nothing runs, and is not asked about.
    connect(m_pObjectTree, &ObjectTreeWidget::keyboardRested, this, [this](QTreeWidgetItem* item) {
        // Unlike a click, this gives no notice and does not wait for a stopped job; the item
        // already loaded is not loaded again.
        if (!g_bBusy && !jobs_.Running() && !closing_ && m_pObjectTree->Handle(item) != m_hLoadItem)
            OnLoadTreeItem(item);
    });
    ConnectExamine();
    connect(statusBar_, &CRibbonStatusBarCls::linkClicked, this, &CMainFrame::OnHelp);

    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMilliseconds);
    connect(refresh_, &QTimer::timeout, this, &CMainFrame::RefreshProgressAndCommands);
    // Sets the commands' enabled state before any job has run.
    RefreshProgressAndCommands();
}

RecordModel* CMainFrame::recordModel() const {
    return m_pDataPane->model();
}

void CMainFrame::OpenLogFile() {
    const QString folder = options_.logFolder.isEmpty() ? DesktopFolder() : options_.logFolder;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The log file's name uses local time; a failed Open is not checked, and lines are then only
    // shown.
    localtime_r(&now, &local);
    logFile_.Open(folder.toStdString(), local);
}

QString CMainFrame::ThroughCaption() const {
    if (!file.versions) return {};
    // The log is checked first, so a file read through a log never shows the journal text.
    if (const WriteAheadLog* log = file.versions->Log())
        return QString(" (through the WAL: %1 commits)").arg(log->commits);
    if (!file.versions->JournalRolledBack()) return {};
    return " (hot journal rolled back)";
}

void CMainFrame::ShowStatus(const QString& text) {
    captionBar_->SetText(text);
    statusBar_->SetStateText(text);
}

void CMainFrame::ShowNotice(const char* text) {
    ShowMessage(MessageBox::Notice(text));
}

// ---- Host -------------------------------------------------------------------------

void CMainFrame::AddLogLine(std::string_view text) {
    // The lambda captures text by reference; OnUiThread returns only after it has run, so the
    // caller's string is still there.
    OnUiThread([&] {
        m_pLogList->InsertLine(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        logFile_.Write(text);
        losses_.Take(text);
    });
}

// The engines report progress for every row; the bar follows on the timer.
void CMainFrame::SetProgressRange(uint64_t maximum) {
    // Maximum and position are stored before the serial, and the release on the serial pairs with
    // the acquire in RefreshProgressAndCommands, so a refresh that sees the new serial also sees
    // the new maximum. Two calls with the same maximum still reset the bar twice.
    progressMaximum_.store(maximum, std::memory_order_relaxed);
    progressPosition_.store(0, std::memory_order_relaxed);
    progressRangeSerial_.fetch_add(1, std::memory_order_release);
}

void CMainFrame::SetProgressPosition(uint64_t position) {
    progressPosition_.store(position, std::memory_order_relaxed);
}

void CMainFrame::ShowProgress(bool visible) {
    // Refreshing first gives the bar current values before it becomes visible.
    OnUiThread([&] {
        RefreshProgressAndCommands();
        statusBar_->progress()->setVisible(visible);
    });
}

void CMainFrame::Report(const Diagnostic& diagnostic) {
    ShowMessage(DiagnosticBox(diagnostic));
}

MessageAnswer CMainFrame::ShowMessage(const MessageBox& box) {
    return OnUiThread([&] { return shell_.ShowMessage(this, box); });
}

TreeItem CMainFrame::InsertTreeItem(TreeItem parent, std::string_view text, int64_t itemData,
                                    TreeInsert where) {
    return OnUiThread([&] { return m_pObjectTree->InsertItem(parent, text, itemData, where); });
}

void CMainFrame::ExpandTreeItem(TreeItem item) {
    OnUiThread([&] { m_pObjectTree->Expand(item); });
}

std::vector<int64_t> CMainFrame::CheckedItemData(ObjectKind kind) const {
    return OnUiThread([&] { return m_pObjectTree->CheckedChildData(GroupItem(kind)); });
}

void CMainFrame::RefreshProgressAndCommands() {
    // The serial changes once per SetProgressRange call, so the bar's range is set only then, not
    // on every tick.
    const uint64_t serial = progressRangeSerial_.load(std::memory_order_acquire);
    if (serial != shownRangeSerial_) {
        shownRangeSerial_ = serial;
        statusBar_->SetProgressRange(progressMaximum_.load(std::memory_order_relaxed));
    }
    statusBar_->SetProgressPosition(progressPosition_.load(std::memory_order_relaxed));
    // A file being opened is not the window's until its job has ended; the commands
    // that need the opened file wait for any job to end.
    const bool idle = !g_bBusy.load() && !jobs_.Running();
    // Follows g_bBusy alone, so Stop turns off once a confirmed stop clears the flag, even while
    // that job is still ending.
    commandBar_->stop()->setEnabled(g_bBusy.load());
    commandBar_->repair()->setEnabled(idle && m_opened.engine != nullptr);
    const bool tableShown = idle && ShownTable().has_value();
    // Export writes a table's live or deleted rows; the grid of earlier versions is neither.
    commandBar_->exportCsv()->setEnabled(idle && tableShown && !loadHistory_);
    commandBar_->deletedRows()->setEnabled(idle && tableShown);
    commandBar_->earlierVersions()->setEnabled(idle && tableShown && m_opened.versions);
}

// ---- Commands -----------------------------------------------------------------------

bool CMainFrame::WaitForEndingWorker() {
    // Bounded by endingWorkerWait (1000 ms by default), so a command never blocks the window
    // longer than that.
    return jobs_.WaitForEnd(QDeadlineTimer(options_.endingWorkerWait));
}

bool CMainFrame::RefuseWhileBusy() {
    // g_bBusy is checked first, so the wait only happens when no job is running, or a stopped one
    // is still ending.
    if (g_bBusy || closing_ || !WaitForEndingWorker()) {
        ShowNotice(kWaitForRun);
        return true;
    }
    return false;
}

void CMainFrame::OnOpen() {
    if (RefuseWhileBusy()) return;
    CZentiqFileSettingDlg dialog(shell_, this);
    // A cancelled dialog leaves the opened file and the window as they were.
    if (shell_.RunDialog(dialog) != QDialog::Accepted) return;
    StartOpen(dialog.settings());
}

void CMainFrame::OpenAtStart(const QString& path) {
    if (RefuseWhileBusy()) return;
    CZentiqFileSettingDlg dialog(shell_, this);
    // The file dialog hands over a full path; so does the command line.
    dialog.Probe(QFileInfo(path).absoluteFilePath());
    // An empty path after the probe means nothing to open; the probe's own messages have said why.
    if (dialog.settings().path.empty()) return;
    StartOpen(dialog.settings());
}

void CMainFrame::ReleaseFile() {
    // The grid decodes through the engine: it lets go first.
    recordModel()->RemoveColumns();
    // Columns and rows go before the engine is reset, since the grid decodes through it.
    recordModel()->DeleteAllRows();
    m_opened.engine.reset();
    m_opened.reader.reset();
}

void CMainFrame::StartOpen(const OpenSettings& settings) {
    // The earlier file is released before the new settings replace openSettings_.
    ReleaseFile();
    ResetFileState();

    openSettings_ = settings;
    m_strDbPath = settings.path;
    losses_.Clear();
    activeFilter_.reset();
    filteredRows_ = {};
    m_nFormatVersion = settings.format;

    m_pObjectTree->DeleteAllItems();
    // 0 means no item is loaded; keyboardRested compares against it.
    m_hLoadItem = 0;
    m_pDataPane->SetText(QString());
    recordModel()->DeleteAllRows();

    m_strStatusText = QString::fromStdString(m_strDbPath);
    ShowStatus(m_strStatusText);
    statusBar_->progress()->show();
    // Called on the UI thread, so the line is shown and logged at once.
    AddLogLine(m_strDbPath + " File is selected for recovery....");
    StartJob(MakeOpenJob(settings));
}

void CMainFrame::OnStop() {
    if (!g_bBusy) return;
    MessageAnswer answer =
        ShowMessage(MessageBox::Question(kStopQuestion, MessageIcon::Information));
    // Any answer but Yes leaves the job running.
    if (answer != MessageAnswer::Yes) return;
    jobs_.RequestStop();
    // Shows the new busy state at once instead of on the next tick.
    RefreshProgressAndCommands();
}

void CMainFrame::OnHelp() {
    if (g_bBusy) {
        ShowNotice(kStopToContinue);
        return;
    }
    // The page in FrameOptions wins; an empty one means the default page.
    const QString page = options_.helpPage.isEmpty() ? DefaultHelpPagePath() : options_.helpPage;
    if (!QFileInfo::exists(page)) {
        ShowNotice(("The help page " + page.toStdString() +
                    " is missing; the same text is in README.md of the program's sources.")
                       .c_str());
        return;
    }
    shell_.OpenUrl(QUrl::fromLocalFile(page));
}

void CMainFrame::OnAbout() {
    if (g_bBusy) {
        ShowNotice(kStopToContinue);
        return;
    }
    CZentiqAboutDlg about(shell_, this);
    shell_.RunDialog(about);
}

bool CMainFrame::OnLoadTreeItem(QTreeWidgetItem* item) {
    if (!item) return false;
    if (g_bBusy || closing_ || !WaitForEndingWorker()) {
        // The item being loaded stays the selected one.
        if (m_hLoadItem) m_pObjectTree->SelectItem(m_pObjectTree->Item(m_hLoadItem));
        ShowNotice(kWaitForRun);
        return false;
    }
    StartTableLoad(item, false);
    return true;
}

void CMainFrame::OnShowDeletedRows() {
    // The table is checked after the busy refusal, so a busy window gets the notice even with no
    // table shown.
    if (RefuseWhileBusy() || !ShownTable()) return;
    StartTableLoad(m_pObjectTree->Item(m_hLoadItem), true);
}

void CMainFrame::OnShowEarlierVersions() {
    if (RefuseWhileBusy() || !ShownTable()) return;
    StartTableLoad(m_pObjectTree->Item(m_hLoadItem), false, true);
}

void CMainFrame::StartTableLoad(QTreeWidgetItem* item, bool deleted, bool history) {
    // Set before MakeTableLoadJob, which loads the item m_hLoadItem names; loadHistory_ also
    // decides whether Export is enabled.
    m_hLoadItem = m_pObjectTree->Handle(item);
    loadDeleted_ = deleted;
    loadHistory_ = history;
    losses_.Clear();
    activeFilter_.reset();
    filteredRows_ = {};

    recordModel()->DeleteAllRows();
    m_pDataPane->SetText(QString());
    ShowStatus(item->text(0) + ThroughCaption());
    AddLogLine("Please wait while " + item->text(0).toStdString() + " folder is scanning.");
    statusBar_->progress()->show();
    // Resets the position only; the range stays until the job sets its own.
    SetProgressPosition(0);
    StartJob(MakeTableLoadJob(deleted, history));
}

// ---- Close ----------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The window goes only with the process, at the end of FinishClose.
    event->ignore();
    // A second close request while closing does nothing.
    if (closing_) return;
    if (g_bBusy) {
        ShowNotice(kStopToClose);
        return;
    }
    if (ShowMessage(MessageBox::Question(kCloseQuestion)) != MessageAnswer::Yes) return;
    // closing_ makes OnJobEnded call FinishClose when a job still exists.
    m_bStopRequested = true;
    closing_ = true;
    // A stopped job may still be ending with the engine in hand: the close goes on
    // when it has ended.
    if (!jobs_.Running()) FinishClose();
}

void CMainFrame::FinishClose() {
    ReleaseFile();
    logFile_.Close();
    // The path is set before the file is opened, so it is shown even when Open failed.
    ShowNotice(("Log file path: " + logFile_.Path()).c_str());
    // Ends the process; the window is never closed another way.
    shell_.EndProcess(-1);
}

// ---- Jobs -------------------------------------------------------------------------------

void CMainFrame::StartJob(std::unique_ptr<Job> job) {
    // Busy from here: the timer's first refresh shows Stop enabled.
    jobs_.Start(std::move(job));
    // The timer runs only while a job exists, and OnJobEnded stops it.
    refresh_->start();
    RefreshProgressAndCommands();
}

void CMainFrame::OnJobEnded() {
    // The last refresh shows the final progress and the commands' state with no job.
    refresh_->stop();
    RefreshProgressAndCommands();
    emit workerEnded();
    // A close confirmed while a job was still ending finishes here, once the job has ended.
    if (closing_) FinishClose();
}

}  // namespace pw::ui
