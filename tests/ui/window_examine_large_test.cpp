// A sort or filter of ten million rows runs beside the event loop: the window keeps
// answering while it reads every row, and Stop ends it with the grid as it was.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "tests/ui/window_harness.h"
#include "ui/filter_bar.h"
#include "ui/main_frame.h"
#include "ui/record_model.h"

namespace pw::ui::test {
namespace {

constexpr int kRows = 10'000'000;
// The longest the event loop may go without serving a timer.
constexpr qint64 kLongestGapMs = 100;

struct WindowExamineLarge : WindowTest, testing::Test {
    // Runs command, then the event loop for a while with a 5 ms timer; returns the
    // longest gap between two of its ticks. Stops the worker if it is still running.
    qint64 LongestGapWhile(const std::function<void()>& command, bool& ended) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticks.start();
        command();
        last = clock.elapsed();
        WaitUntil([&] { return clock.elapsed() > 1500 || !frame->WorkerRunning(); });
        ended = !frame->WorkerRunning();
        ticks.stop();
        return longest;
    }
};

TEST_F(WindowExamineLarge, SortAndFilterOfTenMillionRowsKeepTheWindowAnsweringAndStop) {
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer every access is several times slower: the event loop's gaps
    // would measure the instrumentation, not the window.
    GTEST_SKIP() << "timing of the event loop is not measured under ThreadSanitizer";
#endif
    const std::string path = folder.File("large.db");
    pw::test::CreateDatabase(path,
                             "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                             " WHERE i < " +
                                 std::to_string(kRows) +
                                 ") INSERT INTO t SELECT i, 'n' || (i * 7919 % 1000003)"
                                 " FROM n;");
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(Load(Child(*frame, ObjectKind::Table, "t")));
    RecordModel& model = *frame->recordModel();
    ASSERT_EQ(model.RowTotal(), uint64_t{kRows});
    const QString firstName = model.CellText(0, 1);

    shell.questionAnswer = MessageAnswer::Yes;
    RowFilter filter;
    filter.text = "77";
    const std::function<void()> commands[] = {
        [&] { frame->OnSortColumn(1, SortState::Descending); },
        [&] { frame->OnFilter(filter); },
    };
    for (const auto& command : commands) {
        bool ended = false;
        const qint64 gap = LongestGapWhile(command, ended);
        EXPECT_LE(gap, kLongestGapMs);
        if (ended) continue;  // a fast machine: done within the time watched
        frame->OnStop();
        ASSERT_TRUE(WaitForWorker(*frame));
        // Stopped: the grid shows every row as before, in file order.
        EXPECT_FALSE(g_bBusy);
        EXPECT_EQ(model.ShownRows(), uint64_t{kRows});
        EXPECT_EQ(model.CellText(0, 1), firstName);
        EXPECT_FALSE(frame->m_bStopRequested);
    }
}

}  // namespace
}  // namespace pw::ui::test
