/*
 * Reads record headers into serial-type lists and judges them against the column affinities of
 * tables. ReadRecordShape checks and collects a header. TableShape turns a table's stored columns
 * into affinity and rowid-alias pairs, and its Fit counts expected and unusual values.
 * DistinctShapes groups tables by Key so that look-alike tables are fitted once. TableAmongTables
 * sets its own fit against every distinct shape.
 */
#include "format3/record_shape.h"

#include <unordered_map>

#include "format3/record.h"
#include "format3/varint.h"

namespace pw::format3 {
namespace {

enum class Kind { Null, Number, Text, Blob };

Kind KindOf(uint64_t serialType) {
    if (serialType == 0) return Kind::Null;
    if (serialType < 12) return Kind::Number;
    return serialType % 2 ? Kind::Text : Kind::Blob;
}

}  // namespace

uint8_t ClassOf(uint64_t serialType) {
    // By Kind: NULL, number, text, blob.
    constexpr uint8_t kClassOfKind[] = {0, kNumberClass, kTextClass, kBlobClass};
    // Indexed in Kind's declared order, so reordering Kind would change the mapping.
    return kClassOfKind[static_cast<size_t>(KindOf(serialType))];
}

bool ReadRecordShape(std::span<const uint8_t> bytes, size_t maxTypes, RecordShape& shape) {
    shape.types.clear();
    shape.bodySize = 0;
    size_t used = DecodeVarint(bytes.data(), bytes.size(), shape.headerSize);
    // Unlike DecodeRecord, a header running past bytes fails here instead of being read in part.
    if (used == 0 || shape.headerSize < used || shape.headerSize > bytes.size()) return false;
    const size_t end = static_cast<size_t>(shape.headerSize);
    for (size_t at = used; at < end;) {
        uint64_t type = 0;
        size_t width = DecodeVarint(bytes.data() + at, end - at, type);
        // A header with more than maxTypes types is rejected whole, not cut short.
        if (width == 0 || type == 10 || type == 11 || shape.types.size() == maxTypes) return false;
        shape.types.push_back(type);
        shape.bodySize += SerialTypeSize(type);
        at += width;
    }
    return true;
}

TableShape::TableShape(const TableInfo& table) {
    for (int index : table.storageOrder) {
        // Storage indices outside columns are skipped, so columns_ may be shorter than
        // storageOrder.
        if (index < 0 || static_cast<size_t>(index) >= table.columns.size()) continue;
        const ColumnInfo& column = table.columns[index];
        columns_.push_back(
            {AffinityOf(column.declaredType), column.rowidAlias && !table.withoutRowid});
    }
}

RecordFit TableShape::Fit(std::span<const uint64_t> types) const {
    RecordFit fit;
    // An empty header, or one with more values than the table stores, does not fit.
    if (types.empty() || types.size() > columns_.size()) return fit;
    for (size_t i = 0; i < types.size(); ++i) {
        const Column& column = columns_[i];
        const Kind kind = KindOf(types[i]);
        if (column.rowidAlias) {
            if (kind != Kind::Null) return fit;
            ++fit.expected;
            continue;
        }
        switch (column.affinity) {
            case Affinity::Text:
                if (kind == Kind::Number) return fit;
                // Increments whichever counter the condition selects.
                ++(kind == Kind::Blob ? fit.unusual : fit.expected);
                break;
            case Affinity::Integer:
            case Affinity::Real:
            case Affinity::Numeric:
                ++(kind == Kind::Text || kind == Kind::Blob ? fit.unusual : fit.expected);
                break;
            case Affinity::Blob:
                // A typeless column counts nothing, so a table of such columns fits anything but
                // with fewer expected values than a typed table.
                break;
        }
    }
    fit.fits = true;
    fit.allColumns = types.size() == columns_.size();
    return fit;
}

std::string TableShape::Key() const {
    std::string key;
    key.reserve(columns_.size());
    for (const Column& column : columns_)
        key.push_back(static_cast<char>(static_cast<int>(column.affinity) * 2 + column.rowidAlias));
    return key;
}

DistinctShapes::DistinctShapes(const std::vector<TableInfo>& tables) {
    std::unordered_map<std::string, size_t> byKey;
    shapeOf_.reserve(tables.size());
    for (const TableInfo& table : tables) {
        TableShape shape(table);
        // emplace keeps the first index for a key, so later look-alike tables reuse that shape.
        auto [at, added] = byKey.emplace(shape.Key(), shapes_.size());
        if (added) shapes_.push_back(std::move(shape));
        shapeOf_.push_back(at->second);
    }
}

TableAmongTables::TableAmongTables(const TableInfo& table, const std::vector<TableInfo>& all)
    : own_(table), all_(all) {}

RecordFit TableAmongTables::Fit(std::span<const uint64_t> types, bool amongBest) const {
    RecordFit fit = own_.Fit(types);
    if (!fit.fits || !amongBest) return fit;
    for (const TableShape& other : all_.shapes())
        if (fit < other.Fit(types)) return RecordFit{};
    return fit;
}

}  // namespace pw::format3
