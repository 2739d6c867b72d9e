#include "ui/loss_watch.h"

namespace pw::ui {
namespace {

// The parts a damage line may hold. Lines of the same shape that tell of rows found
// ("rows from 2 pages cut off from the table's tree", "4 deleted rows found") are no loss.
constexpr std::string_view kLossWords[] = {"damaged row", "unreadable ",
                                           "outside the file or already read"};

}  // namespace

bool LossWatch::Split(std::string_view line, std::string_view& subject, std::string_view& parts) {
    // The parts never hold ": ", a table's name may: the last one ends the subject.
    const size_t colon = line.rfind(": ");
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view rest = line.substr(colon + 2);
    for (std::string_view word : kLossWords) {
        if (rest.find(word) == std::string_view::npos) continue;
        subject = line.substr(0, colon);
        parts = rest;
        return true;
    }
    return false;
}

void LossWatch::Take(std::string_view line) {
    std::string_view subject, parts;
    if (Split(line, subject, parts)) lines_.emplace_back(line);
}

std::string LossWatch::Parts() const {
    std::string text;
    for (const std::string& line : lines_) {
        std::string_view subject, parts;
        Split(line, subject, parts);
        if (!text.empty()) text.append(", ");
        text.append(parts);
    }
    return text;
}

}  // namespace pw::ui
