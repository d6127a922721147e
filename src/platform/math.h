#pragma once
// Vectors, rotations and colours of the scene graph.
#include <cmath>

namespace ts {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
};

// Unit quaternion (x, y, z, w), identity by default.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(const Quat&, const Quat&) = default;
    Quat operator*(const Quat& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Quat inverse() const { return {-x, -y, -z, w}; }
    Vec3 rotate(const Vec3& v) const {
        Quat p{v.x, v.y, v.z, 0};
        Quat r = (*this) * p * inverse();
        return {r.x, r.y, r.z};
    }
    static Quat from_euler_z(float degrees) {
        float h = degrees * 3.14159265358979f / 360.0f;
        return {0, 0, std::sin(h), std::cos(h)};
    }
};

// Red, green, blue, alpha, each 0 to 1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
    // Colour arguments given as three integers 0..255; alpha is always 1.
    static Color from_bytes(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }
};

}  // namespace ts
