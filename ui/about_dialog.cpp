/*
 * Builds a fixed-size About dialog whose children are placed by hand, with no layout, in dialog
 * units that Units turns into pixels. The banner label gets a gradient pixmap drawn at the label's
 * own size. AddLink makes the link labels, and the OK button accepts the dialog. Following a link
 * goes through the Shell passed in, which is held by reference and so must outlive the dialog. A
 * press records where in the frame the mouse went down, and moving with the left button held moves
 * the window by that offset.
 */
#include "ui/about_dialog.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "core/messages.h"
#include "ui/addresses.h"
#include "ui/help_page.h"
#include "ui/shell.h"

namespace pw::ui {
namespace {

// Dialog units of the layout to pixels (8-point "MS Shell Dlg": 1.5 x 1.625).
QRect Units(int x, int y, int w, int h) {
    // Integer division truncates: 263 by 166 units becomes 394 by 269 pixels (263 × 3 / 2 = 394,
    // 166 × 13 / 8 = 269).
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

QFont DialogFont() {
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    return font;
}

QPixmap Banner(QSize size) {
    QPixmap banner(size);
    QPainter painter(&banner);
    // The gradient runs left to right across the full width, and the title sits 16 pixels in,
    // centred top to bottom.
    QLinearGradient fill(0, 0, size.width(), 0);
    fill.setColorAt(0, QColor(28, 64, 120));
    fill.setColorAt(1, QColor(70, 130, 200));
    painter.fillRect(banner.rect(), fill);
    painter.setPen(Qt::white);
    QFont font("Arial");
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(banner.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     "Pagewright");
    return banner;
}

}  // namespace

CZentiqAboutDlg::CZentiqAboutDlg(Shell& shell, QWidget* parent) : QDialog(parent), shell_(shell) {
    setWindowTitle(kAppTitle);
    setFixedSize(Units(0, 0, 263, 166).size());

    auto* banner = new QLabel(this);
    banner->setGeometry(Units(0, 0, 263, 52));
    // The pixmap is drawn at the size the line above sets, 394 by 84 pixels, so these two steps
    // must stay in this order.
    banner->setPixmap(Banner(banner->size()));

    product_ = new QLabel(kAppTitle, this);
    product_->setFont(DialogFont());
    product_->setGeometry(Units(36, 60, 215, 12));

    // The project has no web site or mail address: the one link is the help that ships
    // with the program, and the mail links stay hidden.
    web_ = AddLink(QUrl::fromLocalFile(DefaultHelpPagePath()).toString(), "Pagewright help",
                   "Help that ships with the program", Units(81, 81, 122, 14));
    support_ = AddLink(QString(), QString(), "Support email address", Units(81, 91, 113, 14));
    sales_ = AddLink(QString(), QString(), "Sales email address", Units(81, 103, 105, 14));
    support_->hide();
    sales_->hide();

    // The notice wraps inside the dialog, so its whole text shows.
    auto* notice = new QLabel(kMakerNotice, this);
    notice->setFont(DialogFont());
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    notice->setGeometry(Units(12, 96, 239, 38));
    notice_ = notice;
    // Sixty underscores drawn as text make the separator line above OK.
    auto* rule = new QLabel(QString(60, '_'), this);
    rule->setGeometry(Units(21, 134, 223, 10));

    ok_ = new QPushButton("OK", this);
    ok_->setGeometry(Units(109, 147, 50, 16));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

// A link shows its target, is as wide as its text, and is underlined only under the mouse.
QLabel* CZentiqAboutDlg::AddLink(const QString& target, const QString& shown,
                                 const QString& tooltip, const QRect& place) {
    auto* link = new QLabel(this);
    link->setTextFormat(Qt::RichText);
    link->setText(
        QString("<a href=\"%1\" style=\"text-decoration:none\">%2</a>").arg(target, shown));
    link->setToolTip(tooltip);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Only the top-left corner of place is used; adjustSize then fits width and height to the
    // text.
    link->move(place.topLeft());
    link->adjustSize();
    connect(link, &QLabel::linkActivated, this,
            [this](const QString& url) { shell_.OpenUrl(QUrl(url)); });
    // linkHovered passes an empty string when the mouse leaves the link, which sets the decoration
    // back to none. The text is rebuilt from the copied target and shown.
    connect(link, &QLabel::linkHovered, link, [link, target, shown](const QString& hovered) {
        const char* decoration = hovered.isEmpty() ? "none" : "underline";
        link->setText(QString("<a href=\"%1\" style=\"text-decoration:%2\">%3</a>")
                          .arg(target, decoration, shown));
    });
    return link;
}

void CZentiqAboutDlg::mousePressEvent(QMouseEvent* event) {
    // This offset of the press from the frame's top-left corner keeps the window in the same place
    // under the mouse while it is dragged.
    dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CZentiqAboutDlg::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragFrom_);
    QDialog::mouseMoveEvent(event);
}

}  // namespace pw::ui
