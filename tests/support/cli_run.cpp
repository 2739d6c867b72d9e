/*
 * Starts the command-line program as a child process with posix_spawn and gathers its exit status,
 * the signal that ended it and what it wrote. SpawnCli points standard input at /dev/null and
 * standard output and error at paths opened in the child. CliProcess keeps the pid and, once
 * waitpid has reaped the child, Collect reads the two files back from its own temporary directory;
 * RunCli is one such run waited for at once. RunCliOnTerminal instead gives the child the slave
 * side of a pseudo-terminal and reads the master side until it ends, then reaps the child. pid_
 * goes from a positive pid to 0 once reaped, and stays -1 when the spawn failed.
 */
#include "tests/support/cli_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pw::test {
namespace {

// A file that cannot be opened gives an empty string, since the failed stream yields no
// characters.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts pagewright-cli with empty standard input, standard output opened from out
// (with outFlags besides O_WRONLY) and standard error written to err; -1 when it did
// not start.
pid_t SpawnCli(const std::vector<std::string>& arguments, const std::string& out, int outFlags,
               const std::string& err) {
    // argv[0] is both the program's name for the child and the path posix_spawn runs, so PATH is
    // not searched.
    std::vector<std::string> words = {PW_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // words outlives the spawn call, so these char pointers into its strings stay valid while
    // posix_spawn copies them.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The file actions run in the child, in order, before the program starts; each opens a path
    // onto descriptor 0, 1 or 2 in place of what the test had there. Standard error is always
    // created or truncated, while standard output takes the caller's flags (O_CREAT | O_TRUNC from
    // CliProcess, O_NOCTTY for a terminal).
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | outFlags, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // Any nonzero return means no child was started; pid is forced back to -1 so callers can tell.
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

}  // namespace

// A last line without a newline is still kept, and a trailing newline adds no empty line.
std::vector<std::string> CliResult::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CliProcess::CliProcess(const std::vector<std::string>& arguments) {
    pid_ = SpawnCli(arguments, dir_.File("stdout"), O_CREAT | O_TRUNC, dir_.File("stderr"));
}

// Killing first keeps the destructor from blocking on a run that would go on; the waitpid then
// reaps the child so it does not linger as a zombie.
CliProcess::~CliProcess() {
    if (pid_ <= 0) return;  // never started, or already waited for
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool CliProcess::Ended() {
    // With WNOHANG, waitpid returns 0 while the child runs; only a return of the pid fills status_
    // and marks the run ended, and an error leaves pid_ unchanged.
    if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
    return pid_ <= 0;
}

// Does nothing once the child is reaped, so no signal can reach another process that took the same
// pid.
void CliProcess::Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
}

CliResult CliProcess::Wait() {
    if (pid_ > 0) {
        // Retries only on EINTR; any other error still ends the wait with status_ as it was, 0 at
        // first.
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }
    return Collect();
}

CliResult CliProcess::Collect() {
    CliResult result;
    if (pid_ < 0) return result;  // it never started
    // A child ended by SIGKILL gives status -1 and signal 9; a normal exit with code 3 gives
    // status 3 and signal 0.
    result.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    result.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    result.out = ReadText(dir_.File("stdout"));
    result.err = ReadText(dir_.File("stderr"));
    return result;
}

CliResult RunCli(const std::vector<std::string>& arguments) {
    // Wait sets pid_ to 0 before the temporary is destroyed, so its destructor sends no kill.
    return CliProcess(arguments).Wait();
}

CliResult RunCliOnTerminal(const std::vector<std::string>& arguments) {
    CliResult result;
    // O_NOCTTY keeps the new terminal from becoming the test's controlling terminal; grantpt and
    // unlockpt must both succeed before the slave side can be opened.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
        if (terminal >= 0) ::close(terminal);
        return result;
    }
    // ptsname returns a static buffer, so the name is copied at once.
    const std::string side = ::ptsname(terminal);
    // Held open until the child has its own copy, and set raw so that the bytes arrive
    // as written.
    const int held = ::open(side.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    if (held >= 0 && ::tcgetattr(held, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(held, TCSANOW, &mode);
    }
    TempDir dir;
    const std::string err = dir.File("stderr");
    const pid_t pid = SpawnCli(arguments, side, O_NOCTTY, err);
    const bool started = pid > 0;
    // After this close only the child holds the slave side, which is what lets the master reads
    // below end with the child.
    if (held >= 0) ::close(held);
    // The terminal reads end (EIO) once the child has closed its side.
    char chunk[4096];
    // The loop goes on while data arrives or a read is interrupted; zero, EIO or any other error
    // ends it, and nothing is read when no child started.
    for (ssize_t got; started && ((got = ::read(terminal, chunk, sizeof chunk)) > 0 ||
                                  (got < 0 && errno == EINTR));)
        if (got > 0) result.out.append(chunk, static_cast<size_t>(got));
    ::close(terminal);
    // A failed spawn returns status -1, signal 0 and no output.
    if (!started) return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.err = ReadText(err);
    return result;
}

}  // namespace pw::test
