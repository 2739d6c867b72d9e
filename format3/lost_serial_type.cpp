#include "format3/lost_serial_type.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/byte_cursor.h"
#include "platform/text.h"

namespace pw::format3 {
namespace {

bool IsControl(uint32_t c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

bool ReadsAsUtf8(std::span<const uint8_t> bytes, bool cut) {
    if (cut) {
        while (!bytes.empty() && (bytes.back() & 0xC0) == 0x80)
            bytes = bytes.first(bytes.size() - 1);
        if (!bytes.empty() && bytes.back() >= 0xC0) bytes = bytes.first(bytes.size() - 1);
    }
    if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return IsControl(b); }))
        return false;
    return IsValidUtf8(AsText(bytes));
}

// Every surrogate in a pair; a cut text may end in half of one.
bool ReadsAsUtf16(std::span<const uint8_t> bytes, bool bigEndian, bool cut) {
    if (bytes.size() % 2 && !cut) return false;
    bool highPending = false;
    for (ByteCursor cursor(bytes); cursor.remaining() >= 2;) {
        const uint16_t unit = bigEndian ? cursor.U16BE() : cursor.U16LE();
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        const bool low = unit >= 0xDC00 && unit < 0xE000;
        if (IsControl(unit) || low != highPending) return false;
        highPending = high;
    }
    return !highPending || cut;
}

int64_t BigEndianSigned(std::span<const uint8_t> bytes) {
    uint64_t value = (bytes[0] & 0x80) ? ~uint64_t{0} : 0;
    for (uint8_t byte : bytes) value = (value << 8) | byte;
    return static_cast<int64_t>(value);
}

bool FitsInBytes(int64_t value, size_t bytes) {
    const int64_t limit = int64_t{1} << (8 * bytes - 1);
    return value >= -limit && value < limit;
}

// The integer serial type of each width, in the order SQLite tries them.
constexpr struct {
    size_t bytes;
    uint64_t type;
} kIntegerWidths[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 5}, {8, 6}};

// An integer of value.size() bytes that SQLite would have stored in that width: not 0 or
// 1 (serial types 8 and 9), and not one that fits a narrower width.
bool StoredAsInteger(std::span<const uint8_t> value) {
    const int64_t number = BigEndianSigned(value);
    if (number == 0 || number == 1) return false;
    for (const auto& width : kIntegerWidths)
        if (width.bytes < value.size() && FitsInBytes(number, width.bytes)) return false;
    return true;
}

// A real SQLite would have kept as a real: a whole number that an integer holds exactly
// is stored as that integer in an INTEGER or NUMERIC column, and in a REAL column when
// it fits in 48 bits (it reads back as a real).
bool StoredAsReal(std::span<const uint8_t> value, Affinity affinity) {
    const double real = std::bit_cast<double>(static_cast<uint64_t>(BigEndianSigned(value)));
    if (std::isnan(real)) return false;  // SQLite stores NaN as NULL
    const double wholeLimit =
        affinity == Affinity::Real ? 140737488355328.0 : 9.2233720368547758e18;
    return !(real == std::trunc(real) && std::fabs(real) < wholeLimit);
}

std::optional<LostSerialType> Numeric(std::span<const uint8_t> value, Affinity affinity,
                                      TextEncoding encoding) {
    if (value.size() == 8) {
        // A REAL column turns an integer beyond 48 bits into a real.
        const bool integer = affinity != Affinity::Real && StoredAsInteger(value);
        const bool real = StoredAsReal(value, affinity);
        if (integer && real) return LostSerialType{7, true};
        if (integer || real) return LostSerialType{integer ? 6u : 7u, false};
    }
    for (const auto& width : kIntegerWidths)
        if (width.bytes == value.size() && width.bytes != 8 && StoredAsInteger(value))
            return LostSerialType{width.type, false};
    if (ReadsAsText(value, encoding, false)) return LostSerialType{13 + 2 * value.size(), false};
    return std::nullopt;
}

// A column without a type keeps any value as given: each kind the bytes could be is a
// reading, and bytes that could be only a blob are no evidence of a record at all.
std::optional<LostSerialType> Untyped(std::span<const uint8_t> value, TextEncoding encoding) {
    std::optional<LostSerialType> only;
    int readings = 0;
    for (const auto& width : kIntegerWidths) {
        if (width.bytes == value.size() && StoredAsInteger(value)) {
            only = LostSerialType{width.type, false};
            ++readings;
        }
    }
    if (value.size() == 8) {
        only = LostSerialType{7, false};
        ++readings;
    }
    if (ReadsAsText(value, encoding, false)) {
        only = LostSerialType{13 + 2 * value.size(), false};
        ++readings;
    }
    if (readings > 1) only->uncertain = true;
    return only;
}

}  // namespace

bool ReadsAsText(std::span<const uint8_t> bytes, TextEncoding encoding, bool cut) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return ReadsAsUtf8(bytes, cut);
        case TextEncoding::Utf16le:
        case TextEncoding::Utf16be:
            return ReadsAsUtf16(bytes, encoding == TextEncoding::Utf16be, cut);
        case TextEncoding::None:
            break;
    }
    return false;
}

std::optional<LostSerialType> LostSerialTypeOf(Affinity affinity, std::span<const uint8_t> value,
                                               TextEncoding encoding) {
    if (value.empty()) return LostSerialType{0, true};
    switch (affinity) {
        case Affinity::Integer:
        case Affinity::Real:
        case Affinity::Numeric:
            return Numeric(value, affinity, encoding);
        case Affinity::Text:
            if (ReadsAsText(value, encoding, false))
                return LostSerialType{13 + 2 * value.size(), false};
            return std::nullopt;
        case Affinity::Blob:
            break;
    }
    return Untyped(value, encoding);
}

}  // namespace pw::format3
