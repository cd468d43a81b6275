// Running a program as a child and making scratch folders, for the tests on
// either system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::testing {

// Runs program with args in the folder cwd, standard input read from the
// file in, standard output and error written to the files out and err. Its
// exit status; -1 when it could not be run or did not exit by itself.
int RunWithFiles(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd, const std::filesystem::path& in,
                 const std::filesystem::path& out, const std::filesystem::path& err);

// A new empty folder in the system's temporary folder, its name beginning
// with prefix. Aborts when none can be made.
std::filesystem::path MakeScratchFolder(std::string_view prefix);

}  // namespace kvx::testing
