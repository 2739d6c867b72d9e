/*
 * Fills the docked "Row" pane for one row of a RecordModel. ShowRow collects the headings and the
 * row's values, and uses the grid's texts when the row does not decode. It then works out where
 * the row lies, from the model's locator or its text spot, and loads that page's image. With these
 * it writes the description, the highlighted hex page and the image preview. Clear and ShowImage
 * reset or refill the parts that ShowRow does not always overwrite.
 */
#include "ui/detail_pane.h"

#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "core/orphan_pages.h"
#include "core/sqlite_base.h"
#include "ui/page_hex_view.h"
#include "ui/record_model.h"
#include "ui/row_detail.h"
#include "ui/value_preview.h"

namespace pw::ui {
namespace {

// Previews are scaled down to this size at most, never up.
constexpr int kPreviewSide = 320;

// A row a locator names lies on a page cut off from its table's tree when the scan
// listed that page among the table's cut-off pages (every page of a lost-and-found
// table is one).
bool OnCutOffPage(const sqlite_base& engine, const TableInfo& table, uint32_t page) {
    // Lost-and-found tables need no scan lookup.
    if (table.lostAndFound) return true;
    const OrphanPages* orphans = engine.CutOffPages();
    // With no scan result no page counts as cut off.
    if (!orphans) return false;
    const std::vector<uint32_t>& pages = CutOffRowsOf(engine, *orphans, table).pages;
    // A linear search over the table's cut-off page list.
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

}  // namespace

DetailPane::DetailPane(QWidget* parent) : QDockWidget("Row", parent) {
    setObjectName("DetailPane");
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    // The splitter stacks three parts from top to bottom: the description text, the image preview
    // and the page hex view.
    auto* split = new QSplitter(Qt::Vertical, this);
    text_ = new QPlainTextEdit(split);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Hex dumps line up only in a fixed-pitch font.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    imageBox_ = new QWidget(split);
    auto* imageLayout = new QVBoxLayout(imageBox_);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    image_ = new QLabel(imageBox_);
    image_->setAlignment(Qt::AlignCenter);
    imageCaption_ = new QLabel(imageBox_);
    imageCaption_->setAlignment(Qt::AlignCenter);
    imageLayout->addWidget(image_, 1);
    imageLayout->addWidget(imageCaption_);
    // The preview stays hidden until ShowImage finds an image blob.
    imageBox_->hide();

    pageView_ = new PageHexView(split);
    split->addWidget(text_);
    split->addWidget(imageBox_);
    split->addWidget(pageView_);
    // Extra height goes 3:2 to the text and the page view, and the image box (index 1) keeps its
    // default factor. For example, 100 spare pixels give the text 60 and the hex view 40.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(2, 2);
    setWidget(split);
}

void DetailPane::Clear() {
    text_->clear();
    pageView_->Clear();
    image_->clear();
    imageCaption_->clear();
    imageBox_->hide();
}

void DetailPane::ShowImage(std::span<const Value> values) {
    for (const Value& value : values) {
        const ImageFormat format = ImageFormatOf(value.bytes);
        // Skips values that are not blobs or whose bytes carry no known image signature.
        if (value.kind != ValueKind::Blob || format == ImageFormat::None) continue;
        const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(value.bytes.data()),
                                                static_cast<int>(value.bytes.size()));
        const QString size = QString::number(value.bytes.size()) + " bytes";
        // The bytes carry a signature but do not decode. The box is still shown, so the caption
        // can say why there is no picture.
        if (picture.isNull()) {
            image_->clear();
            imageCaption_->setText(QString(ImageFormatName(format)) +
                                   " signature, but no image could be read (" + size + ")");
        } else {
            QPixmap pixmap = QPixmap::fromImage(picture);
            // Only larger images are shrunk, keeping their proportions. For example, 640 x 480
            // becomes 320 x 240 and 200 x 100 stays as it is. The caption still reports the
            // image's own size.
            if (pixmap.width() > kPreviewSide || pixmap.height() > kPreviewSide)
                pixmap = pixmap.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
            image_->setPixmap(pixmap);
            imageCaption_->setText(QString("%1 image, %2 x %3 pixels, %4")
                                       .arg(ImageFormatName(format))
                                       .arg(picture.width())
                                       .arg(picture.height())
                                       .arg(size));
        }
        imageBox_->show();
        // Only the first image among the values is shown.
        return;
    }
    // No image blob among the values, so the preview is emptied and hidden.
    image_->clear();
    imageCaption_->clear();
    imageBox_->hide();
}

void DetailPane::ShowRow(const RecordModel& model, int row, bool cellIsOffset) {
    // Any row outside the model's rows, including -1, empties the whole pane.
    if (row < 0 || row >= model.rowCount()) {
        Clear();
        return;
    }
    const auto shown = static_cast<uint64_t>(row);
    std::vector<std::string> headings;
    for (int column = 0; column < model.GridColumns(); ++column)
        headings.push_back(model.Heading(column).toStdString());
    RowScratch scratch;
    RowView view;
    std::span<const Value> values = model.RowValues(shown, scratch, view);
    // An empty value list from RowValues marks a row the model could not decode.
    const bool decoded = !values.empty();
    // Rows held only as their texts (deleted rows) are told as the grid shows them.
    std::vector<std::string> texts;
    std::vector<Value> held;
    // Each grid column's text becomes a Text value, so DescribeRow gets one value per heading.
    if (!decoded) {
        for (int column = 0; column < model.GridColumns(); ++column)
            texts.push_back(model.CellText(shown, column).toStdString());
        for (const std::string& text : texts) held.push_back(Value::Text(text));
        values = held;
    }

    std::optional<RowPlace> place;
    // The place falls back to the model's text spot. A locator, when there is one, replaces it
    // below.
    std::optional<RowSpot> spot = model.TextRowSpot(shown);
    const std::optional<RowLocator> where = model.Locator(shown);
    if (where) {
        // A row that no longer decodes still names its page.
        spot = decoded ? SpotOf(view) : RowSpot();
        spot->page = where->page;
        // The cut-off flag stays false unless the model has both an engine and a table.
        spot->cutOff = model.engine() && model.table() &&
                       OnCutOffPage(*model.engine(), *model.table(), where->page);
    }
    PageBuffer buffer;
    std::span<const uint8_t> page;
    // Without a spot or an engine, place stays empty and DescribeRow gets no place.
    if (spot && model.engine()) {
        const DatabaseFile& file = model.engine()->host->file;
        // A row without a locator gets cell 0 and a false flag for having one.
        place = RowPlace{where ? where->cell : 0, where.has_value(), cellIsOffset,
                         ProvenanceOf(*spot, file)};
        // buffer is declared at function scope, so it lives as long as page, which is used after
        // this block.
        page = PageImageOf(place->provenance, file, buffer);
    }
    text_->setPlainText(QString::fromStdString(DescribeRow(headings, values, place)));
    // The hex view shows only when a place was found and its page image was read, and it is
    // cleared otherwise.
    if (place && !page.empty())
        pageView_->ShowPage(page, place->provenance.image.offset, place->provenance.inPage,
                            place->provenance.size);
    else
        pageView_->Clear();
    // Undecoded rows hold only Text values here, so the preview is hidden for them.
    ShowImage(values);
}

}  // namespace pw::ui
