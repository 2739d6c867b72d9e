#include "core/diagnostic.h"

namespace pw {

// kind                  box
// ReadFailed            application box (the program's title, no icon)
// Corrupted             application box
// PageSizeInvalid       own caption "File_Page_Size_Error"
// NotInForm             own caption "File_Corrupted"
// FormatNotSupported    own caption "File_Format_Not_Supported"
// FileLocked            own caption "File_LOCKED"
// NotParsed             own caption "Can't be parsed"
// ScanCompleted         notice (the program's title, information icon)
// OutputNotWritten      notice
MessageBox DiagnosticBox(const Diagnostic& diagnostic) {
    const std::string& text = diagnostic.text;
    switch (diagnostic.kind) {
        case DiagnosticKind::ReadFailed:
        case DiagnosticKind::Corrupted:
            return MessageBox::Application(text);
        case DiagnosticKind::PageSizeInvalid:
            return MessageBox::Owned("File_Page_Size_Error", text);
        case DiagnosticKind::NotInForm:
            return MessageBox::Owned("File_Corrupted", text);
        case DiagnosticKind::FormatNotSupported:
            return MessageBox::Owned("File_Format_Not_Supported", text);
        case DiagnosticKind::FileLocked:
            return MessageBox::Owned("File_LOCKED", text);
        case DiagnosticKind::NotParsed:
            return MessageBox::Owned("Can't be parsed", text);
        case DiagnosticKind::ScanCompleted:
        case DiagnosticKind::OutputNotWritten:
            break;
    }
    return MessageBox::Notice(text);
}

}  // namespace pw
