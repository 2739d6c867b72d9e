#pragma once
// The log file: every line the program reports, as UTF-16 little-endian text, one
// file per start of the program, named after the moment the main window was made.
//
//   FF FE                              byte-order mark, only when the file is created
//   "\r\n" 80 x "*" "\r\n"             banner, at every start (168 bytes)
//   text "\r\n"                        one record per line, no time stamp or level
//
// Each line goes to the file in one write during the call that logs it, with no
// buffer of our own, so what was logged before an abnormal end survives.

#include <ctime>
#include <string>
#include <string_view>

namespace pw::ui {

// "Pagewright_log_" d-m-yyyy-h-m-s ".txt", the numbers without leading zeros.
std::string LogFileName(const std::tm& local);

class LogFile {
  public:
    LogFile() = default;
    ~LogFile() { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens folder/LogFileName(local): a new file starts with the byte-order mark, an
    // existing one (a second start within the same second) is appended to. Then the
    // banner. False when the file cannot be opened; lines are then only shown.
    bool Open(const std::string& folder, const std::tm& local);
    // The UTF-8 text as UTF-16 code units, then "\r\n".
    void Write(std::string_view line);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

  private:
    void WriteUnits(const std::u16string& units);

    int fd_ = -1;
    std::string path_;
};

}  // namespace pw::ui
