/*
 * Renders a TableInfo as its descriptor, its generated CREATE TABLE and its trimmed type list. The
 * table's dialect picks the name form, the name suffix, the column separator and the bracketing. A
 * table without a dialect gets the plain name, no suffix and ", ".
 */
#include "core/schema_texts.h"

#include "core/column_types.h"
#include "core/sql_tokenizer.h"

namespace pw {
namespace {

// A table made by code rather than found by a scan is written as a UTF-8 file's are.
const std::string& NameAsFound(const TableInfo& table) {
    return table.dialect ? table.nameAsFound : table.name;
}

std::string Heading(const ColumnInfo& column) {
    return column.name + (column.keyMarked ? std::string(kKeyMark) : "");
}

}  // namespace

std::string TableDescriptor(const TableInfo& table) {
    std::string descriptor = NameAsFound(table);
    if (table.dialect) descriptor += table.dialect->descriptorNameSuffix;
    descriptor += "+";
    for (const ColumnInfo& column : table.columns) descriptor += Heading(column) + "~";
    return descriptor + "#" + std::to_string(table.rootPage);
}

std::string GeneratedCreateTable(const TableInfo& table) {
    const std::string& name = NameAsFound(table);
    const std::string cleanName = CleanIdentifier(name);
    // When the cleaned name is empty and the dialect does not demand brackets, the raw name is
    // written without brackets.
    const bool bracket = !cleanName.empty() || (table.dialect && table.dialect->alwaysBracketName);
    std::string generated =
        bracket ? "create Table [" + cleanName + "] ( " : "create Table " + name + " ( ";
    const char* separator = table.dialect ? table.dialect->columnSeparator : ", ";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnInfo& column = table.columns[i];
        if (i) generated += separator;
        // Heading adds the key mark before CleanIdentifier sees the name.
        generated += "[" + CleanIdentifier(Heading(column)) + "] " + column.generatedType;
    }
    return generated + " )";
}

std::vector<std::string> GeneratedColumnTypes(const TableInfo& table) {
    std::vector<std::string> types;
    types.reserve(table.columns.size());
    for (const ColumnInfo& column : table.columns)
        types.emplace_back(TrimBlanks(column.generatedType));
    return types;
}

}  // namespace pw
