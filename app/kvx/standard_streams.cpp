/*
 * Writes bytes to a descriptor through a buffer that remembers the first error, and holds the
 * state by which an ending signal wipes the progress line. Write collects bytes and Flush loops
 * until they are all out or an error is recorded. EraseLineOnInterrupt has to run before
 * SetLineShown can have an effect on the handler.
 */
#include "app/kvx/standard_streams.h"
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/common/ending_signals.h"
#include "app/common/platform_console.h"

namespace kvx::tool {

namespace {

constexpr std::size_t BUFFER_BYTES = 1 << 16;

long WriteSome(int fd, const char* data, std::size_t size) {
    return WriteToDescriptor(fd, data, size);
}

// Atomic because the signal handler can read it at any moment, even while normal code is changing
// it.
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
            // Interrupted before any byte was written, so the same rest is tried again.
            if (errno == EINTR) continue;
            error_ = errno;
        } else if (n == 0) {
            // Without this, a descriptor that accepts nothing would keep the loop running forever.
            error_ = EIO;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // Cleared after a failure too: the unwritten rest is dropped, and error_ makes later calls of
    // Write return at once.
    buffer_.clear();
    return error_ == 0;
}

std::string StandardStream::FailureReason() const { return std::strerror(error_); }

void GuardStandardDescriptors() { kvx::GuardStandardDescriptors(); }

void EraseLineOnInterrupt(const char* erase) {
    // Only the pointer is kept, so the text must live as long as the handler can run. It is set
    // before the handler is registered, which then finds it in place.
    eraseText = erase;
    platform::RemoveTemporariesOnEndingSignals(EraseLine);
}

void SetLineShown(bool shown) { lineShown.store(shown); }

bool OutputIsTerminal() { return StandardOutputIsTerminal(); }

ErrorTerminal ErrorTerminalKind() {
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return ErrorTerminal::None;
    if (!StandardErrorIsTerminal()) return ErrorTerminal::None;
    // A Windows console without terminal mode is overwritten with spaces.
    return EnableTerminalSequences() ? ErrorTerminal::Sequences : ErrorTerminal::Spaces;
}

}  // namespace kvx::tool
