// The grid's column headings, as the table-load thread takes them from the engine, and
// the descriptor made from the same table: separators inside names never cut either.

#include "core/grid_headings.h"

#include <gtest/gtest.h>

#include "core/recording_host.h"
#include "core/schema_collector.h"
#include "core/schema_texts.h"

namespace pw {
namespace {

TEST(GridHeadings, TheDescriptorsLabelsWithTheKeyMarkEvenWithSeparatorsInNames) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* statement;
        uint32_t root;
        const char* descriptor;
        Names headings;
    } cases[] = {
        {"CREATE TABLE orders(id, total)", 5, "orders+id~total~#5", {"id", "total"}},
        {"CREATE TABLE orders(id INTEGER PRIMARY KEY, total)",
         5,
         "orders+id< P.K >~total~#5",
         {"id< P.K >", "total"}},
        {R"(CREATE TABLE "a+b"("x~y", "z#1"))", 12, "a+b+x~y~z#1~#12", {"x~y", "z#1"}},
        {"CREATE TABLE t (k INTEGER PRIMARY KEY, v)", 3, "t +k< P.K >~v~#3", {"k< P.K >", "v"}},
        {"CREATE TABLE t(a, c INTEGER PRIMARY KEY)", 3, "t+a~c< P.K >~#3", {"a", "c< P.K >"}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        sqlite_base engine(host);
        ASSERT_EQ(SchemaCollector(engine).Add(c.statement, c.root, kFormat3Utf8),
                  SchemaCollector::Outcome::Stored)
            << c.statement;
        EXPECT_EQ(GridHeadings(engine, 0), c.headings) << c.statement;
        EXPECT_EQ(TableDescriptor(engine.schema().tables()[0]), c.descriptor) << c.statement;
        EXPECT_TRUE(GridHeadings(engine, 1).empty());
    }
}

}  // namespace
}  // namespace pw
