#pragma once
// The serial type of a value whose header byte is gone (a freeblock header written over a
// cell's first four bytes takes the record's first serial type with it when the payload
// size, the rowid and the header size are one byte each), told from what is left: the
// number of bytes the value takes in the body, its column's affinity, and the bytes.
//
// SQLite stores each value in the smallest form it has and converts by affinity, which
// rules most readings out:
//
//   bytes  INTEGER / REAL / NUMERIC column      TEXT column   no type
//   0      NULL, 0 or 1                         NULL or ''    NULL, 0, 1, '' or x''
//   1-4,6  an integer of that width that fits   text          integer or text
//          in no narrower one (not 0 or 1)
//   8      an integer beyond 48 bits (never in  text          integer, real or text
//          a REAL column), or a real that is
//          not a whole number below 2^63 (2^47
//          in a REAL column): those become
//          integers
//   any    a text that does not read as a       text          text
//          number (that would have become one)
//
// Text must read as text in the file's encoding and not be blank alone. A blob is not
// taken: its bytes could be anything, so they are no evidence that a record stood there.
// Where more than one reading remains, the value is uncertain.

#include <cstdint>
#include <optional>
#include <span>

#include "core/affinity.h"
#include "format3/record.h"

namespace pw::format3 {

struct LostSerialType {
    uint64_t type = 0;
    // More than one value could have been stored: the type only holds the value's place
    // (its size), and the value must be shown as unknown.
    bool uncertain = false;
};

// value: the size bytes the value took in the body. Nothing when no value of that size
// could have been stored in the column.
std::optional<LostSerialType> LostSerialTypeOf(Affinity affinity, std::span<const uint8_t> value,
                                               TextEncoding encoding);

// Whether SQLite would have stored a number of this serial type and these bytes in a
// column of this affinity: an integer in the narrowest width that holds it, a real only
// where the column would not have made it an integer (the table above). Any other type
// passes.
bool StoredAsSqliteWould(uint64_t serialType, std::span<const uint8_t> value, Affinity affinity);

// A text SQLite would have kept as text in a column of this affinity: it reads as text,
// is not blank alone, and in a column of numeric affinity does not read as a number (it
// would have become one).
bool ReadsAsStoredText(std::span<const uint8_t> value, Affinity affinity, TextEncoding encoding);

// Whether bytes read as text in the encoding, with no control characters but tab and line
// breaks (zeroed or overwritten bytes, numbers and headers read as text are full of them);
// a text cut at the end of what is shown may end in part of a character.
bool ReadsAsText(std::span<const uint8_t> bytes, TextEncoding encoding, bool cut);

}  // namespace pw::format3
