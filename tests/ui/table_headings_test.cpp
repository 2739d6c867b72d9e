#include "ui/table_headings.h"

#include <gtest/gtest.h>

namespace pw::ui {
namespace {

TableInfo Table(std::vector<std::string> names) {
    TableInfo table;
    for (std::string& name : names) {
        ColumnInfo column;
        column.name = std::move(name);
        table.columns.push_back(column);
    }
    return table;
}

TEST(TableHeadings, ReadsTheDescriptorsColumnsWithTheirKeyMark) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* descriptor;
        Names columns;  // the parsed table's names ({} : no parsed table)
        Names headings;
    } cases[] = {
        {"orders+id~total~#5", {"id", "total"}, {"id", "total"}},
        {"orders+id< P.K >~total~#5", {"id", "total"}, {"id< P.K >", "total"}},
        {"orders+#5", {}, {}},
        {"orders+id< P.K >~total~#5", {}, {"id< P.K >", "total"}},
        // Separators inside names keep their place when the table's names are known.
        {"a+b+x~y~z#1~#12", {"x~y", "z#1"}, {"x~y", "z#1"}},
        {"t +k< P.K >~v~#3", {"k", "v"}, {"k< P.K >", "v"}},
        // A descriptor that does not match the table is split at its separators.
        {"t+a~b~#3", {"a", "c"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        TableInfo table = Table(c.columns);
        EXPECT_EQ(TableHeadings(c.descriptor, c.columns.empty() ? nullptr : &table), c.headings)
            << c.descriptor;
    }
}

}  // namespace
}  // namespace pw::ui
