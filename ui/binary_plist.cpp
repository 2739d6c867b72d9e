/*
 * Turns the bytes of a binary property list into indented text. DescribeBinaryPlist checks the
 * magic and the minimum size, and ReadTrailer parses and validates the last 32 bytes. A PlistText
 * then walks the object graph from the top object, and each writer appends to one output string.
 * Every byte read goes through Read with an explicit end, and counts pass Fits before any item is
 * touched. Full makes the size limit sticky: once it is set, every loop stops, and Take adds a
 * line saying text was left out.
 */
#include "ui/binary_plist.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace pw::ui {
namespace {

constexpr size_t kTrailerSize = 32;
// Data objects show this many bytes of hex.
constexpr size_t kDataShown = 64;
// Seconds from 1970-01-01 to 2001-01-01, where plist dates count from.
constexpr int64_t kPlistEpoch = 978307200;

// The trailer fields as ReadTrailer reads them; offsetSize and refSize are 1 to 8 once it returns
// true.
struct Trailer {
    uint8_t offsetSize = 0;
    uint8_t refSize = 0;
    uint64_t objects = 0;
    uint64_t top = 0;
    uint64_t tableStart = 0;
};

class PlistText {
  public:
    PlistText(std::string_view bytes, const Trailer& trailer) : bytes_(bytes), trailer_(trailer) {}

    std::string Take(uint64_t top) {
        Object(top, 0);
        // Loops stop at the limit but still close their brackets and quotes, so the note follows a
        // shortened but closed structure.
        if (cut_) out_.append("\n... the rest is not shown");
        out_.push_back('\n');
        return std::move(out_);
    }

  private:
    // Big-endian, size bytes (1..8) at at; false when they lie outside the objects.
    bool Read(uint64_t at, uint64_t size, uint64_t end, uint64_t& value) const {
        // at > end is tested first so that end - at cannot wrap. For example, at 10, size 4, end
        // 12 fails because 4 exceeds the 2 bytes left.
        if (size == 0 || size > 8 || at > end || size > end - at) return false;
        value = 0;
        for (uint64_t i = 0; i < size; ++i)
            value = value << 8 | static_cast<uint8_t>(bytes_[static_cast<size_t>(at + i)]);
        return true;
    }
    // Where object ref starts; objects lie between the magic and the offset table.
    bool OffsetOf(uint64_t ref, uint64_t& offset) const {
        if (ref >= trailer_.objects) return false;
        // Because ref < objects, and ReadTrailer checked that objects entries fit before the
        // trailer, this product cannot overflow and the entry lies inside the table.
        if (!Read(trailer_.tableStart + ref * trailer_.offsetSize, trailer_.offsetSize,
                  bytes_.size() - kTrailerSize, offset))
            return false;
        // An offset below tableStart also keeps the marker byte that Object reads there inside
        // bytes.
        return offset >= kBinaryPlistMagic.size() && offset < trailer_.tableStart;
    }
    // The count of an object whose marker's low nibble is low, at: the byte after the
    // marker; moves at past an integer that holds it.
    bool Count(uint8_t low, uint64_t& at, uint64_t& count) const {
        // A low nibble of 0 to 14 is the count itself; 15 means an integer object of 1, 2, 4 or 8
        // bytes follows. For 0x5F 0x10 0x2A the count is 42 and at moves two bytes on.
        if (low != 0xF) {
            count = low;
            return true;
        }
        uint64_t marker = 0;
        if (!Read(at, 1, trailer_.tableStart, marker) || (marker >> 4) != 0x1 || (marker & 0xF) > 3)
            return false;
        const uint64_t size = uint64_t{1} << (marker & 0xF);
        if (!Read(at + 1, size, trailer_.tableStart, count)) return false;
        at += 1 + size;
        return true;
    }
    // count items of itemSize bytes from at fit before the offset table.
    bool Fits(uint64_t at, uint64_t count, uint64_t itemSize) const {
        // Dividing, instead of multiplying count by itemSize, cannot overflow; itemSize is 1, 2 or
        // refSize, never zero.
        return at <= trailer_.tableStart && count <= (trailer_.tableStart - at) / itemSize;
    }

    void Indent(int depth) { out_.append(static_cast<size_t>(depth) * 2, ' '); }
    bool Full() {
        if (out_.size() >= kPlistTextLimit) cut_ = true;
        return cut_;
    }
    void Bad(const char* what) { out_.append("<").append(what).append(">"); }

    void Object(uint64_t ref, int depth) {
        // The size check comes first so nothing more is written once cut. A bad reference is told
        // before the depth test, so it shows even deep down.
        if (Full()) return;
        uint64_t at = 0;
        if (!OffsetOf(ref, at)) return Bad("bad reference");
        if (depth > kPlistDepth) {
            out_.append("...");
            return;
        }
        const auto marker = static_cast<uint8_t>(bytes_[static_cast<size_t>(at)]);
        const uint8_t low = marker & 0xF;
        ++at;
        switch (marker >> 4) {
            case 0x0:
                // Any other 0x0n marker, such as 0x0F, is told as null.
                out_.append(marker == 0x08 ? "false" : marker == 0x09 ? "true" : "null");
                return;
            case 0x1:
                return Integer(at, low);
            case 0x2:
                return Real(at, low);
            case 0x3:
                return Date(at, marker);
            case 0x8: {
                uint64_t uid = 0;
                // A UID takes low + 1 bytes. Read refuses more than eight, so a UID of 9 to 16
                // bytes is told as bad.
                if (!Read(at, uint64_t{low} + 1, trailer_.tableStart, uid)) return Bad("bad UID");
                out_.append("UID(" + std::to_string(uid) + ")");
                return;
            }
        }
        uint64_t count = 0;
        if (!Count(low, at, count)) return Bad("bad size");
        switch (marker >> 4) {
            case 0x4:
                return Data(at, count);
            case 0x5:
                return Ascii(at, count);
            case 0x6:
                return Utf16(at, count);
            case 0xA:
            case 0xC:
                return Items(at, count, depth, marker >> 4 == 0xC ? "set" : nullptr);
            case 0xD:
                return Dictionary(at, count, depth);
        }
        // Kinds 0x7, 0x9, 0xB, 0xE and 0xF end here, but only after their size has been read, so a
        // broken size is told as bad size first.
        Bad("unknown object");
    }

    void Integer(uint64_t at, uint8_t low) {
        // low 0 to 4 gives 1, 2, 4, 8 or 16 bytes. For example, 0x12 followed by FF FF FF FF
        // prints 4294967295, while 0x13 followed by eight FF bytes prints -1.
        if (low > 4) return Bad("bad integer");
        const uint64_t size = uint64_t{1} << low;
        uint64_t value = 0;
        // A 16-byte integer holds its value in the low eight bytes.
        if (!Read(at + (size > 8 ? size - 8 : 0), size > 8 ? 8 : size, trailer_.tableStart, value))
            return Bad("bad integer");
        // Eight bytes and more are signed; fewer are not.
        out_.append(size >= 8 ? std::to_string(static_cast<int64_t>(value))
                              : std::to_string(value));
    }

    // Read has already put the bytes in value order, so copying the bits into a float or double
    // gives the stored number on any host. Only low 2 (4 bytes) and low 3 (8 bytes) are accepted.
    bool Double(uint64_t at, uint8_t low, double& value) const {
        uint64_t raw = 0;
        if (low == 2 && Read(at, 4, trailer_.tableStart, raw)) {
            const auto bits = static_cast<uint32_t>(raw);
            float single = 0;
            std::memcpy(&single, &bits, sizeof single);
            value = single;
            return true;
        }
        if (low != 3 || !Read(at, 8, trailer_.tableStart, raw)) return false;
        std::memcpy(&value, &raw, sizeof value);
        return true;
    }

    void Real(uint64_t at, uint8_t low) {
        double value = 0;
        if (!Double(at, low, value)) return Bad("bad real");
        char buffer[40];
        // Seventeen significant digits are enough to give back the exact double.
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        out_.append(buffer);
    }

    void Date(uint64_t at, uint8_t marker) {
        double elapsed = 0;
        if (marker != 0x33 || !Double(at, 3, elapsed)) return Bad("bad date");
        // Years 1 to 9999 only; anything else is told as its number.
        if (!std::isfinite(elapsed) || std::fabs(elapsed) > 2.5e11) {
            out_.append("date(" + std::to_string(elapsed) + ")");
            return;
        }
        using namespace std::chrono;
        const auto unix =
            sys_seconds(seconds{kPlistEpoch + static_cast<int64_t>(std::floor(elapsed))});
        const auto day = floor<days>(unix);
        const year_month_day date(day);
        // unix - day is never negative after floor<days>, so hours, minutes and seconds are all in
        // range.
        const hh_mm_ss time(unix - day);
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC",
                      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()),
                      static_cast<long long>(time.hours().count()),
                      static_cast<long long>(time.minutes().count()),
                      static_cast<long long>(time.seconds().count()));
        out_.append(buffer);
    }

    void Data(uint64_t at, uint64_t count) {
        if (!Fits(at, count, 1)) return Bad("bad data");
        out_.push_back('<');
        char buffer[4];
        // At most 64 bytes are shown. For example, 100 bytes give 128 hex digits, then ..., then
        // (100 bytes).
        for (uint64_t i = 0; i < count && i < kDataShown; ++i) {
            std::snprintf(buffer, sizeof buffer, "%02X",
                          static_cast<uint8_t>(bytes_[static_cast<size_t>(at + i)]));
            out_.append(buffer);
        }
        if (count > kDataShown) out_.append("...");
        out_.append("> (" + std::to_string(count) + (count == 1 ? " byte)" : " bytes)"));
    }

    void Ascii(uint64_t at, uint64_t count) {
        if (!Fits(at, count, 1)) return Bad("bad string");
        text_.clear();
        // Fits checked the whole count before Shown shortens it, so the substring lies inside
        // bytes.
        AppendStoredText(text_, bytes_.substr(static_cast<size_t>(at), Shown(count)));
        Quoted();
    }

    void Utf16(uint64_t at, uint64_t count) {
        if (!Fits(at, count, 2)) return Bad("bad string");
        text_.clear();
        // Shown counts UTF-16 units, so the byte length passed is twice that.
        AppendUtf16AsUtf8(text_, reinterpret_cast<const uint8_t*>(bytes_.data() + at),
                          Shown(count) * 2, true);
        Quoted();
    }

    // A string longer than the whole text may be would be cut anyway.
    static size_t Shown(uint64_t count) {
        return static_cast<size_t>(std::min<uint64_t>(count, kPlistTextLimit));
    }
    // text_ in quotes: quotes, backslashes and control characters escaped.
    void Quoted() {
        out_.push_back('"');
        char buffer[8];
        for (size_t i = 0; i < text_.size() && !Full(); ++i) {
            const auto byte = static_cast<uint8_t>(text_[i]);
            if (byte == '"' || byte == '\\') {
                out_.push_back('\\');
                out_.push_back(static_cast<char>(byte));
            } else if (byte < 0x20 || byte == 0x7F) {
                std::snprintf(buffer, sizeof buffer, "\\u%04X", byte);
                out_.append(buffer);
            } else {
                out_.push_back(static_cast<char>(byte));
            }
        }
        out_.push_back('"');
    }

    void Items(uint64_t at, uint64_t count, int depth, const char* kind) {
        if (!Fits(at, count, trailer_.refSize)) return Bad("bad array");
        // A set is told like an array, with the word set before its bracket.
        if (kind) out_.append(kind).push_back(' ');
        if (count == 0) {
            out_.append("[]");
            return;
        }
        out_.append("[\n");
        for (uint64_t i = 0; i < count && !Full(); ++i) {
            uint64_t ref = 0;
            // Fits has shown that every reference lies before the offset table, so this read stays
            // inside the objects.
            Read(at + i * trailer_.refSize, trailer_.refSize, trailer_.tableStart, ref);
            Indent(depth + 1);
            Object(ref, depth + 1);
            out_.append(i + 1 < count ? ",\n" : "\n");
        }
        Indent(depth);
        out_.push_back(']');
    }

    void Dictionary(uint64_t at, uint64_t count, int depth) {
        // count > UINT64_MAX / 2 is rejected first so that count * 2 cannot wrap; keys and values
        // each take count references.
        if (count > UINT64_MAX / 2 || !Fits(at, count * 2, trailer_.refSize))
            return Bad("bad dictionary");
        if (count == 0) {
            out_.append("{}");
            return;
        }
        out_.append("{\n");
        // All keys come first, then all values, so key i pairs with the reference count places
        // further on.
        const uint64_t values = at + count * trailer_.refSize;
        for (uint64_t i = 0; i < count && !Full(); ++i) {
            uint64_t key = 0;
            uint64_t value = 0;
            Read(at + i * trailer_.refSize, trailer_.refSize, trailer_.tableStart, key);
            Read(values + i * trailer_.refSize, trailer_.refSize, trailer_.tableStart, value);
            Indent(depth + 1);
            Object(key, depth + 1);
            out_.append(": ");
            Object(value, depth + 1);
            out_.append(i + 1 < count ? ",\n" : "\n");
        }
        Indent(depth);
        out_.push_back('}');
    }

    std::string_view bytes_;
    Trailer trailer_;
    std::string out_;
    std::string text_;  // a string object's text, before it is quoted
    bool cut_ = false;
};

bool ReadTrailer(std::string_view bytes, Trailer& trailer) {
    // The caller has made sure bytes hold at least the magic, one object byte and the trailer, so
    // at cannot wrap.
    const size_t at = bytes.size() - kTrailerSize;
    auto u64 = [&](size_t from) {
        uint64_t value = 0;
        for (size_t i = 0; i < 8; ++i) value = value << 8 | static_cast<uint8_t>(bytes[from + i]);
        return value;
    };
    trailer.offsetSize = static_cast<uint8_t>(bytes[at + 6]);
    trailer.refSize = static_cast<uint8_t>(bytes[at + 7]);
    trailer.objects = u64(at + 8);
    trailer.top = u64(at + 16);
    trailer.tableStart = u64(at + 24);
    // The sizes are tested before the division below uses offsetSize, and && stops at the first
    // false test, so it never divides by zero.
    const bool sizes = trailer.offsetSize >= 1 && trailer.offsetSize <= 8 && trailer.refSize >= 1 &&
                       trailer.refSize <= 8;
    // The offset table lies between the objects and the trailer.
    return sizes && trailer.top < trailer.objects &&
           trailer.tableStart > kBinaryPlistMagic.size() && trailer.tableStart <= at &&
           trailer.objects <= (at - trailer.tableStart) / trailer.offsetSize;
}

}  // namespace

std::optional<std::string> DescribeBinaryPlist(std::string_view bytes) {
    // The minimum is 41 bytes: eight of magic, one object byte and the 32-byte trailer.
    if (bytes.size() < kBinaryPlistMagic.size() + 1 + kTrailerSize ||
        bytes.substr(0, kBinaryPlistMagic.size()) != kBinaryPlistMagic)
        return std::nullopt;
    Trailer trailer;
    if (!ReadTrailer(bytes, trailer)) return std::nullopt;
    return PlistText(bytes, trailer).Take(trailer.top);
}

}  // namespace pw::ui
