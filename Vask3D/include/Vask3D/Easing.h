#pragma once
// Easing curves that shape animations: t runs from 0 to 1.
#include "VaskUtils/Types.h"

f32 EaseInCubic(f32 t);
// Exactly 1 at t = 1.
f32 EaseOutExpo(f32 t);
f32 EaseInSine(f32 t);
f32 EaseOutSine(f32 t);
// Four parabolic arcs; a value exactly on a threshold takes the next arc.
f32 EaseOutBounce(f32 t);
