// What a search for a model's sequence tells the user, said once for every
// subcommand that searches: its statistics, the reason it gave up, and the
// elements that cannot be ordered.
#pragma once

#include <kvx/sequence/model_sequencing.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "app/kvx/json_fwd.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

// The search's counts, and its time in "timings", a field of its own.
void PutSearchFacts(const ModelSequencing& run, Json& facts);

// The elements no tree can order, as data and in words (every member).
Json CoreJson(const UnorderableCore& core);

// The core in a message: in full for up to three members or with
// everyMember, otherwise one short line that names the first three and
// says where the rest are ("these 40 elements cannot be ordered (3, 5, 7,
// ...); --json lists them with the planes that cut them").
std::string CoreWords(const UnorderableCore& core, bool everyMember);

// Refuses a model whose search ran out of the time limit of seconds: the
// limit among its facts, and GaveUpWords.
ModelReport& RefuseGaveUp(ModelReport& report, double seconds, std::uint64_t attempts);
// "gave up after 0.5 s, 1234 attempts".
std::string GaveUpWords(double seconds, std::uint64_t attempts);

// Refuses a model that cannot be sequenced but was drawn all the same, in
// index order: the notice, and whether the elements that cannot be ordered
// are marked.
void RefuseDrawnInIndexOrder(ModelReport& report, const std::string& notice, bool coreMarked);

double Milliseconds(std::chrono::steady_clock::duration d);

}  // namespace kvx::tool
