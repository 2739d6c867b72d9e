#pragma once
// From schema texts to the engine's Schema and the object tree, for both file formats.
// Each text is searched for the keyword that creates an object; the statement found is
// read by the DDL parser once, and what it says is added to the schema; at the end the
// tree shows one item per object name under its group.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/sqlite_base.h"

namespace pw {

// Page 1 and its left subtrees of a UTF-8 file.
inline constexpr SchemaDialect kFormat3Utf8 = {true, "",    "is found", "INDEX ",
                                               ", ", false, false,      false};
// The subtree under page 1's right child of a UTF-8 file.
inline constexpr SchemaDialect kFormat3Utf8RightChild = {false, "",    "is found", "INDEX",
                                                         ", ",  false, false,      false};
inline constexpr SchemaDialect kFormat3Utf16 = {false, " ",   "  is found", "Index ",
                                                " , ", false, false,        false};
inline constexpr SchemaDialect kFormat2 = {false, "",   " is found", "Index ",
                                           " , ", true, true,        true};

enum class SchemaKeyword { Table, Index, UniqueIndex, VirtualTable, AutoIndex, View, Trigger };

struct KeywordMatch {
    size_t position;
    SchemaKeyword keyword;
};

// The first position at which a CREATE keyword (or "_autoindex", or a view or trigger
// keyword whose first letter was damaged to "%" or "&") stands, ignoring case.
std::optional<KeywordMatch> FindSchemaKeyword(std::string_view text);

// Where a table statement came from, when not from the schema itself.
enum class TableSource {
    Schema,
    Dropped,       // the schema's free space: a table the file no longer has
    LostAndFound,  // made here, for rows of cut-off pages that fit no table
};

// The only writer of an engine's Schema: the scans of both formats add to it through
// one of these, and nothing changes the schema after the scan.
class SchemaCollector {
  public:
    enum class Outcome {
        Stored,      // an object was added to the schema
        Skipped,     // an automatic index or a virtual table of another module
        NoKeyword,   // the text holds no CREATE keyword
        Incomplete,  // a table statement cut off before its closing parenthesis (kept)
        Known,       // the statement is listed already (a stale copy of a schema page)
    };

    explicit SchemaCollector(sqlite_base& engine) : engine_(engine), schema_(engine.schema_) {}

    // lostShape: of a table of source LostAndFound, which shape of lost records it lists.
    Outcome Add(std::string_view text, uint32_t rootPage, const SchemaDialect& dialect,
                TableSource source = TableSource::Schema, size_t lostShape = 0);
    // The same for a record of a schema page that no walk reached, which may be a stale
    // copy of a page the walk read: a statement listed already is left out.
    Outcome AddIfNew(std::string_view text, uint32_t rootPage, const SchemaDialect& dialect);

  private:
    Outcome AddTable(std::string_view statement, uint32_t rootPage, const SchemaDialect& dialect,
                     TableSource source, size_t lostShape);
    Outcome AddVirtualTable(std::string_view statement, const SchemaDialect& dialect,
                            TableSource source);
    const SchemaObject& AddObject(ObjectKind kind, std::string_view statement);
    void CatchUpKnown();

    sqlite_base& engine_;
    Schema& schema_;
    // The statements of the schema, for AddIfNew, and how far into each kind's list
    // they have been taken.
    std::unordered_set<std::string> known_;
    std::array<size_t, kObjectKinds> knownCount_{};
};

// Inserts one tree item per object into the host's groups, from the engine's schema, and
// expands the groups. A UTF-16 file lists tables, views and triggers as it always has:
// every entry, in reverse order.
void BuildObjectTree(const sqlite_base& engine, bool utf16Layout);

}  // namespace pw
