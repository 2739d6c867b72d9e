#pragma once
// What the schema scan learns about each object, in a form the loaders and the
// writer can use directly: one Schema per opened file, built by the scan and read, never
// changed, by everything after it. Texts such as a table's descriptor are derived from
// it (core/schema_texts.h) and never read back.

#include <array>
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
    // The type the table's generated statement gives the column: the declared type's
    // first word mapped to a known name with the blanks before it kept ("  INTEGER"),
    // "TEXT" when there is none or it names no known type.
    std::string generatedType = "TEXT";
};

// The small differences in how the scans of the two formats and the two text
// encodings name tables and write their log lines.
struct SchemaDialect {
    bool nameKeepsBlanks;              // a table's name carries the blanks before "("
    const char* descriptorNameSuffix;  // appended to the name in the descriptor
    const char* tableLogSuffix;        // "Table " + name + this
    const char* indexLogPrefix;        // this + name + " is found"
    const char* columnSeparator;       // between the columns of a generated statement
    bool markAnyPrimaryKey;            // the key mark also goes to non-INTEGER key columns
    bool alwaysBracketName;            // generated statements bracket even an empty name
    // A lone INTEGER PRIMARY KEY is the record number even when declared DESC, which
    // the later format keeps as an ordinary column.
    bool descendingIntegerKeyIsRowid;
};

// The modules whose rows Pagewright reads from the tables they keep them in.
enum class VirtualModule { None, Fts3, Fts4, Fts5, Rtree, RtreeI32 };

// Where a full-text table keeps the values of its rows.
enum class VirtualContent {
    Own,       // its own content table, name_content
    External,  // another table of the file, named by content=
    None,      // nowhere (content=''): only the rowids stand, in name_docsize
};

// What CREATE VIRTUAL TABLE said, for the modules listed above.
struct VirtualTableInfo {
    VirtualModule module = VirtualModule::None;
    VirtualContent content = VirtualContent::Own;
    std::string contentTable;  // External: the table that holds the values
    std::string contentRowid;  // External: the column that gives the rowid ("" the rowid)
    // fts4's languageid=: a hidden column, stored last in name_content; no query of
    // every column shows it, but a rebuild must keep it.
    std::string languageId;
    int coordinates = 0;  // an r-tree's min/max columns
    int auxColumns = 0;   // an r-tree's "+name" columns, after the coordinates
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
    std::string sql;    // the CREATE TABLE statement as stored
    std::string label;  // what the object tree shows for it
    // The name as the scan read it: with the blanks before "(" where its dialect keeps
    // them. Log lines, the descriptor and the generated statement use it.
    std::string nameAsFound;
    const SchemaDialect* dialect = nullptr;  // how the scan found it; null for tables it made
    // A virtual table: no tree of its own (rootPage 0); its rows are read from the
    // tables its module keeps them in.
    VirtualTableInfo virtualTable;

    bool IsVirtual() const { return virtualTable.module != VirtualModule::None; }

    int RowidAliasColumn() const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].rowidAlias) return static_cast<int>(i);
        return -1;
    }
};

// One index, view or trigger as the scan found it.
struct SchemaObject {
    std::string name;   // as SQLite names it: quotes removed
    std::string label;  // what the object tree shows for it
    std::string sql;    // the CREATE statement as stored, from its keyword on
};

// Every object of one file, each kind in the order found. The item data of the object
// tree is a position in one of these lists.
class Schema {
  public:
    const std::vector<TableInfo>& tables() const { return tables_; }
    const std::vector<SchemaObject>& indexes() const { return objects_[0]; }
    const std::vector<SchemaObject>& views() const { return objects_[1]; }
    const std::vector<SchemaObject>& triggers() const { return objects_[2]; }

    // The same for any kind, tables included.
    size_t Count(ObjectKind kind) const;
    const std::string& Name(ObjectKind kind, size_t position) const;
    const std::string& Label(ObjectKind kind, size_t position) const;
    const std::string& Sql(ObjectKind kind, size_t position) const;

    // The position of table in tables(), tables().size() when it is not one of them.
    size_t PositionOf(const TableInfo& table) const;

  private:
    // Only the scan's collector adds objects; nothing changes one once added.
    friend class SchemaCollector;
    void Add(TableInfo table) { tables_.push_back(std::move(table)); }
    const SchemaObject& Add(ObjectKind kind, SchemaObject object) {
        return objects_[ObjectSlot(kind)].emplace_back(std::move(object));
    }
    static size_t ObjectSlot(ObjectKind kind) { return static_cast<size_t>(kind) - 1; }

    std::vector<TableInfo> tables_;
    std::array<std::vector<SchemaObject>, kObjectKinds - 1> objects_;  // index, view, trigger
};

}  // namespace pw
