#pragma once
// The four-point cubic (Catmull-Rom) through b and c at t in [0, 1), a and d the points either side: what the
// reverb's feedback-line stretch and its gliding delays read between samples. One expression, so that a caller's
// loop and a test's reference round alike.

[[gnu::always_inline]] inline float CatmullRom(float a, float b, float c, float d, float t)
{
    return b + 0.5f * t * (c - a + t * (2.0f * a - 5.0f * b + 4.0f * c - d + t * (3.0f * (b - c) + d - a)));
}
