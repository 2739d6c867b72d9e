#pragma once
// The help page that ships with the program: a file beside the executable.

#include <QString>

namespace pw::ui {

QString DefaultHelpPagePath();

}  // namespace pw::ui
