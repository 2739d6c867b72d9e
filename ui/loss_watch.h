#pragma once
// What the engines said was lost while a worker ran. Each walk tells its losses in one
// log line at its end, "<subject>: <part>, <part>", for example
//
//   "Table big: 3 damaged rows, 4 unreadable pages (pages 5, 9, 11, 12)"
//   "Schema: 1 child page number outside the file or already read"
//
// The window picks those lines out of the log, so that a loss also stands beside the
// row count in the caption and in Repair's closing message, where no one can miss it.

#include <string>
#include <string_view>
#include <vector>

namespace pw::ui {

class LossWatch {
  public:
    void Clear() { lines_.clear(); }
    // Keeps line when it tells of a loss.
    void Take(std::string_view line);

    bool Any() const { return !lines_.empty(); }
    // Every loss line taken, in order.
    const std::vector<std::string>& lines() const { return lines_; }
    // The parts of every line without their subjects, ", "-separated: what a caption
    // adds after the count of the one table loaded.
    std::string Parts() const;

    // True when line is a loss line; subject and parts are then set.
    static bool Split(std::string_view line, std::string_view& subject, std::string_view& parts);

  private:
    std::vector<std::string> lines_;
};

}  // namespace pw::ui
