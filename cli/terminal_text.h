#pragma once
// Text from the file on its way to a terminal. Names and values are data an adversary
// may have written: an ESC or OSC sequence printed as it is would drive the terminal
// (retitle it, move the cursor, rewrite lines already shown), and a tab or line break
// would split one printed record into two. So every byte that is not printable text is
// shown as an escape that the reader can tell from the text itself:
//
//   \\ backslash   \t tab   \n line feed   \r carriage return
//   \xNN  any other C0 control, DEL, a C1 control (U+0080..U+009F, both of its bytes)
//         and every byte that is not part of a well-formed UTF-8 sequence

#include <string>
#include <string_view>

namespace pw::cli {

enum class LineBreaks {
    Escape,  // one printed line per record: tab and line breaks escaped too
    Keep,    // multi-line text (a stored CREATE statement): tab, LF and CR LF stay as
             // they are, and a backslash is not escaped
};

void AppendTerminalText(std::string& out, std::string_view text,
                        LineBreaks breaks = LineBreaks::Escape);
std::string TerminalText(std::string_view text, LineBreaks breaks = LineBreaks::Escape);

}  // namespace pw::cli
