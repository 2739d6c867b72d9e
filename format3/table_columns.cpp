/*
 * Works out once per table where each column sits in a record, then applies that to every record.
 * The constructor sets each column's rowid-alias flag, REAL affinity and default, and numbers the
 * stored columns in storageOrder. Map then fills each output column from that plan.
 */
#include "format3/table_columns.h"

#include "core/affinity.h"

namespace pw::format3 {

TableColumns::TableColumns(const TableInfo& table) : columns_(table.columns.size()) {
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnInfo& info = table.columns[i];
        // A WITHOUT ROWID table's cells carry no rowid, so none of its columns reads as an alias.
        columns_[i].rowidAlias = info.rowidAlias && !table.withoutRowid;
        columns_[i].realAffinity = AffinityOf(info.declaredType) == Affinity::Real;
        if (info.defaultValue) columns_[i].missing = info.defaultValue->AsValue();
    }
    for (int column : table.storageOrder) {
        // Out-of-range entries are skipped without taking a position, so the next valid column
        // gets that record slot.
        if (column < 0 || static_cast<size_t>(column) >= columns_.size()) continue;
        columns_[column].stored = static_cast<int>(storedCount_++);
    }
}

bool TableColumns::Map(std::span<const Value> stored, bool headerWhole,
                       std::optional<int64_t> rowid, Value* out) const {
    bool damaged = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        Value& value = out[i];
        // SQLite reads the alias column from the cell's rowid, whatever the record holds.
        if (column.rowidAlias) {
            value = rowid ? Value::Integer(*rowid) : Value::Null();
        } else if (column.stored < 0) {
            value = Value::Null();
        } else if (static_cast<size_t>(column.stored) < stored.size()) {
            value = stored[column.stored];
            damaged = damaged || value.damaged;
            // For example, a stored integer 3 in a REAL column reads back as real 3.0.
            if (column.realAffinity && value.kind == ValueKind::Integer) {
                value.kind = ValueKind::Real;
                value.real = static_cast<double>(value.integer);
            }
        } else if (headerWhole) {
            value = column.missing;
        } else {
            value = Value::Null();
            value.damaged = true;
            damaged = true;
        }
    }
    return damaged;
}

}  // namespace pw::format3
