#pragma once
// Start-up of the desktop program: one running copy per user, then the main window.

#include <QString>
#include <memory>

#include "ui/main_frame.h"

namespace pw::ui {

// The name of the single-instance lock (a lock file named after it).
inline constexpr const char* kInstanceName = "Global\\{PagewrightRECV_EXE_RUNNING1}";
inline constexpr const char* kAnotherInstance =
    "Another instance of application is already running";

// What the program does once the instance lock has been tried: with another copy
// running it shows kAnotherInstance (no owner window) and returns none; otherwise it
// makes the main window, shows it maximized and opens path when one is given.
std::unique_ptr<CMainFrame> StartUp(bool anotherInstanceRuns, Shell& shell,
                                    const QString& path = QString(), FrameOptions options = {});

}  // namespace pw::ui
