#pragma once
// One row told in full for the detail pane: every value whole (a long or multi-line
// text as it is, a blob as its size and a hex dump), and where the row lies in the file.
//
//   Where: page 12 (file offset 45056), cell 3
//   id (integer): 7
//   note (text, 2 lines):
//   first line
//   second line
//   data (blob, 5 bytes):
//   0000  01 02 03 04 05                                    .....

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/row.h"

namespace pw::ui {

// Where a row lies: its page and cell, and where that page starts in the file.
struct RowPlace {
    uint32_t page = 0;
    uint32_t cell = 0;  // its index in the page, or its byte offset where cellIsOffset
    bool cellIsOffset = false;
    uint64_t pageOffset = 0;
};

// Bytes of a blob shown in the hex dump; a longer blob says how much is left out.
inline constexpr size_t kHexDumpBytes = 64 * 1024;

// Sixteen bytes a line: offset, hex, and the printable ASCII of each byte.
void AppendHexDump(std::string& out, std::string_view bytes, size_t limit = kHexDumpBytes);
std::string DescribeRow(const std::vector<std::string>& headings, std::span<const Value> values,
                        const std::optional<RowPlace>& place);

}  // namespace pw::ui
