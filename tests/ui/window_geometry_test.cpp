// The window's panes at start, on the common screen sizes: the grid takes most of the
// width, the object tree and the detail pane keep room for their texts, the log a few
// lines.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTableView>

#include "tests/ui/window_harness.h"
#include "ui/data_pane.h"
#include "ui/detail_pane.h"
#include "ui/file_view.h"
#include "ui/output_wnd.h"

namespace pw::ui::test {
namespace {

TEST(WindowGeometry, PanesKeepTheirProportionsOnCommonScreens) {
    const QSize screens[] = {{1280, 800}, {1920, 1080}};
    for (const QSize& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        WindowTest window;
        CMainFrame& frame = *window.frame;
        frame.resize(screen);
        frame.show();
        QCoreApplication::processEvents();
        const QWidget& tree = *frame.fileView();
        const QWidget& detail = *frame.detailPane();
        const QWidget& log = *frame.outputWnd();
        const QWidget& grid = *frame.dataPane();
        for (const QWidget* pane : {&tree, &detail, &log, &grid}) EXPECT_TRUE(pane->isVisible());
        // The grid gets more than half the width and most of the height.
        EXPECT_GT(grid.width(), screen.width() / 2);
        EXPECT_GT(grid.height(), screen.height() / 2);
        // The tree shows a table's name, the detail pane a value, the log four lines.
        EXPECT_GE(tree.width(), 180);
        EXPECT_LE(tree.width(), screen.width() / 4);
        EXPECT_GE(detail.width(), 280);
        EXPECT_LE(detail.width(), screen.width() / 3);
        EXPECT_GE(log.height(), 4 * log.fontMetrics().height());
        EXPECT_LE(log.height(), screen.height() / 4);
        // Side by side, within the window.
        EXPECT_LT(tree.geometry().right(), grid.geometry().left());
        EXPECT_LT(grid.geometry().right(), detail.geometry().left());
        EXPECT_LE(detail.geometry().right(), screen.width());
    }
}

}  // namespace
}  // namespace pw::ui::test
