#include "ui/data_pane.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>

#include "ui/record_model.h"

namespace pw::ui {
namespace {

QFont ArialFont(int weight) {
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace

CZentiqStatic::CZentiqStatic(QWidget* parent) : QWidget(parent) {
    model_ = new RecordModel(this);

    grid_ = new QTableView(this);
    grid_->setModel(model_);
    grid_->setShowGrid(true);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSortingEnabled(false);
    grid_->setWordWrap(false);
    grid_->horizontalHeader()->setFont(ArialFont(QFont::Bold));
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid_->horizontalHeader()->setSectionsClickable(false);
    // Rows of one height, so that a table of millions of rows costs the header nothing.
    QHeaderView* rows = grid_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    rows->hide();
    connect(model_, &QAbstractItemModel::modelReset, this, &CZentiqStatic::SizeColumns);

    textBox_ = new QPlainTextEdit(this);
    textBox_->setReadOnly(true);
    textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox_->setFont(ArialFont(QFont::Normal));
    textBox_->show();
    grid_->hide();
    SizeColumns();
}

void CZentiqStatic::SizeColumns() {
    const int columns = model_->GridColumns();
    for (int i = 0; i < columns; ++i) grid_->setColumnWidth(i, 120);
    grid_->setColumnWidth(columns, 1500);
}

void CZentiqStatic::ShowGrid(bool visible) {
    grid_->setVisible(visible);
}
void CZentiqStatic::ShowTextBox(bool visible) {
    textBox_->setVisible(visible);
}

void CZentiqStatic::SetText(const QString& text) {
    textBox_->setPlainText(text);
    QTextCursor cursor = textBox_->textCursor();
    cursor.clearSelection();
    textBox_->setTextCursor(cursor);
}

void CZentiqStatic::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    grid_->setGeometry(rect());
    textBox_->setGeometry(rect());
}

}  // namespace pw::ui
