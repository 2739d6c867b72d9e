/*
 * Builds the status bar's panes and keeps the progress bar laid over it placed and scaled: each
 * resize places it again, and SetProgressRange sets the divisor that SetProgressPosition also
 * uses, so it must be called first.
 */
#include "ui/status_bar.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <climits>

#include "core/messages.h"

namespace pw::ui {

CRibbonStatusBarCls::CRibbonStatusBarCls(QWidget* parent) : QStatusBar(parent) {
    setObjectName("CRibbonStatusBarCls");
    setSizeGripEnabled(false);
    addWidget(new QLabel(kAppTitle, this));
    state_ = new QLabel(this);
    state_->setTextFormat(Qt::PlainText);
    addWidget(state_, 1);

    link_ = new QLabel("<a href=\"home\">Pagewright</a>", this);
    link_->setTextFormat(Qt::RichText);
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link_, &QLabel::linkActivated, this, &CRibbonStatusBarCls::linkClicked);
    addPermanentWidget(link_);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    addPermanentWidget(separator);

    // A child laid over the bar rather than a pane: its place follows the bar's width.
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    PlaceProgress();
}

void CRibbonStatusBarCls::PlaceProgress() {
    // The width is the bar's less 250 pixels on the left and 310 on the right, so 900 pixels give
    // 340; under 560 it is zero, never negative.
    progress_->setGeometry(250, 3, std::max(0, width() - 560), 17);
    progress_->raise();
}

void CRibbonStatusBarCls::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    PlaceProgress();
}

void CRibbonStatusBarCls::SetProgressRange(uint64_t maximum) {
    // The bar counts in int, so a maximum of 5,000,000,000 gives a scale of 3 and a range of 0 to
    // 1,666,666,666; any maximum up to INT_MAX gives a scale of 1.
    scale_ = maximum / uint64_t{INT_MAX} + 1;
    progress_->setRange(0, static_cast<int>(maximum / scale_));
}

void CRibbonStatusBarCls::SetProgressPosition(uint64_t position) {
    // The position is clamped to INT_MAX before the cast and to the bar's maximum after it; a
    // value that has not changed is not set again.
    const uint64_t scaled = std::min<uint64_t>(position / scale_, uint64_t{INT_MAX});
    const int value = std::min(static_cast<int>(scaled), progress_->maximum());
    if (value != progress_->value()) progress_->setValue(value);
}

void CRibbonStatusBarCls::SetStateText(const QString& text) {
    state_->setText(text.trimmed());
}

QString CRibbonStatusBarCls::stateText() const {
    return state_->text();
}

}  // namespace pw::ui
