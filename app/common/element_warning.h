// What kvx warns of an element, in the words kvx info prints and the C
// library hands to its callers: one text for both.
#pragma once

#include <kvx/geometry/relation_table.h>

#include <string>

namespace kvx::tool {

// "not coplanar: vertex 2 is 0.5 from the plane" for a corner off the
// element's plane; "" when there is none (off.vertex < 0).
std::string OffPlaneWarning(const OffPlaneCorner& off);

}  // namespace kvx::tool
