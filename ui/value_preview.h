#pragma once
// What a value holds beyond its bytes, for the detail pane: an image it can show, or a
// structured text (JSON, a property list) it can indent for reading. Only a value's own
// bytes decide; a value too large to indent quickly is left as it is.

#include <optional>
#include <string>
#include <string_view>

namespace pw::ui {

enum class ImageFormat { None, Png, Jpeg, Gif, Bmp };

// By the format's signature at the start of bytes.
ImageFormat ImageFormatOf(std::string_view bytes);
const char* ImageFormatName(ImageFormat format);

// Values larger than this are not indented.
inline constexpr size_t kPrettyInputLimit = 4 * 1024 * 1024;

struct PrettyText {
    const char* kind = "";  // "JSON", "XML property list", "binary property list"
    std::string text;
};

// A JSON object or array, an XML or binary property list, indented; nullopt for
// anything else, and for a text that only starts like one.
std::optional<PrettyText> PrettyPrinted(std::string_view bytes);

}  // namespace pw::ui
