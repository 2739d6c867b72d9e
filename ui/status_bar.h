#pragma once
// The status bar: the product pane on the left, a progress bar laid over the middle
// (250 pixels from the left edge, 310 short of the right, 17 high), and on the right
// a link to the maker's home page.

#include <QStatusBar>
#include <cstdint>

class QLabel;
class QProgressBar;

namespace pw::ui {

class CRibbonStatusBarCls : public QStatusBar {
    Q_OBJECT
  public:
    explicit CRibbonStatusBarCls(QWidget* parent = nullptr);

    QProgressBar* progress() const { return progress_; }
    QLabel* link() const { return link_; }

    // Ranges and positions of any size: a range past what the bar counts in is scaled.
    void SetProgressRange(uint64_t maximum);
    void SetProgressPosition(uint64_t position);
    // What the caption says of the file or table shown, losses included, also here
    // where the eye goes when the progress bar goes.
    void SetStateText(const QString& text);
    QString stateText() const;

  signals:
    void linkClicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void PlaceProgress();

    QProgressBar* progress_;
    QLabel* link_;
    QLabel* state_;
    uint64_t scale_ = 1;
};

}  // namespace pw::ui
