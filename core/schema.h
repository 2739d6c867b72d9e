#pragma once
// What the schema scan learns about each object, in a form the loaders and the
// writer can use directly. The engine also keeps the descriptor texts of tableSpecs;
// these records carry what a descriptor cannot say (defaults, quoting, WITHOUT ROWID).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/row.h"

namespace pw {

enum class ObjectKind { Table = 0, Index = 1, View = 2, Trigger = 3 };
constexpr int kObjectKinds = 4;

// The keyword that names the kind in SQL ("table", "index", "view", "trigger"): what a
// CREATE statement says after CREATE, and how messages name an object's kind.
inline const char* ObjectKindWord(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Table:
            return "table";
        case ObjectKind::Index:
            return "index";
        case ObjectKind::View:
            return "view";
        case ObjectKind::Trigger:
            break;
    }
    return "trigger";
}

// A column's DEFAULT as SQLite would hand it to a row stored before the column existed.
struct DefaultValue {
    ValueKind kind = ValueKind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;

    Value AsValue() const {
        Value value;
        value.kind = kind;
        value.integer = integer;
        value.real = real;
        value.bytes = bytes;
        return value;
    }
};

struct ColumnInfo {
    std::string name;          // as SQLite names it: quotes removed
    std::string declaredType;  // the declared type text, "" when none
    std::optional<DefaultValue> defaultValue;
    bool primaryKey = false;  // part of the PRIMARY KEY, column- or table-level
    bool rowidAlias = false;  // an INTEGER PRIMARY KEY that stands for the rowid
    // The grid names it with the key mark: the rowid alias, or in a 2.1-format file any
    // key column, since that format's tables keep their key in the row itself.
    bool keyMarked = false;
    bool hidden = false;  // a VIRTUAL generated column: not stored in records
};

struct TableInfo {
    std::string name;  // as SQLite names it: quotes removed
    std::vector<ColumnInfo> columns;
    uint32_t rootPage = 0;
    bool withoutRowid = false;
    // Not a table of the file: the rows of pages cut off from their tree that fit no
    // table, with the page and rowid of each before the values.
    bool lostAndFound = false;
    size_t lostShape = 0;  // of a lost-and-found table: which shape of lost records
    // A table the file no longer has: its statement was found in the schema's free
    // space. It has no live rows, only deleted ones.
    bool dropped = false;
    // Columns in the order a WITHOUT ROWID table stores them: the primary key first.
    std::vector<int> storageOrder;
    std::string sql;  // the CREATE TABLE statement as stored

    int RowidAliasColumn() const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].rowidAlias) return static_cast<int>(i);
        return -1;
    }
};

}  // namespace pw
