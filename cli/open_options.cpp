/*
 * Reads the options that replace what a file's header says (format, encoding, page size, offset
 * and reserved bytes) and keeps the accepted set in one static for the whole process. main calls
 * ReadOpenOverrides and then UseOpenOverrides before the command runs, and commands read the set
 * back with CommandOverrides. Each reader returns true when its option is absent and leaves a
 * message in error when the value is bad.
 */
#include "cli/open_options.h"

#include <charconv>
#include <optional>

#include "core/probe.h"
#include "platform/file.h"

namespace pw::cli {
namespace {

// A whole decimal number, nothing before or after it.
template <typename Number>
std::optional<Number> ParseNumber(const std::string& text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty string is refused too; from_chars also fails on a leading '+' or space and on
    // values outside the type's range, such as --reserved 99999999999 for an int.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

template <typename Number>
bool ReadNumber(const Arguments& arguments, const char* name, std::optional<Number>& out,
                std::string& error) {
    if (!arguments.options.count(name)) return true;
    out = ParseNumber<Number>(arguments.Option(name));
    if (!out)
        error = std::string(name) + " takes a whole number, not '" + arguments.Option(name) + "'";
    return out.has_value();
}

bool ReadFormat(const Arguments& arguments, OpenOverrides& overrides, std::string& error) {
    if (!arguments.options.count("--format")) return true;
    const std::string word = arguments.Option("--format");
    if (word == "3")
        overrides.format = FileFormat::Format3;
    else if (word == "2")
        overrides.format = FileFormat::Format2;
    else
        error = "--format takes 2 or 3, not '" + word + "'";
    return error.empty();
}

bool ReadEncoding(const Arguments& arguments, OpenOverrides& overrides, std::string& error) {
    if (!arguments.options.count("--encoding")) return true;
    const std::string word = arguments.Option("--encoding");
    // The values 1, 2 and 3 are the text encodings as the SQLite header numbers them.
    if (word == "utf8")
        overrides.textEncoding = 1;
    else if (word == "utf16le")
        overrides.textEncoding = 2;
    else if (word == "utf16be")
        overrides.textEncoding = 3;
    else
        error = "--encoding takes utf8, utf16le or utf16be, not '" + word + "'";
    return error.empty();
}

// A function-local static, so the set exists before anything asks for it and stays empty until
// UseOpenOverrides is called.
OpenOverrides& Current() {
    static OpenOverrides overrides;
    return overrides;
}

}  // namespace

bool IsOpenOption(const std::string& name) {
    for (const char* option : kOpenOptions)
        if (name == option) return true;
    return false;
}

bool ReadOpenOverrides(const Arguments& arguments, OpenOverrides& overrides, std::string& error) {
    std::optional<int64_t> pageSize;
    std::optional<uint64_t> offset;
    std::optional<int> reserved;
    if (!ReadFormat(arguments, overrides, error) || !ReadEncoding(arguments, overrides, error) ||
        !ReadNumber(arguments, "--page-size", pageSize, error) ||
        !ReadNumber(arguments, "--offset", offset, error) ||
        !ReadNumber(arguments, "--reserved", reserved, error))
        return false;
    overrides.pageSize = pageSize;
    overrides.offset = offset;
    overrides.reservedBytes = reserved;
    // A file that cannot be read is the command's to report; only its length matters here.
    uint64_t length = 0;
    if (!arguments.positional.empty())
        if (std::optional<FileStatus> status = StatPath(arguments.positional[0]))
            length = status->size;
    // An offset can only be checked against a known length, so when an offset is given and the
    // length is zero (no such file, or an empty one) the check is skipped.
    if (!overrides.offset || length > 0) error = CheckOverrides(overrides, length);
    return error.empty();
}

void UseOpenOverrides(const OpenOverrides& overrides) {
    Current() = overrides;
}

const OpenOverrides& CommandOverrides() {
    return Current();
}

}  // namespace pw::cli
