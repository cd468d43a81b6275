/*
 * Computes differences, products and lengths in double and rounds a component to float once, as it
 * is stored.
 */
#include <kvx/geometry/vec3.h>

#include <cmath>

namespace kvx {

namespace {
double D(float f) { return static_cast<double>(f); }
float F(double d) { return static_cast<float>(d); }
}  // namespace

Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {F(D(a.x) - D(b.x)), F(D(a.y) - D(b.y)), F(D(a.z) - D(b.z))};
}

Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }

double Length(const Vec3& v) {
    return std::sqrt((D(v.x) * D(v.x) + D(v.y) * D(v.y)) + D(v.z) * D(v.z));
}

Vec3 Scaled(const Vec3& v, float f) {
    return {F(D(v.x) * D(f)), F(D(v.y) * D(f)), F(D(v.z) * D(f))};
}

// The reciprocal is rounded before it multiplies, so dividing each component by the length instead
// could change the last bit.
Vec3 Normalised(const Vec3& v) { return Scaled(v, F(1.0 / Length(v))); }

Vec3 Cross(const Vec3& a, const Vec3& b) {
    // Each product of two floats is exact in double, so only the subtraction and the final
    // narrowing round.
    return {F(D(a.y) * D(b.z) - D(a.z) * D(b.y)), F(D(a.z) * D(b.x) - D(a.x) * D(b.z)),
            F(D(a.x) * D(b.y) - D(a.y) * D(b.x))};
}

}  // namespace kvx
