// The hostile family: generated models built to make a search that knows
// only the crossing rule try every order of many elements, at several
// sizes from 24 to 250 elements. The benchmarks time kvx's steps on them
// and make_bench_models writes them for timing kvx itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testkit/model_builder.h"

namespace kvx::bench {

struct HostileModel {
    std::string name;  // at most 8 characters, so that NAME.KVX suits kvxseq too
    std::function<writer::Model()> make;
};

std::vector<HostileModel> HostileFamily();

}  // namespace kvx::bench
