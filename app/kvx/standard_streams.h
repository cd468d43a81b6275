// Standard output and error written straight to their file descriptors, so
// that every failed write is seen with its reason: a full disk, a closed
// stream or a broken pipe must not pass as success.
#pragma once

#include <string>
#include <string_view>

namespace kvx::tool {

class StandardStream {
public:
    explicit StandardStream(int fd) : fd_(fd) {}
    StandardStream(const StandardStream&) = delete;
    StandardStream& operator=(const StandardStream&) = delete;

    // Buffers bytes; written out when the buffer fills and at Flush.
    void Write(std::string_view bytes);
    // Writes out what is buffered. False once any write has failed; the
    // stream then drops everything after.
    bool Flush();
    bool failed() const { return error_ != 0; }
    // The system's words for the first failure.
    std::string FailureReason() const;

private:
    int fd_;
    int error_ = 0;
    std::string buffer_;
};

// Run before anything opens a file: a standard descriptor that is closed
// is taken by a placeholder on which every write fails, so that no file
// opened later can become standard output or error by accident.
void GuardStandardDescriptors();

// Called once at the start: the signals that end the program remove every
// temporary file, then erase a progress line drawn on standard error.
void EraseLineOnInterrupt(const char* erase);
// Whether the line is on the terminal now; the handler reads it.
void SetLineShown(bool shown);

// Whether standard output is a terminal, where bytes of a model or a
// picture would land on the screen and could act on the terminal.
bool OutputIsTerminal();

// How standard error can show the progress line.
enum class ErrorTerminal {
    None,       // not a terminal, or TERM=dumb: no line at all
    Sequences,  // erased with cursor sequences
    Spaces,     // a Windows console without terminal mode: overwritten with spaces
};
ErrorTerminal ErrorTerminalKind();

}  // namespace kvx::tool
