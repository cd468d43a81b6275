// Single-precision vectors and planes computed in double precision.
// Values are rounded to float only where they are stored into a component
// or passed as the factor of Scaled: the relation codes, and with them the
// rendering sequence, depend on exactly these rounding points.
#pragma once

#include <kvx/cxx20.h>

namespace kvx {

struct Vec3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
};

struct Plane {
    Vec3 normal{1.0F, 0.0F, 0.0F};
    float distance = 0.0F;
};

// a - b and -a, component by component: the difference computed in double
// and rounded to float.
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a);
// sqrt((x*x + y*y) + z*z), not rounded to float.
double Length(const Vec3& v);
// Each component times f, rounded to float.
Vec3 Scaled(const Vec3& v, float f);
// Scaled by float(1.0 / Length(v)); a zero vector gives not-a-number.
Vec3 Normalised(const Vec3& v);
// a x b, each component computed in double and rounded to float.
Vec3 Cross(const Vec3& a, const Vec3& b);
// (a.z*b.z + a.y*b.y) + a.x*b.x, not rounded to float. Inline: the relation
// table's innermost step, a call apiece otherwise. No multiply-add may fuse
// it (-ffp-contract=off, which the installed package passes on too).
inline double Dot(const Vec3& a, const Vec3& b) {
    const auto d = [](float f) { return static_cast<double>(f); };
    return (d(a.z) * d(b.z) + d(a.y) * d(b.y)) + d(a.x) * d(b.x);
}

}  // namespace kvx
