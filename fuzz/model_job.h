// The whole job of a run after the prompt, on bytes in memory instead of a
// named file: what the fuzz target drives and what the regression test
// replays in the normal build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kvx::fuzz {

struct JobLimits {
    // Bounds the search so that an input with a slow search does not stall
    // fuzzing; the program itself has no bound.
    std::uint64_t maxSearchSteps = 20000;
    std::size_t searchMemory = std::size_t{16} << 20;
};

// Loads the bytes and, when they load, runs the summary, the geometry, the
// relation table, the search, the links and the encoding, as the program
// does, with every message going to a stream that discards it; then loads
// the encoded bytes again. Returns an empty string when all of this held
// together, else a sentence saying which expectation broke.
std::string RunModelJob(std::span<const std::uint8_t> bytes, const JobLimits& limits = {});

}  // namespace kvx::fuzz
