#include "cli/terminal_text.h"

#include "cli/backslash_escape.h"

namespace pw::cli {
namespace {

// Length of the well-formed UTF-8 sequence at text[i] (its first byte >= 0x80), 0 when
// there is none: overlong forms, surrogates and values past U+10FFFF are not text.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    const unsigned char second = byte(1);
    if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
    if (lead == 0xED && second >= 0xA0) return 0;  // surrogate
    if (lead == 0xF0 && second < 0x90) return 0;   // overlong
    if (lead == 0xF4 && second >= 0x90) return 0;  // past U+10FFFF
    // U+0080..U+009F are the C1 controls; 0xC2 0x9B is CSI to many terminals.
    if (lead == 0xC2 && second < 0xA0) return 0;
    return length;
}

}  // namespace

void AppendTerminalText(std::string& out, std::string_view text, LineBreaks breaks) {
    const bool keep = breaks == LineBreaks::Keep;
    size_t run = 0;  // start of the bytes not yet appended, all printable
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && (c != '\\' || keep)) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (size_t length = Utf8SequenceAt(text, i)) {
                i += length;
                continue;
            }
        }
        if (keep &&
            (c == '\t' || c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        if (!AppendShortEscape(out, c)) AppendHexEscape(out, "\\x", c);
        run = ++i;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string TerminalText(std::string_view text, LineBreaks breaks) {
    std::string out;
    AppendTerminalText(out, text, breaks);
    return out;
}

}  // namespace pw::cli
