#pragma once
// The strip under the command bar that carries the status text: an icon on the left,
// then the text, left-aligned.

#include <QFrame>

class QLabel;

namespace pw::ui {

class CMyCaptionBar : public QFrame {
    Q_OBJECT
  public:
    explicit CMyCaptionBar(QWidget* parent = nullptr);
    // Sets the text and repaints the strip at once.
    void SetText(const QString& text);
    QString text() const;

  private:
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace pw::ui
