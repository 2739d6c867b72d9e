// Names and values from a file on their way to a terminal: control sequences an
// adversary stored are shown escaped, never sent, and a name or value holding a tab or
// line break stays one field on one line.

#include <gtest/gtest.h>

#include "cli/json.h"
#include "cli/terminal_text.h"
#include "tests/support/cli_run.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw::test {
namespace {

using cli::LineBreaks;
using cli::TerminalText;

TEST(TerminalText, EscapesWhatIsNotPrintableText) {
    const struct {
        std::string_view in;
        std::string out;
        std::string kept;  // with LineBreaks::Keep
    } cases[] = {
        {"plain text", "plain text", "plain text"},
        {"a\\b", "a\\\\b", "a\\b"},
        {"tab\there", "tab\\there", "tab\there"},
        {"two\nlines", "two\\nlines", "two\nlines"},
        {"crlf\r\nend", "crlf\\r\\nend", "crlf\r\nend"},
        {"lone\rcr", "lone\\rcr", "lone\\rcr"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string_view("nul\0end", 7), "nul\\x00end", "nul\\x00end"},
        {"del\x7f", "del\\x7f", "del\\x7f"},
        // U+009B, CSI as a C1 control, and a raw 0x9b byte.
        {"c1\xc2\x9b"
         "31m",
         "c1\\xc2\\x9b31m", "c1\\xc2\\x9b31m"},
        {"raw\x9b", "raw\\x9b", "raw\\x9b"},
        // Well-formed UTF-8 passes: é, €, U+1F600; broken sequences do not.
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"cut\xe2\x82", "cut\\xe2\\x82", "cut\\xe2\\x82"},
        {"overlong\xc0\xaf", "overlong\\xc0\\xaf", "overlong\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80", "surrogate\\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText(c.in), c.out) << c.out;
        EXPECT_EQ(TerminalText(c.in, LineBreaks::Keep), c.kept) << c.kept;
    }
}

// JSON keeps every value exact (a parser reads back the same text) while no control a
// terminal acts on is left raw.
TEST(TerminalText, JsonStringsEscapeEveryControlAndKeepTheText) {
    const struct {
        std::string_view in;
        std::string out;
    } cases[] = {
        {"\x1b]0;t\x07", "\"\\u001b]0;t\\u0007\""},
        {"a\tb\nc\\\"", "\"a\\tb\\nc\\\\\\\"\""},
        {"del\x7f", "\"del\\u007f\""},
        {"c1\xc2\x9b", "\"c1\\u009b\""},
        // U+00A0 and U+00E9 are text; so is a long run without any escape.
        {"\xc2\xa0\xc3\xa9", "\"\xc2\xa0\xc3\xa9\""},
        {"0123456789abcdef\x1b", "\"0123456789abcdef\\u001b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::JsonString(c.in), c.out) << c.out;
}

class HostileNames : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("hostile.db");
        CreateDatabase(path_,
                       "create table \"evil\x1b]0;owned\x07\"(v text);"
                       "insert into \"evil\x1b]0;owned\x07\" values ('red\x1b[31m'), "
                       "('two' || char(10) || 'lines' || char(9) || 'tab');"
                       "create table \"tab\tname\nbreak\"(x); insert into \"tab\tname\nbreak\" "
                       "values (1);"
                       "create view \"v\x1b[2J\" as select 1;");
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(HostileNames, NoCommandSendsAControlCharacterOrSplitsALine) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> shown;  // lines that must appear as they are
    } runs[] = {
        {{"tree", path_}, {"     evil\\x1b]0;owned\\x07  [0]", "     tab\\tname\\nbreak  [1]"}},
        {{"rows", path_, "evil\x1b]0;owned\x07"}, {"red\\x1b[31m", "two\\nlines\\ttab"}},
        {{"text", path_, "v\x1b[2J"}, {"CREATE VIEW \"v\\x1b[2J\" as select 1"}},
        {{"repair", path_, "--out", dir_.File("out.db")},
         {"evil\\x1b]0;owned\\x07\t2 rows", "tab\\tname\\nbreak\t1 rows"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.arguments[0]);
        const CliResult result = RunCli(run.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        for (char c : result.out + result.err)
            EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20)
                << "control byte " << int(c);
        const std::vector<std::string> lines = result.OutLines();
        for (const std::string& line : run.shown)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
                << "missing line: " << line << "\nin:\n"
                << result.out;
    }
}

}  // namespace
}  // namespace pw::test
