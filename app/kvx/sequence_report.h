// What a search for a model's sequence tells the user, said once for every
// subcommand that searches: its statistics, the reason it gave up, and the
// elements that cannot be ordered.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "sequence/model_sequencing.h"

namespace kvx::tool {

// The search's counts, and its time in "timings", a field of its own.
void PutSearchFacts(const ModelSequencing& run, nlohmann::json& facts);

// The elements no tree can order, as data and in words.
nlohmann::json CoreJson(const UnorderableCore& core);

// "gave up after 0.5 s, 1234 attempts"
std::string GaveUpText(double seconds, const SearchStats& stats);

double Milliseconds(std::chrono::steady_clock::duration d);

}  // namespace kvx::tool
