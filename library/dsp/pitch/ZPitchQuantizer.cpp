#include "library/dsp/pitch/ZPitchQuantizer.h"

#include <algorithm>
#include <cmath>

ZPitchQuantizer::ZPitchQuantizer() { UpdateCoefficients(); }

void ZPitchQuantizer::UpdateCoefficients()
{
    const double slow = std::pow(1.0 - speed, 4.0);
    glideIncrement = 1.0 / (slow * sampleRate + 1.0);
    smoothingSamples = std::pow(1.0 - depth, 4.0) * sampleRate;
}

int32_t ZPitchQuantizer::Snap(double x) const
{
    const double rounded = std::nearbyint(x);
    // Far beyond any note number (or NaN): no correction.
    if (!(rounded >= 0.0) || rounded > 1.0e6)
        return -1;
    const int32_t r = int32_t(rounded);
    if (allowed[r % 12])
        return r;
    const int32_t side = x > double(r) ? 1 : -1;
    for (int32_t step = 1; step <= 6; ++step)
    {
        for (const int32_t c : {r + step * side, r - step * side})
        {
            if (step == 6 && c == r - step * side)
                break;  // r + 6 and r - 6 are the same pitch class: tried once
            if (allowed[(c + 12) % 12])
                return c < 0 ? -1 : c;
        }
    }
    return -1;
}

void ZPitchQuantizer::Process(double x, int32_t n)
{
    if (n < 1)
        return;
    lastInput = x;
    const int32_t q = Snap(x);
    if (q < 0)
    {
        output = x;
        noteIndex = -1;
        return;
    }
    if (q != noteIndex)
    {
        glide = 0.0;
        deviation = 0.0;
    }
    noteIndex = q;
    const double d = x - double(q);
    const double k = smoothingSamples / double(n);
    const double e = std::abs(k) >= 1e-10 ? std::exp(-1.0 / k) : 0.0;
    deviation = (deviation - d) * e + d;
    output = x - deviation * glide;
    glide = std::min(glide + double(n) * glideIncrement, 1.0);
}
