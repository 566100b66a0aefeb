// platform/engine/Math.h — the value types of the board: vectors, grid cells and colours.
#pragma once
#include <fmt/format.h>

#include <cmath>
#include <functional>

namespace engine {

// A 2D point or offset that starts at the origin. The compound operators go through the plain
// ones, so each formula stands in one place.
struct Vector2 {
    float x = 0;
    float y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    // The divisor must not be 0: nothing here checks it, and the result would be infinite or NaN.
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    Vector2& operator*=(float s) { return *this = *this * s; }
    // Compares exactly, so two results that differ only by rounding are unequal.
    constexpr bool operator==(const Vector2&) const = default;

    float Magnitude() const { return std::sqrt(x * x + y * y); }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
    // t is not clamped, which lets overshooting curves pass the target: from (0, 0) to (10, 0), t
    // = 1.1 gives (11, 0).
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
};

// The 3D counterpart of Vector2, with the same exact comparison and unclamped Lerp; z defaults to
// 0 when only x and y are given.
struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y) {}  // NOLINT: a 2D point is a 3D point at z = 0

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector3&) const = default;
    // Explicit because it drops z, whereas the conversion from Vector2 loses nothing and may
    // happen silently.
    explicit constexpr operator Vector2() const { return {x, y}; }

    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    // Axis by axis, as a scale applies.
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
};

// Lets the factor stand on the left as well, for 2 * v.
constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}
constexpr Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

// Multiplies degrees into the radians that cos and sin take: 90 becomes about 1.5708.
inline constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Turns v about the z axis by degrees, counter-clockwise (z, where there is one, is kept).
inline Vector2 RotateZ(Vector2 v, float degrees) {
    // No turn returns v bit for bit and saves the trigonometry.
    if (degrees == 0) return v;
    const float r = degrees * kDegToRad;
    const float c = std::cos(r), s = std::sin(r);
    // For (1, 0) turned by 90 degrees this gives (0, 1), up to float rounding.
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
inline Vector3 RotateZ(Vector3 v, float degrees) {
    // Building a Vector2 selects the 2D overload; passing v itself would call this function again
    // without end.
    const Vector2 xy = RotateZ(Vector2{v.x, v.y}, degrees);
    return {xy.x, xy.y, v.z};
}

// A grid cell (column, row), or any pair of whole numbers.
struct Vector2Int {
    // Sums and differences must stay within int, whose overflow is undefined.
    int x = 0;
    int y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int x_, int y_) : x(x_), y(y_) {}
    constexpr Vector2Int operator+(Vector2Int o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2Int operator-(Vector2Int o) const { return {x - o.x, y - o.y}; }
    // Together with the std::hash below, this lets cells serve as keys of unordered containers.
    constexpr bool operator==(const Vector2Int&) const = default;
};

// Linear colour; components are not clamped (a fading sprite's alpha may go below 0).
struct Color {
    // The default is opaque white, not the transparent black of clear().
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};

}  // namespace engine

// Game code names the value types without a namespace, as its design does.
using engine::Color;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

// Cells that compare equal must hash alike, so a field added to Vector2Int's comparison may be
// left out here, but nothing outside the comparison may be added.
template <>
struct std::hash<engine::Vector2Int> {
    size_t operator()(const engine::Vector2Int& v) const noexcept {
        // Packs x into the upper 32 bits and y into the lower, so (1, 2) becomes 4294967298 and no
        // two cells share a packed value. The unsigned cast matters for negative y, whose sign
        // bits would otherwise spread over x.
        return std::hash<long long>()((static_cast<long long>(v.x) << 32) ^
                                      static_cast<unsigned>(v.y));
    }
};

// Log lines show vectors with two decimals: (1.50, 2.25, 0.00).
template <>
struct fmt::formatter<engine::Vector3> : fmt::formatter<std::string_view> {
    // The base class supplies only the parsing of the placeholder; a width given there does not
    // affect the text written here.
    auto format(const engine::Vector3& v, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z);
    }
};
template <>
struct fmt::formatter<engine::Vector2> : fmt::formatter<std::string_view> {
    auto format(const engine::Vector2& v, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "({:.2f}, {:.2f})", v.x, v.y);
    }
};
template <>
struct fmt::formatter<engine::Vector2Int> : fmt::formatter<std::string_view> {
    // Whole numbers need no precision, so a cell prints as (3, 4).
    auto format(const engine::Vector2Int& v, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "({}, {})", v.x, v.y);
    }
};
template <>
struct fmt::formatter<engine::Color> : fmt::formatter<std::string_view> {
    // Three decimals, since components usually lie between 0 and 1: white prints 1.000 four times.
    auto format(const engine::Color& c, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", c.r, c.g, c.b,
                              c.a);
    }
};
