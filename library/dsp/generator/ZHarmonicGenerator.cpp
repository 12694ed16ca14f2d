/*
 * Builds a harmonic spectrum by copying the sample's spectrum if there is one, blending in a
 * synthetic one with weight w, scaling the peak to 1 and running the enabled post-processing
 * stages in a fixed order. One generator seeded from the source serves the whole run, so the
 * number and order of its draws belong to the result: an added or moved draw changes what follows.
 * RandomizeHarmonicParameters draws from the shared generator instead and only sets parameters.
 */
#include "library/dsp/generator/ZHarmonicGenerator.h"

#include "library/core/ZRandomState.h"
#include "library/kernels/ZVectorKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kGeneratedHarmonics = ZHarmonicSettings::kHarmonics;
// Weight by semitone distance from the fundamental modulo the octave: entry 0 is the octave, entry
// 7 the fifth.
constexpr double kHarmonicSemitoneWeights[12] = {1.0, 0.1, 0.6, 0.3, 0.3, 0.5, 0.15, 0.8, 0.15, 0.4, 0.45, 0.2};

// The run's own generator, so that a seed always gives the same spectrum.
class HarmonicRunRandom
{
public:
    // Unsigned arithmetic wraps by design. Seed 0 gives state 0, which the added constant in Next
    // moves on.
    explicit HarmonicRunRandom(uint64_t seed) : state_((seed * 2882400018ull + 2882400018ull) * seed) {}
    double Next()
    {
        state_ = state_ * 214013ull + 2531011ull;
        const uint64_t value = state_ == ~uint64_t(0) ? 0 : state_;
        return double(value) * 0x1p-64;
    }

private:
    uint64_t state_;
};

// One draw of the shared generator: bits 16 to 47 of the new state; all ones count as 0.
uint32_t HarmonicSharedDraw()
{
    const uint32_t draw = uint32_t(ZRandomState::Draw() >> 16);
    return draw == 0xFFFFFFFFu ? 0 : draw;
}
// The factor is 1 / (2^32 - 1); with all ones already mapped to 0 the result stays below 1.
double HarmonicUnitDraw() { return double(HarmonicSharedDraw()) * 2.3283064370807974e-10; }
double HarmonicSignedDraw() { return double(HarmonicSharedDraw()) * 4.656612874161595e-10 - 1.0; }
}  // namespace

void GenerateHarmonicSpectrum(ZHarmonicSettings& h, const ZHarmonicSource& source)
{
    // Share of the synthetic spectrum: 1 without a sample, 0 at a SampleRatio of 1, where the
    // synthesis is skipped.
    double w = 1.0;
    if (source.sampleAvailable && source.sampleMagnitudes != nullptr && source.samplePhases != nullptr)
    {
        std::copy(source.sampleMagnitudes, source.sampleMagnitudes + kGeneratedHarmonics, h.Magnitudes);
        std::copy(source.samplePhases, source.samplePhases + kGeneratedHarmonics, h.Phases);
        w = 1.0 - h.SampleRatio;
    }
    HarmonicRunRandom random(source.seed);
    if (std::fabs(w) >= 1e-10)
    {
        float S[kGeneratedHarmonics];
        // Fullness 1 gives g = 0 and levels spread evenly over 0 to 1. Fullness 0 gives lo = -1000
        // and span = 1201, so only draws above about 0.833 survive the clamp, nearly all of them
        // at 1.
        const double g = std::pow(1.0 - h.Fullness, 10.0);
        const double lo = -1000.0 * g;
        const double span = 1.0 + 1200.0 * g;
        const double e = 10.0 * h.Slope * h.Slope;
        // The fundamental bypasses the harmonicity, fullness and slope weights, and its phase
        // below gets no random part.
        S[0] = float(h.FundamentalMinimum + (1.0 - h.FundamentalMinimum) * random.Next());
        h.Phases[0] = float(double(h.Phases[0]) * (1.0 - w));
        const double H = h.Harmonicity;
        for (int32_t n = 2; n <= kGeneratedHarmonics; ++n)
        {
            const int32_t i = n - 1;
            h.Phases[i] = float(double(h.Phases[i]) * (1.0 - w) + random.Next() * w);
            // Harmonic 3 lies 19.02 semitones up: k = 19, weight 0.8, less the small squared
            // detuning, gives 0.798. Harmonic 7 lies 33.69 up, 0.31 off key, which cuts its 0.45
            // to 0.06.
            const double L = 12.0 * std::log2(double(n));
            const double k = std::nearbyint(L);
            double d = std::max(0.0, kHarmonicSemitoneWeights[int32_t(k) % 12] - std::pow(2.0 * (L - k), 2.0));
            // The four branches join without a jump: H = 1 gives d^5, 0.5 gives d, 0 gives 1 for
            // all, -0.5 gives 1 - d and -1 gives (1 - d)^5.
            if (H >= 0.5)
                d = std::pow(d, 8.0 * H - 3.0);
            else if (H >= 0.0)
                d = d * 2.0 * H + 1.0 - 2.0 * H;
            else if (H > -0.5)
                d = d * 2.0 * H + 1.0;
            else
                d = std::pow(1.0 - d, -3.0 - 8.0 * H);
            const double level = std::clamp(random.Next() * span + lo, 0.0, 1.0);
            const double x = double(i) / 256.0;
            // A negative slope fades the high harmonics, a positive one the low ones, and 0 leaves
            // all at 1. Slope -0.5 gives e = 2.5, so x = 0.5 is scaled by 0.18.
            const double t = h.Slope < 0.0 ? std::pow(1.0 - x, e) : std::pow(x, e);
            S[i] = float(t * level * d);
        }
        if (std::fabs(w - 1.0) < 1e-10)
            std::copy(S, S + kGeneratedHarmonics, h.Magnitudes);
        else
        {
            ZVectorKernels::MulConstAddConst(h.Magnitudes, h.Magnitudes, kGeneratedHarmonics, float(1.0 - w), 0.0f);
            ZVectorKernels::MulConstAdd(h.Magnitudes, S, kGeneratedHarmonics, float(w));
        }
    }
    const float peak = *std::max_element(h.Magnitudes, h.Magnitudes + kGeneratedHarmonics);
    // A silent spectrum stays silent instead of being divided by almost nothing.
    if (peak > 1e-10f)
        for (float& m : h.Magnitudes)
            m /= peak;

    bool processed = false;
    if (std::fabs(h.PostProcessSharpen) >= 1e-10)
    {
        // Runs from 0.25 at -1, which lifts weak harmonics, to 4 at +1, which suppresses them.
        // Negative magnitudes are cut first because a fractional power of them is NaN.
        const double exponent = std::pow(2.0, 2.0 * h.PostProcessSharpen);
        for (float& m : h.Magnitudes)
            m = float(std::pow(double(std::max(m, 0.0f)), exponent));
        processed = true;
    }
    if (h.PostProcessNoise > 1e-5)
    {
        // Starts at 1, so the fundamental gets no noise.
        for (int32_t i = 1; i < kGeneratedHarmonics; ++i)
            h.Magnitudes[i] =
                float(std::clamp(double(h.Magnitudes[i]) + (2.0 * random.Next() - 1.0) * h.PostProcessNoise, 0.0, 1.0));
        processed = true;
    }
    if (h.PostProcessClean > 1e-5)
    {
        const double c = h.PostProcessClean;
        for (float& m : h.Magnitudes)
        {
            // With c = 0.5, values under 0.45 vanish, 0.475 becomes 0.25 and 0.5 stays 0.5: a
            // steep ramp instead of a jump at the threshold.
            if (m < 0.9 * c)
                m = 0.0f;
            else if (m < c)
                m = float((double(m) - 0.9 * c) * double(9.999998f));
        }
        processed = true;
    }
    if (h.PostProcessCompress > 1e-5)
    {
        // The knee: q maps to 1 - q, while 0 and 1 stay put. Compress 0.5 gives q = 0.2505, lifted
        // to 0.7495.
        const float q = float(0.5 - 0.499 * h.PostProcessCompress);
        for (float& m : h.Magnitudes)
            m = m < q ? m * (1.0f - q) / q : (m - q) * q / (1.0f - q) + (1.0f - q);
        processed = true;
    }
    if (h.PostProcessHarmonize > 1e-5)
    {
        const double a = h.PostProcessHarmonize;
        // Each harmonic is echoed at its octaves, a times weaker per step: with a = 0.5, 0.8 at
        // harmonic 3 adds 0.4 at 6 and 0.2 at 12. Going downwards reads each source before lower
        // ones add to it, so echoes are not echoed again.
        for (int32_t j = 127; j >= 0; --j)
        {
            const double m = double(h.Magnitudes[j]);
            if (!(m >= 1e-5))
                continue;
            double v = m;
            int32_t r = 2 * j + 2;
            do
            {
                v *= a;
                h.Magnitudes[r - 1] = float(double(h.Magnitudes[r - 1]) + v);
                // Stops before r can pass 256, the last harmonic, and ends the loop even at a = 1,
                // where v does not shrink.
                if (r > 128)
                    break;
                r *= 2;
            } while (v >= 1e-5);
        }
        processed = true;
    }
    if (processed)
        ZVectorKernels::Clamp(h.Magnitudes, h.Magnitudes, kGeneratedHarmonics, 0.0f, 1.0f);
}

void RandomizeHarmonicParameters(ZHarmonicSettings& h, uint64_t& seed, double amount)
{
    if (amount >= 0.9999999999)
    {
        // The root favours high values: a draw of 0.25 already gives 0. The square used for the
        // slope favours falling spectra.
        h.Harmonicity = 2.0 * std::sqrt(HarmonicUnitDraw()) - 1.0;
        const double slope = HarmonicUnitDraw();
        h.Slope = 2.0 * slope * slope - 1.0;
        h.Fullness = HarmonicUnitDraw();
        h.FundamentalMinimum = std::sqrt(HarmonicUnitDraw());
        seed = HarmonicSharedDraw();
        h.PostProcessSharpen = HarmonicUnitDraw() > 0.5 ? -1.0 : HarmonicSignedDraw();
        for (double* value : {&h.PostProcessNoise, &h.PostProcessClean, &h.PostProcessCompress, &h.PostProcessHarmonize,
                              &h.SampleRatio})
            *value = HarmonicUnitDraw() > 0.5 ? 0.0 : HarmonicUnitDraw();
        return;
    }
    // The seed is left alone here, so a walk varies the spectrum around the same random numbers.
    const auto walk = [amount](double& value, double lo, double hi)
    { value = std::clamp(value + HarmonicSignedDraw() * amount, lo, hi); };
    walk(h.Harmonicity, -1.0, 1.0);
    walk(h.Slope, -1.0, 1.0);
    walk(h.Fullness, 0.0, 1.0);
    walk(h.FundamentalMinimum, 0.0, 1.0);
    walk(h.PostProcessSharpen, -1.0, 1.0);
    walk(h.PostProcessNoise, 0.0, 1.0);
    walk(h.PostProcessClean, 0.0, 1.0);
    walk(h.PostProcessCompress, 0.0, 1.0);
    walk(h.PostProcessHarmonize, 0.0, 1.0);
    walk(h.SampleRatio, 0.0, 1.0);
}
