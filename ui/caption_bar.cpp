/*
 * A framed strip with a 16-pixel information icon and a label that takes all the spare width;
 * SetText and text pass straight to that label.
 */
#include "ui/caption_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace pw::ui {

CMyCaptionBar::CMyCaptionBar(QWidget* parent) : QFrame(parent) {
    setObjectName("CMyCaptionBar");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette strip = palette();
    // The strip's background takes the colour of text fields rather than that of windows.
    strip.setColor(QPalette::Window, strip.color(QPalette::Base));
    setPalette(strip);
    icon_ = new QLabel(this);
    icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    text_ = new QLabel(this);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain text, so status text is never read as markup.
    text_->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(icon_);
    layout->addWidget(text_, 1);
}

void CMyCaptionBar::SetText(const QString& text) {
    text_->setText(text);
    text_->repaint();
}

QString CMyCaptionBar::text() const {
    return text_->text();
}

}  // namespace pw::ui
