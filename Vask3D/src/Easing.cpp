/*
 * Easing curves that map progress t, nominally 0 to 1, to an eased value, each computed in double
 * from the float input and narrowed back to float.
 */
#include "Vask3D/Easing.h"

#include <cmath>

namespace {
// Single-precision constants, widened: the curves are computed in double from them.
constexpr f64 kHalfPi = static_cast<f64>(1.5707964f);
constexpr f64 kBounce = 7.5625;
constexpr f64 kBounceEnd1 = static_cast<f64>(0.36363637f);     // 1 / 2.75
constexpr f64 kBounceEnd2 = static_cast<f64>(0.72727275f);     // 2 / 2.75
constexpr f64 kBounceEnd3 = static_cast<f64>(0.90909094f);     // 2.5 / 2.75
constexpr f64 kBounceMid2 = static_cast<f64>(0.54545456f);     // 1.5 / 2.75
constexpr f64 kBounceMid3 = static_cast<f64>(0.8181818f);      // 2.25 / 2.75
constexpr f64 kBounceMid4 = static_cast<f64>(0.95454544f);     // 2.625 / 2.75
}  // namespace

f32 EaseInCubic(f32 t) {
    const f64 x = t;
    return static_cast<f32>(x * x * x);
}

f32 EaseOutExpo(f32 t) {
    // Exactly 1 at the end, since the formula alone gives 1 - 2^-10, about 0.999.
    if (t == 1.0f) return 1.0f;
    return static_cast<f32>(1.0 - std::pow(2.0, -10.0 * static_cast<f64>(t)));
}

f32 EaseInSine(f32 t) { return static_cast<f32>(1.0 - std::cos(static_cast<f64>(t) * kHalfPi)); }

f32 EaseOutSine(f32 t) { return static_cast<f32>(std::sin(static_cast<f64>(t) * kHalfPi)); }

// Four parabolic arcs split at 1/2.75, 2/2.75 and 2.5/2.75, with each later arc shifted to its
// midpoint and lifted. Example: t = 0.5 gives 7.5625 x (0.5 - 0.54545)^2 + 0.75 = 0.765625.
f32 EaseOutBounce(f32 t) {
    f64 x = t;
    if (x < kBounceEnd1) return static_cast<f32>(kBounce * x * x);
    if (x < kBounceEnd2) {
        x -= kBounceMid2;
        return static_cast<f32>(kBounce * x * x + 0.75);
    }
    if (x < kBounceEnd3) {
        x -= kBounceMid3;
        return static_cast<f32>(kBounce * x * x + 0.9375);
    }
    x -= kBounceMid4;
    return static_cast<f32>(kBounce * x * x + 0.984375);
}
