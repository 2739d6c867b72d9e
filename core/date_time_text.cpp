/*
 * Converts a stored integer or real into ISO 8601 UTC text by way of microseconds from the Unix
 * epoch. ClockOf gives each scale's unit, zero and shown precision. MicrosOf scales and
 * range-checks the value, rounding reals to that precision. AppendDateTime then splits the
 * microseconds into days and time of day, and CivilFromDays turns the days into a Gregorian date.
 * Stored is rejected before any clock is asked for.
 */
#include "core/date_time_text.h"

#include <cmath>
#include <cstdio>

namespace pw {
namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
// 0001-01-01T00:00:00 and the first moment after 9999-12-31T23:59:59.999999, as
// microseconds from the Unix epoch.
constexpr int64_t kFirstMicros = -62'135'596'800 * kMicrosPerSecond;
constexpr int64_t kEndMicros = 253'402'300'800 * kMicrosPerSecond;

struct Clock {
    int64_t unitMicros;   // one unit of the stored number
    int64_t zeroMicros;   // the clock's zero, from the Unix epoch
    int64_t shownMicros;  // the finest fraction shown
};

Clock ClockOf(TimeScale scale) {
    switch (scale) {
        case TimeScale::UnixSeconds:
            return {kMicrosPerSecond, 0, 1000};
        case TimeScale::UnixMilliseconds:
            return {1000, 0, 1000};
        case TimeScale::UnixMicroseconds:
            return {1, 0, 1};
        case TimeScale::CocoaSeconds:
            return {kMicrosPerSecond, 978'307'200 * kMicrosPerSecond, 1000};
        case TimeScale::WebKitMicroseconds:
            return {1, -11'644'473'600 * kMicrosPerSecond, 1};
        case TimeScale::JulianDay:
            // Julian day 2440587.5 is the Unix epoch.
            return {kMicrosPerDay, -210'866'760'000 * kMicrosPerSecond, 1000};
        case TimeScale::Stored:
            break;
    }
    // Stored gets a zero unit, but AppendDateTime returns before asking for its clock, so this
    // value is not used from there.
    return {0, 0, 1};
}

// Microseconds from the Unix epoch of value on clock, rounded to what is shown; false
// when outside the years written.
bool MicrosOf(const Value& value, const Clock& clock, int64_t& micros) {
    if (value.kind == ValueKind::Integer) {
        int64_t at = 0;
        // Overflow in either step, or a result outside years 1 to 9999, rejects the integer, so a
        // huge count never wraps into a plausible date.
        if (__builtin_mul_overflow(value.integer, clock.unitMicros, &at) ||
            __builtin_add_overflow(at, clock.zeroMicros, &at) || at < kFirstMicros ||
            at >= kEndMicros)
            return false;
        micros = at;
        return true;
    }
    if (value.kind != ValueKind::Real || !std::isfinite(value.real)) return false;
    // For example, 1.25 Unix seconds gives 1,250,000 microseconds. Divided by the shown 1000 that
    // is 1250 steps, written later as .250.
    const long double at =
        static_cast<long double>(value.real) * clock.unitMicros + clock.zeroMicros;
    if (at < kFirstMicros || at >= kEndMicros) return false;
    const long double steps = std::roundl(at / clock.shownMicros);
    micros = static_cast<int64_t>(steps) * clock.shownMicros;
    // Rounding can lift a moment just below the end up to kEndMicros, so the range is checked
    // again.
    return micros >= kFirstMicros && micros < kEndMicros;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    // Rounds toward negative infinity: FloorDiv(-1, kMicrosPerDay) is -1, where plain division
    // gives 0.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// The Gregorian date of a count of days from 1970-01-01 (H. Hinnant's algorithm:
// eras of 400 years, each 146,097 days, years starting on 1 March).
CivilDate CivilFromDays(int64_t days) {
    // Shifts the count so that day 0 is 0000-03-01, the start of an era; 719,468 days separate it
    // from 1970-01-01.
    days += 719'468;
    const int64_t era = FloorDiv(days, 146'097);
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // January and February belong to the year that began the previous March, hence the added one.
    return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

}  // namespace

std::string_view TimeScaleName(TimeScale scale) {
    switch (scale) {
        case TimeScale::Stored:
            return "As stored";
        case TimeScale::UnixSeconds:
            return "Unix seconds";
        case TimeScale::UnixMilliseconds:
            return "Unix milliseconds";
        case TimeScale::UnixMicroseconds:
            return "Unix microseconds";
        case TimeScale::CocoaSeconds:
            return "Apple Cocoa seconds (since 2001)";
        case TimeScale::WebKitMicroseconds:
            return "Chrome/WebKit microseconds (since 1601)";
        case TimeScale::JulianDay:
            return "Julian day";
    }
    return {};
}

bool AppendDateTime(std::string& out, const Value& value, TimeScale scale) {
    if (scale == TimeScale::Stored) return false;
    const Clock clock = ClockOf(scale);
    int64_t micros = 0;
    if (!MicrosOf(value, clock, micros)) return false;
    // Floor division keeps ofDay between 0 and one day less a microsecond, so micros of -1 gives
    // day -1 and 1969-12-31T23:59:59.999999.
    const int64_t days = FloorDiv(micros, kMicrosPerDay);
    const int64_t ofDay = micros - days * kMicrosPerDay;
    const CivilDate date = CivilFromDays(days);
    const int64_t seconds = ofDay / kMicrosPerSecond;
    const int64_t fraction = ofDay % kMicrosPerSecond;
    // Within the checked range the year has at most four digits, so the longest text, with six
    // fraction digits, fits.
    char text[40];
    int length = std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                               static_cast<long long>(date.year), date.month, date.day,
                               static_cast<long long>(seconds / 3600),
                               static_cast<long long>(seconds / 60 % 60),
                               static_cast<long long>(seconds % 60));
    // Three digits are written on millisecond clocks and six on microsecond ones; a whole second
    // prints no fraction. For example, 1500 Unix milliseconds gives 1970-01-01T00:00:01.500Z.
    if (fraction != 0 && clock.shownMicros == 1000)
        length += std::snprintf(text + length, sizeof text - length, ".%03lld",
                                static_cast<long long>(fraction / 1000));
    else if (fraction != 0)
        length += std::snprintf(text + length, sizeof text - length, ".%06lld",
                                static_cast<long long>(fraction));
    out.append(text, static_cast<size_t>(length)).push_back('Z');
    return true;
}

}  // namespace pw
