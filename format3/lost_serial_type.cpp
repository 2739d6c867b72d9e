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

// An integer of value.size() bytes that SQLite would have stored in that width: not one
// that fits a narrower width, and unless allowed, not 0 or 1 (serial types 8 and 9, which
// files of schema format 4 use).
bool StoredAsInteger(std::span<const uint8_t> value, bool zeroOrOne = false) {
    const int64_t number = BigEndianSigned(value);
    if (!zeroOrOne && (number == 0 || number == 1)) return false;
    for (const auto& width : kIntegerWidths)
        if (width.bytes < value.size() && FitsInBytes(number, width.bytes)) return false;
    return true;
}

// A real SQLite would have kept as a real: a whole number that an integer holds exactly
// is stored as that integer in an INTEGER or NUMERIC column, and in a REAL column when
// it fits in 48 bits (it reads back as a real).
bool StoredAsReal(std::span<const uint8_t> value, Affinity affinity) {
    const double real = std::bit_cast<double>(static_cast<uint64_t>(BigEndianSigned(value)));
    if (std::isnan(real)) return false;           // SQLite stores NaN as NULL
    if (affinity == Affinity::Blob) return true;  // kept as given
    const double wholeLimit =
        affinity == Affinity::Real ? 140737488355328.0 : 9.2233720368547758e18;
    return !(real == std::trunc(real) && std::fabs(real) < wholeLimit);
}

}  // namespace

bool ReadsAsStoredText(std::span<const uint8_t> value, Affinity affinity, TextEncoding encoding) {
    if (!ReadsAsText(value, encoding, false)) return false;
    auto blank = [](uint8_t b) {
        return b == 0 || b == ' ' || b == '\t' || b == '\n' || b == '\r';
    };
    if (std::all_of(value.begin(), value.end(), blank)) return false;
    if (affinity == Affinity::Text || affinity == Affinity::Blob) return true;
    // UTF-16 units of ASCII digits carry a zero byte, which the test below allows.
    auto numeric = [](uint8_t b) {
        return b == 0 || (b >= '0' && b <= '9') || b == '+' || b == '-' || b == '.' || b == 'e' ||
               b == 'E' || b == ' ';
    };
    return !std::all_of(value.begin(), value.end(), numeric);
}

namespace {

// Every kind the bytes could be in a column of this affinity is a reading; bytes that
// could be only a blob are no evidence of a record at all. With more than one reading the
// type holds the value's place and the value is unknown.
std::optional<LostSerialType> Readings(std::span<const uint8_t> value, Affinity affinity,
                                       TextEncoding encoding) {
    std::optional<LostSerialType> only;
    int readings = 0;
    auto add = [&](uint64_t type) {
        only = LostSerialType{type, false};
        ++readings;
    };
    // A TEXT column turns numbers into text.
    if (affinity != Affinity::Text) {
        for (const auto& width : kIntegerWidths) {
            // A REAL column turns an integer beyond 48 bits into a real.
            const bool realColumnWide = affinity == Affinity::Real && width.bytes == 8;
            if (width.bytes == value.size() && !realColumnWide && StoredAsInteger(value))
                add(width.type);
        }
        if (value.size() == 8 && StoredAsReal(value, affinity)) add(7);
    }
    if (ReadsAsStoredText(value, affinity, encoding)) add(13 + 2 * value.size());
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

bool StoredAsSqliteWould(uint64_t serialType, std::span<const uint8_t> value, Affinity affinity) {
    if (serialType >= 1 && serialType <= 6) {
        // A REAL column turns an integer beyond 48 bits into a real.
        if (serialType == 6 && affinity == Affinity::Real) return false;
        return StoredAsInteger(value, true);
    }
    if (serialType == 7) return StoredAsReal(value, affinity);
    return true;
}

std::optional<LostSerialType> LostSerialTypeOf(Affinity affinity, std::span<const uint8_t> value,
                                               TextEncoding encoding) {
    if (value.empty()) return LostSerialType{0, true};
    return Readings(value, affinity, encoding);
}

}  // namespace pw::format3
