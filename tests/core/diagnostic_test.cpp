// What the engines report is data: the kind, the page and offset where it was met, and
// the words. The recording host keeps each one and the box the window shows for it.

#include <gtest/gtest.h>

#include <ostream>

#include "core/diagnostic.h"
#include "core/probe.h"
#include "tests/support/files.h"
#include "tests/support/memory_reader.h"
#include "tests/support/opened_file.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw {

void PrintTo(const Diagnostic& d, std::ostream* out) {
    *out << "{kind " << static_cast<int>(d.kind) << ", page " << d.page << ", offset " << d.offset
         << ", \"" << d.text << "\"}";
}

namespace test {
namespace {

uint16_t BigEndian16(const Bytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Every diagnostic of a file, in order, without the completion of the scan.
std::vector<Diagnostic> Reported(const OpenedForTest& file) {
    std::vector<Diagnostic> reported;
    for (const Diagnostic& d : file.host.diagnostics)
        if (d.kind != DiagnosticKind::ScanCompleted) reported.push_back(d);
    return reported;
}

TEST(Diagnostic, EachSaysWhereItWasMetAndShowsAsThePartsBox) {
    TempDir dir;
    const std::string path = dir.File("chain.db");
    CreateDatabase(path,
                   "create table t(id integer primary key, s text);"
                   "insert into t values(1, 'first');"
                   "insert into t values(2, printf('%.3000c', 'x'));"
                   "insert into t values(3, 'third');",
                   {1024});
    const Bytes sound = ReadBytes(path);

    {
        SCOPED_TRACE("an overflow chain cut after its first page");
        Bytes bytes = sound;
        // Page 2 is the table; its overflow chain starts on page 3, whose first four
        // bytes name the next page of the chain.
        for (int i = 0; i < 4; ++i) bytes[2 * 1024 + i] = 0xFF;
        // Leaf header (8 bytes) then the cell pointers; the row of rowid 2 is the second.
        const uint16_t cell = BigEndian16(bytes, 1024 + 8 + 2);
        auto file = OpenBytesForTest(bytes);
        LoadTable(*file, "t");
        // The damaged bytes start page 3 too, where a page type is read: the page
        // header pass says so at the scan, the load where the cell lies.
        EXPECT_EQ(Reported(*file),
                  (std::vector<Diagnostic>{
                      {DiagnosticKind::Corrupted, 3, 0, "Error in page size or in file"},
                      {DiagnosticKind::ReadFailed, 2, cell, "Error in reading"}}));
        EXPECT_EQ(file->MessageTexts().back(), "Pagewright v18.0: Error in reading");
    }
    {
        SCOPED_TRACE("a root page outside the file");
        auto file = OpenBytesForTest(sound);
        TableLoad load = file->engine()->LoadFor(TableIndex(*file->engine(), "t"));
        load.rootPage = 99;
        CollectingSink sink;
        file->engine()->LoadTableRows(load, sink);
        EXPECT_EQ(
            Reported(*file),
            (std::vector<Diagnostic>{{DiagnosticKind::Corrupted, 99, 0, "File is corrupted"}}));
        EXPECT_EQ(file->MessageTexts().back(), "Pagewright v18.0: File is corrupted");
    }
    {
        SCOPED_TRACE("a page size no database has");
        auto file = std::make_unique<OpenedForTest>();
        auto reader = std::make_unique<MemoryReader>(sound);
        file->settings = ProbeReader(*reader, [](const MessageBox&) {});
        file->settings.pageSize = 1000;
        file->opened.reader = std::move(reader);
        OpenDatabase(file->host, file->settings, file->opened);
        EXPECT_EQ(Reported(*file),
                  (std::vector<Diagnostic>{{DiagnosticKind::PageSizeInvalid, 0, 16,
                                            "The Database page_size is invalid"}}));
        EXPECT_EQ(file->MessageTexts().front(),
                  "File_Page_Size_Error: The Database page_size is invalid");
    }
}

// The box of each kind: the caption and icon the window has always shown for it.
TEST(Diagnostic, TheBoxOfEachKind) {
    const struct {
        DiagnosticKind kind;
        const char* caption;
        MessageIcon icon;
    } cases[] = {
        {DiagnosticKind::ReadFailed, kAppTitle, MessageIcon::None},
        {DiagnosticKind::Corrupted, kAppTitle, MessageIcon::None},
        {DiagnosticKind::PageSizeInvalid, "File_Page_Size_Error", MessageIcon::None},
        {DiagnosticKind::NotInForm, "File_Corrupted", MessageIcon::None},
        {DiagnosticKind::FormatNotSupported, "File_Format_Not_Supported", MessageIcon::None},
        {DiagnosticKind::FileLocked, "File_LOCKED", MessageIcon::None},
        {DiagnosticKind::NotParsed, "Can't be parsed", MessageIcon::None},
        {DiagnosticKind::ScanCompleted, kAppTitle, MessageIcon::Information},
        {DiagnosticKind::OutputNotWritten, kAppTitle, MessageIcon::Information},
    };
    for (const auto& c : cases) {
        const MessageBox box = DiagnosticBox({c.kind, 7, 9, "words"});
        EXPECT_EQ(box.caption, c.caption) << static_cast<int>(c.kind);
        EXPECT_EQ(box.icon, c.icon) << static_cast<int>(c.kind);
        EXPECT_EQ(box.text, "words");
        EXPECT_EQ(box.buttons, MessageButtons::Ok) << "a diagnostic asks nothing";
    }
}

}  // namespace
}  // namespace test
}  // namespace pw
