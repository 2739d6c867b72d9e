/*
 * Reads CREATE VIRTUAL TABLE statements of the full-text and r-tree modules into a TableInfo.
 * ParseVirtualTable tokenizes the statement, finds the table name and module, splits the
 * parenthesised list at top-level commas, and passes the pieces to ReadFullText or ReadRtree,
 * which append columns and fill the virtual-table details. A module not in kModules, or arguments
 * that form no valid table, reject the statement. IsShadowTableOf matches names of the form
 * table_suffix against each module family's suffixes.
 */
#include "core/virtual_table.h"

#include <vector>

#include "core/sql_tokenizer.h"

namespace pw {
namespace {

struct ModuleName {
    std::string_view name;
    VirtualModule module;
};

// Searched by both ParseVirtualTable and VirtualModuleName; a module absent here is never parsed
// and its name comes back empty.
constexpr ModuleName kModules[] = {
    {"fts3", VirtualModule::Fts3},          {"fts4", VirtualModule::Fts4},
    {"fts5", VirtualModule::Fts5},          {"rtree", VirtualModule::Rtree},
    {"rtree_i32", VirtualModule::RtreeI32},
};

bool IsFullText(VirtualModule module) {
    return module == VirtualModule::Fts3 || module == VirtualModule::Fts4 ||
           module == VirtualModule::Fts5;
}

// A string literal is accepted wherever a name is.
bool IsNameToken(const Token& token) {
    return token.type == TokenType::Word || token.type == TokenType::QuotedName ||
           token.type == TokenType::String;
}

// The module's arguments: the tokens between the parentheses after USING module, split
// at the commas that stand outside any inner parenthesis.
std::vector<std::vector<Token>> SplitArguments(const std::vector<Token>& tokens, size_t open) {
    std::vector<std::vector<Token>> arguments(1);
    int depth = 0;
    for (size_t i = open + 1; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        // Only the parenthesis matching the opening one ends the list; an inner one lowers depth
        // and stays a token of its argument. Worked: (a, b(1,2), c) gives three arguments, because
        // the comma inside b(...) is at depth 1.
        if (token.Is(')') && depth-- == 0) break;
        if (token.Is('(')) ++depth;
        if (token.Is(',') && depth == 0) {
            arguments.emplace_back();
            continue;
        }
        arguments.back().push_back(token);
    }
    // An empty list gives no arguments rather than one empty one, which both readers would reject.
    if (arguments.size() == 1 && arguments[0].empty()) arguments.clear();
    return arguments;
}

ColumnInfo Column(std::string name) {
    ColumnInfo column;
    column.name = std::move(name);
    return column;
}

// A full-text argument "key = value" (fts4, fts5) or fts3's "tokenize name".
bool IsOption(const std::vector<Token>& argument, VirtualModule module) {
    // Worked: tokenize=porter is an option by its '='; fts3 also takes "tokenize simple" as one,
    // while fts5 would make "tokenize" a column.
    if (argument.size() >= 2 && argument[1].Is('=')) return true;
    return module != VirtualModule::Fts5 && argument.size() >= 2 && argument[0].IsWord("tokenize");
}

// Each argument is a column (its first word names it; fts5 may mark it UNINDEXED) or
// an option. content= and content_rowid= say where the values are.
bool ReadFullText(const std::vector<std::vector<Token>>& arguments, TableInfo& table) {
    VirtualTableInfo& info = table.virtualTable;
    for (const std::vector<Token>& argument : arguments) {
        if (argument.empty() || !IsNameToken(argument[0])) return false;
        if (!IsOption(argument, info.module)) {
            table.columns.push_back(Column(argument[0].Name()));
            continue;
        }
        // A missing third token gives an empty value, read as VirtualContent::None; options not
        // matched below, and content= under fts3, change nothing.
        const std::string value = argument.size() >= 3 ? argument[2].Name() : std::string();
        if (argument[0].IsWord("content") && info.module != VirtualModule::Fts3) {
            info.content = value.empty() ? VirtualContent::None : VirtualContent::External;
            info.contentTable = value;
        } else if (argument[0].IsWord("content_rowid") && info.module == VirtualModule::Fts5) {
            info.contentRowid = value;
        } else if (argument[0].IsWord("languageid") && info.module == VirtualModule::Fts4) {
            info.languageId = value;
        }
    }
    // fts3 and fts4 name the one column of a table declared without any "content".
    if (table.columns.empty() && info.module != VirtualModule::Fts5)
        table.columns.push_back(Column("content"));
    // Only fts5 can reach here without columns, and then the statement is rejected.
    return !table.columns.empty();
}

// id, then min/max pairs of one to five dimensions, then "+name" auxiliary columns.
bool ReadRtree(const std::vector<std::vector<Token>>& arguments, TableInfo& table) {
    VirtualTableInfo& info = table.virtualTable;
    for (const std::vector<Token>& argument : arguments) {
        const bool aux = !argument.empty() && argument[0].Is('+');
        const size_t at = aux ? 1 : 0;
        if (argument.size() <= at || !IsNameToken(argument[at])) return false;
        ColumnInfo column = Column(argument[at].Name());
        if (aux) {
            ++info.auxColumns;
        } else if (info.auxColumns > 0) {
            return false;  // a coordinate after an auxiliary column
        } else if (table.columns.empty()) {
            // The first non-auxiliary column is the id, marked as the rowid alias and counted as
            // no coordinate.
            column.rowidAlias = true;
        } else {
            ++info.coordinates;
        }
        table.columns.push_back(std::move(column));
    }
    // Worked: id, minX, maxX, minY, maxY gives four coordinates and is accepted; an odd count,
    // fewer than two or more than ten is rejected.
    return info.coordinates >= 2 && info.coordinates <= 10 && info.coordinates % 2 == 0;
}

std::string_view ShadowSuffix(std::string_view name, std::string_view table) {
    // Needs at least one character after table_, with the table part matched case-insensitively.
    // Worked: t_node against t gives node; t_ and tx_node give an empty suffix.
    if (name.size() <= table.size() + 1 || name[table.size()] != '_' ||
        !EqualsIgnoringCase(name.substr(0, table.size()), table))
        return {};
    return name.substr(table.size() + 1);
}

}  // namespace

const char* VirtualModuleName(VirtualModule module) {
    for (const ModuleName& known : kModules)
        if (known.module == module) return known.name.data();
    return "";
}

std::optional<TableInfo> ParseVirtualTable(std::string_view statement) {
    const std::vector<Token> tokens = TokenizeSql(statement);
    // CREATE VIRTUAL TABLE [IF NOT EXISTS] [schema .] name USING module ( arguments )
    size_t i = 0;
    while (i < tokens.size() && !tokens[i].IsWord("TABLE")) ++i;
    // Steps past TABLE; without TABLE, i passes the end and the size check below rejects the
    // statement.
    ++i;
    if (i + 2 < tokens.size() && tokens[i].IsWord("IF") && tokens[i + 1].IsWord("NOT") &&
        tokens[i + 2].IsWord("EXISTS"))
        i += 3;
    if (i >= tokens.size() || !IsNameToken(tokens[i])) return std::nullopt;
    // A schema prefix is dropped, keeping the name after the dot.
    if (i + 2 < tokens.size() && tokens[i + 1].Is('.') && IsNameToken(tokens[i + 2])) i += 2;
    TableInfo table;
    table.name = tokens[i].Name();
    if (i + 2 >= tokens.size() || !tokens[i + 1].IsWord("USING")) return std::nullopt;
    const std::string module = tokens[i + 2].Name();
    for (const ModuleName& known : kModules)
        if (EqualsIgnoringCase(module, known.name)) table.virtualTable.module = known.module;
    if (!table.IsVirtual()) return std::nullopt;

    // The module may be named without an argument list.
    const bool listed = i + 3 < tokens.size() && tokens[i + 3].Is('(');
    const auto arguments =
        listed ? SplitArguments(tokens, i + 3) : std::vector<std::vector<Token>>();
    // With no list, ReadFullText still gives fts3 and fts4 their content column, while an r-tree
    // without coordinates is rejected.
    const bool read = IsFullText(table.virtualTable.module) ? ReadFullText(arguments, table)
                                                            : ReadRtree(arguments, table);
    if (!read) return std::nullopt;
    table.sql = std::string(statement);
    table.nameAsFound = table.name;
    return table;
}

bool IsShadowTableOf(const TableInfo& virtualTable, std::string_view name) {
    const std::string_view suffix = ShadowSuffix(name, virtualTable.name);
    // Empty when name is not of the form table_suffix.
    if (suffix.empty()) return false;
    static constexpr std::string_view kFullText[] = {"content", "segments", "segdir", "docsize",
                                                     "stat",    "data",     "idx",    "config"};
    static constexpr std::string_view kRtree[] = {"node", "rowid", "parent"};
    const VirtualModule module = virtualTable.virtualTable.module;
    if (IsFullText(module)) {
        for (std::string_view known : kFullText)
            if (EqualsIgnoringCase(suffix, known)) return true;
    } else if (module != VirtualModule::None) {
        for (std::string_view known : kRtree)
            if (EqualsIgnoringCase(suffix, known)) return true;
    }
    return false;
}

}  // namespace pw
