// The schema scan of a 2.1-format file: the page header table, then the walk of the
// schema table's b-tree from page 2 to any depth.
//
// A schema record has five text fields, as the table sqlite_master declares them:
// type, name, tbl_name, rootpage (decimal digits), sql. An automatic index has no sql.

#include <charconv>
#include <functional>

#include "core/schema_collector.h"
#include "core/sql_tokenizer.h"
#include "format2/cell_payload.h"
#include "format2/cell_walk.h"
#include "format2/orphan_pages.h"
#include "format2/sqlite_ver2.h"
#include "platform/text.h"

namespace pw::format2 {
namespace {

constexpr size_t kSchemaColumns = 5;

// A root page written in decimal, read in full; anything that is not a page number is 0.
uint32_t RootPageFromDigits(std::string_view digits) {
    uint32_t page = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
    return error == std::errc() && end == digits.data() + digits.size() ? page : 0;
}

// The statement of a record whose offset table is damaged: the whole record is searched
// for a keyword, the statement ends at its zero byte, and the root page is the field
// just before it (its digits end one byte, the field's zero, before the keyword).
void AddDamagedRecord(std::string_view record,
                      const std::function<void(std::string_view, uint32_t)>& add) {
    std::optional<KeywordMatch> match = FindSchemaKeyword(record);
    if (!match) return;
    size_t end = record.find('\0', match->position);
    std::string_view text = record.substr(0, end);
    size_t digitsEnd = match->position > 0 ? match->position - 1 : 0;
    size_t digitsBegin = digitsEnd;
    while (digitsBegin > 0 && record[digitsBegin - 1] >= '0' && record[digitsBegin - 1] <= '9')
        --digitsBegin;
    uint32_t rootPage = RootPageFromDigits(record.substr(digitsBegin, digitsEnd - digitsBegin));
    std::string stored;
    AppendStoredText(stored, text);
    add(stored, rootPage);
}

}  // namespace

PageSource sqlite_ver2::Pages() const {
    const DatabaseFile& file = host->file;
    const uint64_t length = file.reader ? file.reader->Length() : 0;
    const uint64_t pages = length > file.startOffset ? (length - file.startOffset) / kPageSize : 0;
    return PageSource(file.reader, file.startOffset, kPageSize, pages);
}

uint32_t sqlite_ver2::FirstFreelistPage() const {
    PageBuffer buffer;
    return format2::FirstFreelistPage(Pages().Page(1, buffer), byteOrder_);
}

void sqlite_ver2::ScanSchema(const std::string&) {
    if (!host->file.reader) return;
    PageBuffer buffer;
    byteOrder_ = ByteOrderOf(Pages().Page(1, buffer));
    ReadPageHeaders();
    WalkSchema();
    RecoverOrphanPages(
        *this, orphans, [&] { return FindOrphanPages(*this); },
        [&](const std::vector<uint32_t>& pages) { ReadSchemaPages(pages); }, kFormat2);
    BuildObjectTree(*this, false);
}

void sqlite_ver2::ReadPageHeaders() {
    const PageSource pages = Pages();
    pageHeaders2.clear();
    pageHeaders2.reserve(pages.pageCount());
    uint8_t bytes[8];
    for (uint64_t page = 1; page <= pages.pageCount(); ++page) {
        const bool read = pages.ReadInPage(page, 0, bytes, sizeof bytes);
        pageHeaders2.push_back(read ? ReadPageHeader2(bytes, byteOrder_) : PageHeader2());
    }
    // The pass touched every page once; a mapped file need not keep them resident.
    pages.ReleaseThrough(pages.pageCount());
}

// Reads one schema record into the schema.
void sqlite_ver2::ReadSchemaCell(std::span<const uint8_t> bytes, uint32_t page, uint32_t offset,
                                 SchemaReading& reading) {
    auto add = [&](std::string_view text, uint32_t rootPage) {
        if (reading.onlyNew)
            reading.collector.AddIfNew(text, rootPage, kFormat2);
        else
            reading.collector.Add(text, rootPage, kFormat2);
    };
    const PageSource pages = Pages();
    const RecordShape shape{kSchemaColumns, -1, 0};
    RowView row;
    if (!ReadRow(pages, bytes, {page, offset}, shape, false, reading.overflow, reading.scratch,
                 row))
        return;
    const std::span<const Value> fields = row.values;
    if (fields[4].kind == ValueKind::Text) {
        uint32_t rootPage =
            fields[3].kind == ValueKind::Text ? RootPageFromDigits(fields[3].bytes) : 0;
        add(fields[4].bytes, rootPage);
    } else if (fields[4].damaged) {
        CellPayload cell = ReadCellPayload(pages, bytes, offset, byteOrder_, reading.overflow);
        AddDamagedRecord(AsText(cell.data), add);
    }
    // A sound record without sql is an automatic index: nothing to list.
}

void sqlite_ver2::WalkSchema() {
    SchemaReading reading(*this);
    CellWalk walk(Pages(), byteOrder_);
    walk.Run(
        kSchemaRootPage,
        [&](std::span<const uint8_t> bytes, uint32_t page, uint32_t offset) {
            ReadSchemaCell(bytes, page, offset, reading);
            return true;
        },
        [] { return true; });
}

// Schema pages that no walk reached: each page's own cells, in chain order.
void sqlite_ver2::ReadSchemaPages(const std::vector<uint32_t>& pageNumbers) {
    SchemaReading reading(*this);
    reading.onlyNew = true;
    ForEachCellOfPages(Pages(), byteOrder_, pageNumbers,
                       [&](std::span<const uint8_t> bytes, uint32_t page, uint32_t offset) {
                           ReadSchemaCell(bytes, page, offset, reading);
                           return true;
                       });
}

}  // namespace pw::format2
