/*
 * Splits a stereo pair into bands by two weights per band, one for left or mid and one for right
 * or side. Setup computes the weights and marks bands for a ramp when the band count is unchanged;
 * ApplyBand uses up that mark on the band's next block. Each band should therefore be applied once
 * per block, since a second call would already run at the final weights.
 */
#include "library/dsp/crossover/ZStereoBandWeights.h"

#include <algorithm>
#include <cmath>

void ZStereoBandWeights::Reserve(int32_t bands)
{
    bands = std::max(bands, 1);
    changed_.Reserve(bands);
    first_.Reserve(bands);
    second_.Reserve(bands);
    previousFirst_.Reserve(bands);
    previousSecond_.Reserve(bands);
}

void ZStereoBandWeights::Forget()
{
    // Setup never stores a count below 1, so 0 makes the next one start without a ramp. Until then
    // ApplyBand returns without writing its outputs.
    bandCount_ = 0;
    std::fill(changed_.begin(), changed_.end(), uint8_t(0));
}

void ZStereoBandWeights::Setup(int32_t n, const double* positions, bool midSide)
{
    n = std::max(n, 1);
    // Has to be read before bandCount_ is overwritten below.
    const bool ramp = n == bandCount_;
    for (auto* a : {&first_, &second_, &previousFirst_, &previousSecond_})
    {
        const int32_t old = a->GetCount();
        a->SetCount(n);
        for (int32_t i = old; i < n; ++i)
            (*a)[i] = 0.0;
    }
    const int32_t oldFlags = changed_.GetCount();
    changed_.SetCount(n);
    for (int32_t i = oldFlags; i < n; ++i)
        changed_[i] = 0;
    // Without a ramp a flag left from an earlier set-up must not ramp from weights of another layout.
    for (int32_t i = 0; i < n; ++i)
    {
        changed_[i] = ramp ? 1 : 0;
        // Saved before the new weights overwrite them, as these are the starting points of the
        // ramp.
        previousFirst_[i] = first_[i];
        previousSecond_[i] = second_[i];
    }
    bandCount_ = n;
    midSide_ = midSide;
    first_[0] = 1.0;
    second_[n - 1] = 1.0;
    for (int32_t j = 0; j + 1 < n; ++j)
    {
        first_[j + 1] = 1.0 - positions[j];
        second_[j] = positions[j];
    }
    const double target = midSide ? 0.5 : 1.0;
    double sumFirst = 0.0;
    double sumSecond = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        sumFirst += first_[i];
        sumSecond += second_[i];
    }
    for (int32_t i = 0; i < n; ++i)
    {
        // Positions 0.25 and 0.75 give first weights 1, 0.75, 0.25 with sum 2, scaled to 0.5,
        // 0.375, 0.125, or half of that for mid/side. A sum of 0 needs positions outside 0 .. 1
        // and gives equal shares.
        first_[i] = sumFirst != 0.0 ? first_[i] * target / sumFirst : target / double(n);
        second_[i] = sumSecond != 0.0 ? second_[i] * target / sumSecond : target / double(n);
    }
}

void ZStereoBandWeights::ApplyBand(int32_t band, const float* left, const float* right, float* outLeft, float* outRight,
                                   int32_t count)
{
    if (band < 0 || band >= bandCount_ || count <= 0)
        return;
    const double g1 = first_[band];
    const double g2 = second_[band];
    double p1 = g1;
    double p2 = g2;
    double d1 = 0.0;
    double d2 = 0.0;
    if (changed_[band] != 0)
    {
        changed_[band] = 0;
        p1 = previousFirst_[band];
        p2 = previousSecond_[band];
        // From 0.2 to 0.6 over 4 samples the weights are 0.2, 0.3, 0.4, 0.5; the next block starts
        // at 0.6.
        d1 = (g1 - p1) / double(count);
        d2 = (g2 - p2) / double(count);
        if (std::fabs(d1) < 1e-10)
            d1 = 0.0;
        if (std::fabs(d2) < 1e-10)
            d2 = 0.0;
        if (d1 == 0.0 && d2 == 0.0)
        {
            p1 = g1;
            p2 = g2;
        }
    }
    if (!midSide_)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const double w1 = p1 + double(i) * d1;
            const double w2 = p2 + double(i) * d2;
            outLeft[i] = float(w1 * double(left[i]));
            outRight[i] = float(w2 * double(right[i]));
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const double w1 = p1 + double(i) * d1;
        const double w2 = p2 + double(i) * d2;
        // Both input samples are read before either output is written, so the outputs may be the
        // inputs. With weights adding up to 0.5 the bands sum to 0.5 (L + R) + 0.5 (L - R) = L on
        // the left.
        const double m = double(left[i]) + double(right[i]);
        const double d = double(left[i]) - double(right[i]);
        outLeft[i] = float(w1 * m + w2 * d);
        outRight[i] = float(w1 * m - w2 * d);
    }
}
