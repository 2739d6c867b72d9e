#include "format3/dropped_tables.h"

#include <algorithm>
#include <string>

#include "core/ddl_parser.h"
#include "core/freelist.h"
#include "core/sql_tokenizer.h"
#include "format3/cell_carver.h"
#include "format3/sqlite_ver3.h"

namespace pw::format3 {
namespace {

// The schema table as a table: what a carved record must fit to be a schema record.
TableInfo SchemaTable() {
    TableInfo table;
    table.name = "sqlite_master";
    for (const char* name : {"type", "name", "tbl_name", "rootpage", "sql"}) {
        ColumnInfo column;
        column.name = name;
        column.declaredType = std::string_view(name) == "rootpage" ? "int" : "text";
        table.columns.push_back(column);
    }
    for (int i = 0; i < 5; ++i) table.storageOrder.push_back(i);
    return table;
}

struct DroppedRecord {
    std::string name;
    std::string sql;
    uint32_t rootPage = 0;
};

// A schema record of a table, whole: its name, root page and statement.
std::optional<DroppedRecord> TableRecord(const CarvedRecord& record, TextEncoding encoding,
                                         RowScratch& scratch) {
    if (!record.complete) return std::nullopt;
    scratch.Reset();
    const RecordResult result = DecodeRecord(record.payload, true, encoding, 5, scratch);
    const std::vector<Value>& values = scratch.values;
    if (!result.ok || result.damaged || values.size() != 5) return std::nullopt;
    if (values[0].kind != ValueKind::Text || values[0].bytes != "table" ||
        values[1].kind != ValueKind::Text || values[3].kind != ValueKind::Integer ||
        values[4].kind != ValueKind::Text)
        return std::nullopt;
    return DroppedRecord{std::string(values[1].bytes), std::string(values[4].bytes),
                         static_cast<uint32_t>(values[3].integer)};
}

// A record of a table the file still has, perhaps under another name (ALTER TABLE
// rewrites the record and leaves the old one in free space): the name, or the root page
// with as many columns.
bool StillThere(const sqlite_ver3& engine, const TableInfo& parsed) {
    const std::vector<TableInfo>& tables = engine.schema().tables();
    return std::any_of(tables.begin(), tables.end(), [&](const TableInfo& table) {
        return EqualsIgnoringCase(table.name, parsed.name) ||
               (table.rootPage == parsed.rootPage && table.columns.size() == parsed.columns.size());
    });
}

// The record of a table begins its values with the word "table", always whole in the
// page (the header before it holds five types), so a region without the word in the
// file's encoding holds no such record. The search costs little next to carving, and
// most free space, garbage above all, holds no schema record at all.
bool MayHoldTableRecord(std::span<const uint8_t> region, TextEncoding encoding) {
    static constexpr uint8_t kUtf8[] = {'t', 'a', 'b', 'l', 'e'};
    static constexpr uint8_t kUtf16le[] = {'t', 0, 'a', 0, 'b', 0, 'l', 0, 'e', 0};
    static constexpr uint8_t kUtf16be[] = {0, 't', 0, 'a', 0, 'b', 0, 'l', 0, 'e'};
    std::span<const uint8_t> word = kUtf8;
    if (encoding == TextEncoding::Utf16le) word = kUtf16le;
    if (encoding == TextEncoding::Utf16be) word = kUtf16be;
    return std::search(region.begin(), region.end(), word.begin(), word.end()) != region.end();
}

}  // namespace

void AddDroppedTables(sqlite_ver3& engine, std::span<const uint32_t> schemaLeaves,
                      const SchemaDialect& dialect) {
    const TextEncoding encoding = engine.Encoding();
    if (encoding == TextEncoding::None || schemaLeaves.empty()) return;
    const PageSource pages = engine.Pages();
    const size_t usable = engine.UsableSize();
    // A long statement's overflow pages went to the freelist with the record.
    std::vector<bool> freePages(pages.pageCount() + 1, false);
    for (uint32_t page : ReadFreelist(pages, engine.fileHeader.firstFreelistTrunk, usable))
        if (page < freePages.size()) freePages[page] = true;

    const std::vector<TableInfo> schema = {SchemaTable()};
    const TableAmongTables judge(schema[0], schema);
    CellCarver carver(pages, usable, encoding, judge, freePages);
    std::vector<DroppedRecord> found;
    PageBuffer buffer;
    RowScratch scratch;
    for (uint32_t page : schemaLeaves) {
        std::span<const uint8_t> bytes = pages.Page(page, buffer);
        for (const FreeRegion& region : LeafFreeRegions(bytes, page, usable, false)) {
            const size_t end = std::min<size_t>(region.end, bytes.size());
            if (region.start >= end ||
                !MayHoldTableRecord(bytes.subspan(region.start, end - region.start), encoding))
                continue;
            carver.Carve(bytes, region, true, [&](const CarvedRecord& record) {
                if (std::optional<DroppedRecord> table = TableRecord(record, encoding, scratch))
                    found.push_back(std::move(*table));
            });
        }
    }
    for (const DroppedRecord& record : found) {
        std::optional<ParsedTable> parsed = ParseCreateTable(record.sql);
        if (!parsed) continue;
        parsed->table.rootPage = record.rootPage;
        if (StillThere(engine, parsed->table)) continue;
        if (SchemaCollector(engine).Add(record.sql, record.rootPage, dialect,
                                        TableSource::Dropped) != SchemaCollector::Outcome::Stored)
            continue;
        engine.host->AddLogLine("Table " + engine.schema().tables().back().name +
                                " was dropped; its statement stands in the schema's free space");
    }
}

}  // namespace pw::format3
