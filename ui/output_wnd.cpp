/*
 * Wraps a single-selection list in a fixed, non-movable dock pane; InsertLine appends one item per
 * line and scrolls to the bottom only when the view was already there, and Lines reads every
 * item's text back in order.
 */
#include "ui/output_wnd.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QScrollBar>

namespace pw::ui {

COutputWnd::COutputWnd(QWidget* parent) : QDockWidget("Output", parent) {
    setObjectName("COutputWnd");
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setContextMenuPolicy(Qt::PreventContextMenu);
    list_->setUniformItemSizes(true);
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setWidget(list_);
}

void COutputWnd::InsertLine(const QString& text) {
    const QScrollBar* bar = list_->verticalScrollBar();
    // Checked before adding, because the new item raises the maximum; a user who has scrolled up
    // keeps their place.
    const bool following = bar->value() >= bar->maximum();
    list_->addItem(text);
    if (following) list_->scrollToBottom();
}

QStringList COutputWnd::Lines() const {
    QStringList lines;
    for (int i = 0; i < list_->count(); ++i) lines.push_back(list_->item(i)->text());
    return lines;
}

}  // namespace pw::ui
