#pragma once
// What an engine or the writer has to tell the user, as data: the host decides how it
// is shown (a box in the window, a line on the console, a record in the tests). The
// engine only says what kind of thing it met, where, and in which words.

#include <cstdint>
#include <string>

#include "core/messages.h"

namespace pw {

enum class DiagnosticKind {
    ReadFailed,          // bytes could not be read: the file lost them, a payload was cut
    Corrupted,           // a structure of the file is damaged
    PageSizeInvalid,     // the page size cannot be that of a database
    NotInForm,           // the file's content is not laid out as a database
    FormatNotSupported,  // the file uses a format feature this program does not read
    FileLocked,          // the file could not be opened
    NotParsed,           // the file opened but could not be parsed
    ScanCompleted,       // the schema scan has ended
    OutputNotWritten,    // the rebuilt database could not be written
};

struct Diagnostic {
    DiagnosticKind kind = DiagnosticKind::Corrupted;
    // Where it was found: the page (1-based, 0 when no page is concerned) and the byte
    // offset within it (within the file when page is 0).
    uint64_t page = 0;
    uint64_t offset = 0;
    std::string text;

    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// The box a host shows for a diagnostic: its caption and icon follow from the kind, its
// text is the diagnostic's own.
MessageBox DiagnosticBox(const Diagnostic& diagnostic);

}  // namespace pw
