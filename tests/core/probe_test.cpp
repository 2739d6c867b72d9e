/*
 * Probing a byte source for a database is checked here: the probe finds a format 3 or format 2
 * signature, possibly after other data and in any letter case. It skips candidates whose header
 * cannot be right and fills OpenSettings with offset, page size, page count and text encoding. It
 * reports problems through a message callback. ProbeBytes runs the probe over an in-memory reader,
 * and Format3Header builds a minimal header for it; the last test goes through ProbeFile instead,
 * so it also covers missing and held files.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/probe.h"
#include "tests/support/files.h"
#include "tests/support/memory_reader.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace pw {
namespace {

using test::Bytes;

// The settings the probe returned, with message texts kept in the order they were shown so a test
// can compare the whole sequence at once.
struct Probed {
    OpenSettings settings;
    std::vector<std::string> messages;
};

Probed ProbeBytes(const Bytes& bytes) {
    Probed probed;
    test::MemoryReader reader(bytes);
    // Every box is checked here for the application title and the Information icon, so the cases
    // below only need to compare texts.
    probed.settings = ProbeReader(reader, [&](const MessageBox& box) {
        EXPECT_EQ(box.caption, kAppTitle);
        EXPECT_EQ(box.icon, MessageIcon::Information);
        probed.messages.push_back(box.text);
    });
    return probed;
}

// The signature has 15 characters and the copy stops before its terminator, so byte 15 stays zero
// from the fill. The page size goes big-endian into bytes 16 and 17 (4096 gives 0x10 then 0x00).
// Byte 59 is the low byte of the four-byte big-endian encoding field at offset 56.
Bytes Format3Header(size_t size, uint16_t pageSizeField, uint8_t encoding) {
    Bytes bytes(size, 0);
    std::string signature = "SQLite format 3";
    std::copy(signature.begin(), signature.end(), bytes.begin());
    bytes[16] = static_cast<uint8_t>(pageSizeField >> 8);
    bytes[17] = static_cast<uint8_t>(pageSizeField & 0xFF);
    bytes[59] = encoding;
    return bytes;
}

// These texts are compared verbatim, spacing and punctuation included.
const char* kNotSupported = "File Format not supported, please select file again";
const char* kNoVersion = "Version cannot be detected.Please select the version to continue";
const char* kNotInForm = "The Database content is not in its appropriate form";

// Data with no signature yields no format and a zero page size. The first message depends on size:
// 511 and 700 bytes give one text and 4000 bytes another, and each is followed by the version
// prompt.
TEST(Probe, MessagesOnFilesThatAreNoDatabase) {
    struct Case {
        Bytes bytes;
        std::vector<std::string> messages;
    } cases[] = {
        {Bytes(511, 'x'), {kNotSupported, kNoVersion}},
        {Bytes(700, 'x'), {kNotSupported, kNoVersion}},
        {Bytes(4000, 'x'), {kNotInForm, kNoVersion}},
    };
    for (const Case& c : cases) {
        Probed probed = ProbeBytes(c.bytes);
        EXPECT_EQ(probed.messages, c.messages) << c.bytes.size();
        EXPECT_EQ(probed.settings.format, FileFormat::None);
        EXPECT_EQ(probed.settings.pageSize, 0);
    }
}

// Encoding 1 reads as UTF-8, 2 as little-endian UTF-16 and 3 as big-endian UTF-16; an unknown
// value such as 9 falls back to UTF-8.
TEST(Probe, HeaderFieldsPageSizesAndEncodings) {
    struct Case {
        uint16_t pageField;
        uint8_t encoding;
        int64_t pageSize;
        bool utf8, utf16, bigEndian;
    } cases[] = {
        {4096, 1, 4096, true, false, false},
        {1, 2, 65536, false, true, false},  // 65536 is stored as 1
        {512, 3, 512, false, true, true},
        // No b-tree page behind these headers: the page size stays unknown, and with no
        // schema record to say otherwise the text is taken as UTF-8.
        {0, 1, 0, true, false, false},
        {1024, 9, 1024, true, false, false},
    };
    for (const Case& c : cases) {
        Probed probed = ProbeBytes(Format3Header(131072, c.pageField, c.encoding));
        EXPECT_TRUE(probed.messages.empty());
        EXPECT_EQ(probed.settings.format, FileFormat::Format3);
        EXPECT_EQ(probed.settings.startOffset, 0u);
        EXPECT_EQ(probed.settings.pageSize, c.pageSize);
        // The page count is the buffer length over the page size: 131072 / 4096 = 32, 131072 /
        // 65536 = 2, 131072 / 512 = 256, and 0 where the size stays unknown.
        EXPECT_EQ(probed.settings.pageCount, c.pageSize ? 131072 / c.pageSize : 0);
        EXPECT_EQ(probed.settings.utf8Text, c.utf8);
        EXPECT_EQ(probed.settings.utf16Text, c.utf16);
        EXPECT_EQ(probed.settings.utf16BigEndian, c.bigEndian);
    }
}

TEST(Probe, SignatureInsideALargerFileAndItsLimits) {
    Bytes database = Format3Header(8192, 4096, 1);
    // Found after 4096 bytes of other data, in any letter case.
    Bytes embedded(4096, 'z');
    embedded.insert(embedded.end(), database.begin(), database.end());
    // Lowering the first two letters checks that the match ignores case; the reported offset is
    // where the signature begins.
    embedded[4096] = 's';
    embedded[4097] = 'q';
    EXPECT_EQ(ProbeBytes(embedded).settings.startOffset, 4096u);

    // Not found when fewer than 512 bytes follow it.
    Bytes tail(4096, 'z');
    tail.insert(tail.end(), database.begin(), database.begin() + 512);
    EXPECT_EQ(ProbeBytes(tail).settings.format, FileFormat::None);

    // A format 2 signature at offset 300 gives format 2 with 1024-byte pages and UTF-8 text,
    // though no header field is set.
    Bytes format2(2000, 0);
    std::string signature(kFormat2Signature);
    std::copy(signature.begin(), signature.end(), format2.begin() + 300);
    Probed two = ProbeBytes(format2);
    EXPECT_EQ(two.settings.format, FileFormat::Format2);
    EXPECT_EQ(two.settings.startOffset, 300u);
    EXPECT_EQ(two.settings.pageSize, 1024);
    EXPECT_TRUE(two.settings.utf8Text);
}

// Each decoy puts a signature with an impossible header in front of a real database with 1024-byte
// pages. The probe must pass over it, so the expected offset equals the decoy's length (18, 700,
// 300, 16), and headerSound holds for the database found there.
TEST(Probe, SignaturesWhoseHeaderCannotBeRightAreSkipped) {
    test::TempDir dir;
    test::CreateDatabase(dir.File("db"), "CREATE TABLE t(a); INSERT INTO t VALUES (1)", {1024});
    const Bytes database = test::ReadBytes(dir.File("db"));
    auto after = [&](Bytes decoy) {
        decoy.insert(decoy.end(), database.begin(), database.end());
        return decoy;
    };
    Bytes signature(16, 0);
    std::string text = "SQLite format 3";
    std::copy(text.begin(), text.end(), signature.begin());
    Bytes zeroPageSize = signature;
    zeroPageSize.insert(zeroPageSize.end(), {0, 0});
    Bytes paddedDecoy = Format3Header(700, 0, 1);
    // A nonzero page size that is not a power of two.
    Bytes sizeNotAPower = Format3Header(300, 1000, 1);
    struct Case {
        const char* what;
        Bytes bytes;
        uint64_t offset;
    } cases[] = {
        {"sixteen bytes and a zero page size", after(zeroPageSize), 18},
        {"a whole header of zeros", after(paddedDecoy), 700},
        {"a page size that is no power of two", after(sizeNotAPower), 300},
        {"the signature alone", after(signature), 16},
    };
    for (const Case& c : cases) {
        Probed probed = ProbeBytes(c.bytes);
        EXPECT_EQ(probed.settings.startOffset, c.offset) << c.what;
        EXPECT_EQ(probed.settings.pageSize, 1024) << c.what;
        EXPECT_TRUE(probed.settings.headerSound) << c.what;
    }

    // With nothing better further on, the first signature is the database: its page
    // size comes from the pages.
    Bytes damaged = database;
    // Bytes 16 and 17 hold the page-size field, so clearing them is what makes headerSound false
    // below.
    damaged[16] = damaged[17] = 0;
    Probed alone = ProbeBytes(after(damaged));
    EXPECT_EQ(alone.settings.startOffset, 0u);
    EXPECT_EQ(alone.settings.pageSize, 1024);
    EXPECT_FALSE(alone.settings.headerSound);
}

TEST(Probe, FindsADatabaseAfterAHundredMegabytesQuickly) {
    // 100u << 20 is 104857600 bytes. A run of the signature's first letter makes every position a
    // candidate, so each must be turned down quickly for the probe to finish inside the 30-second
    // guard.
    Bytes big(100u << 20, 's');  // every byte could start the signature
    Bytes database = Format3Header(8192, 4096, 1);
    big.insert(big.end(), database.begin(), database.end());
    auto start = std::chrono::steady_clock::now();
    Probed probed = ProbeBytes(big);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(probed.settings.startOffset, 100u << 20);
    EXPECT_LT(seconds, 30.0);  // a hang guard, not a speed claim
}

TEST(Probe, FileMessages) {
    test::TempDir dir;
    std::vector<std::string> messages;
    auto show = [&](const MessageBox& box) { messages.push_back(box.text); };
    // A missing path yields exactly one message.
    ProbeFile(dir.File("missing"), show);
    EXPECT_EQ(messages, std::vector<std::string>{"Please select valid database file."});

    // Created without a page-size list, this database has 4096-byte pages, and the probe keeps the
    // path it was given.
    test::CreateDatabase(dir.File("db"), "CREATE TABLE t(a)");
    messages.clear();
    OpenSettings settings = ProbeFile(dir.File("db"), show);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(settings.path, dir.File("db"));
    EXPECT_EQ(settings.pageSize, 4096);

    // A mapped reader holds the file for as long as it lives.
    auto holder = OpenReader(dir.File("db"), ReaderKind::MemoryMapped);
    // The memory-mapped reader keeps its hold while holder lives, so this probe of the same file
    // reports it as in use by another process.
    ProbeFile(dir.File("db"), show);
    EXPECT_EQ(messages, std::vector<std::string>{"The database file is used by other process."});
}

}  // namespace
}  // namespace pw
