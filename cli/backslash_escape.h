#pragma once
// The backslash escapes that the printed forms share (terminal text, JSON strings), and
// the form of an escaped byte: "\" then a prefix and two hex digits ("\x1b", "\u001b"
// after a "\u00" prefix).

#include <string>

namespace pw::cli {

// Appends the short escape of c (\\, \t, \n, \r); false for any other byte.
inline bool AppendShortEscape(std::string& out, unsigned char c) {
    const char letter = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : 0;
    if (!letter) return false;
    out.push_back('\\');
    out.push_back(letter);
    return true;
}

inline void AppendHexEscape(std::string& out, const char* prefix, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.append(prefix);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
}

}  // namespace pw::cli
