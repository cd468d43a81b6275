// A scratch folder that is the working directory while it lives, and a run
// of the whole dialogue in it: what the tests of damaged files, entry layout
// and output files share where kvxseq itself is what they test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/kvxseq/program_driver.h"
#include "testkit/child_process.h"
#include "testkit/model_builder.h"

namespace kvx::testing {

namespace fs = std::filesystem;
using writer::Bytes;

class ScratchFolder {
public:
    ScratchFolder() : previous_(fs::current_path()), path_(MakeScratchFolder("kvx-model-")) {
        fs::current_path(path_);
    }
    ~ScratchFolder() {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path previous_;
    fs::path path_;
};

inline Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dialogue's output for one typed line, in the working directory.
inline std::string RunDialogue(const std::string& typed,
                               const std::string& outputName = "OUTPUT.KVX") {
    std::istringstream in(typed + "\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunProgram(in, out, err, outputName), 0);
    EXPECT_EQ(err.str(), "");
    return out.str();
}

// Everything the run wrote after "Loading...".
inline std::string AfterLoading(const std::string& output) {
    const std::string mark = "Loading...";
    const std::size_t at = output.find(mark);
    return at == std::string::npos ? "(no \"Loading...\" in: " + output + ")"
                                   : output.substr(at + mark.size());
}

}  // namespace kvx::testing
