// What kvx adds to the interactive job, on bytes in memory: the check of the
// stored sequence, the painter's order from a few eyes, and the info report
// as JSON. The second fuzz target drives it; the regression test replays it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kvx::fuzz {

// Loads the bytes and, when they load, checks the stored sequence, walks it
// in painter's order from a few eye points, and writes and parses the info
// report. Returns an empty string when the three agree with each other and
// the report names every element, else a sentence saying what broke.
std::string RunReportJob(std::span<const std::uint8_t> bytes);

}  // namespace kvx::fuzz
