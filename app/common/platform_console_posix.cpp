// The console on POSIX systems: already what the programs need.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/common/platform_console.h"

namespace kvx {

void PrepareStandardStreams() {}

void MakeStandardInputBinary() {}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

bool EnableTerminalSequences() { return true; }

long WriteToDescriptor(int fd, const char* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

void GuardStandardDescriptors() {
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
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace kvx
