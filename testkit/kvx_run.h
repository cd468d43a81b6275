// Running kvx and kvxseq end to end in a scratch folder per test: the
// arguments, standard input, where standard output goes (a file, closed,
// a pipe nobody reads, a device) and the environment.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/model_builder.h"
#include "testkit/platform.h"
#include "tests/app/kvx/json_schema_check.h"

namespace kvx {

struct Ran {
    int status = -1;  // exit status; -1 when ended by a signal
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline writer::Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where a run's standard output goes.
enum class OutputTo {
    Capture,     // a file, read back into Ran::out
    Closed,      // no standard output at all
    BrokenPipe,  // a pipe whose reader is gone, SIGPIPE ignored
    Path,        // RunSetup::outputPath, opened for writing (a device node made by the test)
};

struct RunSetup {
    std::string input;  // standard input
    OutputTo output = OutputTo::Capture;
    std::string outputPath;
    std::vector<std::string> environment;  // NAME=VALUE added
};

inline RunSetup Input(std::string input) {
    RunSetup setup;
    setup.input = std::move(input);
    return setup;
}

// A command line of simple words, split at the spaces, for tests that
// write it as one text.
inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t from = 0;
    while (from < line.size()) {
        const std::size_t end = std::min(line.find(' ', from), line.size());
        if (end > from) words.push_back(line.substr(from, end - from));
        from = end + 1;
    }
    return words;
}

// Under LeakSanitizer a run would report its suppressions on standard
// error, which tests that expect it empty cannot have.
inline RunSetup QuietLeakReports() {
    RunSetup setup;
    if (testing::OnWindows()) return setup;  // no LeakSanitizer, and no added environment there
    const char* given = std::getenv("LSAN_OPTIONS");
    setup.environment.push_back(std::string("LSAN_OPTIONS=") + (given != nullptr ? given : "") +
                                ":print_suppressions=0");
    return setup;
}

// Runs binary with args in folder cwd; standard error (and output when
// captured) in files beside it.
inline Ran RunIn(const std::filesystem::path& cwd, const std::string& binary,
                 const std::vector<std::string>& args, const RunSetup& setup = {}) {
    namespace fs = std::filesystem;
    const fs::path io = cwd / ".io";
    fs::create_directories(io);
    std::ofstream(io / "in", std::ios::binary) << setup.input;
    std::ofstream(io / "out", std::ios::binary | std::ios::trunc).flush();
    testing::ChildRun run;
    run.program = binary;
    run.args = args;
    run.cwd = cwd;
    run.in = io / "in";
    run.out = setup.output == OutputTo::Path ? fs::path(setup.outputPath) : io / "out";
    run.err = io / "err";
    run.output = setup.output == OutputTo::Closed       ? testing::ChildOutput::Closed
                 : setup.output == OutputTo::BrokenPipe ? testing::ChildOutput::BrokenPipe
                                                        : testing::ChildOutput::File;
    run.environment = setup.environment;
    Ran ran;
    ran.status = testing::RunChild(run);
    if (ran.status == testing::CHILD_RUN_UNSUPPORTED) {
        // Windows runs have a file for standard output and no added environment.
        ADD_FAILURE() << "a run of this kind is for POSIX systems only";
        ran.status = -1;
        return ran;
    }
    if (setup.output == OutputTo::Capture) ran.out = ReadText(io / "out");
    ran.err = ReadText(run.err);
    return ran;
}

// A fresh folder per test, removed afterwards; the JSON the test read is
// checked against the schema.
class KvxTool : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::MakeScratchFolder("kvx-tool-"); }
    void TearDown() override {
        CheckKeptJson();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    Ran Kvx(const std::vector<std::string>& args, const RunSetup& setup = {}) {
        return RunIn(dir_, KVX_BINARY, args, setup);
    }

    void Write(const std::string& name, const writer::Bytes& bytes) {
        std::filesystem::create_directories((dir_ / name).parent_path());
        ASSERT_TRUE(writer::WriteFile((dir_ / name).string(), bytes));
    }
    void Write(const std::string& name, const writer::Model& model) {
        Write(name, writer::Encode(model));
    }
    std::filesystem::path At(const std::string& name) const { return dir_ / name; }

    std::filesystem::path dir_;
};

// The document kvx printed, kept for the schema check.
inline nlohmann::json ParseJson(const Ran& ran) {
    nlohmann::json document = nlohmann::json::parse(ran.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << ran.out;
    KeepForSchema(ran.out);
    return document;
}

// Each line's document, kept for the schema check.
inline std::vector<nlohmann::json> ParseJsonLines(const Ran& ran) {
    std::vector<nlohmann::json> documents;
    std::size_t from = 0;
    while (from < ran.out.size()) {
        const std::size_t end = ran.out.find('\n', from);
        const std::string line = ran.out.substr(from, end - from);
        documents.push_back(nlohmann::json::parse(line, nullptr, false));
        EXPECT_FALSE(documents.back().is_discarded()) << line;
        if (end == std::string::npos) break;
        from = end + 1;
    }
    KeepForSchema(ran.out);
    return documents;
}

}  // namespace kvx
