// The JSON type of kvx's documents: nlohmann's, with one difference. Its
// destructor takes memory for a work list and ends the process when none
// is left, so a job that ran out of memory could not let go of its
// documents. Here that list alone may fall back on room held back for it.
#pragma once

#include <nlohmann/json.hpp>

#include "app/kvx/json_fwd.h"

inline std::allocator<kvx::tool::Json>::value_type* std::allocator<kvx::tool::Json>::allocate(
    std::size_t n) {
    return static_cast<value_type*>(kvx::tool::TakeJsonWork(kvx::tool::JsonBytes<value_type>(n)));
}

inline void std::allocator<kvx::tool::Json>::deallocate(value_type* p, std::size_t n) noexcept {
    kvx::tool::GiveJsonWork(p, n * sizeof(value_type));
}
