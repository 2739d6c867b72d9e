/*
 * Backs the record grid with rows stored as locators or, for carved rows, as display rows; a
 * located row is decoded on demand by Fetch into slots keyed by row number and generation. Shown
 * positions map to rows found through RowAt, using shown_ after Arrange. DeleteAllRows starts a
 * generation that every append and Arrange checks, SetTable and RemoveColumns reset the columns,
 * and MakeReader gives sort and filter code a RowReader over the same rows.
 */
#include "ui/record_model.h"

#include <climits>
#include <cstdlib>

#include "core/sqlite_base.h"

namespace pw::ui {

// Every slot starts with row UINT64_MAX, so no real row matches until Fetch fills it.
RecordModel::RecordModel(QObject* parent) : QAbstractTableModel(parent), cache_(kCacheRows) {}

int RecordModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Qt counts rows as int, so views see at most INT_MAX rows while RowTotal still counts all of
    // them.
    return ShownRows() > uint64_t{INT_MAX} ? INT_MAX : static_cast<int>(ShownRows());
}

int RecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GridColumns();
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section < GridColumns() ? headings_[section] : QString();
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto row = static_cast<uint64_t>(index.row());
    if (role == Qt::DisplayRole) return CellText(row, index.column());
    if (role == Qt::TextAlignmentRole || role == Qt::ForegroundRole || role == Qt::FontRole) {
        if (index.column() >= GridColumns() || row >= ShownRows()) return {};
        return DisplayStyle(CellKind(row, index.column()), role);
    }
    return {};
}

const DisplayRow& RecordModel::Shown(uint64_t shown) const {
    const uint64_t row = RowAt(shown);
    // Held display rows are indexed directly; only located rows go through Fetch and its cache.
    return textRows_.empty() ? Fetch(row) : textRows_[row];
}

QString RecordModel::CellText(uint64_t row, int column) const {
    if (column < 0 || column >= GridColumns() || row >= ShownRows()) return {};
    const DisplayRow& display = Shown(row);
    // A row shorter than the headings gives an empty cell, and a missing kind reads as Text.
    if (column >= display.texts.size()) return {};
    const auto at = static_cast<size_t>(column);
    const ValueKind kind = at < display.kinds.size() ? display.kinds[at] : ValueKind::Text;
    return ShownText(display.texts[column], kind, ShowAs(column));
}

void RecordModel::SetShowAs(int column, TimeScale scale) {
    if (column < 0 || static_cast<size_t>(column) >= showAs_.size()) return;
    showAs_[static_cast<size_t>(column)] = scale;
    // Only this column's cells are announced, since its text changes but no value does; with no
    // rows nothing is emitted.
    if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

TimeScale RecordModel::ShowAs(int column) const {
    return column >= 0 && static_cast<size_t>(column) < showAs_.size()
               ? showAs_[static_cast<size_t>(column)]
               : TimeScale::Stored;
}

ValueKind RecordModel::CellKind(uint64_t row, int column) const {
    if (column < 0 || column >= GridColumns() || row >= ShownRows()) return ValueKind::Null;
    const DisplayRow& display = Shown(row);
    return static_cast<size_t>(column) < display.kinds.size() ? display.kinds[column]
                                                              : ValueKind::Null;
}

const DisplayRow& RecordModel::Fetch(uint64_t row) const {
    // Rows share a slot by row modulo 512: rows 5 and 517 both use slot 5, and the later fetch
    // replaces the earlier.
    CachedRow& slot = cache_[row % kCacheRows];
    // The generation check makes slots left from an earlier load miss even where ForgetCache has
    // not run.
    if (slot.row == row && slot.generation == generation_) return slot.display;
    slot.row = row;
    slot.generation = generation_;
    slot.display.clear();
    ++decodes_;
    // The slot is stamped before any early return, so a row without an engine or one that fails to
    // decode stays cached as an empty row, read as empty cells of kind Null, until the slot is
    // reused or forgotten.
    if (!engine_ || !table_) return slot.display;
    // decodes_ counts every miss, so each 2048th one releases the mapped pages up to the page
    // count.
    if (decodes_ % kDecodesPerRelease == 0) {
        const PageSource pages = engine_->host->file.Pages();
        pages.ReleaseThrough(pages.pageCount());
    }
    scratch_.Reset();
    RowView view;
    if (!engine_->DecodeRow(*table_, rows_.At(row), scratch_, view)) return slot.display;
    AppendDisplayRow(slot.display, view.values, text_);
    return slot.display;
}

void RecordModel::ForgetCache() {
    for (CachedRow& slot : cache_) {
        slot.row = UINT64_MAX;
        slot.display.clear();
    }
}

uint64_t RecordModel::DeleteAllRows() {
    beginResetModel();
    rows_.Clear();
    textRows_.clear();
    shown_ = {};
    arranged_ = false;
    // Batches and arrangements still tagged with the old generation are ignored from here on, and
    // no cached slot matches any more.
    ++generation_;
    ForgetCache();
    endResetModel();
    return generation_;
}

void RecordModel::RemoveColumns() {
    // With no headings and no engine there is nothing to reset, so neither a model reset nor
    // tableChanged is sent.
    if (headings_.isEmpty() && !engine_) return;
    beginResetModel();
    headings_.clear();
    showAs_.clear();
    engine_ = nullptr;
    table_ = nullptr;
    ForgetCache();
    endResetModel();
    emit tableChanged();
}

void RecordModel::SetTable(const sqlite_base* engine, const TableInfo* table,
                           const std::vector<std::string>& headings) {
    beginResetModel();
    engine_ = engine;
    table_ = table;
    headings_.clear();
    for (const std::string& heading : headings)
        headings_.push_back(QString::fromStdString(heading));
    showAs_.assign(headings.size(), TimeScale::Stored);
    ForgetCache();
    endResetModel();
    emit tableChanged();
}

template <class Append>
void RecordModel::InsertRows(uint64_t count, Append&& append) {
    // Counts are clamped as in rowCount; appends only run while not arranged, so rowCount equals
    // RowTotal here. E.g. 10 rows plus 5 announces rows 10 to 14; once INT_MAX is reached rows are
    // stored but none announced.
    const uint64_t after = RowTotal() + count;
    const int shownBefore = rowCount();
    const int shownAfter = after > uint64_t{INT_MAX} ? INT_MAX : static_cast<int>(after);
    if (shownAfter > shownBefore) beginInsertRows(QModelIndex(), shownBefore, shownAfter - 1);
    append();
    if (shownAfter > shownBefore) endInsertRows();
}

void RecordModel::AppendRows(uint64_t generation, RowLocations& batch) {
    // The batch is moved from only when accepted; a stale generation, an empty batch, held text
    // rows or an arranged view leave it as it was.
    if (generation != generation_ || batch.empty() || !textRows_.empty() || arranged_) return;
    InsertRows(batch.size(), [&] { rows_.Append(std::move(batch)); });
}

void RecordModel::AppendTextRows(uint64_t generation, std::vector<DisplayRow>& batch) {
    if (generation != generation_ || batch.empty() || !rows_.empty() || arranged_) return;
    InsertRows(batch.size(), [&] {
        for (DisplayRow& display : batch) textRows_.push_back(std::move(display));
    });
}

std::span<const Value> RecordModel::RowValues(uint64_t shown, RowScratch& scratch,
                                              RowView& view) const {
    scratch.Reset();
    // scratch is reset first, so an empty result leaves no values of an earlier decode in it.
    if (!engine_ || !table_ || !textRows_.empty() || shown >= ShownRows()) return {};
    if (!engine_->DecodeRow(*table_, rows_.At(RowAt(shown)), scratch, view)) return {};
    return view.values;
}

std::optional<RowLocator> RecordModel::Locator(uint64_t shown) const {
    if (!textRows_.empty() || shown >= ShownRows()) return std::nullopt;
    return rows_.At(RowAt(shown));
}

std::optional<RowSpot> RecordModel::TextRowSpot(uint64_t shown) const {
    if (textRows_.empty() || shown >= ShownRows()) return std::nullopt;
    const uint64_t row = RowAt(shown);
    return row < textRows_.size() ? textRows_[row].spot : std::nullopt;
}

std::vector<uint32_t> RecordModel::ShownList() const {
    return arranged_ ? shown_ : AllRows(RowTotal());
}

void RecordModel::Arrange(uint64_t generation, std::vector<uint32_t> rows) {
    if (generation != generation_) return;
    beginResetModel();
    shown_ = std::move(rows);
    // Numbers past the rows held are dropped so RowAt stays in range; e.g. with 10 rows, {3, 12,
    // 0} becomes {3, 0}.
    std::erase_if(shown_, [&](uint32_t row) { return row >= RowTotal(); });
    arranged_ = true;
    endResetModel();
}

void RecordModel::ShowAllRows() {
    if (!arranged_) return;
    beginResetModel();
    shown_ = {};
    arranged_ = false;
    endResetModel();
}

namespace {

// Rows that a locator names: decoded again from the file. A sort or filter reads
// every row once, so a mapped file's pages are let go behind it, as a load lets them go.
class LocatedReader final : public RowReader {
  public:
    LocatedReader(const sqlite_base* engine, const TableInfo* table, const RowLocations& rows)
        : engine_(engine), table_(table), rows_(rows) {
        if (engine_) release_.emplace(engine_->host->file.Pages());
    }
    uint64_t size() const override { return rows_.size(); }
    std::span<const Value> Read(uint64_t row) override {
        scratch_.Reset();
        if (!engine_ || !table_ || row >= rows_.size()) return {};
        const RowLocator where = rows_.At(row);
        // The pacer is told once per change of page, so consecutive rows on one page count as a
        // single page read.
        if (where.page != lastPage_) {
            lastPage_ = where.page;
            release_->PageRead();
        }
        if (!engine_->DecodeRow(*table_, where, scratch_, view_)) return {};
        return view_.values;
    }

  private:
    const sqlite_base* engine_;
    const TableInfo* table_;
    // Held by reference: the model's locators must not change while the reader is in use.
    const RowLocations& rows_;
    std::optional<ReleasePacer> release_;
    uint32_t lastPage_ = 0;
    RowScratch scratch_;
    RowView view_;
};

// Rows held as their display rows: each value again from its text and kind. A blob's
// bytes are gone; it reads as its display text.
class DisplayReader final : public RowReader {
  public:
    explicit DisplayReader(const std::vector<DisplayRow>& rows) : rows_(rows) {}
    uint64_t size() const override { return rows_.size(); }
    std::span<const Value> Read(uint64_t row) override {
        values_.clear();
        if (row >= rows_.size()) return {};
        const DisplayRow& display = rows_[row];
        texts_.resize(static_cast<size_t>(display.texts.size()));
        for (qsizetype i = 0; i < display.texts.size(); ++i) {
            const auto at = static_cast<size_t>(i);
            const ValueKind kind = at < display.kinds.size() ? display.kinds[at] : ValueKind::Text;
            texts_[at] = display.texts[i].toStdString();
            values_.push_back(ValueOf(kind, texts_[at]));
        }
        return values_;
    }

  private:
    static Value ValueOf(ValueKind kind, const std::string& text) {
        switch (kind) {
            case ValueKind::Null:
                return Value::Null();
            case ValueKind::Integer:
                // strtoll and strtod read the leading number of the text and give 0 when there is
                // none.
                return Value::Integer(std::strtoll(text.c_str(), nullptr, 10));
            case ValueKind::Real:
                return Value::Real(std::strtod(text.c_str(), nullptr));
            default:
                return Value::Text(text);
        }
    }
    const std::vector<DisplayRow>& rows_;
    std::vector<std::string> texts_;
    std::vector<Value> values_;
};

}  // namespace

std::unique_ptr<RowReader> RecordModel::MakeReader() const {
    // A load fills only one of the two lists, so held display rows decide which reader is made.
    if (!textRows_.empty()) return std::make_unique<DisplayReader>(textRows_);
    return std::make_unique<LocatedReader>(engine_, table_, rows_);
}

}  // namespace pw::ui
