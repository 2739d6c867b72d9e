/*
 * Wraps a POSIX descriptor that OpenExclusive opens read-only, checks is a regular file and locks
 * with flock. A move hands the descriptor over and sets the source to -1, so at most one object
 * closes it, and Close drops the lock before closing.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace pw {

std::optional<FileStatus> StatPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStatus status;
    status.size = static_cast<uint64_t>(st.st_size);
    status.regular = S_ISREG(st.st_mode);
    status.directory = S_ISDIR(st.st_mode);
    return status;
}

File::~File() {
    Close();
}

// The moved-from object is left at -1, so its destructor's Close does nothing.
File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // Any descriptor and lock this object already holds are released before it takes the
        // other's.
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

File File::OpenExclusive(const std::string& path, OpenError* error) {
    auto fail = [&](OpenError e) {
        if (error) *error = e;
        return File();
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return fail(OpenError::NotFound);
        if (errno == EACCES || errno == EPERM) return fail(OpenError::Denied);
        return fail(OpenError::Other);
    }
    struct stat st {};
    // fstat checks the file the descriptor actually opened, refusing anything that is not a
    // regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(OpenError::NotRegular);
    }
    // LOCK_NB makes a lock held elsewhere fail at once as Locked instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail(OpenError::Locked);
    }
    // O_NONBLOCK only kept a FIFO or device from blocking the open; reads want it off.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    File file;
    file.fd_ = fd;
    file.path_ = path;
    if (error) *error = OpenError::None;
    return file;
}

uint64_t File::Length() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

size_t File::ReadAt(uint64_t offset, void* destination, size_t count) const {
    if (fd_ < 0) return 0;
    auto* out = static_cast<char*>(destination);
    size_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked, so the loop goes on at offset + done. With
        // count 100 and a first read of 60, it asks for 40 at offset + 60. It stops at end of file
        // (0) or an error, and retries on EINTR.
        ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

uint64_t File::NextData(uint64_t offset) const {
    if (fd_ < 0) return offset;
    off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return static_cast<uint64_t>(data);
    // ENXIO means no data lies at or after offset, so the length is returned. Any other failure
    // returns offset itself.
    return errno == ENXIO ? Length() : offset;
}

void File::Close() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace pw
