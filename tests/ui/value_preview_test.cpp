// Values told beyond their bytes: images known by their signature, JSON and property
// lists indented, and hostile property lists read without a crash, a hang or an
// unbounded text.

#include <gtest/gtest.h>

#include <random>

#include "ui/binary_plist.h"
#include "ui/value_preview.h"

namespace pw::ui::test {
namespace {

// A binary property list of objects (each encoded whole), one-byte references and
// offsets, object 0 on top.
std::string BinaryPlist(const std::vector<std::string>& objects) {
    std::string bytes(kBinaryPlistMagic);
    std::string table;
    for (const std::string& object : objects) {
        table.push_back(static_cast<char>(bytes.size()));
        bytes += object;
    }
    const size_t tableStart = bytes.size();
    bytes += table;
    std::string trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = static_cast<char>(objects.size());
    trailer[31] = static_cast<char>(tableStart);
    return bytes + trailer;
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int byte : bytes) out.push_back(static_cast<char>(byte));
    return out;
}

const std::vector<std::string> kObjects = {
    Bytes({0xD2, 1, 3, 2, 4}),  // {name: Ann, tags: [...]}
    "\x54name",
    "\x53"
    "Ann",
    "\x54tags",
    Bytes({0xA7, 5, 6, 7, 8, 9, 10, 11}),
    Bytes({0x10, 42}),
    Bytes({0x09}),
    Bytes({0x23, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}),  // 1.5
    Bytes({0x42, 1, 2}),
    Bytes({0x33, 0, 0, 0, 0, 0, 0, 0, 0}),  // the plist epoch
    Bytes({0x62, 0, 0xE9, 0xD8, 0x3D}),     // "é" and a lone high surrogate
    Bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
};

TEST(BinaryPlist, CommonObjectKindsAsIndentedText) {
    EXPECT_EQ(DescribeBinaryPlist(BinaryPlist(kObjects)),
              "{\n"
              "  \"name\": \"Ann\",\n"
              "  \"tags\": [\n"
              "    42,\n"
              "    true,\n"
              "    1.5,\n"
              "    <0102> (2 bytes),\n"
              "    2001-01-01 00:00:00 UTC,\n"
              "    \"\xC3\xA9\xEF\xBF\xBD\",\n"
              "    -1\n"
              "  ]\n"
              "}\n");
}

TEST(BinaryPlist, HostileListsEndBoundedOrAreRefused) {
    const std::string sound = BinaryPlist(kObjects);
    // Every truncation: the trailer is gone or points past the bytes.
    for (size_t size = 0; size < sound.size(); ++size)
        EXPECT_EQ(DescribeBinaryPlist(sound.substr(0, size)), std::nullopt) << size;
    // An array that holds itself twice: told to a fixed depth, within the text limit and
    // the closing brackets of the levels open when it was reached.
    const std::optional<std::string> cycle =
        DescribeBinaryPlist(BinaryPlist({Bytes({0xA2, 0, 0})}));
    ASSERT_TRUE(cycle);
    EXPECT_LE(cycle->size(), kPlistTextLimit + 4096);
    EXPECT_NE(cycle->find("..."), std::string::npos);
    // Counts far beyond the bytes, references past the table, unknown markers.
    for (const std::string& object :
         {Bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
          Bytes({0xDF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
          Bytes({0x5F, 0x10, 200}), Bytes({0xA1, 9}), Bytes({0x70}), Bytes({0x1F, 0}),
          Bytes({0x23, 1})}) {
        const std::optional<std::string> text = DescribeBinaryPlist(BinaryPlist({object}));
        ASSERT_TRUE(text);
        EXPECT_NE(text->find('<'), std::string::npos) << *text;
    }
    // Random bytes over a sound list: any answer, quickly, and bounded.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = sound;
        for (int flips = 0; flips < 4; ++flips)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        if (const std::optional<std::string> text = DescribeBinaryPlist(bytes)) {
            ASSERT_LE(text->size(), kPlistTextLimit + 4096);
        }
    }
}

TEST(ValuePreview, ImagesByTheirSignature) {
    const struct {
        std::string bytes;
        ImageFormat format;
    } kCases[] = {
        {"\x89PNG\r\n\x1A\n....", ImageFormat::Png},
        {"\xFF\xD8\xFF\xE0", ImageFormat::Jpeg},
        {"GIF89a..", ImageFormat::Gif},
        {"GIF87a..", ImageFormat::Gif},
        {"BM" + std::string(30, '\0'), ImageFormat::Bmp},
        {"BM", ImageFormat::None},  // too short for a bitmap's header: a word
        {"\x89PNX", ImageFormat::None},
        {"", ImageFormat::None},
    };
    for (const auto& c : kCases) EXPECT_EQ(ImageFormatOf(c.bytes), c.format) << c.bytes;
}

TEST(ValuePreview, JsonAndPropertyListsIndentedOthersLeft) {
    const std::optional<PrettyText> json = PrettyPrinted(" {\"a\":{\"b\":null}}");
    ASSERT_TRUE(json);
    EXPECT_STREQ(json->kind, "JSON");
    EXPECT_EQ(json->text, "{\n    \"a\": {\n        \"b\": null\n    }\n}\n");
    const std::optional<PrettyText> xml = PrettyPrinted(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>k</key>"
        "<integer>7</integer></dict></plist>");
    ASSERT_TRUE(xml);
    EXPECT_STREQ(xml->kind, "XML property list");
    EXPECT_NE(xml->text.find("<plist version=\"1.0\">\n  <dict>\n    <key>k</key>\n"),
              std::string::npos)
        << xml->text;
    const std::optional<PrettyText> binary =
        PrettyPrinted(BinaryPlist({"\x53"
                                   "Ann"}));
    ASSERT_TRUE(binary);
    EXPECT_STREQ(binary->kind, "binary property list");
    EXPECT_EQ(binary->text, "\"Ann\"\n");
    for (const char* other : {"plain text", "{\"open\": ", "[1, 2", "<?xml version=\"1.0\"?><a/>",
                              "<plist><dict>", "42", "\"quoted\""})
        EXPECT_EQ(PrettyPrinted(other), std::nullopt) << other;
}

}  // namespace
}  // namespace pw::ui::test
