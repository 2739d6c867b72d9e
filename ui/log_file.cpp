/*
 * Writes the log as UTF-16 little-endian text to a file named from a local time. Open creates the
 * file with its byte-order mark, or appends to one already there, then writes the banner. Write
 * converts each UTF-8 line and passes it to WriteUnits, which writes it straight to the
 * descriptor. While the descriptor is -1, Write drops lines.
 */
#include "ui/log_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "platform/text.h"

namespace pw::ui {

std::string LogFileName(const std::tm& local) {
    char name[96];
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and the +1900.
    std::snprintf(name, sizeof name, "Pagewright_log_%d-%d-%d-%d-%d-%d.txt", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return name;
}

bool LogFile::Open(const std::string& folder, const std::tm& local) {
    // A second Open lets go of the earlier descriptor first.
    Close();
    path_ = folder;
    if (!path_.empty() && path_.back() != '/') path_ += '/';
    path_ += LogFileName(local);

    bool created = true;
    // O_EXCL makes creation fail with EEXIST when the name is taken, which tells a new file,
    // needing the mark, from one to append to.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno == EEXIST) {
        created = false;
        fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd_ < 0) return false;
    if (created) {
        const unsigned char mark[2] = {0xFF, 0xFE};
        if (::write(fd_, mark, sizeof mark) != 2) {
            Close();
            return false;
        }
    }
    WriteUnits(u"\r\n" + std::u16string(80, u'*') + u"\r\n");
    return true;
}

void LogFile::Write(std::string_view line) {
    if (fd_ < 0) return;
    std::u16string units = Utf8ToUtf16(line);
    units += u"\r\n";
    WriteUnits(units);
}

void LogFile::WriteUnits(const std::u16string& units) {
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        // Low byte first: u'A' (0x0041) becomes 0x41 then 0x00.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // A short write leaves the rest for the next turn; an interrupted one is retried.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // a full or read-only disk: the line is only shown
        done += static_cast<size_t>(written);
    }
}

void LogFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace pw::ui
