/*
 * Loads format 2 fixture databases and the contents they are expected to hold. Format2Fixture
 * copies a fixture into a temporary directory of this program; ReadExpected turns the matching
 * JSON file into tables of text rows and lists of names; LoadRows runs an engine's table load
 * through TextSink, which turns each row into text. A null becomes std::nullopt on both sides, so
 * loaded and expected rows compare directly.
 */
#include "tests/support/format2_fixtures.h"

#include <filesystem>

#include "core/value_text.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

// Takes the string member of each element in order.
std::vector<std::string> Strings(const JsonValue& array) {
    std::vector<std::string> out;
    for (const JsonValue& item : array.array) out.push_back(item.string);
    return out;
}

class TextSink : public RowSink {
  public:
    explicit TextSink(LoadedRows& out) : out_(out) {}
    // The four vectors grow together, so index r in each refers to the same delivered row.
    void OnRow(const RowView& row) override {
        out_.rows.push_back(AsTextRow(row));
        out_.locators.push_back(row.where);
        out_.rowids.push_back(row.rowid);
        out_.damaged.push_back(row.damaged);
    }

  private:
    LoadedRows& out_;
};

}  // namespace

// A copy of the fixture for this test program alone: the engine opens a file for
// exclusive use, and CTest runs several test programs at once.
std::string Format2Fixture(const std::string& name) {
    // A static directory lives for the whole program, so each fixture is copied once and later
    // calls reuse the copy.
    static TempDir copies;
    const std::string copy = copies.File(name + ".db");
    if (!std::filesystem::exists(copy))
        std::filesystem::copy_file(FixturePath("format2/" + name + ".db"), copy);
    return copy;
}

ExpectedFile ReadExpected(const std::string& fixture) {
    JsonValue json = ReadJsonFile(FixturePath("format2/" + fixture + ".expected.json"));
    ExpectedFile expected;
    // operator[] throws for a missing member, so an expected file without tables, indexes, views,
    // triggers or start_offset fails the test.
    for (const auto& [name, table] : json["tables"].object) {
        ExpectedTable out{name, Strings(table["columns"]), {}};
        for (const JsonValue& row : table["rows"].array) {
            TextRow values;
            for (const JsonValue& value : row.array)
                values.push_back(value.IsNull() ? std::nullopt
                                                : std::optional<std::string>(value.string));
            out.rows.push_back(std::move(values));
        }
        expected.tables.push_back(std::move(out));
    }
    expected.indexes = Strings(json["indexes"]);
    expected.views = Strings(json["views"]);
    expected.triggers = Strings(json["triggers"]);
    expected.startOffset = static_cast<uint64_t>(json["start_offset"].number);
    return expected;
}

format2::sqlite_ver2& Engine2(const OpenedForTest& file) {
    // dynamic_cast gives null for an engine of another format, turned here into an exception.
    auto* engine = dynamic_cast<format2::sqlite_ver2*>(file.engine());
    if (!engine) throw std::runtime_error("not a format 2 engine");
    return *engine;
}

TextRow AsTextRow(const RowView& row) {
    TextRow values;
    for (const Value& value : row.values)
        values.push_back(value.kind == ValueKind::Null
                             ? std::nullopt
                             : std::optional<std::string>(GridText(value)));
    return values;
}

LoadedRows LoadRows(const OpenedForTest& file, size_t table) {
    LoadedRows loaded;
    TextSink sink(loaded);
    sqlite_base& engine = *file.engine();
    engine.LoadTableRows(engine.LoadFor(table), sink);
    return loaded;
}

// Returns the first space-delimited word: "  items rest" gives "items"; an empty or all-space
// label gives "".
std::string LabelName(const std::string& label) {
    size_t begin = label.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    size_t end = label.find(' ', begin);
    return label.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace pw::test
