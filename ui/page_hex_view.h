#pragma once
// The detail pane's view of the page a row lies on: the page as a hex dump whose offset
// column counts from the start of the file that holds the image (the database, its log
// or its journal), with the row's bytes highlighted and scrolled into view.

#include <QPlainTextEdit>
#include <cstdint>
#include <span>

namespace pw::ui {

class PageHexView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit PageHexView(QWidget* parent = nullptr);

    // page: the image's bytes, which start at fileOffset; first and count: the row's
    // bytes in the page (count 0: only its first byte is known, which is marked alone).
    void ShowPage(std::span<const uint8_t> page, uint64_t fileOffset, uint32_t first,
                  uint32_t count);
    void Clear();

    // The highlighted bytes as the hex column shows them, for a check of what is marked.
    QString HighlightedHex() const;

  private:
    void Highlight(uint32_t first, uint32_t count);
};

}  // namespace pw::ui
