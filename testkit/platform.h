// What differs between the systems the tests run on, for the tests that
// must know: each answer comes from platform_posix.cpp or
// platform_win32.cpp, whichever CMake builds.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace kvx::testing {

// True in the Windows build, run natively or under wine.
bool OnWindows();

// Makes a named pipe at path; false where file names hold no pipes
// (Windows) or it could not be made.
bool MakeNamedPipe(const std::filesystem::path& path);

// Writes bytes to a new file of exactly this name, even one that ends in
// blanks or dots, which Windows would otherwise drop; false when it could
// not. RemoveExactName takes such a file away again.
bool WriteExactName(const std::filesystem::path& path, std::string_view bytes);
void RemoveExactName(const std::filesystem::path& path);

// Runs whileHeld while the file is held open as another program would hold
// it on Windows, refusing its deletion and renaming. False, and whileHeld
// not run, where there is no such hold (POSIX) or it could not be taken.
bool WhileHeldOpen(const std::filesystem::path& path, const std::function<void()>& whileHeld);

}  // namespace kvx::testing
