/*
 * Answers the platform questions with plain POSIX and standard library calls, since file names are
 * kept here as given.
 */
#include <sys/stat.h>

#include <fstream>

#include "testkit/platform.h"

namespace kvx::testing {

bool OnWindows() { return false; }

bool MakeNamedPipe(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

bool WriteExactName(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first lets an error in writing the buffered bytes show in the result.
    return static_cast<bool>(out.flush());
}

void RemoveExactName(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

bool WhileHeldOpen(const std::filesystem::path&, const std::function<void()>&) { return false; }

}  // namespace kvx::testing
