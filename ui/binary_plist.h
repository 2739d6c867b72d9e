#pragma once
// A binary property list ("bplist00") told as indented text for the detail pane. The
// bytes come from a database anyone may have written: every offset, count and reference
// is checked against the bytes, nesting is cut at a fixed depth (which also ends a
// reference cycle) and the text at a fixed size, so no input makes the reading crash,
// loop or grow without end.
//
//   0          8   "bplist00"
//   8          ... objects, each a marker byte (high nibble kind, low nibble its size,
//                  0xF: the size follows as an integer object), then its bytes
//   ...        ... offset table: where each object starts, offsetSize bytes each
//   end - 32   32  trailer: 6 unused, offsetSize (1), refSize (1), object count (8),
//                  top object (8), offset table start (8), all big-endian
//
// Markers: 0x00 null, 0x08 false, 0x09 true, 0x1n integer of 2^n bytes, 0x2n real of
// 2^n bytes, 0x33 date (seconds from 2001-01-01 as a double), 0x4n data, 0x5n ASCII
// string, 0x6n UTF-16BE string (n units), 0x8n UID of n + 1 bytes, 0xAn array, 0xCn set,
// 0xDn dictionary (n key references, then n value references).

#include <optional>
#include <string>
#include <string_view>

namespace pw::ui {

inline constexpr std::string_view kBinaryPlistMagic = "bplist00";
// Nesting deeper than this is told as "..." (a real property list is seldom deeper
// than ten).
inline constexpr int kPlistDepth = 32;
// Text beyond this is left out, with a line that says so.
inline constexpr size_t kPlistTextLimit = 256 * 1024;

// The list as text, JSON-like: {"key": value}, [items], "strings", numbers, true, false,
// null, <hex data>, dates in UTC, UID(n). nullopt when bytes are no binary property list
// or their trailer or top object cannot be read.
std::optional<std::string> DescribeBinaryPlist(std::string_view bytes);

}  // namespace pw::ui
