#pragma once
// An existing output is replaced only when the user agrees. The front end asks before the
// build starts, so that no build waits on a question: the answer goes into the request.

#include <functional>
#include <string>

#include "core/messages.h"
#include "core/repair_request.h"

namespace pw {

using AskQuestion = std::function<MessageAnswer(const MessageBox&)>;

MessageBox ReplaceQuestion(const std::string& outputPath);

// Both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// Resolves the request's output path (empty: BuildRepairedPath of the source) and, when
// a file other than the source stands there, asks whether it may be replaced. The source
// itself is never replaced, so it is never asked about.
void SettleReplacement(RepairRequest& request, const std::string& sourcePath,
                       const AskQuestion& ask);

}  // namespace pw
