/*
 * Words the warning for an off-plane corner, its distance narrowed to float so that FloatText
 * gives the short form.
 */
#include "app/common/element_warning.h"

#include "app/common/float_chars.h"

namespace kvx::tool {

std::string OffPlaneWarning(const OffPlaneCorner& off) {
    if (off.vertex < 0) return {};
    return "not coplanar: vertex " + std::to_string(off.vertex) + " is " +
           FloatText(static_cast<float>(off.distance)) + " from the plane";
}

}  // namespace kvx::tool
