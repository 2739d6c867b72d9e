#include "tests/support/cli_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pw::test {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<std::string> CliResult::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CliProcess::CliProcess(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {PW_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const std::string out = dir_.File("stdout"), err = dir_.File("stderr");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
}

CliProcess::~CliProcess() {
    if (pid_ <= 0) return;  // never started, or already waited for
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool CliProcess::Ended() {
    if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
    return pid_ <= 0;
}

void CliProcess::Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
}

CliResult CliProcess::Wait() {
    if (pid_ > 0) {
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }
    return Collect();
}

CliResult CliProcess::Collect() {
    CliResult result;
    if (pid_ < 0) return result;  // it never started
    result.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    result.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    result.out = ReadText(dir_.File("stdout"));
    result.err = ReadText(dir_.File("stderr"));
    return result;
}

CliResult RunCli(const std::vector<std::string>& arguments) {
    return CliProcess(arguments).Wait();
}

}  // namespace pw::test
