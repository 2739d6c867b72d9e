// The schema scan of a format 3 file: the header check, the page header pass, and the
// walk of the schema b-tree from page 1 to any depth.

#include <array>

#include "core/schema_collector.h"
#include "core/tree_walk.h"
#include "core/walk_damage.h"
#include "format3/dropped_tables.h"
#include "format3/file_header.h"
#include "format3/sqlite_ver3.h"
#include "platform/text.h"

namespace pw::format3 {
namespace {

constexpr const char* kPageSizeInvalid = "The Database page_size is invalid";
constexpr const char* kNotInForm = "The Database content is not in its appropriate form";

// Schema record columns: type, name, tbl_name, rootpage, sql.
constexpr size_t kSchemaColumns = 5;

// Diagnostics that a damaged schema could repeat for every record; each text is
// reported once, with the place it was first met.
class OnceDiagnostics {
  public:
    explicit OnceDiagnostics(Host& host) : host_(host) {}
    void Report(DiagnosticKind kind, uint64_t page, uint64_t offset, const char* text) {
        for (const std::string& shown : shown_)
            if (shown == text) return;
        shown_.emplace_back(text);
        host_.Report({kind, page, offset, text});
    }

  private:
    Host& host_;
    std::vector<std::string> shown_;
};

}  // namespace

TextEncoding sqlite_ver3::Encoding() const {
    if (utf16Text) return utf16BigEndian ? TextEncoding::Utf16be : TextEncoding::Utf16le;
    if (utf8Text) return TextEncoding::Utf8;
    return TextEncoding::None;
}

void sqlite_ver3::ScanSchema(const std::string&) {
    if (!CheckHeader()) return;
    if (!ReadPageHeaders()) return;
    if (Encoding() == TextEncoding::Utf8) host->AddLogLine("Searching File DDL ");
    ReadSchema();
}

// The header check. False ends the scan (the message has been shown).
bool sqlite_ver3::CheckHeader() {
    const DatabaseFile& file = host->file;
    std::array<uint8_t, 100> bytes{};
    // Page 1 may be newer in a log than in the file; a page size too small to hold the
    // header is reported below, from the file's own bytes.
    if (!file.Pages().ReadInPage(1, 0, bytes.data(), bytes.size()))
        file.reader->ReadAt(file.startOffset, bytes.data(), bytes.size());
    fileHeader = ParseFileHeader(bytes);
    const FileHeader& header = fileHeader;
    reservedBytes_ =
        file.reservedBytes >= 0 ? static_cast<uint8_t>(file.reservedBytes) : header.reservedBytes;

    const uint64_t pageSize = file.pageSize;
    if ((pageSize & 0xFFFF) % 512 != 0 || pageSize > 65536 || pageSize < 512) {
        // The page size field of the file header (offset 16).
        host->Report({DiagnosticKind::PageSizeInvalid, 0, 16, kPageSizeInvalid});
        return false;
    }
    const uint64_t length = file.reader->Length();
    const uint64_t databaseBytes = length > file.startOffset ? length - file.startOffset : 0;
    if (uint64_t partial = databaseBytes % pageSize) {
        host->AddLogLine("The file ends " + std::to_string(partial) + " bytes into page " +
                         std::to_string(databaseBytes / pageSize + 1) +
                         "; the rest of that page reads as zeros");
    }

    if (!utf8Text && !utf16Text) {
        TextEncoding fromHeader = EncodingFromHeader(header.textEncoding);
        if (fromHeader == TextEncoding::None) {
            BuildObjectTree(*this, false);
            return false;
        }
        utf8Text = fromHeader == TextEncoding::Utf8;
        utf16Text = !utf8Text;
        utf16BigEndian = fromHeader == TextEncoding::Utf16be;
    }
    // The signature and the header's page size were weighed by the probe against the
    // pages (or set by the user); a damaged one no longer hides intact pages.
    if (file.pageCount == 0) {
        host->Report({DiagnosticKind::NotInForm, 0, file.startOffset, kNotInForm});
        return false;
    }
    // The reserved area must leave room for the smallest usable page SQLite allows.
    if (UsableSize() < 480) reservedBytes_ = 0;
    return true;
}

bool sqlite_ver3::ReadPageHeaders() {
    const DatabaseFile& file = host->file;
    const uint64_t pages = file.pageCount;
    const bool utf8 = Encoding() == TextEncoding::Utf8;
    if (utf8) {
        host->SetProgressRange(pages / 1000);
        host->AddLogLine("File page_header is reading");
    } else {
        host->AddLogLine("Reading File page header ");
    }
    OnceDiagnostics once(*host);
    pageHeaders.clear();
    pageHeaders.reserve(pages);
    std::array<uint8_t, 112> bytes{};
    const PageSource source = file.Pages();
    for (uint64_t i = 0; i < pages; ++i) {
        const uint64_t page = i + 1;
        source.ReadInPage(page, 0, bytes.data(), bytes.size());
        PageHeader header = ReadPageHeader(bytes, page);
        // A type byte no page can have usually means a wrong page size; in a damaged
        // file it costs that page alone, so the pass goes on.
        if (utf8 && !IsAcceptedPageType(header.type))
            once.Report(DiagnosticKind::Corrupted, page, HeaderOffset(page),
                        "Error in page size or in file");
        pageHeaders.push_back(header);
        if (utf8 && i % 1000 == 0) host->SetProgressPosition(i / 1000 + 1);
        // The pass touches every page once; a mapped file need not keep them resident,
        // and letting them go as it goes keeps a large file from passing through memory.
        if (page % 4096 == 0) file.Pages().ReleaseThrough(page);
    }
    file.Pages().ReleaseThrough(pages);
    return true;
}

namespace {

// The schema's pages: the walk of its b-tree from page 1, and leaves of it that were
// found cut off from the tree. Every record's text goes to the collector.
class SchemaPages {
  public:
    explicit SchemaPages(sqlite_ver3& engine)
        : engine_(engine),
          pages_(engine.Pages()),
          usable_(engine.UsableSize()),
          encoding_(engine.Encoding()),
          collector_(engine),
          once_(*engine.host) {
        // Records that share one overflow chain would each read it whole; the schema is
        // read like a table, each overflow page giving its bytes to one record.
        payloadScratch_.ClaimPagesOnce(pages_.pageCount());
    }

    bool utf16() const { return encoding_ != TextEncoding::Utf8; }
    // The schema's leaves read so far.
    const std::vector<uint32_t>& leaves() const { return leaves_; }

    // Page 1 itself, then each subtree below it. The subtree of page 1's right child is
    // the second pass of the scan; in a UTF-8 file it names tables slightly differently.
    void Walk() {
        const SchemaDialect& right = utf16() ? kFormat3Utf16 : kFormat3Utf8RightChild;
        TreeWalk walk(pages_.pageCount());
        std::vector<uint64_t> rootChildren;
        walk.MarkVisited(1);
        VisitPage(1, rootChildren, MainDialect());
        if (!rootChildren.empty()) {
            uint64_t rightChild = rootChildren.back();
            rootChildren.pop_back();
            for (uint64_t child : rootChildren)
                walk.Run(child, [&](uint64_t p, std::vector<uint64_t>& c) {
                    return VisitPage(p, c, MainDialect());
                });
            if (!pages_.Contains(rightChild))
                once_.Report(DiagnosticKind::FormatNotSupported, 1, 0,
                             "you choose the wrong file please choose again");
            walk.Run(rightChild,
                     [&](uint64_t p, std::vector<uint64_t>& c) { return VisitPage(p, c, right); });
        }
        // The line says where objects recorded below a lost page were; the search for
        // schema pages cut off from the tree may still find them.
        damage_.brokenLinks = walk.skipped();
        DamageLine line("Schema");
        damage_.AddTo(line);
        if (line.Any()) engine_.host->AddLogLine(line.text());
    }

    // Schema leaves that no walk reached.
    void ReadLeaves(const std::vector<uint32_t>& leaves) {
        std::vector<uint64_t> none;
        // A stale copy of a schema page shares its chains with the live one.
        payloadScratch_.ClaimPagesOnce(pages_.pageCount());
        onlyNew_ = true;
        for (uint32_t page : leaves) VisitPage(page, none, MainDialect());
        onlyNew_ = false;
    }

  private:
    const SchemaDialect& MainDialect() const { return utf16() ? kFormat3Utf16 : kFormat3Utf8; }

    bool VisitPage(uint64_t page, std::vector<uint64_t>& children, const SchemaDialect& dialect) {
        std::span<const uint8_t> bytes = pages_.Page(page, pageBuffer_);
        if (bytes.empty()) {
            damage_.unreadPages.push_back(page);
            return true;
        }
        PageHeader header = ReadPageHeader(bytes, page);
        engine_.host->SetProgressRange(header.cellCount);
        if (header.IsTableLeaf()) {
            leaves_.push_back(static_cast<uint32_t>(page));
            page_ = page;
            ReadCellPointers(bytes, page, header, usable_, cells_);
            ReadFreeblocks(bytes, header, usable_, freeblocks_);
            CellExtents(cells_, freeblocks_, usable_, extents_);
            for (size_t k = 0; k < cells_.size(); ++k) {
                ProcessCell(bytes, cells_[k], extents_[k], dialect);
                engine_.host->SetProgressPosition(k + 1);
            }
        } else if (header.type == kInteriorTable) {
            ReadChildPages(bytes, page, header, usable_, cells_, children);
            // Left children outside the file are reported; page 1's right-most child has
            // a message of its own.
            for (size_t k = 0; k + 1 < children.size(); ++k)
                if (!pages_.Contains(children[k]))
                    once_.Report(DiagnosticKind::NotInForm, page, 0, kNotInForm);
        } else {
            damage_.unreadPages.push_back(page);
        }
        return true;
    }

    void ProcessCell(std::span<const uint8_t> bytes, uint32_t cell, uint32_t extent,
                     const SchemaDialect& dialect) {
        CellPayload payload = ReadCellPayload(pages_, bytes, cell, extent, CellKind::TableLeaf,
                                              usable_, payloadScratch_);
        if (!payload.ok) return;
        if (payloadScratch_.reusedPage)
            damage_.reusedOverflowPages.push_back(payloadScratch_.reusedPage);
        if (!payload.complete)
            once_.Report(DiagnosticKind::ReadFailed, page_, cell, "Error in reading");
        scratch_.Reset();
        RecordResult record =
            DecodeRecord(payload.bytes, payload.complete, encoding_, kSchemaColumns, scratch_);
        const auto& values = scratch_.values;
        uint32_t rootPage = values.size() > 3 && values[3].kind == ValueKind::Integer
                                ? static_cast<uint32_t>(values[3].integer)
                                : 0;
        std::string_view text;
        std::string raw;
        if (record.ok && values.size() == kSchemaColumns && values[4].kind == ValueKind::Text) {
            text = values[4].bytes;
        } else if (record.ok && values.size() == kSchemaColumns &&
                   values[4].kind == ValueKind::Null && values[0].kind == ValueKind::Text &&
                   values[0].bytes == "index") {
            return;  // an automatic index: no statement to read
        } else {
            // A record whose header is damaged: search its whole body for a statement.
            const uint8_t* body = payload.bytes.data();
            if (utf16())
                AppendUtf16AsUtf8(raw, body, payload.bytes.size(),
                                  encoding_ == TextEncoding::Utf16be);
            else
                raw.assign(reinterpret_cast<const char*>(body), payload.bytes.size());
            text = raw;
        }
        engine_.schemaTextLength = text.size();
        switch (onlyNew_ ? collector_.AddIfNew(text, rootPage, dialect)
                         : collector_.Add(text, rootPage, dialect)) {
            case SchemaCollector::Outcome::NoKeyword:
                once_.Report(DiagnosticKind::Corrupted, page_, cell,
                             "Endian descriptor is corrupted or file is corrupted");
                break;
            case SchemaCollector::Outcome::Incomplete:
                once_.Report(DiagnosticKind::Corrupted, page_, cell, "File is corrupted");
                break;
            default:
                break;
        }
    }

    sqlite_ver3& engine_;
    const PageSource pages_;
    const size_t usable_;
    const TextEncoding encoding_;
    SchemaCollector collector_;
    OnceDiagnostics once_;
    PageBuffer pageBuffer_;
    PayloadScratch payloadScratch_;
    RowScratch scratch_;
    std::vector<uint16_t> cells_, freeblocks_;
    std::vector<uint32_t> extents_;
    std::vector<uint32_t> leaves_;
    uint64_t page_ = 0;     // the leaf whose cells are being read, for what is reported
    bool onlyNew_ = false;  // reading pages no walk reached: statements listed already are left out
    WalkDamage damage_;
};

}  // namespace

void sqlite_ver3::ReadSchema() {
    SchemaPages schema(*this);
    schema.Walk();
    // Before the cut-off pages are sorted: a freelist page whose records fit a dropped
    // table is that table's, not one that fits no table.
    AddDroppedTables(*this, schema.leaves(), schema.utf16() ? kFormat3Utf16 : kFormat3Utf8);
    RecoverOrphanPages(
        *this, orphans, [&] { return FindOrphanPages(*this); },
        [&](const std::vector<uint32_t>& leaves) { schema.ReadLeaves(leaves); },
        schema.utf16() ? kFormat3Utf16 : kFormat3Utf8);
    BuildObjectTree(*this, schema.utf16());
}

}  // namespace pw::format3
