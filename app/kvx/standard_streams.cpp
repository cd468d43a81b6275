#include "app/kvx/standard_streams.h"

#include <kvx/io/platform_console.h>
#include <kvx/io/platform_file.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kvx::tool {

namespace {

constexpr std::size_t BUFFER_BYTES = 1 << 16;

long WriteSome(int fd, const char* data, std::size_t size) {
#ifdef _WIN32
    return ::_write(fd, data, static_cast<unsigned>(size > 1U << 30U ? 1U << 30U : size));
#else
    return ::write(fd, data, size);
#endif
}

std::atomic<bool> lineShown{false};
const char* eraseText = "";

// Run by the ending signals' handler, after the temporary files are gone.
void EraseLine() {
    if (lineShown.load()) {
        // Only async-signal-safe calls here.
        const std::size_t n = std::strlen(eraseText);
        [[maybe_unused]] const long ignored = WriteSome(2, eraseText, n);
    }
}

}  // namespace

void StandardStream::Write(std::string_view bytes) {
    if (error_ != 0) return;
    buffer_.append(bytes);
    if (buffer_.size() >= BUFFER_BYTES) Flush();
}

bool StandardStream::Flush() {
    std::size_t done = 0;
    while (error_ == 0 && done < buffer_.size()) {
        const long n = WriteSome(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
        } else if (n == 0) {
            error_ = EIO;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    buffer_.clear();
    return error_ == 0;
}

std::string StandardStream::FailureReason() const { return std::strerror(error_); }

void GuardStandardDescriptors() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // A folder opened for reading: it takes the number, and every write
        // to it fails with EBADF as the closed stream would.
        const int placeholder = ::open("/", O_RDONLY | O_DIRECTORY);
        if (placeholder >= 0 && placeholder != fd) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
    }
#endif
}

void EraseLineOnInterrupt(const char* erase) {
    eraseText = erase;
    platform::RemoveTemporariesOnEndingSignals(EraseLine);
}

void SetLineShown(bool shown) { lineShown.store(shown); }

ErrorTerminal ErrorTerminalKind() {
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return ErrorTerminal::None;
#ifdef _WIN32
    if (::_isatty(2) == 0) return ErrorTerminal::None;
    return EnableTerminalSequences() ? ErrorTerminal::Sequences : ErrorTerminal::Spaces;
#else
    return ::isatty(STDERR_FILENO) == 1 ? ErrorTerminal::Sequences : ErrorTerminal::None;
#endif
}

}  // namespace kvx::tool
