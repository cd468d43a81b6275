// Damaged model files, each with the sentence the loader gives it: the
// table the loader's test checks and the programs' tests run through every
// way in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testkit/model_builder.h"

namespace kvx {

// One insert, four nodes, two elements (112 bytes): the file the damages
// are made from, which is sequenced undamaged.
writer::Model DamageBase();

struct DamagedModel {
    const char* what;
    std::function<bool(const std::string& name)> create;  // false: it could not be made
    std::string sentence;                                 // the loader's, LoadError::Describe()
};

// Every damage, a named pipe included where the system has them.
std::vector<DamagedModel> DamagedModels();

}  // namespace kvx
