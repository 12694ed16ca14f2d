#include "library/modules/reverb/algorithm/ZSpectralPitchShifter.h"

#include "library/dsp/common/ZBufferSizing.h"
#include "library/dsp/pitch/ZPitchDetector.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kEnvelopeLimit = 100.0;

// Brings a phase into (-pi, pi].
inline double WrapPhase(double p)
{
    if (p > 0.0)
        return p - kTwoPi * double((int64_t(std::trunc(p / std::numbers::pi)) + 1) / 2);
    return p + kTwoPi * double((int64_t(std::trunc(-p / std::numbers::pi)) + 1) / 2);
}

inline int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }
}

void ZSpectralPitchShifter::Reset()
{
    ZPitchShiftProcessor::Reset();
    const int32_t half = frameSize / 2;
    SizeBuffer(scratchPhases_, half);
    // Both tables are written whole from the phases right before each read (BuildSpectrum).
    SizeBufferForOverwrite(sines_, half);
    SizeBufferForOverwrite(cosines_, half);
}

void ZSpectralPitchShifter::ProcessSpectrum(int32_t n, float* spectrum)
{
    const int32_t half = n / 2;
    // The phase state is sized by the configuration; an unconfigured one passes silence.
    if (half < 5 || !(core.binWidth > 0.0) || phases.GetCount() != half || core.GetBinCount() != half ||
        sines_.GetCount() != half)
    {
        ClearSpectrum(n, spectrum);
        return;
    }
    core.ComputeSpectrum(spectrum, 1, half);
    core.peakCount = FindSpectrumPeaks(core.Magnitudes(), half, core.peaks.Items(), core.peakBounds.Items(), half - 1);
    CascadedExponentialSmooth(core.Magnitudes(), core.weightedSpectrum.Items(), half, core.sampleRate);
    ClearSpectrum(n, spectrum);
    SynthesizeSpectrum(spectrum);
}

void ZSpectralPitchShifter::SynthesizeSpectrum(float* spectrum)
{
    if (std::abs(amount) >= 1e-10 || std::abs(deviationRatio - 1.0) >= 1e-10)
        ShiftPeaksWithEnvelope(pitchRatio, 1.0, amount, deviationRatio, spectrum, true);
    else
        ShiftPeaks(pitchRatio, 1.0, spectrum, true);
}

void ZSpectralPitchShifter::ShiftPeaks(double a, double gain, float* spectrum, bool add)
{
    Shift(a, gain, false, 0.0, 1.0, spectrum, add);
}

void ZSpectralPitchShifter::ShiftPeaksWithEnvelope(double a, double gain, double formantAmount, double formantShift,
                                                   float* spectrum, bool add)
{
    Shift(a, gain, true, formantAmount, formantShift, spectrum, add);
}

void ZSpectralPitchShifter::Shift(double a, double gain, bool envelope, double formantAmount, double formantShift,
                                  float* spectrum, bool add)
{
    const int32_t half = phases.GetCount();
    double* accumulator = core.workDouble.Items();
    double* memory = phases.Items();
    std::fill(accumulator, accumulator + half, 0.0);
    belowUnity = a < 1.0;
    double* written = memory;
    if (belowUnity)
    {
        std::copy(memory, memory + half, scratchPhases_.Items());
        written = scratchPhases_.Items();
    }
    if (core.maxMagnitude < 1.0f)
        restart = true;
    else if (restart)
    {
        restart = false;
        std::fill(memory, memory + half, 0.0);
        std::fill(written, written + half, 0.0);
    }

    const float* magnitude = core.Magnitudes();
    const float* phase = core.Phases();
    const double* frequency = core.Frequencies();
    const float* env = core.weightedSpectrum.Items();
    const int32_t* peaks = core.peaks.Items();
    const int32_t* bounds = core.peakBounds.Items();
    const double w = core.binWidth;
    const double h = core.phaseAdvance;
    for (int32_t i = 0; i < core.peakCount; ++i)
    {
        const int32_t l = peaks[i];
        // A peak that would land below bin 1 is dropped; higher peaks still move.
        if (double(l) * a < 1.0)
            continue;
        const int32_t t = RoundEven(double(l) * a);
        const int32_t v = bounds[i];
        const int32_t o = bounds[i + 1];
        if (o + t - l > half)
            break;
        if (o + t - l <= 0 || t >= half)
            continue;
        const double f = frequency[l];
        int32_t vc = v;
        int32_t oc = o;
        int32_t s = v + t - l;
        if (f > f * a)
        {
            const double c = f * a / std::max(f, 1.0);
            vc = l + RoundEven(double(v - l) * c);
            oc = l + RoundEven(double(o - l) * c);
            s = RoundEven(double(v - l) * c) + t;
        }
        const double p = WrapPhase(((f * a - w * double(t)) * (1.0 / w) + double(t)) * h + memory[t]);
        const double offset = p - double(phase[l]);
        const int32_t j0 = s > 0 ? vc : vc - s + 1;
        const int32_t k0 = std::max(s, 1);
        const int32_t jEnd = std::min(oc, half - (k0 - j0));  // keeps every target below N / 2
        for (int32_t j = std::max(j0, 0); j < jEnd; ++j)
        {
            const int32_t k = k0 + (j - j0);
            double m = double(magnitude[j]) * gain;
            if (envelope)
            {
                const int32_t e = std::clamp(
                    int32_t(std::trunc((double(k - j) * formantAmount + double(j)) * formantShift)), 0, half - 1);
                const double numerator = double(env[e]);
                const double denominator = double(env[j]);
                // A zero envelope at the source (a silent region) must not give inf or NaN.
                const double ratio = denominator > 0.0 ? std::min(numerator / denominator, kEnvelopeLimit)
                                                       : (numerator > 0.0 ? kEnvelopeLimit : 1.0);
                m *= ratio;
            }
            if (m > accumulator[k])
            {
                accumulator[k] = m;
                written[k] = double(phase[j]) + offset;
            }
        }
    }
    BuildSpectrum(spectrum, add);
}

void ZSpectralPitchShifter::BuildSpectrum(float* spectrum, bool add)
{
    const int32_t half = phases.GetCount();
    double* memory = phases.Items();
    if (belowUnity)
        std::copy(scratchPhases_.Items(), scratchPhases_.Items() + half, memory);
    platform::signal::SinCos(sines_.Items(), cosines_.Items(), memory, half);
    const double* accumulator = core.workDouble.Items();
    const double* sines = sines_.Items();
    const double* cosines = cosines_.Items();
    if (!add)
        spectrum[0] = spectrum[1] = 0.0f;
    for (int32_t k = 1; k < half; ++k)
    {
        const float re = float(accumulator[k] * cosines[k]);
        const float im = float(accumulator[k] * sines[k]);
        if (add)
        {
            spectrum[2 * k] += re;
            spectrum[2 * k + 1] += im;
        }
        else
        {
            spectrum[2 * k] = re;
            spectrum[2 * k + 1] = im;
        }
    }
}
