#pragma once
// Runs pagewright-cli as a user would and keeps what it printed.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pw::test {

struct CliResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, when one did
    std::string out;
    std::string err;
    std::vector<std::string> OutLines() const;
};

// A run of pagewright-cli that goes on while the test acts on it (sends it a signal).
// Standard input is empty; standard output and error are kept in files until Wait.
class CliProcess {
  public:
    explicit CliProcess(const std::vector<std::string>& arguments);
    // A run still going is killed.
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Whether the run has ended, without waiting for it.
    bool Ended();
    void Signal(int signal) const;
    CliResult Wait();

  private:
    CliResult Collect();
    TempDir dir_;
    pid_t pid_ = -1;  // the running process; 0 once it has ended, -1 when it never started
    int status_ = 0;
};

CliResult RunCli(const std::vector<std::string>& arguments);

// The same with standard output on a pseudo-terminal in raw mode (no line-ending
// translation), as a user at a terminal runs it; out is what the terminal received.
CliResult RunCliOnTerminal(const std::vector<std::string>& arguments);

}  // namespace pw::test
