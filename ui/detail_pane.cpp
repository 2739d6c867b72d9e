#include "ui/detail_pane.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

#include "core/sqlite_base.h"
#include "ui/record_model.h"
#include "ui/row_detail.h"

namespace pw::ui {

DetailPane::DetailPane(QWidget* parent) : QDockWidget("Row", parent) {
    setObjectName("DetailPane");
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Hex dumps line up only in a fixed-pitch font.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setWidget(text_);
}

void DetailPane::ShowRow(const RecordModel& model, int row, bool cellIsOffset) {
    if (row < 0 || row >= model.rowCount()) {
        text_->clear();
        return;
    }
    const auto shown = static_cast<uint64_t>(row);
    std::vector<std::string> headings;
    for (int column = 0; column < model.GridColumns(); ++column)
        headings.push_back(model.Heading(column).toStdString());
    RowScratch scratch;
    RowView view;
    std::span<const Value> values = model.RowValues(shown, scratch, view);
    // Rows held only as their texts (deleted rows) are told as the grid shows them.
    std::vector<std::string> texts;
    std::vector<Value> held;
    if (values.empty()) {
        for (int column = 0; column < model.GridColumns(); ++column)
            texts.push_back(model.CellText(shown, column).toStdString());
        for (const std::string& text : texts) held.push_back(Value::Text(text));
        values = held;
    }
    std::optional<RowPlace> place;
    if (const std::optional<RowLocator> where = model.Locator(shown); where && model.engine()) {
        const Host& host = *model.engine()->host;
        place = RowPlace{where->page, where->cell, cellIsOffset,
                         host.file.startOffset + (where->page - 1) * host.file.pageSize};
    }
    text_->setPlainText(QString::fromStdString(DescribeRow(headings, values, place)));
}

}  // namespace pw::ui
