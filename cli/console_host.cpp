#include "cli/console_host.h"

#include <cstdio>

#include "cli/terminal_text.h"

namespace pw::cli {

void ConsoleHost::OnLogLine(std::string_view text) {
    // Log lines name tables and columns from the file: escaped like every printed name.
    if (echo_) std::fprintf(stderr, "%s\n", TerminalText(text).c_str());
}

void ConsoleHost::OnMessage(const MessageBox& box) {
    if (!echo_) return;
    std::fprintf(stderr, "[%s] %s\n", TerminalText(box.caption).c_str(),
                 TerminalText(box.text).c_str());
}

}  // namespace pw::cli
