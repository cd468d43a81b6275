// Running kvx and kvxseq end to end in a scratch folder per test: the
// arguments, standard input, where standard output goes (a file, closed,
// a pipe nobody reads, a device) and the environment.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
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
#ifndef _WIN32
    const char* given = std::getenv("LSAN_OPTIONS");
    setup.environment.push_back(std::string("LSAN_OPTIONS=") + (given != nullptr ? given : "") +
                                ":print_suppressions=0");
#endif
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
#ifdef _WIN32
    // Windows runs have a file for standard output and no added environment.
    Ran ran;
    if (!setup.environment.empty() || setup.output == OutputTo::Closed ||
        setup.output == OutputTo::BrokenPipe) {
        ADD_FAILURE() << "a run of this kind is for POSIX systems only";
        return ran;
    }
    const fs::path out = setup.output == OutputTo::Path ? fs::path(setup.outputPath) : io / "out";
    ran.status = testing::RunWithFiles(binary, args, cwd, io / "in", out, io / "err");
    if (setup.output == OutputTo::Capture) ran.out = ReadText(out);
    ran.err = ReadText(io / "err");
    return ran;
#else
    std::vector<std::string> words{binary};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string in = (io / "in").string();
    const std::string out =
        setup.output == OutputTo::Path ? setup.outputPath : (io / "out").string();
    const std::string err = (io / "err").string();
    const std::string folder = cwd.string();
    std::ofstream(io / "out", std::ios::binary | std::ios::trunc).flush();

    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const std::string& e : setup.environment) ::putenv(const_cast<char*>(e.c_str()));
        const int i = ::open(in.c_str(), O_RDONLY);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || e < 0 || ::dup2(i, 0) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        switch (setup.output) {
            case OutputTo::Capture:
            case OutputTo::Path: {
                const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (o < 0 || ::dup2(o, 1) < 0) ::_exit(127);
                ::close(o);
                break;
            }
            case OutputTo::Closed:
                ::close(1);
                break;
            case OutputTo::BrokenPipe: {
                int ends[2];
                if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0) ::_exit(127);
                ::close(ends[0]);
                ::close(ends[1]);
                std::signal(SIGPIPE, SIG_IGN);  // an ignored signal stays ignored across exec
                break;
            }
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Ran ran;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        ran.status = WEXITSTATUS(status);
    }
    if (setup.output == OutputTo::Capture) ran.out = ReadText(io / "out");
    ran.err = ReadText(err);
    return ran;
#endif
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
