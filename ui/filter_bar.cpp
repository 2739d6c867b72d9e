/*
 * Lays out the filter bar's controls in one row and turns them into a RowFilter whenever Enter or
 * a button asks. filter() reads the controls at that moment, so each signal carries what was on
 * screen when it was pressed.
 */
#include "ui/filter_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pw::ui {

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    text_ = new QLineEdit(this);
    text_->setPlaceholderText("Filter or find text");
    text_->setClearButtonEnabled(true);
    column_ = new QComboBox(this);
    column_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    matchCase_ = new QCheckBox("Match case", this);
    wholeValue_ = new QCheckBox("Whole value", this);
    apply_ = new QPushButton("Filter", this);
    clear_ = new QPushButton("Clear", this);
    next_ = new QPushButton("Next", this);
    next_->setToolTip("Next matching cell (Ctrl+F, F3)");
    layout->addWidget(new QLabel("Filter:", this));
    layout->addWidget(text_, 1);
    layout->addWidget(new QLabel("in", this));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{column_, matchCase_, wholeValue_, apply_, next_, clear_})
        layout->addWidget(widget);
    // Called here so that "Any column" is offered before any headings are set.
    SetColumns({});

    connect(text_, &QLineEdit::returnPressed, this, [this] { emit filterRequested(filter()); });
    connect(apply_, &QPushButton::clicked, this, [this] { emit filterRequested(filter()); });
    connect(next_, &QPushButton::clicked, this, [this] { emit findNextRequested(filter()); });
    connect(clear_, &QPushButton::clicked, this, [this] { emit clearRequested(); });
}

void FilterBar::SetColumns(const QStringList& headings) {
    // "Any column" sits at index 0, so the heading at index i of headings is entry i + 1.
    column_->clear();
    column_->addItem("Any column");
    column_->addItems(headings);
}

RowFilter FilterBar::filter() const {
    RowFilter filter;
    filter.text = text_->text().toStdString();
    // Any column gives -1; entry 3 gives column 2.
    filter.column = column_->currentIndex() - 1;
    filter.caseSensitive = matchCase_->isChecked();
    filter.wholeValue = wholeValue_->isChecked();
    return filter;
}

}  // namespace pw::ui
