#pragma once
// Where the program points its user. The help is a page that ships beside the program
// (made from the README when it is built); the project has no web site or mail
// address of its own, so none is shown.

namespace pw::ui {

inline constexpr const char* kHelpFileName = "pagewright-help.html";
inline constexpr const char* kMakerNotice = "Pagewright is made by the Pagewright developers.";

}  // namespace pw::ui
