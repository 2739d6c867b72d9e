#pragma once
// The record grid's rows. The model holds where each row lives, not its values: a
// row in view is decoded again by the engine from the file when the view asks for it,
// and kept in a small cache (one slot per row number modulo the cache size, which
// covers every row a screen can show). Rows come in batches from the table-load
// thread; a batch of an earlier load (an older generation) is dropped.
//
// Columns: one per table column with its heading.
//
// A decoded row's texts stay in the cache, so the file's pages it came from are not
// needed again soon: every few thousand decodes the model lets a mapped file's pages go,
// and scrolling through a table of any size keeps only a few screens of it in memory.

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/row.h"
#include "core/schema.h"
#include "ui/row_locations.h"
#include "ui/row_order.h"
#include "ui/value_display.h"

namespace pw {
class sqlite_base;
}

namespace pw::ui {

class RecordModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit RecordModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Deletes every row and starts a new generation; returns it.
    uint64_t DeleteAllRows();
    // Removes the table's columns and forgets the table.
    void RemoveColumns();
    // The table whose rows follow: its engine, its parsed record and the headings.
    void SetTable(const sqlite_base* engine, const TableInfo* table,
                  const std::vector<std::string>& headings);
    // Appends a batch of the load of generation; a batch of another generation is dropped.
    void AppendRows(uint64_t generation, RowLocations& batch);
    // The same for rows that no locator names again (deleted records carved from free
    // space): they are held as their display rows. A load delivers one kind or the other.
    void AppendTextRows(uint64_t generation, std::vector<DisplayRow>& batch);

    // Rows found, which may be more than a view can show (rowCount stops at INT_MAX).
    uint64_t RowTotal() const { return rows_.size() + textRows_.size(); }

    // The rows shown, and in which order: all in file order, or a sorted or filtered
    // list of row numbers. Every row number below is a shown row's position.
    uint64_t ShownRows() const { return arranged_ ? shown_.size() : RowTotal(); }
    // The row found at a shown position.
    uint64_t RowAt(uint64_t shown) const { return arranged_ ? shown_[shown] : shown; }
    bool Arranged() const { return arranged_; }
    // The shown rows' numbers (every row's, in file order, when not arranged).
    std::vector<uint32_t> ShownList() const;
    // Shows rows (numbers of rows found) in their order, when generation is the present one.
    void Arrange(uint64_t generation, std::vector<uint32_t> rows);
    // Every row again, in file order.
    void ShowAllRows();
    // The values of a shown row, decoded anew into scratch (empty for rows held as
    // display rows, and for a row that no longer decodes); where it lies, when a
    // locator names it.
    std::span<const Value> RowValues(uint64_t shown, RowScratch& scratch, RowView& view) const;
    std::optional<RowLocator> Locator(uint64_t shown) const;
    // Where a shown row held as its texts was found (none for rows a locator names).
    std::optional<RowSpot> TextRowSpot(uint64_t shown) const;
    const TableInfo* table() const { return table_; }
    const sqlite_base* engine() const { return engine_; }
    // Reads the rows found on any thread, while they stay as they are (no load runs).
    std::unique_ptr<RowReader> MakeReader() const;
    int GridColumns() const { return static_cast<int>(headings_.size()); }
    uint64_t generation() const { return generation_; }
    const RowLocations& rows() const { return rows_; }
    // Decodes done so far (each cache miss is one).
    uint64_t decodes() const { return decodes_; }
    QString Heading(int column) const {
        return column >= 0 && column < headings_.size() ? headings_[column] : QString();
    }
    // The text of one cell as shown, decoded if needed ("" past a short row's last value).
    QString CellText(uint64_t row, int column) const;
    // How a column's numbers read: as stored, or as date-times on a clock. Only the
    // text shown changes; every value, export and rebuilt database stays as it was.
    void SetShowAs(int column, TimeScale scale);
    TimeScale ShowAs(int column) const;
    const std::vector<TimeScale>& ShowAsColumns() const { return showAs_; }
    // The kind of one cell's value (Null past a short row's last value).
    ValueKind CellKind(uint64_t row, int column) const;

  signals:
    // Another table's headings (or none): the view sizes its columns anew.
    void tableChanged();

  private:
    static constexpr size_t kCacheRows = 512;
    // Decodes between two releases of the mapped file's pages.
    static constexpr uint64_t kDecodesPerRelease = 2048;
    struct CachedRow {
        uint64_t row = UINT64_MAX;
        uint64_t generation = 0;
        DisplayRow display;
    };
    // The display row of a row found (not a shown position).
    const DisplayRow& Fetch(uint64_t row) const;
    const DisplayRow& Shown(uint64_t shown) const;
    // Tells the view of rows appended behind the present ones.
    template <class Append>
    void InsertRows(uint64_t count, Append&& append);
    void ForgetCache();

    const sqlite_base* engine_ = nullptr;
    const TableInfo* table_ = nullptr;
    QStringList headings_;
    std::vector<TimeScale> showAs_;
    RowLocations rows_;
    std::vector<DisplayRow> textRows_;
    uint64_t generation_ = 0;
    std::vector<uint32_t> shown_;
    bool arranged_ = false;

    mutable std::vector<CachedRow> cache_;
    mutable RowScratch scratch_;
    mutable std::string text_;
    mutable uint64_t decodes_ = 0;
};

}  // namespace pw::ui
