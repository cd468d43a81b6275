// Running a program as a child and making scratch folders, for the tests on
// either system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::testing {

// Where a child's standard output goes.
enum class ChildOutput {
    File,        // the file out, made or emptied
    Closed,      // no standard output at all
    BrokenPipe,  // a pipe whose reader is gone, SIGPIPE ignored
};

// One run of a child: program with args in the folder cwd, standard input
// read from the file in, standard error written to the file err.
struct ChildRun {
    std::string program;
    std::vector<std::string> args;
    std::filesystem::path cwd;
    std::filesystem::path in;
    std::filesystem::path out;
    std::filesystem::path err;
    ChildOutput output = ChildOutput::File;
    std::vector<std::string> environment;  // NAME=VALUE added
};

// What RunChild gives back for a run this system cannot make: Windows has
// no closed or broken standard output here, nor an added environment.
inline constexpr int CHILD_RUN_UNSUPPORTED = -2;

// The child's exit status; -1 when it could not be run or did not exit by
// itself.
int RunChild(const ChildRun& run);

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
