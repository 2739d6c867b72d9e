#pragma once
// What each fuzz target does with one input, kept apart from libFuzzer so that the
// normal tests can replay saved inputs through exactly the same code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pw::fuzz {

enum class Target { Open, Format3Schema, Format3Rows, Format2, Writer, Ddl };

struct TargetInfo {
    Target target;
    const char* name;    // the folder of its saved regression inputs
    const char* corpus;  // the folders of its seeds, space separated
};

const std::vector<TargetInfo>& Targets();

// Runs one input through a target. Any crash, hang or sanitizer report is a fault.
void RunInput(Target target, const uint8_t* data, size_t size);

}  // namespace pw::fuzz
