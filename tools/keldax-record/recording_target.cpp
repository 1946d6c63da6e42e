#include "tools/keldax-record/recording_target.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krec {

namespace {

std::string Folder(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

RecordingTarget::RecordingTarget(std::string path) : path_(std::move(path))
{
    struct stat status {};
    const bool exists = stat(path_.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        // O_NONBLOCK: a FIFO nobody reads would hold open(2) for good.
        fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            unreadFIFO_ = errno == ENXIO;
            error_ = unreadFIFO_ ? "a FIFO that nothing reads" : std::strerror(errno);
            return;
        }
        fcntl(fd_, F_SETFL, O_WRONLY | O_APPEND);
        published_ = true;
        return;
    }
    if (exists && S_ISDIR(status.st_mode)) {
        error_ = std::strerror(EISDIR);
        return;
    }
    // A replaced file keeps its permissions.
    const mode_t mode = exists ? status.st_mode & 07777 : 0644;
    const std::string folder = Folder(path_);
    fd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        std::string name = path_ + ".keldax-record-XXXXXX";
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            temporary_ = name;
            fchmod(fd_, mode);
        }
    }
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return;
    }
    if (exists)
        fchmod(fd_, mode);  // O_TMPFILE's mode goes through the umask
    fcntl(fd_, F_SETFL, O_WRONLY | O_APPEND);
}

RecordingTarget::~RecordingTarget()
{
    if (fd_ < 0)
        return;
    if (!published_ && HoldsLines())
        Publish();
    if (!published_ && !temporary_.empty())
        unlink(temporary_.c_str());
    close(fd_);
}

bool RecordingTarget::Publish()
{
    if (published_ || fd_ < 0)
        return published_;
    published_ = true;
    std::string from = temporary_;
    if (from.empty()) {
        // A file of no name gets one beside the path, then takes the path.
        from = path_ + ".keldax-record-" + std::to_string(getpid());
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        unlink(from.c_str());
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, from.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error_ = std::strerror(errno);
            return false;
        }
    }
    if (rename(from.c_str(), path_.c_str()) != 0) {
        error_ = std::strerror(errno);
        unlink(from.c_str());
        return false;
    }
    return true;
}

bool RecordingTarget::HoldsLines() const
{
    struct stat status {};
    if (fd_ < 0)
        return false;
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    // A whole line, not a part of one that a full disk cut: only that is
    // worth the file it would replace. The descriptor is write-only; the
    // file is read through its own name in /proc.
    const int reading = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (reading < 0)
        return status.st_size > 0;
    char start[4096];
    bool line = false;
    for (ssize_t got; !line && (got = read(reading, start, sizeof start)) > 0;)
        line = std::memchr(start, '\n', std::size_t(got)) != nullptr;
    close(reading);
    return line;
}

}  // namespace krec
