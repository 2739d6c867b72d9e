#include "core/schema_collector.h"

#include "core/column_types.h"
#include "core/ddl_parser.h"
#include "core/sql_tokenizer.h"
#include "core/virtual_table.h"

namespace pw {
namespace {

struct Keyword {
    std::string_view text;
    SchemaKeyword keyword;
};

// Tried in this order at each position; the first position with any match decides.
constexpr Keyword kKeywords[] = {
    {"CREATE TABLE", SchemaKeyword::Table},
    {"CREATE INDEX", SchemaKeyword::Index},
    {"CREATE UNIQUE INDEX", SchemaKeyword::UniqueIndex},
    {"CREATE VIRTUAL TABLE", SchemaKeyword::VirtualTable},
    {"_autoindex", SchemaKeyword::AutoIndex},
    {"autoindex", SchemaKeyword::AutoIndex},
    {"CREATE VIEW", SchemaKeyword::View},
    {"%REATE VIEW", SchemaKeyword::View},
    {"CREATE TRIGGER", SchemaKeyword::Trigger},
    {"&REATE TRIGGER", SchemaKeyword::Trigger},
};

// A view or trigger whose first letter was damaged ("%REATE VIEW", "&REATE TRIGGER") was
// recognised by the rest of its keyword; it is kept with the keyword whole, as SQLite
// and the rebuilt database need it.
std::string MendedKeyword(std::string_view statement) {
    std::string mended(statement);
    if (!mended.empty() && (mended[0] == '%' || mended[0] == '&')) mended[0] = 'C';
    return mended;
}

// SQLite 2 makes a lone INTEGER PRIMARY KEY the record number even when it is declared
// DESC, which SQLite 3 keeps as an ordinary column.
void MarkDescendingIntegerKey(TableInfo& table) {
    if (table.RowidAliasColumn() >= 0) return;
    ColumnInfo* key = nullptr;
    int keys = 0;
    for (ColumnInfo& column : table.columns)
        if (column.primaryKey && ++keys == 1) key = &column;
    if (keys == 1 && EqualsIgnoringCase(key->declaredType, "INTEGER")) key->rowidAlias = true;
}

bool IsIntegerKey(const ColumnInfo& column) {
    std::string upper = column.declaredType;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return column.primaryKey && upper.find("INTEGER") != std::string::npos;
}

}  // namespace

std::optional<KeywordMatch> FindSchemaKeyword(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        for (const Keyword& keyword : kKeywords) {
            if (i + keyword.text.size() <= text.size() &&
                EqualsIgnoringCase(text.substr(i, keyword.text.size()), keyword.text))
                return KeywordMatch{i, keyword.keyword};
        }
    }
    return std::nullopt;
}

SchemaCollector::Outcome SchemaCollector::Add(std::string_view text, uint32_t rootPage,
                                              const SchemaDialect& dialect, TableSource source,
                                              size_t lostShape) {
    std::optional<KeywordMatch> match = FindSchemaKeyword(text);
    if (!match) return Outcome::NoKeyword;
    std::string_view statement = text.substr(match->position);
    switch (match->keyword) {
        case SchemaKeyword::Table:
            return AddTable(statement, rootPage, dialect, source, lostShape);
        case SchemaKeyword::Index:
            engine_.host->AddLogLine(std::string(dialect.indexLogPrefix) +
                                     AddObject(ObjectKind::Index, statement).name + " is found");
            break;
        case SchemaKeyword::UniqueIndex:
            AddObject(ObjectKind::Index, statement);
            break;
        case SchemaKeyword::View:
            AddObject(ObjectKind::View, statement);
            break;
        case SchemaKeyword::Trigger:
            AddObject(ObjectKind::Trigger, statement);
            break;
        case SchemaKeyword::VirtualTable:
            return AddVirtualTable(statement, dialect, source);
        case SchemaKeyword::AutoIndex:
            return Outcome::Skipped;
    }
    return Outcome::Stored;
}

SchemaCollector::Outcome SchemaCollector::AddIfNew(std::string_view text, uint32_t rootPage,
                                                   const SchemaDialect& dialect) {
    if (std::optional<KeywordMatch> match = FindSchemaKeyword(text)) {
        CatchUpKnown();
        if (known_.contains(MendedKeyword(text.substr(match->position)))) return Outcome::Known;
    }
    return Add(text, rootPage, dialect);
}

// The schema only grows, and not only through this collector: what was added since the
// last look joins the set, so each statement is hashed once however many records ask.
void SchemaCollector::CatchUpKnown() {
    for (int k = 0; k < kObjectKinds; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        const size_t count = schema_.Count(kind);
        size_t& seen = knownCount_[k];
        if (seen > count) seen = 0;
        for (; seen < count; ++seen) known_.insert(schema_.Sql(kind, seen));
    }
}

const SchemaObject& SchemaCollector::AddObject(ObjectKind kind, std::string_view statement) {
    SchemaObject object;
    object.sql = MendedKeyword(statement);
    object.name = ObjectName(kind, object.sql);
    object.label = ObjectLabel(kind, object.sql);
    return schema_.Add(kind, std::move(object));
}

SchemaCollector::Outcome SchemaCollector::AddTable(std::string_view statement, uint32_t rootPage,
                                                   const SchemaDialect& dialect, TableSource source,
                                                   size_t lostShape) {
    std::optional<ParsedTable> parsed = ParseCreateTable(statement);
    if (!parsed) return Outcome::NoKeyword;
    TableInfo& table = parsed->table;
    table.rootPage = rootPage;
    table.dialect = &dialect;
    table.nameAsFound = dialect.nameKeepsBlanks ? parsed->nameWithBlanks : table.name;
    table.label = ObjectLabel(ObjectKind::Table, statement);
    table.dropped = source == TableSource::Dropped;
    table.lostAndFound = source == TableSource::LostAndFound;
    if (table.lostAndFound) table.lostShape = lostShape;
    engine_.host->AddLogLine("Table " + table.nameAsFound + dialect.tableLogSuffix);

    for (size_t i = 0; i < parsed->columns.size(); ++i) {
        const ParsedColumn& parsedColumn = parsed->columns[i];
        ColumnInfo& column = table.columns[i];
        column.keyMarked = parsedColumn.info.rowidAlias ||
                           (dialect.markAnyPrimaryKey &&
                            (parsedColumn.info.primaryKey || IsIntegerKey(parsedColumn.info)));
        if (!parsedColumn.typeAsWritten.empty()) {
            std::string mapped = MapColumnType(parsedColumn.typeAsWritten);
            if (IsKnownColumnType(mapped)) column.generatedType = std::move(mapped);
        }
    }
    if (dialect.descendingIntegerKeyIsRowid) MarkDescendingIntegerKey(table);
    schema_.Add(std::move(table));
    return parsed->complete ? Outcome::Stored : Outcome::Incomplete;
}

// A virtual table of a module whose rows are read lists as a table; one of any other
// module has rows only that module understands, and is left out as before.
SchemaCollector::Outcome SchemaCollector::AddVirtualTable(std::string_view statement,
                                                          const SchemaDialect& dialect,
                                                          TableSource source) {
    std::optional<TableInfo> table = ParseVirtualTable(statement);
    if (!table || source != TableSource::Schema) return Outcome::Skipped;
    table->dialect = &dialect;
    table->label = " " + table->name + " ";
    // The dialects that keep the blanks before "(" have the one before USING.
    if (dialect.nameKeepsBlanks) table->nameAsFound += " ";
    engine_.host->AddLogLine("Table " + table->nameAsFound + dialect.tableLogSuffix);
    schema_.Add(std::move(*table));
    return Outcome::Stored;
}

namespace {

// What a table's item says beside its name: that it was dropped, or how many values the
// records of a lost-and-found table hold (its page and rowid columns aside).
std::string TableLabelNote(const TableInfo& table) {
    if (table.dropped) return " (dropped)";
    if (!table.lostAndFound || table.columns.size() < 2) return {};
    const size_t values = table.columns.size() - 2;
    // The label of its generated statement ends in the blank before "(".
    return "(" + std::to_string(values) + (values == 1 ? " column)" : " columns)");
}

}  // namespace

void BuildObjectTree(const sqlite_base& engine, bool utf16Layout) {
    Host& host = *engine.host;
    const Schema& schema = engine.schema();
    for (int k = 0; k < kObjectKinds; ++k) {
        auto kind = static_cast<ObjectKind>(k);
        const size_t count = schema.Count(kind);
        TreeItem group = host.GroupItem(kind);
        std::vector<std::string> labels(count);
        for (size_t i = 0; i < count; ++i) {
            labels[i] = schema.Label(kind, i);
            if (kind == ObjectKind::Table && !labels[i].empty())
                labels[i] += TableLabelNote(schema.tables()[i]);
        }
        if (utf16Layout && kind != ObjectKind::Index) {
            for (size_t i = count; i-- > 0;)
                if (!labels[i].empty())
                    host.InsertTreeItem(group, labels[i], static_cast<int64_t>(i),
                                        TreeInsert::Last);
            continue;
        }
        // A name found several times gets one item, at its last occurrence, and the map
        // lists its positions from the last back. Items go in list order at the end:
        // putting each in front while walking backwards costs the group's size per item.
        std::vector<bool> shown(count, false);
        for (size_t i = count; i-- > 0;) {
            if (labels[i].empty()) continue;
            std::vector<int64_t>& positions = host.NameMap(kind)[labels[i]];
            shown[i] = positions.empty();
            positions.push_back(static_cast<int64_t>(i));
        }
        for (size_t i = 0; i < count; ++i)
            if (shown[i])
                host.InsertTreeItem(group, labels[i], static_cast<int64_t>(i), TreeInsert::Last);
    }
    for (ObjectKind kind :
         {ObjectKind::Table, ObjectKind::Trigger, ObjectKind::Index, ObjectKind::View})
        host.ExpandTreeItem(host.GroupItem(kind));
}

}  // namespace pw
