#pragma once
// "Row": the docking pane on the right that tells the grid's current row in full:
// where it lies and how it was found, every value whole (blobs as hex, JSON and property
// lists indented), a preview of the first image among its blobs, and the page it lies
// on with its bytes highlighted.

#include <QDockWidget>
#include <span>

#include "core/row.h"

class QLabel;
class QPlainTextEdit;

namespace pw::ui {

class PageHexView;
class RecordModel;

class DetailPane : public QDockWidget {
    Q_OBJECT
  public:
    explicit DetailPane(QWidget* parent = nullptr);

    // Shows the shown row of model (-1: none); cellIsOffset: the file names a cell by
    // its byte offset in the page (the 2.1 format), not by its index.
    void ShowRow(const RecordModel& model, int row, bool cellIsOffset);
    QPlainTextEdit* text() const { return text_; }
    PageHexView* pageView() const { return pageView_; }
    QLabel* image() const { return image_; }
    QLabel* imageCaption() const { return imageCaption_; }

  private:
    void Clear();
    // The first blob among values that is an image, shown; the preview hidden if none.
    void ShowImage(std::span<const Value> values);

    QPlainTextEdit* text_;
    QWidget* imageBox_;
    QLabel* image_;
    QLabel* imageCaption_;
    PageHexView* pageView_;
};

}  // namespace pw::ui
