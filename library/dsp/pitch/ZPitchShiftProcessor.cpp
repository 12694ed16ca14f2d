#include "library/dsp/pitch/ZPitchShiftProcessor.h"

#include "library/core/ZRandomState.h"
#include "library/dsp/common/ZBufferSizing.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

ZPitchShiftProcessor::ZPitchShiftProcessor()
{
    overlap = 0.75;
    synthesisWindow = true;
    ZOverlapFFTProcessor::SetFrameSize();  // nothing at frame size 0
    core.Prepare(0.75, core.sampleRate, frameSize);
}

void ZPitchShiftProcessor::Reset()
{
    ZOverlapFFTProcessor::Reset();
    core.Prepare(overlap, core.sampleRate, frameSize);
    corePrepared_ = true;
}

void ZPitchShiftProcessor::SetSampleRate(double rate)
{
    // The core's preparation depends on its arguments alone: a reset the frame size brings prepares it at the new
    // rate already, and it is not prepared a second time (ten idle shifters each prepared twice per set-up).
    core.sampleRate = rate;
    corePrepared_ = false;
    ZOverlapFFTProcessor::SetFrameSize();
    if (!corePrepared_)
        core.Prepare(overlap, rate, frameSize);
}

void ZPitchShiftProcessor::ClearSpectrum(int32_t count, float* spectrum) { platform::signal::Zero(spectrum, count); }

int32_t ZPitchShiftProcessor::ChooseFrameSize(double rate, int32_t length)
{
    const double scaled = std::nearbyint(rate * double(length) * 2.0833333333333333e-5);
    const int32_t b = scaled >= 1.0 ? int32_t(std::min(scaled, 1073741824.0)) : int32_t(std::max(scaled, 0.0));
    if (b < 3)
        return b;
    int32_t c = 1;
    while (c < b)
        c <<= 1;
    return std::abs(c - b) < std::abs(c / 2 - b) ? c : c / 2;
}

double ZPitchShiftProcessor::DrawDeviation(uint64_t& randomState)
{
    randomState = ZRandomState::Step(randomState);
    const uint32_t u = uint32_t(randomState >> 16);
    const double m = u == 0xFFFFFFFFu ? -1.0 : double(u) * 4.656612874161595e-10 - 1.0;
    const double h = m * m * m * m;
    return m > 0.0 ? h : -h;
}

void ZPitchShiftProcessor::Configure(double rate, const ZPitchShiftSettings& settings, double defaultSemitones,
                                     uint64_t& randomState)
{
    frameSize = ChooseFrameSize(rate, settings.frameLength);
    SetSampleRate(rate);
    const int32_t half = frameSize / 2;
    if (phases.GetCount() != half)
    {
        // Grown from empty the phases come zeroed.
        const bool fresh = phases.IsEmpty();
        phases.SetCount(half);
        if (!fresh)
            platform::signal::Zero(phases.Items(), half);
        restart = false;
    }
    SetRatios(settings, defaultSemitones, randomState);
}

void ZPitchShiftProcessor::SetRatios(const ZPitchShiftSettings& settings, double defaultSemitones,
                                     uint64_t& randomState)
{
    const double semitones = settings.semitonesGiven ? settings.semitones : defaultSemitones;
    const double octaves = settings.deviationGiven ? settings.deviation / 12.0 : DrawDeviation(randomState);
    pitchRatio = std::exp(semitones * 0.057762265046662105);
    deviationRatio = std::exp(-octaves * 0.6931471805599453);
    amount = settings.amount;
}

void ZPitchShiftProcessor::ClearConfigured(double rate, const ZPitchShiftSettings& settings, double defaultSemitones,
                                           uint64_t& randomState)
{
    const int32_t half = frameSize / 2;
    if (frameSize <= 0 || ChooseFrameSize(rate, settings.frameLength) != frameSize || core.sampleRate != rate ||
        window.GetCount() != frameSize || phases.GetCount() != half)
    {
        ResetState();
        Configure(rate, settings, defaultSemitones, randomState);
        return;
    }
    // Configured for this rate and frame size: the reset's preparation of the core is the one the configure
    // would repeat, and its overlap values stand; the phase state keeps its storage, zeroed.
    Reset();
    platform::signal::Zero(phases.Items(), half);
    restart = false;
    belowUnity = false;
    SetRatios(settings, defaultSemitones, randomState);
}

void ZPitchShiftProcessor::ResetState()
{
    Reset();
    phases.Free();
    restart = false;
    belowUnity = false;
}
