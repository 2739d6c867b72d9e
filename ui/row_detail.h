#pragma once
// One row told in full for the detail pane: where the row lies in the file and how it
// was found, then every value whole (a long or multi-line text as it is, a blob as its
// size and a hex dump, JSON and property lists indented as well).
//
//   Where: page 12 (file offset 45056), cell 3
//   Found: b-tree
//   Row bytes: file offset 45300, 36 bytes (page offset 244)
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
#include "core/row_provenance.h"

namespace pw::ui {

// Where a row lies: its page and cell (none for a row carved from free space), and its
// provenance (core/row_provenance.h).
struct RowPlace {
    uint32_t cell = 0;  // its index in the page, or its byte offset where cellIsOffset
    bool hasCell = true;
    bool cellIsOffset = false;
    RowProvenance provenance;
};

// Bytes of a blob shown in the hex dump; a longer blob says how much is left out.
inline constexpr size_t kHexDumpBytes = 64 * 1024;

// Sixteen bytes a line: offset, hex, and the printable ASCII of each byte.
void AppendHexDump(std::string& out, std::string_view bytes, size_t limit = kHexDumpBytes);
std::string DescribeRow(const std::vector<std::string>& headings, std::span<const Value> values,
                        const std::optional<RowPlace>& place);

}  // namespace pw::ui
