// The lines of a file, a pipe or a FIFO, read without ever blocking where a
// signal could not end the wait: opened without waiting for a writer, and
// waiting for data only in poll(2), which a caught signal interrupts.
#pragma once

#include <cstddef>
#include <string>

namespace keldax::recording {

class LineSource {
public:
    LineSource() = default;
    ~LineSource();
    LineSource(const LineSource &) = delete;
    LineSource &operator=(const LineSource &) = delete;

    // False with a one-line `error` (starting with the path) when the path
    // cannot be opened or is a directory.
    bool Open(const std::string &path, std::string &error);
    bool IsPipe() const { return pipe_; }

    enum class Got { Line, End, Failed };
    // The next line without its end; `ended` is false for a last line that
    // had none. Failed with `error` (no path) when reading fails, a signal
    // stops the wait, or a line is longer than `maxBytes`.
    Got Next(std::string &line, bool &ended, std::size_t maxBytes, std::string &error);

private:
    // Reads what comes next into the buffer; false with `error` on failure.
    bool Fill(std::string &error);

    int fd_ = -1;
    bool pipe_ = false;
    bool atEnd_ = false;
    std::string buffer_;
    std::size_t start_ = 0;    // where the next line begins in buffer_
    std::size_t scanned_ = 0;  // bytes from there known to hold no line end
};

}  // namespace keldax::recording
