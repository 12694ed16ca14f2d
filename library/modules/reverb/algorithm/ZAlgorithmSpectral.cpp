/*
 * Turns sound into a diffuse tail by reshaping FFT frames. SetParameters stores the frame size and
 * times, and Configure converts them into per-bin, per-frame coefficients and binds each channel's
 * processor to the shared bin table and to its own states. ProcessChannel feeds samples to that
 * processor, whose OnSpectrum replaces magnitudes with decaying envelopes and phases with random
 * ones. Channel 0 is the one that builds the table, so it has to be configured for a new frame
 * size before the other channels can sound.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmSpectral.h"

#include "library/core/ZRandomState.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"
#include "platform/signal/ZSignalComplex.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{
// The natural logarithm of 0.001, a fall of 60 dB in magnitude.
constexpr double kLn0001 = -6.907755278982137;

// |H(e^iw)| of a section whose feedback terms carry the sign with which they are added.
double MagnitudeAt(const ZFilterCoefficients& s, double w)
{
    // Evaluates the section on the unit circle, z1 being a delay of one sample and z2 of two. The
    // denominator subtracts a1 and a2 because the feedback terms are added in the filter.
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    return std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 - s.a1 * z1 - s.a2 * z2));
}

double FrameCoefficient(double seconds, double framesPerSecond)
{
    // The coefficient reaches 0.001 after t frames: 1 second at 100 frames per second gives
    // exp(-0.0691), about 0.933, and 0.933 to the power 100 is about 0.001. A time of zero gives
    // 0, so the value follows at once.
    const double t = seconds * framesPerSecond;
    return std::abs(t) >= 1e-10 ? std::exp(kLn0001 / t) : 0.0;
}
}

void ZSpectralDecayProcessor::Bind(const std::vector<ZSpectralBin>* bins, std::vector<ZSpectralBinState>* states)
{
    bins_ = bins;
    states_ = states;
    // Relies on frameSize being set already. The work arrays only grow, so a smaller frame keeps
    // the larger ones.
    const size_t half = size_t(std::max(frameSize / 2, 1));
    if (magnitudes_.size() < half)
    {
        magnitudes_.assign(half, 0.0f);
        phases_.assign(half, 0.0f);
    }
}

void ZSpectralDecayProcessor::OnSpectrum(int32_t n, float* spectrum)
{
    const int32_t half = n / 2;
    // A table or array shorter than the frame gives a silent frame instead of a read past its end.
    if (bins_ == nullptr || states_ == nullptr || int32_t(bins_->size()) < half || int32_t(states_->size()) < half ||
        int32_t(magnitudes_.size()) < half)
    {
        std::fill(spectrum, spectrum + n, 0.0f);
        return;
    }
    float* m = magnitudes_.data();
    float* phase = phases_.data();
    platform::signal::Magnitude(m, spectrum, half);
    const ZSpectralBin* bins = bins_->data();
    ZSpectralBinState* states = states_->data();
    constexpr double kPhaseScale = 2.0 * std::numbers::pi / 4294967295.0;
    for (int32_t k = 0; k < half; ++k)
    {
        const float power = m[k] * m[k];
        ZSpectralBinState& s = states[k];
        // The peak is a power, so over the hold time it falls to a thousandth, which is 30 dB. A
        // hold of 0 makes it the current frame's power.
        s.peak = std::max(double(power), s.peak * bins[k].hold);
        const double t = std::sqrt(s.peak);
        // One-pole step towards t, where the coefficient is the share of the old distance that
        // remains. From 1 towards 0 with a release of 0.9 the envelope goes to 0.9, then 0.81.
        s.envelope = t + (s.envelope - t) * (t > s.envelope ? bins[k].attack : bins[k].release);
        m[k] = float(s.envelope);
        // The process-wide generator advances atomically, so other threads drawing from it race with nothing.
        const uint32_t x = uint32_t(ZRandomState::Draw() >> 16);
        // The largest draw would land on a full turn, the same angle as 0, so it is folded back to
        // 0.
        phase[k] = x == 4294967295u ? 0.0f : float(double(x) * kPhaseScale);
    }
    platform::signal::PolarToCartesian(spectrum, m, phase, half);
}

int32_t ZAlgorithmSpectral::FrameSizeFor(int32_t frameAt48k, double sampleRate)
{
    const double scaled = std::nearbyint(sampleRate * (1.0 / 48000.0) * double(frameAt48k));
    const int64_t v = int64_t(std::clamp(scaled, 1.0, double(1 << 24)));
    // Values of 1 and 2 are already powers of two; from 3 on, d becomes the first power not below
    // v.
    int64_t d = v;
    if (v >= 3)
    {
        d = 1;
        while (d < v)
            d <<= 1;
    }
    // 1024 at 44100 Hz scales to 941, and 1024 is nearer than 512. At 32000 Hz it scales to 683,
    // which is nearer to 512. For v = 3 the distances to 4 and 2 are equal and 2 wins.
    return int32_t(std::abs(double(d - v)) < std::abs(double(d / 2 - v)) ? d : d / 2);
}

void ZAlgorithmSpectral::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    // Each channel's frames and bins, the bin table shared (measured: 64 and 16 bytes a frame sample).
    const double frame = double(FrameSizeFor(frameAt48k_, settings.sampleRate));
    counts.ownBytes += 64.0 * frame;
    counts.sharedBytes += 16.0 * frame;
}

void ZAlgorithmSpectral::SetParameters(ZString text)
{
    int64_t frame = ZAlgorithmValues::LeadingInteger(text);
    // Rounds up here, unlike FrameSizeFor: 1000 becomes 1024 and 1025 becomes 2048.
    if (frame > 2)
    {
        int64_t power = 1;
        while (power < frame)
            power <<= 1;
        frame = power;
    }
    frameAt48k_ = int32_t(std::clamp<int64_t>(frame, 64, 16384));
    ZParameterReader reader(text);
    // Steps over the frame size, which was read above. Fields missing from the end of the text
    // keep their present values.
    reader.Next();
    if (reader.AtEnd())
        return;
    // A field of 0.01 means 0.1 seconds, and the limit of 10 means 100 seconds.
    attackSeconds_ = std::clamp(reader.Next(), 0.0, 10.0) * 10.0;
    if (reader.AtEnd())
        return;
    holdSeconds_ = std::clamp(reader.Next(), 0.0, 10.0) * 10.0;
}

void ZAlgorithmSpectral::Reset()
{
    for (auto& processor : processors_)
        processor->Reset();
    for (auto& states : states_)
        std::fill(states->begin(), states->end(), ZSpectralBinState());
}

void ZAlgorithmSpectral::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    const ZAlgorithmSettings& s = context.settings;
    while (int32_t(processors_.size()) <= channel)
    {
        // Each state vector has its own allocation, so growing states_ does not move a vector that
        // a processor already points to.
        states_.push_back(std::make_unique<std::vector<ZSpectralBinState>>());
        processors_.push_back(std::make_unique<ZSpectralDecayProcessor>());
    }
    ZSpectralDecayProcessor& processor = *processors_[size_t(channel)];
    const int32_t frame = FrameSizeFor(frameAt48k_, s.sampleRate);
    // A frame size of zero marks a processor that was never configured.
    const bool first = processor.frameSize == 0;
    processor.overlap = 0.75;
    processor.frameSize = frame;
    if (first)
        processor.synthesisWindow = true;
    processor.SetFrameSize();
    if (first)
        processor.Reset();
    const int32_t half = frame / 2;

    if (channel == 0)
    {
        // Uses the hop, since the envelopes advance once per frame and not once per sample.
        const double framesPerSecond = s.sampleRate / double(processor.GetHop());
        ZFilterCoefficients low, high;
        const bool lowOn = ZAlgorithmDamping::LowOn(s), highOn = ZAlgorithmDamping::HighOn(s);
        if (lowOn)
            ZFilterDesign::Design(low, ZFilterType::LowShelf, 3.0 * ZAlgorithmDamping::LowGain(s),
                                  std::min(0.499 * s.sampleRate, ZAlgorithmDamping::LowFrequency(s)), s.sampleRate,
                                  ZAlgorithmDamping::LowQ(s));
        if (highOn)
            ZFilterDesign::Design(high, ZFilterType::HighShelf, 3.0 * ZAlgorithmDamping::HighGain(s),
                                  std::min(0.499 * s.sampleRate, ZAlgorithmDamping::HighFrequency(s)), s.sampleRate,
                                  ZAlgorithmDamping::HighQ(s));
        bins_.assign(size_t(half), ZSpectralBin());
        const double attack = FrameCoefficient(attackSeconds_, framesPerSecond);
        const double hold = FrameCoefficient(holdSeconds_, framesPerSecond);
        for (int32_t j = 0; j < half; ++j)
        {
            // The angular frequency of bin j: bin 256 of a 1024 frame lies at a quarter of the
            // sample rate.
            const double w = 2.0 * std::numbers::pi * double(j) * (1.0 / double(frame));
            double t = s.decayTime;
            if (lowOn)
                t *= MagnitudeAt(low, w);
            if (highOn)
                t *= MagnitudeAt(high, w);
            // The shelves scale the decay time and not the level: a magnitude of 0.5 turns 2
            // seconds into 1 for this bin.
            bins_[size_t(j)] = {attack, FrameCoefficient(t, framesPerSecond), hold};
        }
    }
    // Each configure restarts the channel's envelopes from zero.
    states_[size_t(channel)]->assign(size_t(half), ZSpectralBinState());
    processor.Bind(&bins_, states_[size_t(channel)].get());
}

void ZAlgorithmSpectral::SkipSilence(int32_t n)
{
    for (const auto& processor : processors_)
        processor->SkipSilence(n);
}

void ZAlgorithmSpectral::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (channel < 0 || channel >= int32_t(processors_.size()))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    ZSpectralDecayProcessor& processor = *processors_[size_t(channel)];
    if (input != output)
    {
        processor.Process(input, output, n);
        return;
    }
    float copy[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(kAlgorithmPiece, n - done);
        // In place, the input is set aside first because the processor's output overwrites it.
        std::copy(input + done, input + done + piece, copy);
        processor.Process(copy, output + done, piece);
        done += piece;
    }
}
