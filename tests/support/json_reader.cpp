/*
 * Parses JSON text into a JsonValue tree by recursive descent. Parser keeps one position, at_,
 * into a string_view; Value chooses by the first character, recursing for objects and arrays, and
 * String decodes escapes; Document then allows only blanks after the value. Every error throws
 * std::runtime_error naming the byte offset where parsing stopped. Objects keep their members as
 * an ordered list, looked up by a linear search in operator[].
 */
#include "tests/support/json_reader.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/text.h"
#include "tests/support/files.h"

namespace pw::test {
namespace {

class Parser {
  public:
    // Only a view is kept, so the text must outlive the parser; ParseJson uses it within one call.
    explicit Parser(std::string_view text) : text_(text) {}

    JsonValue Document() {
        JsonValue value = Value();
        SkipBlanks();
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

  private:
    [[noreturn]] void Fail(const char* what) const {
        throw std::runtime_error("JSON: " + std::string(what) + " at " + std::to_string(at_));
    }
    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    // Skips blanks first, so callers need not.
    bool Take(char c) {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail("unexpected character");
    }
    // Does not skip blanks, and a word cut short at the end of the text fails to match because
    // substr stops there.
    bool TakeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    JsonValue Value() {
        SkipBlanks();
        if (at_ >= text_.size()) Fail("missing value");
        JsonValue value;
        const char c = text_[at_];
        if (c == '{') {
            value.type = JsonValue::Type::Object;
            ++at_;
            if (Take('}')) return value;
            do {
                // Needed because String does not skip blanks and Take(',') leaves those after the
                // comma.
                SkipBlanks();
                std::string key = String();
                Expect(':');
                // A key given twice is kept twice; operator[] finds the first.
                value.object.emplace_back(std::move(key), Value());
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            value.type = JsonValue::Type::Array;
            ++at_;
            // A trailing comma, as in [1,], sends ']' to the number branch, which finds no digits
            // and fails.
            if (Take(']')) return value;
            do value.array.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            value.type = JsonValue::Type::String;
            value.string = String();
        } else if (TakeWord("null")) {
        } else if (TakeWord("true")) {
            value.type = JsonValue::Type::Bool;
            value.boolean = true;
        } else if (TakeWord("false")) {
            value.type = JsonValue::Type::Bool;
        } else {
            // Any other character starts a number; a stray letter gives no digits and fails.
            value.type = JsonValue::Type::Number;
            std::string digits;
            while (at_ < text_.size() &&
                   std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
                digits.push_back(text_[at_++]);
            if (digits.empty()) Fail("unexpected character");
            value.number = std::strtod(digits.c_str(), nullptr);
        }
        return value;
    }

    unsigned Hex4() {
        // Four characters must remain before the hex digits are read.
        if (at_ + 4 > text_.size()) Fail("short \\u escape");
        unsigned unit =
            static_cast<unsigned>(std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16));
        at_ += 4;
        return unit;
    }

    std::string String() {
        if (at_ >= text_.size() || text_[at_] != '"') Fail("expected a string");
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // A backslash at the very end leaves the loop, and the check below reports an
            // unterminated string.
            if (at_ >= text_.size()) break;
            char e = text_[at_++];
            switch (e) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'u': {
                    char32_t cp = Hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && TakeWord("\\u")) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    out.push_back(e);
                    break;
            }
        }
        if (at_ >= text_.size()) Fail("unterminated string");
        ++at_;
        return out;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

// A value that is not an object has no members, so any key throws.
const JsonValue& JsonValue::operator[](std::string_view key) const {
    for (const auto& member : object)
        if (member.first == key) return member.second;
    throw std::runtime_error("JSON: no member " + std::string(key));
}

JsonValue ParseJson(std::string_view text) {
    return Parser(text).Document();
}

JsonValue ReadJsonFile(const std::string& path) {
    Bytes bytes = ReadBytes(path);
    // The bytes are taken as chars as they are; their encoding is not checked.
    return ParseJson({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace pw::test
