// ThreadSanitizer's settings for the window tests, built in so that every way of
// running them (ctest, the program by hand) fails on the first report.
//
// Qt's libraries are not built with the sanitizer: inside them, memory that moves
// between threads with a queued call is ordered by locks the sanitizer cannot see.
// Our own hand-overs are marked (ui/thread_handover.h); what happens wholly inside Qt
// is left out, so a race between our own frames still fails the run.
//
// One hand-over cannot be marked: the object that carries a queued or blocking call's
// functor is built by Qt's header templates inside invokeMethod, after any mark the
// caller can make, and read by the receiving thread before the functor can mark
// anything. Qt orders the two with its own lock; the sanitizer sees that order only
// when the receiver happened to be woken through the event loop's file descriptor. So
// a report whose one side is the building of that carrier is left out too; what the
// functor's captures point at is still checked.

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
           "race_top:libQt6Widgets.so.6\n"
           "race_top:QFunctorSlotObject\n";
}
#endif
