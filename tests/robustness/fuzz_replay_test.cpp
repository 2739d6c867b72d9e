// Every seed of the fuzz corpus and every input a fuzzer once found a fault with, run
// again through the same harness in the normal tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/fuzz/harness.h"
#include "tests/support/files.h"
#include "tests/support/hang_guard.h"

namespace pw::fuzz {
namespace {

namespace fs = std::filesystem;

// Lists the regular files directly inside folder, sorted by path so that inputs replay in the same
// order on every run; subfolders are not entered.
std::vector<fs::path> InputsOf(const std::string& folder) {
    std::vector<fs::path> inputs;
    std::error_code error;
    // A folder that is missing or cannot be checked gives no inputs rather than failing, so a
    // target without a regressions folder is simply skipped.
    if (!fs::is_directory(folder, error)) return inputs;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(FuzzReplay, CorpusAndRegressionsOfEveryTarget) {
    size_t replayed = 0;
    for (const TargetInfo& target : Targets()) {
        // The target's regressions folder comes first, then one corpus folder for each
        // whitespace-separated name in target.corpus: a corpus of "a b" adds corpus/a and
        // corpus/b.
        std::vector<std::string> folders = {std::string("regressions/") + target.name};
        std::istringstream corpus(target.corpus);
        for (std::string name; corpus >> name;) folders.push_back("corpus/" + name);
        for (const std::string& folder : folders) {
            for (const fs::path& input : InputsOf(std::string(PW_FUZZ_DIR) + "/" + folder)) {
                SCOPED_TRACE(input.string());
                test::Bytes bytes = test::ReadBytes(input.string());
                // Each input gets its own 60-second guard.
                test::HangGuard guard(input.string(), std::chrono::seconds(60));
                RunInput(target.target, bytes.data(), bytes.size());
                ++replayed;
            }
        }
    }
    // Only the total is checked: zero means no folder under PW_FUZZ_DIR held a single file for any
    // target.
    EXPECT_GT(replayed, 0u) << "the seed corpus is missing";
}

}  // namespace
}  // namespace pw::fuzz
