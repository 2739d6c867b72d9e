// Numbers read as date-times on the clocks files keep: each case is checked against
// SQLite's own date functions where they can say it (to the millisecond), and numbers
// out of the years 1 to 9999, or that are no numbers, are not read as dates at all.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/date_time_text.h"
#include "tests/support/sqlite_db.h"

namespace pw {
namespace {

// Starts the output with "kept:". When AppendDateTime accepts the value, the five-character prefix
// is erased and only the written date-time is left. When it refuses, the result is "kept:"
// followed by whatever was appended, so expecting exactly "kept:" checks both the refusal and that
// nothing was written.
std::string DateTime(const Value& value, TimeScale scale) {
    std::string out = "kept:";
    if (AppendDateTime(out, value, scale)) out.erase(0, 5);
    return out;
}

// SQLite's ISO 8601 text of a date-time expression, written as ours: without a
// fraction of ".000".
std::string SqliteDateTime(const std::string& expression) {
    // The expression is pasted into the SQL as text, so each case's sqlite field must be a valid
    // list of arguments for strftime. %f gives seconds with exactly three decimals.
    const auto column =
        test::QueryColumn(":memory:", "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', " + expression + ")");
    std::string text = column.at(0);
    // SQLite always writes milliseconds, for example "56.000Z", and ours leaves out a zero
    // fraction. So only ".000" is cut: "56.500Z" stays, which matches our "56.500Z".
    if (text.ends_with(".000Z")) text.replace(text.size() - 5, 5, "Z");
    return text;
}

TEST(DateTimeText, EachClockAgreesWithSqlite) {
    struct Case {
        Value value;
        TimeScale scale;
        std::string expected;
        // Empty when the case has digits finer than SQLite's milliseconds, as with the microsecond
        // cases. The SQLite comparison is then skipped.
        std::string sqlite;  // the same moment through SQLite ("": finer than it tells)
    };
    // Worked examples: WebKit 13354752000000000 µs is 13354752000 s since 1601. Minus 11644473600
    // that gives Unix 1710278400, which is 2024-03-12T21:20:00Z. Julian days start at noon, so a
    // whole day number lands on 12:00. The last case adds 0.0000001 day, which is 8.64 ms and is
    // written as .009.
    const Case cases[] = {
        {Value::Integer(1709296496), TimeScale::UnixSeconds, "2024-03-01T12:34:56Z",
         "1709296496, 'unixepoch'"},
        {Value::Real(1709296496.5), TimeScale::UnixSeconds, "2024-03-01T12:34:56.500Z",
         "1709296496.5, 'unixepoch'"},
        {Value::Integer(-1), TimeScale::UnixSeconds, "1969-12-31T23:59:59Z", "-1, 'unixepoch'"},
        {Value::Integer(951782400), TimeScale::UnixSeconds, "2000-02-29T00:00:00Z",
         "951782400, 'unixepoch'"},
        {Value::Integer(-62135596800), TimeScale::UnixSeconds, "0001-01-01T00:00:00Z",
         "-62135596800, 'unixepoch'"},
        {Value::Integer(253402300799), TimeScale::UnixSeconds, "9999-12-31T23:59:59Z",
         "253402300799, 'unixepoch'"},
        {Value::Integer(1709296496123), TimeScale::UnixMilliseconds, "2024-03-01T12:34:56.123Z",
         "1709296496123 / 1000.0, 'unixepoch'"},
        {Value::Integer(-1), TimeScale::UnixMilliseconds, "1969-12-31T23:59:59.999Z",
         "-0.001, 'unixepoch'"},
        {Value::Integer(1709296496123456), TimeScale::UnixMicroseconds,
         "2024-03-01T12:34:56.123456Z", ""},
        {Value::Integer(1709296496000000), TimeScale::UnixMicroseconds, "2024-03-01T12:34:56Z",
         "1709296496, 'unixepoch'"},
        {Value::Integer(730000000), TimeScale::CocoaSeconds, "2024-02-19T01:46:40Z",
         "730000000 + 978307200, 'unixepoch'"},
        {Value::Real(-0.25), TimeScale::CocoaSeconds, "2000-12-31T23:59:59.750Z",
         "978307200 - 0.25, 'unixepoch'"},
        {Value::Integer(13354752000000000), TimeScale::WebKitMicroseconds, "2024-03-12T21:20:00Z",
         "13354752000 - 11644473600, 'unixepoch'"},
        {Value::Integer(0), TimeScale::WebKitMicroseconds, "1601-01-01T00:00:00Z",
         "-11644473600, 'unixepoch'"},
        {Value::Integer(13354752000000001), TimeScale::WebKitMicroseconds,
         "2024-03-12T21:20:00.000001Z", ""},
        {Value::Integer(2460371), TimeScale::JulianDay, "2024-03-01T12:00:00Z", "2460371"},
        {Value::Real(2460371.25), TimeScale::JulianDay, "2024-03-01T18:00:00Z", "2460371.25"},
        {Value::Real(1721425.5), TimeScale::JulianDay, "0001-01-01T00:00:00Z", "1721425.5"},
        {Value::Real(2460371.0000001), TimeScale::JulianDay, "2024-03-01T12:00:00.009Z",
         "2460371.0000001"},
    };
    // Each failure is labelled with the scale's name and the expected text, so one failing case
    // among many can be told apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(TimeScaleName(c.scale)) + " " + c.expected);
        EXPECT_EQ(DateTime(c.value, c.scale), c.expected);
        if (!c.sqlite.empty()) {
            EXPECT_EQ(SqliteDateTime(c.sqlite), c.expected);
        }
    }
}

// Each case here must be refused: Stored never reads a moment, NULL, text and blob are not
// numbers, and the rest fall outside years 1 to 9999.
TEST(DateTimeText, WhatIsNoMomentIsKeptAsStored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Value value;
        TimeScale scale;
    };
    // The integer limits check that scaling an extreme value ends in a refusal. 253402300799.9999
    // lands in year 10000 once its fraction is rounded, so it is refused even though its whole
    // seconds fall in 9999.
    const Case cases[] = {
        {Value::Integer(1709296496), TimeScale::Stored},
        {Value::Null(), TimeScale::UnixSeconds},
        {Value::Text("1709296496"), TimeScale::UnixSeconds},
        {Value::Blob("\x01\x02"), TimeScale::UnixSeconds},
        {Value::Integer(-62135596801), TimeScale::UnixSeconds},    // the last second of year 0
        {Value::Integer(253402300800), TimeScale::UnixSeconds},    // 10000-01-01
        {Value::Real(253402300799.9999), TimeScale::UnixSeconds},  // rounds up to 10000
        {Value::Integer(INT64_MAX), TimeScale::UnixSeconds},
        {Value::Integer(INT64_MIN), TimeScale::JulianDay},
        {Value::Integer(INT64_MAX), TimeScale::UnixMicroseconds},
        {Value::Integer(-1), TimeScale::JulianDay},
        {Value::Real(nan), TimeScale::UnixSeconds},
        {Value::Real(infinity), TimeScale::CocoaSeconds},
        {Value::Real(-1e300), TimeScale::WebKitMicroseconds},
    };
    for (const Case& c : cases) {
        // Both the integer and the real fields are printed, because a case may hold either kind.
        SCOPED_TRACE(testing::Message()
                     << TimeScaleName(c.scale) << " " << c.value.integer << " " << c.value.real);
        EXPECT_EQ(DateTime(c.value, c.scale), "kept:");
    }
    // The first and last microsecond of the years written.
    EXPECT_EQ(DateTime(Value::Integer(-62135596800000000), TimeScale::UnixMicroseconds),
              "0001-01-01T00:00:00Z");
    // 253402300799999999 µs is the last microsecond of 9999-12-31, written with all six digits of
    // its fraction.
    EXPECT_EQ(DateTime(Value::Integer(253402300799999999), TimeScale::UnixMicroseconds),
              "9999-12-31T23:59:59.999999Z");
}

}  // namespace
}  // namespace pw
