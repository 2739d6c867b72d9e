#pragma once
// The web pages and addresses the program points to.

namespace pw::ui {

inline constexpr const char* kHelpPage = "https://pagewright.example.org/help";
inline constexpr const char* kProductPage = "https://pagewright.example.org/";
inline constexpr const char* kMakerHomePage = "https://www.pagewright.example.org/";
inline constexpr const char* kMakerSiteName = "www.pagewright.example.org";
inline constexpr const char* kSupportAddress = "support@pagewright.example.org";
inline constexpr const char* kSalesAddress = "sales@pagewright.example.org";
inline constexpr const char* kMakerNotice = "Pagewright is made by the Pagewright developers.";

}  // namespace pw::ui
