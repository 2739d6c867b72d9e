/*
 * Settles before a build whether the request may overwrite its output: the path is resolved, and
 * only an existing file other than the source prompts the user.
 */
#include "writer/replace_question.h"

#include <filesystem>
#include <system_error>

#include "writer/repaired_path.h"

namespace pw {

namespace fs = std::filesystem;

MessageBox ReplaceQuestion(const std::string& outputPath) {
    return MessageBox::Question("The Database File " + outputPath +
                                " Already exist.\n Exisitng file will be Deleted. Do "
                                "you want to Continue ?");
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // Any filesystem error makes this false, since exists and equivalent then return false.
    return fs::exists(a, error) && fs::exists(b, error) && fs::equivalent(a, b, error);
}

void SettleReplacement(RepairRequest& request, const std::string& sourcePath,
                       const AskQuestion& ask) {
    if (request.outputPath.empty()) request.outputPath = BuildRepairedPath(sourcePath);
    std::error_code error;
    if (!fs::exists(request.outputPath, error) || SameFile(request.outputPath, sourcePath)) {
        request.replaceExisting = false;
        return;
    }
    // Only a Yes allows replacing; any other answer leaves it false.
    request.replaceExisting = ask(ReplaceQuestion(request.outputPath)) == MessageAnswer::Yes;
}

}  // namespace pw
