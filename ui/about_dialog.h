#pragma once
// The About dialog: a banner, the product line, a link to the help that ships with the
// program (the mail links stay hidden: there is no address to show), a notice naming
// the maker, and OK. It can be dragged by
// any point that is not a button or a link.

#include <QDialog>
#include <QPoint>

class QLabel;
class QPushButton;

namespace pw::ui {

class Shell;

class CZentiqAboutDlg : public QDialog {
    Q_OBJECT
  public:
    CZentiqAboutDlg(Shell& shell, QWidget* parent = nullptr);

    QLabel* productLine() const { return product_; }
    QLabel* webLink() const { return web_; }
    QLabel* supportLink() const { return support_; }
    QLabel* salesLink() const { return sales_; }
    QLabel* noticeLine() const { return notice_; }
    QPushButton* okButton() const { return ok_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QLabel* AddLink(const QString& target, const QString& shown, const QString& tooltip,
                    const QRect& place);

    Shell& shell_;
    QLabel* product_;
    QLabel* web_;
    QLabel* support_;
    QLabel* sales_;
    QLabel* notice_;
    QPushButton* ok_;
    QPoint dragFrom_;
};

}  // namespace pw::ui
