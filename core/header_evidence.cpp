#include "core/header_evidence.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/probe.h"

namespace pw {
namespace {

constexpr int64_t kSmallestPage = 512;
constexpr int64_t kLargestPage = 65536;
// A reserved count above this leaves no room for SQLite's smallest usable page.
constexpr int kMaxReserved = 255;

uint32_t U16(std::span<const uint8_t> bytes, size_t at) {
    return (uint32_t{bytes[at]} << 8) | bytes[at + 1];
}

uint32_t U32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// A varint inside [at, end): its value and length, or length 0 when it runs past end.
struct Varint {
    uint64_t value = 0;
    uint32_t length = 0;
};

Varint ReadVarint(std::span<const uint8_t> bytes, size_t at, size_t end) {
    Varint v;
    for (uint32_t i = 0; i < 9 && at + i < end; ++i) {
        uint8_t byte = bytes[at + i];
        if (i == 8) {
            v.value = (v.value << 8) | byte;
            v.length = 9;
            return v;
        }
        v.value = (v.value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) {
            v.length = i + 1;
            return v;
        }
    }
    return {};
}

// The end of the cell at cell when its payload lies wholly on the page for every
// reserved count from 0 to 255; 0 otherwise. Payloads above these sizes may spill to
// overflow pages, and where they end on the page depends on the usable size.
uint32_t CellEnd(std::span<const uint8_t> page, uint8_t type, uint32_t cell, uint32_t usable) {
    const auto smallestUsable = static_cast<int64_t>(page.size()) - kMaxReserved;
    const int64_t tableLocal = smallestUsable - 35;
    const int64_t indexLocal = (smallestUsable - 12) * 64 / 255 - 23;
    uint64_t at = cell;
    if (type == 5 || type == 2) at += 4;  // the left child's page number
    if (type == 5) {
        Varint key = ReadVarint(page, at, usable);
        return key.length ? static_cast<uint32_t>(at + key.length) : 0;
    }
    Varint size = ReadVarint(page, at, usable);
    if (!size.length) return 0;
    at += size.length;
    if (type == 13) {
        Varint rowid = ReadVarint(page, at, usable);
        if (!rowid.length) return 0;
        at += rowid.length;
    }
    const int64_t local = type == 13 ? tableLocal : indexLocal;
    if (static_cast<int64_t>(size.value) > local) return 0;
    return static_cast<uint32_t>(at + size.value);
}

}  // namespace

bool IsPageSize(int64_t size) {
    return size >= kSmallestPage && size <= kLargestPage && (size & (size - 1)) == 0;
}

PageLook LookAtPage(std::span<const uint8_t> page, size_t headerAt, uint32_t usable) {
    PageLook look;
    if (usable > page.size() || headerAt + 12 > usable) return look;
    const uint8_t type = page[headerAt];
    const bool interior = type == 2 || type == 5;
    if (!interior && type != 10 && type != 13) return look;
    const uint32_t cells = U16(page, headerAt + 3);
    uint32_t content = U16(page, headerAt + 5);
    if (content == 0) content = 65536;
    const size_t pointers = headerAt + (interior ? 12 : 8);
    // Invariant: the pointer array ends before the content area, which lies in usable.
    if (cells == 0 || pointers + 2 * size_t{cells} > content || content > usable) return look;
    uint32_t topCell = 0;
    for (uint32_t i = 0; i < cells; ++i) {
        uint32_t cell = U16(page, pointers + 2 * i);
        if (cell < content || cell + 4 > usable) return look;
        topCell = std::max(topCell, cell);
    }
    // The freeblock chain ascends inside the content area; a chain that does not is
    // no evidence for anything.
    uint32_t topFree = 0;
    for (uint32_t block = U16(page, headerAt + 1); block != 0; block = U16(page, block)) {
        if (block < std::max(content, topFree + 1) || block + 4 > usable) return look;
        topFree = block;
    }
    look.clean = true;
    look.topEnd =
        topFree > topCell ? topFree + U16(page, topFree + 2) : CellEnd(page, type, topCell, usable);
    return look;
}

namespace {

// Where the pages read for evidence lie: from the database's start, so many bytes.
struct Evidence {
    const Reader& reader;
    uint64_t start;
    uint64_t bytes;
    // Room for a page the reader does not hold whole in memory (the last one, cut by the
    // end of the file), shared by every pass over the evidence.
    std::vector<uint8_t>& buffer;
};

// The size bytes at offset: in place where the reader holds them all in memory, else
// copied into buffer, what lies past the end of the file read as zeros.
std::span<const uint8_t> BytesAt(const Reader& reader, uint64_t offset, size_t size,
                                 std::vector<uint8_t>& buffer) {
    const uint8_t* data = reader.Data();
    if (data && offset <= reader.Length() && size <= reader.Length() - offset)
        return {data + offset, size};
    buffer.resize(size);
    reader.ReadAt(offset, buffer.data(), size);
    return buffer;
}

// Reads the pages of one page size within the evidence and hands each to
// look(page number, bytes).
template <typename Look>
void ForEachEvidencePage(const Evidence& evidence, int64_t pageSize, Look&& look) {
    const Reader& reader = evidence.reader;
    const uint64_t start = evidence.start, length = reader.Length();
    if (start >= length || evidence.bytes == 0) return;
    const uint64_t end = std::min(length, start + evidence.bytes);
    uint64_t page = 1;
    for (uint64_t at = start; at < end; at += static_cast<uint64_t>(pageSize), ++page)
        look(page, BytesAt(reader, at, static_cast<size_t>(pageSize), evidence.buffer));
}

size_t HeaderAt(uint64_t page) {
    return page == 1 ? 100 : 0;
}

struct SizeScore {
    int64_t pageSize = 0;
    uint64_t cleanPages = 0;
    bool pageOneClean = false;
};

SizeScore ScorePageSize(const Evidence& evidence, int64_t pageSize) {
    SizeScore score{pageSize, 0, false};
    ForEachEvidencePage(evidence, pageSize, [&](uint64_t page, std::span<const uint8_t> b) {
        bool clean = LookAtPage(b, HeaderAt(page), static_cast<uint32_t>(b.size())).clean;
        score.cleanPages += clean;
        if (page == 1) score.pageOneClean = clean;
    });
    return score;
}

// The page size at which most pages parse cleanly; the smallest of equals, since a
// size twice the true one still parses every other page (and page 1).
SizeScore BestPageSize(const Evidence& evidence) {
    SizeScore best;
    for (int64_t size = kSmallestPage; size <= kLargestPage; size *= 2) {
        SizeScore score = ScorePageSize(evidence, size);
        if (score.cleanPages > best.cleanPages) best = score;
    }
    return best;
}

std::string PagesText(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " b-tree page" : " b-tree pages");
}

int64_t SettlePageSize(const Evidence& evidence, uint32_t field, SettledHeader& settled) {
    const uint64_t start = evidence.start;
    const int64_t fromHeader = field == 1 ? 65536 : field;
    const uint64_t length = std::max(evidence.reader.Length(), start);
    if (IsPageSize(fromHeader)) {
        SizeScore own = ScorePageSize(evidence, fromHeader);
        // Too small a size cuts page 1's cells; too large a one leaves every other page
        // unread, so half of it parses more. Neither, and a whole number of pages: the
        // header stands.
        // Half is scored only when the rest would let the header stand.
        const bool standsOtherwise =
            own.pageOneClean && (length - start) % static_cast<uint64_t>(fromHeader) == 0;
        const bool halfParsesMore =
            standsOtherwise && fromHeader > kSmallestPage &&
            ScorePageSize(evidence, fromHeader / 2).cleanPages > own.cleanPages;
        if (standsOtherwise && !halfParsesMore) return fromHeader;
        SizeScore best = BestPageSize(evidence);
        if (best.cleanPages <= own.cleanPages || best.pageSize == fromHeader) return fromHeader;
        settled.notes.push_back("Page size " + std::to_string(best.pageSize) + " inferred from " +
                                PagesText(best.cleanPages) + " (" + std::to_string(own.cleanPages) +
                                " at the header's " + std::to_string(fromHeader) + ")");
        settled.sound = false;
        return best.pageSize;
    }
    settled.sound = false;
    SizeScore best = BestPageSize(evidence);
    if (best.cleanPages == 0) {
        settled.notes.push_back("Page size cannot be inferred: no b-tree page found; header says " +
                                std::to_string(field));
        return 0;
    }
    settled.notes.push_back("Page size " + std::to_string(best.pageSize) + " inferred from " +
                            PagesText(best.cleanPages) + "; header says " + std::to_string(field));
    return best.pageSize;
}

// Where the top cell of a page ends says how many bytes were reserved after it: SQLite
// fills a page's content area downwards from the end of the usable part.
uint8_t SettleReserved(const Evidence& evidence, int64_t pageSize, uint8_t field,
                       SettledHeader& settled) {
    const auto size = static_cast<uint32_t>(pageSize);
    // Bytes reserved must leave at least 480 usable, as SQLite requires.
    const bool possible = pageSize - field >= 480;
    if (field == 0) return 0;
    std::map<uint32_t, uint64_t> votes;  // reserved count -> pages that end there
    ForEachEvidencePage(evidence, pageSize, [&](uint64_t page, std::span<const uint8_t> b) {
        PageLook look = LookAtPage(b, HeaderAt(page), size);
        if (look.clean && look.topEnd != 0 && look.topEnd <= size &&
            size - look.topEnd <= kMaxReserved)
            ++votes[size - look.topEnd];
    });
    uint64_t agree = 0, past = 0;
    std::pair<uint32_t, uint64_t> mode{0, 0};
    for (const auto& [reserved, pages] : votes) {
        if (reserved == field) agree = pages;
        if (reserved < field) past += pages;
        if (pages > mode.second) mode = {reserved, pages};
    }
    // Cells that run into the reserved tail contradict the header; so does a count
    // that leaves too little of the page.
    if (possible && past <= agree) return field;
    const uint8_t inferred = mode.second ? static_cast<uint8_t>(mode.first) : 0;
    settled.sound = false;
    settled.notes.push_back("Reserved bytes " + std::to_string(inferred) + " inferred from " +
                            (mode.second ? PagesText(mode.second) + " whose cells end there"
                                         : std::string("the pages, none of which reserves any")) +
                            "; header says " + std::to_string(field) + " (" + PagesText(past) +
                            " with cells in that tail)");
    return inferred;
}

// The first value of a schema record ("table", "index", "view", "trigger") says how
// its text is stored: its start is known, so UTF-16's byte order shows.
//
//   cell:    payload size varint, rowid varint, payload
//   payload: header size varint, one serial type varint per column, the values
uint32_t EncodingOfSchemaRecord(std::span<const uint8_t> page, uint32_t cell) {
    const size_t end = page.size();
    Varint payloadSize = ReadVarint(page, cell, end);
    Varint rowid = ReadVarint(page, cell + payloadSize.length, end);
    if (!payloadSize.length || !rowid.length) return 0;
    const size_t payload = cell + payloadSize.length + rowid.length;
    Varint headerSize = ReadVarint(page, payload, end);
    Varint type = ReadVarint(page, payload + headerSize.length, end);
    if (!headerSize.length || !type.length || headerSize.value > end || type.value > end ||
        type.value < 13 || type.value % 2 == 0)
        return 0;
    const size_t length = (type.value - 13) / 2, value = payload + headerSize.value;
    if (value + length > end) return 0;
    for (std::string_view word : {"table", "index", "view", "trigger"}) {
        if (length == word.size() && std::equal(word.begin(), word.end(), page.begin() + value))
            return 1;
        if (length != 2 * word.size()) continue;
        bool le = true, be = true;
        for (size_t i = 0; i < word.size(); ++i) {
            const uint8_t c = static_cast<uint8_t>(word[i]);
            le = le && page[value + 2 * i] == c && page[value + 2 * i + 1] == 0;
            be = be && page[value + 2 * i] == 0 && page[value + 2 * i + 1] == c;
        }
        if (le) return 2;
        if (be) return 3;
    }
    return 0;
}

// Page 1's schema records vote on the encoding when the header's field is no encoding.
uint32_t SettleEncoding(const Evidence& evidence, int64_t pageSize, uint32_t field,
                        SettledHeader& settled) {
    if (field >= 1 && field <= 3) return field;
    settled.sound = false;
    std::array<uint64_t, 4> votes{};
    std::vector<uint8_t> page;
    const int64_t size = pageSize > 0 ? pageSize : 4096;
    if (evidence.bytes >= static_cast<uint64_t>(size)) {
        page.resize(static_cast<size_t>(size));
        evidence.reader.ReadAt(evidence.start, page.data(), page.size());
    }
    if (!page.empty() && page[100] == 13 &&
        LookAtPage(page, 100, static_cast<uint32_t>(page.size())).clean) {
        const uint32_t cells = U16(page, 103);
        for (uint32_t i = 0; i < cells; ++i)
            ++votes[EncodingOfSchemaRecord(page, U16(page, 108 + 2 * i))];
    }
    uint32_t best = 1;
    for (uint32_t e = 2; e <= 3; ++e)
        if (votes[e] > votes[best]) best = e;
    static const char* const kNames[] = {"", "UTF-8", "UTF-16le", "UTF-16be"};
    settled.notes.push_back(
        std::string("Text encoding ") + kNames[best] +
        (votes[best] ? " inferred from " + std::to_string(votes[best]) + " schema records"
                     : std::string(" assumed: no schema record read")) +
        "; header says " + std::to_string(field));
    return best;
}

// The header's page count (bytes 28..31) counts only while bytes 92..95 equal the
// change counter at 24..27; a count that does not match the file is only reported,
// since the engines count pages by the file's length anyway.
void CheckPageCount(const Reader& reader, uint64_t start, const uint8_t* header, int64_t pageSize,
                    SettledHeader& settled) {
    if (pageSize <= 0 || U32(header + 92) != U32(header + 24)) return;
    const uint32_t field = U32(header + 28);
    const uint64_t bytes = reader.Length() - start;
    const uint64_t filePages = (bytes + static_cast<uint64_t>(pageSize) - 1) / pageSize;
    // Bytes after a database inside a larger file are no contradiction; fewer pages
    // than the header counts, or more in a file of its own, are.
    if (field == 0 || field == filePages || (start > 0 && field < filePages)) return;
    settled.sound = false;
    settled.notes.push_back("Page count " + std::to_string(filePages) +
                            " taken from the file size; header says " + std::to_string(field));
}

}  // namespace

SettledHeader SettleHeader(const Reader& reader, uint64_t start, uint64_t evidenceBytes) {
    //   offset  size  field
    //   16      2     page size, big-endian; 1 stands for 65536
    //   20      1     bytes reserved at the end of every page
    //   24      4     change counter
    //   28      4     page count, valid while 92..95 equal the change counter
    //   56      4     text encoding: 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    SettledHeader settled;
    std::array<uint8_t, 100> header{};
    reader.ReadAt(start, header.data(), header.size());
    std::vector<uint8_t> buffer;
    const Evidence evidence{reader, start, evidenceBytes, buffer};
    settled.pageSize = SettlePageSize(evidence, U16(header, 16), settled);
    if (settled.pageSize > 0) {
        settled.reservedBytes = SettleReserved(evidence, settled.pageSize, header[20], settled);
        CheckPageCount(reader, start, header.data(), settled.pageSize, settled);
    }
    settled.textEncoding =
        SettleEncoding(evidence, settled.pageSize, U32(header.data() + 56), settled);
    return settled;
}

bool PagesLookLikeFormat3(const Reader& reader, uint64_t start) {
    // Page 1 alone decides: this runs for every signature a search meets, and a file
    // may hold many, so it reads no more than one page of the largest size, and only
    // as far as the sizes it tries.
    std::vector<uint8_t> buffer;
    const uint8_t type = BytesAt(reader, start, 101, buffer)[100];
    if (type != 13 && type != 5) return false;
    for (int64_t size = kSmallestPage; size <= kLargestPage; size *= 2) {
        std::span<const uint8_t> bytes = BytesAt(reader, start, static_cast<size_t>(size), buffer);
        if (LookAtPage(bytes, 100, static_cast<uint32_t>(size)).clean) return true;
    }
    return false;
}

}  // namespace pw
