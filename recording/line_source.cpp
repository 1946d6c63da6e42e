#include "recording/line_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace keldax::recording {

namespace {

constexpr std::size_t ChunkBytes = 65536;

std::string Reason(int error)
{
    std::string text = "(";
    text += std::strerror(error);
    return text + ")";
}

}  // namespace

LineSource::~LineSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool LineSource::Open(const std::string &path, std::string &error)
{
    // Non-blocking: a FIFO with nobody on the other end would otherwise hold
    // open(2) until a writer came, and a caught signal only restarts it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = path + ": cannot be read " + Reason(errno);
        return false;
    }
    struct stat status = {};
    if (::fstat(fd_, &status) != 0) {
        error = path + ": cannot be read " + Reason(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = path + ": a directory, not a recording";
        return false;
    }
    pipe_ = S_ISFIFO(status.st_mode);
    return true;
}

bool LineSource::Fill(std::string &error)
{
    char chunk[ChunkBytes];
    for (;;) {
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) {
            buffer_.append(chunk, std::size_t(got));
            return true;
        }
        if (got == 0) {
            atEnd_ = true;
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = "cannot be read " + Reason(errno);
            return false;
        }
        // A pipe whose writer has not written yet. poll(2) is never
        // restarted after a signal handler: the program's own handling of
        // Ctrl-C or SIGTERM still ends it.
        pollfd wanted{fd_, POLLIN, 0};
        if (::poll(&wanted, 1, -1) < 0) {
            error = errno == EINTR ? std::string("reading stopped by a signal") : "cannot be read " + Reason(errno);
            return false;
        }
    }
}

LineSource::Got LineSource::Next(std::string &line, bool &ended, std::size_t maxBytes, std::string &error)
{
    for (;;) {
        const std::size_t end = buffer_.find('\n', start_ + scanned_);
        if (end != std::string::npos) {
            if (end - start_ > maxBytes)
                break;
            line.assign(buffer_, start_, end - start_);
            start_ = end + 1;
            scanned_ = 0;
            ended = true;
            return Got::Line;
        }
        scanned_ = buffer_.size() - start_;
        if (scanned_ > maxBytes)
            break;
        if (atEnd_) {
            if (scanned_ == 0)
                return Got::End;
            line.assign(buffer_, start_, scanned_);
            start_ = buffer_.size();
            scanned_ = 0;
            ended = false;
            return Got::Line;
        }
        buffer_.erase(0, start_);  // once per read, not per line
        start_ = 0;
        if (!Fill(error))
            return Got::Failed;
    }
    error = "a line longer than " + std::to_string(maxBytes) + " bytes, not a line of a recording";
    return Got::Failed;
}

}  // namespace keldax::recording
