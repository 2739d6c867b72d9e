// The grid's column headings, as the table-load thread takes them from the engine.

#include "core/grid_headings.h"

#include <gtest/gtest.h>

#include "core/recording_host.h"

namespace pw {
namespace {

TEST(GridHeadings, TheDescriptorsLabelsWithTheKeyMarkEvenWithSeparatorsInNames) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* descriptor;
        Names columns;
        int rowidAlias;  // -1: none
        Names headings;
    } cases[] = {
        {"orders+id~total~#5", {"id", "total"}, -1, {"id", "total"}},
        {"orders+id< P.K >~total~#5", {"id", "total"}, 0, {"id< P.K >", "total"}},
        {"orders+#5", {}, -1, {}},
        {"a+b+x~y~z#1~#12", {"x~y", "z#1"}, -1, {"x~y", "z#1"}},
        {"t +k< P.K >~v~#3", {"k", "v"}, 0, {"k< P.K >", "v"}},
        // A descriptor that does not match the parsed table: the table's own names.
        {"t+a~b~#3", {"a", "c"}, 1, {"a", "c< P.K >"}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        sqlite_base engine(host);
        TableInfo table;
        for (size_t i = 0; i < c.columns.size(); ++i) {
            ColumnInfo column;
            column.name = c.columns[i];
            column.rowidAlias = static_cast<int>(i) == c.rowidAlias;
            table.columns.push_back(column);
        }
        engine.tables.push_back(table);
        engine.tableSpecs.push_back(c.descriptor);
        EXPECT_EQ(GridHeadings(engine, 0), c.headings) << c.descriptor;
    }
}

}  // namespace
}  // namespace pw
