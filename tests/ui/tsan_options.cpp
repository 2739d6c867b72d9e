// ThreadSanitizer's settings for the window tests, built in so that every way of
// running them (ctest, the program by hand) fails on the first report.
//
// Qt's libraries are not built with the sanitizer: inside them, memory that moves
// between threads with a queued call is ordered by locks the sanitizer cannot see.
// Our own hand-overs are marked (ui/thread_handover.h); what happens wholly inside Qt
// is left out, so a race between our own frames still fails the run.

#include "ui/thread_handover.h"

#ifdef PW_THREAD_SANITIZER
extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1:exitcode=66:ignore_noninstrumented_modules=1";
}

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "race_top:libQt6Core.so.6\n"
           "race_top:libQt6Gui.so.6\n"
           "race_top:libQt6Widgets.so.6\n";
}
#endif
