// Start-up: one copy at a time, the settings value of the look, and the window's
// fixed parts.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTabBar>

#include "platform/instance_lock.h"
#include "tests/ui/window_harness.h"
#include "ui/about_dialog.h"
#include "ui/application.h"
#include "ui/command_bar.h"
#include "ui/file_view.h"
#include "ui/look.h"
#include "ui/output_wnd.h"
#include "ui/status_bar.h"

namespace pw::ui::test {
namespace {

// Holding the first lock makes the second one fail, and the result of !second.Acquired() is what
// StartUp is told. With that flag true, StartUp returns no frame and the shell records exactly one
// box with an information icon. Once the block ends, both earlier locks are gone, so a third lock
// on the same name is acquired. StartUp then builds a maximized frame and adds no further box.
TEST(StartUp, ASecondCopyIsRefusedAndALaterStartWorks) {
    TestShell shell;
    {
        InstanceLock first(kInstanceName);
        ASSERT_TRUE(first.Acquired());
        InstanceLock second(kInstanceName);
        EXPECT_FALSE(second.Acquired());
        // StartUp's first argument says whether another copy holds the lock. Here it is true, so
        // the only visible result is the refusal box in shell.boxes.
        EXPECT_EQ(StartUp(!second.Acquired(), shell), nullptr);
        ASSERT_EQ(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].Text(),
                  "Pagewright v18.0: Another instance of application is already running");
        EXPECT_EQ(shell.boxes[0].box.icon, MessageIcon::Information);
        EXPECT_FALSE(shell.boxes[0].owned);
    }
    // Leaving the block above destroys first and second, which frees kInstanceName; while either
    // still lived this lock could not be acquired.
    InstanceLock again(kInstanceName);
    EXPECT_TRUE(again.Acquired());
    pw::test::TempDir folder;
    FrameOptions options;
    // The frame's logFolder points into a TempDir created for this test.
    options.logFolder = QString::fromStdString(folder.path());
    auto frame = StartUp(!again.Acquired(), shell, QString(), options);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isMaximized());
    // Still one box, the refusal from before: a successful start adds none to shell.boxes.
    EXPECT_EQ(shell.boxes.size(), 1u);
}

// Removing the key and syncing means the first WindowTest starts with no stored value and must
// leave 215 behind. Storing 216 before a second window shows that a stored value is read and kept,
// not reset to the default. Each read uses a fresh QSettings so it sees what the windows wrote.
TEST(StartUp, TheLookValueDefaultsTo215AndIsWrittenBack) {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    settings.remove(kLookValue);
    settings.sync();
    { WindowTest window; }
    QSettings after(kSettingsOrganisation, kSettingsApplication);
    EXPECT_EQ(after.value(kLookValue).toInt(), 215);
    after.setValue(kLookValue, 216);
    after.sync();
    { WindowTest window; }
    EXPECT_EQ(QSettings(kSettingsOrganisation, kSettingsApplication).value(kLookValue).toInt(),
              216);
}

TEST(StartUp, TheWindowsFixedParts) {
    WindowTest window;
    CMainFrame& frame = *window.frame;
    EXPECT_EQ(frame.windowTitle(), "Pagewright v18.0");
    CommandBar& bar = *frame.commandBar();
    EXPECT_EQ(bar.category()->tabText(0), "SQLite Database Recovery");
    const std::pair<QAction*, const char*> commands[] = {
        {bar.open(), "Open database file"},
        {bar.stop(), "Stop running process"},
        {bar.help(), "Help for Pagewright"},
        {bar.about(), "About Pagewright"},
    };
    for (const auto& [action, tooltip] : commands) EXPECT_EQ(action->toolTip(), tooltip);
    EXPECT_EQ(bar.open()->text(), "Open");
    EXPECT_FALSE(bar.stop()->isEnabled());

    EXPECT_EQ(frame.fileView()->windowTitle(), "SQLite Database Objects");
    EXPECT_EQ(frame.fileView()->features(), QDockWidget::NoDockWidgetFeatures);
    EXPECT_EQ(frame.dockWidgetArea(frame.fileView()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame.outputWnd()->windowTitle(), "Output");
    EXPECT_EQ(frame.dockWidgetArea(frame.outputWnd()), Qt::BottomDockWidgetArea);

    // The progress bar keeps 250 pixels on its left and 310 on its right.
    CRibbonStatusBarCls& status = *frame.statusBarControl();
    EXPECT_FALSE(status.progress()->isVisible());
    // Two widths show the margins are fixed pixels rather than a share of the width: at both 900
    // and 1400 the bar must start at x=250 and end 310 pixels short of the status bar's right
    // edge.
    for (int width : {900, 1400}) {
        frame.resize(width, 700);
        // Events are processed so the resize and the status bar's layout have run before the
        // geometry is read.
        QCoreApplication::processEvents();
        const QRect place = status.progress()->geometry();
        EXPECT_EQ(place.left(), 250);
        EXPECT_EQ(place.height(), 17);
        // QRect::right() is left + width - 1, so this gives the pixels after the bar. Example: a
        // 900-wide status bar with right() at 589 gives 900 - 589 - 1 = 310.
        EXPECT_EQ(status.width() - place.right() - 1, 310);
    }
    EXPECT_EQ(status.link()->text().contains("Pagewright"), true);
    // The link opens the help page.
    emit status.linkClicked();
    // The test emits the signal itself, and the click must add exactly one address to shell.urls.
    ASSERT_EQ(window.shell.urls.size(), 1u);
    EXPECT_TRUE(window.shell.urls[0].ends_with("help.html"));

    // A range beyond 32 bits still ends at the bar's end.
    status.SetProgressRange(uint64_t{1} << 40);
    // Range and position are 2^40, past any int, so the value must reach maximum. Half of that,
    // 2^39, must land within 2 of maximum/2. This shows 64-bit counts are scaled into the bar's
    // range, not cut to 32 bits.
    status.SetProgressPosition(uint64_t{1} << 40);
    EXPECT_EQ(status.progress()->value(), status.progress()->maximum());
    status.SetProgressPosition(uint64_t{1} << 39);
    EXPECT_NEAR(status.progress()->value(), status.progress()->maximum() / 2, 2);

    CZentiqAboutDlg about(window.shell, &frame);
    EXPECT_EQ(about.windowTitle(), "Pagewright v18.0");
    EXPECT_EQ(about.productLine()->text(), "Pagewright v18.0");
    // No address that is not the project's own: the help link, no mail links.
    EXPECT_TRUE(about.webLink()->text().contains("file://"));
    EXPECT_TRUE(about.webLink()->text().contains("pagewright-help.html"));
    EXPECT_TRUE(about.supportLink()->isHidden());
    EXPECT_TRUE(about.salesLink()->isHidden());
    // The notice's whole text fits its place.
    const QLabel& notice = *about.noticeLine();
    // heightForWidth gives the height the wrapped text needs at the label's current width; any
    // smaller height would clip its last lines.
    EXPECT_GE(notice.height(), notice.heightForWidth(notice.width()));
}

}  // namespace
}  // namespace pw::ui::test
