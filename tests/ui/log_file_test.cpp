/*
 * Tests the log file's name, built from a local moment without leading zeros, and its contents.
 * The file starts with a UTF-16 little-endian mark, carries a banner at each start and gets each
 * line written at once; a second start appends to the same file.
 */
#include "ui/log_file.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace pw::ui {
namespace {

// tm counts months from 0 and years from 1900; fields not set here stay zero.
std::tm Moment(int day, int month, int year, int hour, int minute, int second) {
    std::tm local{};
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return local;
}

// Each code unit goes low byte first, matching the FF FE mark that the expected bytes start with.
test::Bytes Utf16(std::u16string_view text) {
    test::Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(LogFile, NameCarriesTheMomentWithoutLeadingZeros) {
    EXPECT_EQ(LogFileName(Moment(9, 12, 2026, 8, 5, 3)), "Pagewright_log_9-12-2026-8-5-3.txt");
    EXPECT_EQ(LogFileName(Moment(31, 1, 2027, 23, 59, 0)), "Pagewright_log_31-1-2027-23-59-0.txt");
}

TEST(LogFile, MarkBannerAndLinesAsUtf16AndASecondStartAppends) {
    test::TempDir folder;
    const std::tm moment = Moment(1, 2, 2026, 3, 4, 5);
    const std::u16string banner = u"\r\n" + std::u16string(80, u'*') + u"\r\n";
    {
        LogFile log;
        ASSERT_TRUE(log.Open(folder.path(), moment));
        EXPECT_EQ(log.Path(), folder.File("Pagewright_log_1-2-2026-3-4-5.txt"));
        log.Write(" File is Parsing ");
        // Each line is in the file as soon as it is logged, before the file is closed.
        test::Bytes expected = {0xFF, 0xFE};
        // The banner is a line of 80 asterisks between CRLFs, and each logged line ends with CRLF.
        for (uint8_t b : Utf16(banner + u" File is Parsing \r\n")) expected.push_back(b);
        EXPECT_EQ(test::ReadBytes(log.Path()), expected);
    }
    LogFile again;
    // The trailing "/" yields the same file, and the expected bytes below contain the mark only
    // once, so the second start appends after the first content.
    ASSERT_TRUE(again.Open(folder.path() + "/", moment));
    again.Write("caf\xC3\xA9 \xF0\x9F\x98\x80");  // é and U+1F600 (a surrogate pair)
    again.Close();
    test::Bytes expected = {0xFF, 0xFE};
    for (uint8_t b :
         Utf16(banner + u" File is Parsing \r\n" + banner + u"caf\u00E9 \U0001F600\r\n"))
        expected.push_back(b);
    EXPECT_EQ(test::ReadBytes(again.Path()), expected);
}

TEST(LogFile, AFolderThatCannotTakeTheFileLeavesTheLogClosed) {
    LogFile log;
    // The folder does not exist, so Open returns false; the later Write must then write nothing.
    EXPECT_FALSE(log.Open("/proc/no-such-folder", Moment(1, 1, 2026, 0, 0, 0)));
    log.Write("shown only");  // no crash, nothing written
    EXPECT_FALSE(log.IsOpen());
}

}  // namespace
}  // namespace pw::ui
