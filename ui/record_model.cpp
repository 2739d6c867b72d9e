#include "ui/record_model.h"

#include <climits>

#include "core/sqlite_base.h"
#include "core/value_text.h"

namespace pw::ui {

void AppendGridTexts(QStringList& texts, std::span<const Value> values, std::string& scratch) {
    for (const Value& value : values) {
        scratch.clear();
        AppendGridText(scratch, value);
        texts.push_back(QString::fromUtf8(scratch.data(), static_cast<qsizetype>(scratch.size())));
    }
}

RecordModel::RecordModel(QObject* parent) : QAbstractTableModel(parent), cache_(kCacheRows) {}

int RecordModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return RowTotal() > uint64_t{INT_MAX} ? INT_MAX : static_cast<int>(RowTotal());
}

int RecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GridColumns() + 1;
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section < GridColumns() ? headings_[section] : QString();
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return CellText(static_cast<uint64_t>(index.row()), index.column());
}

QString RecordModel::CellText(uint64_t row, int column) const {
    if (column < 0 || column >= GridColumns() || row >= RowTotal()) return {};
    if (!textRows_.empty()) {
        const QStringList& texts = textRows_[row];
        return column < texts.size() ? texts[column] : QString();
    }
    const CachedRow& cached = Fetch(row);
    return column < cached.texts.size() ? cached.texts[column] : QString();
}

const RecordModel::CachedRow& RecordModel::Fetch(uint64_t row) const {
    CachedRow& slot = cache_[row % kCacheRows];
    if (slot.row == row && slot.generation == generation_) return slot;
    slot.row = row;
    slot.generation = generation_;
    slot.texts.clear();
    ++decodes_;
    if (!engine_ || !table_) return slot;
    if (decodes_ % kDecodesPerRelease == 0) {
        const PageSource pages = engine_->host->file.Pages();
        pages.ReleaseThrough(pages.pageCount());
    }
    scratch_.Reset();
    RowView view;
    if (!engine_->DecodeRow(*table_, rows_.At(row), scratch_, view)) return slot;
    AppendGridTexts(slot.texts, view.values, text_);
    return slot;
}

void RecordModel::ForgetCache() {
    for (CachedRow& slot : cache_) {
        slot.row = UINT64_MAX;
        slot.texts.clear();
    }
}

uint64_t RecordModel::DeleteAllRows() {
    beginResetModel();
    rows_.Clear();
    textRows_.clear();
    ++generation_;
    ForgetCache();
    endResetModel();
    return generation_;
}

void RecordModel::RemoveColumns() {
    if (headings_.isEmpty() && !engine_) return;
    beginResetModel();
    headings_.clear();
    engine_ = nullptr;
    table_ = nullptr;
    ForgetCache();
    endResetModel();
}

void RecordModel::SetTable(const sqlite_base* engine, const TableInfo* table,
                           const std::vector<std::string>& headings) {
    beginResetModel();
    engine_ = engine;
    table_ = table;
    headings_.clear();
    for (const std::string& heading : headings)
        headings_.push_back(QString::fromStdString(heading));
    ForgetCache();
    endResetModel();
}

template <class Append>
void RecordModel::InsertRows(uint64_t count, Append&& append) {
    const uint64_t after = RowTotal() + count;
    const int shownBefore = rowCount();
    const int shownAfter = after > uint64_t{INT_MAX} ? INT_MAX : static_cast<int>(after);
    if (shownAfter > shownBefore) beginInsertRows(QModelIndex(), shownBefore, shownAfter - 1);
    append();
    if (shownAfter > shownBefore) endInsertRows();
}

void RecordModel::AppendRows(uint64_t generation, RowLocations& batch) {
    if (generation != generation_ || batch.empty() || !textRows_.empty()) return;
    InsertRows(batch.size(), [&] { rows_.Append(std::move(batch)); });
}

void RecordModel::AppendTextRows(uint64_t generation, std::vector<QStringList>& batch) {
    if (generation != generation_ || batch.empty() || !rows_.empty()) return;
    InsertRows(batch.size(), [&] {
        for (QStringList& texts : batch) textRows_.push_back(std::move(texts));
    });
}

}  // namespace pw::ui
