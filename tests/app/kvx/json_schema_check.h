// Every JSON document a test reads from kvx is kept, and checked against
// the schema in docs/ when the test ends: the layout the schema promises
// is the layout kvx writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/platform.h"

namespace kvx {

inline std::vector<std::string>& KeptJson() {
    static std::vector<std::string> kept;
    return kept;
}

// Keeps what one kvx run printed: one document, or one per line.
inline void KeepForSchema(const std::string& text) { KeptJson().push_back(text); }

// Runs the schema's validator over the kept documents; a fault fails the
// running test. Call from TearDown.
inline void CheckKeptJson() {
    namespace fs = std::filesystem;
    std::vector<std::string>& kept = KeptJson();
    if (testing::OnWindows()) {
        // The validator is a POSIX shell's python3; the Windows programs' JSON
        // is held to the Linux programs' bytes instead (tests/platforms).
        kept.clear();
        return;
    }
    if (kept.empty()) return;
    const std::string folder = testing::MakeScratchFolder("kvx-json-").string();
    std::string command = "python3 '" KVX_JSON_VALIDATOR "' '" KVX_JSON_SCHEMA "'";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const fs::path file = fs::path(folder) / (std::to_string(i) + ".json");
        std::ofstream(file, std::ios::binary) << kept[i];
        command += " '" + file.string() + "'";
    }
    const fs::path report = fs::path(folder) / "report.txt";
    command += " >'" + report.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(status, 0) << "JSON output against docs/kvx-output.schema.json (needs "
                            "python3-jsonschema):\n"
                         << said;
    kept.clear();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace kvx
