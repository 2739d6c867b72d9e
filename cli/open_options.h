#pragma once
// The options every command takes to override the probe: --format 2|3, --offset N,
// --page-size N, --reserved N, --encoding utf8|utf16le|utf16be.

#include <string>

#include "cli/arguments.h"
#include "core/open_settings.h"

namespace pw::cli {

// The option names, for the argument parser and each command's list.
inline constexpr const char* kOpenOptions[] = {"--format", "--page-size", "--reserved",
                                               "--encoding", "--offset"};
bool IsOpenOption(const std::string& name);

// Reads the options of arguments into overrides and checks them against the file
// (the first positional argument). False, with the reason in error, when a value is
// malformed or cannot be right for that file.
bool ReadOpenOverrides(const Arguments& arguments, OpenOverrides& overrides, std::string& error);

// The overrides of this run, as main read them: every command opens its file with them.
void UseOpenOverrides(const OpenOverrides& overrides);
const OpenOverrides& CommandOverrides();

}  // namespace pw::cli
