#pragma once
// The window's look, chosen by the "ApplicationLook" value of the program's settings
// (210 to 218; anything else, and no value at all, is 215, the blue look). The value
// in use is written back.

class QWidget;

namespace pw::ui {

inline constexpr const char* kSettingsOrganisation = "Pagewrightv18.0";
inline constexpr const char* kSettingsApplication = "Pagewright v18.0";
inline constexpr const char* kLookValue = "ApplicationLook";
inline constexpr int kDefaultLook = 215;

// Reads the value, gives the window the look's colours, writes the value back; returns it.
int ApplyApplicationLook(QWidget& window);

}  // namespace pw::ui
