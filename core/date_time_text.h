#pragma once
// A stored number read as a moment on one of the clocks that files keep time by, written
// in UTC as ISO 8601 ("2024-03-01T12:34:56Z"). This is only a way of reading a value:
// the value itself, its exports and a rebuilt database never change.
//
//   scale                 unit            zero                 fraction shown
//   Unix seconds          1 s             1970-01-01T00:00:00  milliseconds
//   Unix milliseconds     1 ms            1970-01-01T00:00:00  milliseconds
//   Unix microseconds     1 us            1970-01-01T00:00:00  microseconds
//   Apple Cocoa seconds   1 s             2001-01-01T00:00:00  milliseconds
//   Chrome/WebKit         1 us            1601-01-01T00:00:00  microseconds
//   Julian day            86,400 s        -4713-11-24T12:00:00 milliseconds
//
// The fraction appears only when the moment is not a whole second. A real is rounded
// to the fraction shown. Dates are proleptic Gregorian, as SQLite's date functions
// count them; a moment before 0001-01-01 or after 9999-12-31 is not written.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/row.h"

namespace pw {

enum class TimeScale : uint8_t {
    Stored,
    UnixSeconds,
    UnixMilliseconds,
    UnixMicroseconds,
    CocoaSeconds,
    WebKitMicroseconds,
    JulianDay,
};

inline constexpr TimeScale kTimeScales[] = {
    TimeScale::Stored,           TimeScale::UnixSeconds,  TimeScale::UnixMilliseconds,
    TimeScale::UnixMicroseconds, TimeScale::CocoaSeconds, TimeScale::WebKitMicroseconds,
    TimeScale::JulianDay,
};

// The scale's name for a menu.
std::string_view TimeScaleName(TimeScale scale);

// Appends value read on scale and returns true; returns false, appending nothing, when
// it is no number (NULL, text, blob), when scale is Stored, or when the moment falls
// outside years 1 to 9999.
bool AppendDateTime(std::string& out, const Value& value, TimeScale scale);

}  // namespace pw
