/*
 * Turns packed spectra into magnitudes and refined bin frequencies, and derives the hop, smoothing
 * and bin-range values that go with the frame size. Setup has to run before ComputeSpectrum, which
 * returns at once while there are no bins. Successive ComputeSpectrum calls are linked by the
 * stored phases: each frame's frequencies come from its phase change since the last frame that
 * covered the same bin.
 */
#include "library/dsp/analysis/ZFrequencyAnalysis.h"

#include "library/dsp/common/ZBufferSizing.h"
#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalComplex.h"

#include <cmath>
#include <numbers>

namespace
{
// One whole turn in radians.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Brings a phase difference into [-pi, pi]: d less its whole turns, counted on |d| and taken with d's sign (the
// same values as d - turns for d > 0 and d + turns otherwise; the sign is a coin toss from bin to bin, which a
// branch mispredicts half the time).
inline double Wrap(double d)
{
    // For d = 4, |d| / pi truncates to 1, which gives one turn, and the result is 4 - 6.283 =
    // -2.283. For d = 3 the count is 0 and d is unchanged.
    const double turns = kTwoPi * std::trunc((std::trunc(std::fabs(d) / std::numbers::pi) + 1.0) / 2.0);
    return d - std::copysign(turns, d);
}
}

void ZFrequencyAnalysis::Init()
{
    fftSize = 0;
    overlap = 0.875;
    overlapFraction = hopFraction = 0.0;
    overlapSamples = 0;
    fft.Free();
    fft.divideInverse = true;
    fft.outputScale = 1.0f;
    magnitudes_.Free();
    phases_.Free();
    harmonicWork_.Free();
    frequencies_.Free();
    previousPhases_.Free();
    sampleRate = 0.0;
    firstBin = lastBin = 0;
    phaseAdvance = binWidth = binsPerHertz = 0.0;
    trackedBin = 0;
    trackPeaks = false;
    maxMagnitude = 0.0f;
    lastCandidate = 0.0;
    stabilityTime = 0.0;
    stabilityFrames = stabilityCountdown = 0;
    smoothing = 1.0;
    smoothingDecades = 0.0;
    smoothingActive = false;
    searchMode = 0;
    levelThreshold = -1.0;
    minFrequency = 20.0;
    maxFrequency = 1000.0;
    pitchBin = -1;
    pitch = -1.0;
    harmonicCount = 0;
    productLevels = 0;
}

int32_t ZFrequencyAnalysis::Setup(double overlapValue, double sampleRateHz, int32_t n)
{
    fftSize = n > 0 ? n : 0;
    sampleRate = sampleRateHz;
    overlap = overlapValue;
    trackedBin = -1;
    const int32_t size = fftSize;
    if (size > 0)
    {
        // With N = 2048 and an overlap of 0.875 this is 1792 samples, so the hop is 256,
        // phaseAdvance is pi / 4 and, at 48000 Hz, binWidth is 23.4375 Hz.
        const double product = overlap * double(size);
        // NaN and values past the frame size are caught before the cast, since converting them to
        // int32_t could be undefined.
        int32_t g = std::isnan(product) ? 0 : (product >= double(size) ? size : int32_t(product));
        // At least one sample of hop must remain: ComputeSpectrum divides by phaseAdvance and
        // UpdateStabilityFrames by the hop, and both would be zero at full overlap.
        if (g > size - 1)
            g = size - 1;
        if (g < 0)
            g = 0;
        overlapSamples = g;
        overlapFraction = double(g) / double(size);
        phaseAdvance = kTwoPi - kTwoPi * double(g) / double(size);
        binWidth = sampleRate / double(size);
        binsPerHertz = double(size) / sampleRate;
    }
    hopFraction = 1.0 - overlap;
    const int32_t bins = size / 2;
    SizeBuffer(magnitudes_, bins);
    SizeBuffer(phases_, bins);
    SizeBuffer(harmonicWork_, bins);
    SizeBuffer(frequencies_, bins);
    // Zeroed phases mean that the first frame after Setup is compared with phase 0, so its refined
    // frequencies only become meaningful from the second frame on.
    SizeBufferZeroed(previousPhases_, bins, bins);
    pitchBin = -1;
    pitch = -1.0;
    lastCandidate = 0.0;
    stabilityCountdown = 0;
    // This comes before UpdateSmoothing, which multiplies by stabilityFrames, and after the
    // overlap is stored, which both read.
    UpdateStabilityFrames();
    UpdateSmoothing();
    UpdateBinRange();
    return fftSize;
}

void ZFrequencyAnalysis::UpdateStabilityFrames()
{
    // The negated comparison also turns away a NaN rate.
    if (!(sampleRate >= 1.0) || fftSize == 0)
        return;
    stabilityFrames = int32_t(std::rint(stabilityTime * sampleRate / double(fftSize - overlapSamples)));
}

void ZFrequencyAnalysis::UpdateSmoothing()
{
    if (!(sampleRate >= 1.0))
        return;
    // The small margin treats a smoothing that is 1 apart from rounding as off.
    if (smoothing + 1e-10 < 1.0)
    {
        const double s2 = smoothing * smoothing;
        // The limit grows with the fourth power of smoothing. At 0.5 the factor is 20 * 0.0625 +
        // 0.01 = 1.26, and a hop of 256 at 48000 Hz makes it about 0.0067 decades.
        smoothingDecades = double(fftSize - overlapSamples) * (20.0 * s2 * s2 + 0.01) / sampleRate;
        if (stabilityFrames > 0)
            smoothingDecades *= double(stabilityFrames);
        smoothingActive = true;
    }
    else
    {
        smoothingActive = false;
    }
}

void ZFrequencyAnalysis::UpdateBinRange()
{
    if (!(sampleRate >= 1.0))
        return;
    const int32_t limit = fftSize / 2 - 1;
    int32_t first = int32_t(std::floor(minFrequency * double(fftSize) / sampleRate));
    if (first > limit)
        first = limit;
    // Also lifts the limit of -1 that a frame size of 0 produces, so the range then ends up as 0
    // .. 0.
    if (first < 1)
        first = 0;
    int32_t last = int32_t(std::ceil(double(fftSize) * maxFrequency / sampleRate));
    if (last > limit)
        last = limit;
    if (last < first)
        last = first;
    firstBin = first;
    lastBin = last;
}

void ZFrequencyAnalysis::ComputeSpectrum(const float* spectrum, int32_t first, int32_t last)
{
    const int32_t bins = fftSize / 2;
    if (bins <= 0 || magnitudes_.GetCount() < bins)
        return;
    float* phases = phases_.Items();
    float* magnitudes = magnitudes_.Items();
    double* frequencies = frequencies_.Items();
    double* previous = previousPhases_.Items();
    platform::signal::Phase(phases, spectrum, bins);
    if (last > bins)
        last = bins;
    if (first < 0)
        first = 0;
    for (int32_t k = first; k < last; ++k)
    {
        const double phase = double(phases[k]);
        // phaseAdvance * k is the advance a tone exactly on bin k would show; what is left after
        // wrapping is its offset from the bin centre.
        const double delta = Wrap(phase - (phaseAdvance * double(k) + previous[k]));
        previous[k] = phase;
        // With phaseAdvance pi / 4, a delta of 0.1 at bin 10 moves it to bin 10.127, or about
        // 237.4 Hz at 23.4375 Hz per bin.
        frequencies[k] = (double(k) + delta / phaseAdvance) * binWidth;
    }
    platform::signal::Magnitude(magnitudes, spectrum, bins);
    int32_t index = 0;
    // Taken before the harmonic product, so it stays the peak of the plain spectrum, and each
    // level below is scaled back to it.
    maxMagnitude = platform::signal::MaxIndex(magnitudes, bins, &index);

    if (productLevels < 1)
        return;
    float* work = harmonicWork_.Items();
    for (int32_t level = 1; level <= productLevels; ++level)
    {
        // Each level halves the valid bins: 1024 bins become 512, then 256.
        const int32_t c = bins >> level;
        if (c <= 0)
            break;
        for (int32_t j = 0; j < c; ++j)
            work[j] = (magnitudes[2 * j] + magnitudes[2 * j + 1]) * magnitudes[j];
        float m = platform::signal::MaxIndex(work, c, &index);
        // Keeps the division below finite when the products are all zero, as in silence.
        if (m < 1e-10f)
            m = 1e-10f;
        const float rescale = maxMagnitude / m;
        for (int32_t j = 0; j < c; ++j)
            magnitudes[j] = work[j] * rescale;
    }
    // Bins above the last level's range still hold values from earlier levels or the plain
    // spectrum, and are cleared so that they cannot win a peak search.
    const int32_t keep = bins >> productLevels;
    platform::signal::Zero(magnitudes + keep, bins - keep);
}
