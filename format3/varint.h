#pragma once
// SQLite's variable-length integer: one to nine bytes, most significant group first.
// Bytes one to eight give seven bits each and continue while their top bit is set; a
// ninth byte gives all eight bits and always ends it.
//
//   05                    5
//   81 00                 128
//   FF x 9                2^64 - 1

#include <cstddef>
#include <cstdint>

#include "core/byte_cursor.h"

namespace pw::format3 {

// Decodes at bytes[0..available); returns the bytes consumed, 0 when the varint runs
// past available (value is then left 0).
inline size_t DecodeVarint(const uint8_t* bytes, size_t available, uint64_t& value) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (i >= available) {
            value = 0;
            return 0;
        }
        v = (v << 7) | (bytes[i] & 0x7F);
        if (!(bytes[i] & 0x80)) {
            value = v;
            return i + 1;
        }
    }
    if (available < 9) {
        value = 0;
        return 0;
    }
    value = (v << 8) | bytes[8];
    return 9;
}

// Writes value in its shortest form (as SQLite always does) to out and returns the
// bytes used.
inline size_t EncodeVarint(uint64_t value, uint8_t (&out)[9]) {
    if (value > (uint64_t{1} << 56) - 1) {
        out[8] = static_cast<uint8_t>(value);
        value >>= 8;
        for (int i = 7; i >= 0; --i) {
            out[i] = static_cast<uint8_t>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        return 9;
    }
    uint8_t reversed[8];
    size_t n = 0;
    do {
        reversed[n++] = static_cast<uint8_t>((value & 0x7F) | 0x80);
        value >>= 7;
    } while (value != 0);
    reversed[0] &= 0x7F;
    for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

// A varint that begins with 0x80 adds nothing with its first byte: SQLite never writes
// one shorter than nine bytes so, and bytes that read so are not a varint it wrote.
inline bool IsShortestVarint(const uint8_t* bytes, size_t width) {
    return width == 9 || width == 1 || bytes[0] != 0x80;
}

inline uint64_t ReadVarint(ByteCursor& cursor) {
    uint64_t value = 0;
    auto rest = cursor.bytes().subspan(cursor.ok() ? cursor.position() : cursor.size());
    size_t used = DecodeVarint(rest.data(), rest.size(), value);
    if (used == 0) {
        cursor.Skip(rest.size() + 1);  // fails the cursor
        return 0;
    }
    cursor.Skip(used);
    return value;
}

}  // namespace pw::format3
