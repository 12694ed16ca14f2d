/*
 * Shifts the frequencies of each channel by a fixed number of hertz. Configure settles the shift,
 * turns it into a phase step per sample and, for larger shifts, designs a band limit against
 * fold-over. ProcessChannel applies that limit, splits the signal into two all-pass branches and
 * mixes them with a running cosine and sine. The splitter coefficients are shared by all channels
 * and designed with channel 0, so that channel must be configured before any audio is processed;
 * states and phases are held per channel.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmFreqShift.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZArrayKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void ZAlgorithmFreqShift::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts)
{
    // The Hilbert pair's states and pieces per channel (measured: about 2.5 KB).
    counts.ownBytes += 4096.0;
}

void ZAlgorithmFreqShift::SetParameters(ZString text)
{
    ZParameterReader reader(text);
    shiftRange_ = std::clamp(reader.Next(), -10000.0, 10000.0);
    if (reader.AtEnd())
        return;
    shiftFrequency_ = std::clamp(reader.Next(), -10000.0, 10000.0);
    // The flags record which fields were present, so that Configure can tell a given 0 from a
    // missing value.
    shiftFrequencyGiven_ = true;
    if (reader.AtEnd())
        return;
    rangeFactor_ = reader.Next();
    rangeFactorGiven_ = true;
}

void ZAlgorithmFreqShift::Reset()
{
    std::fill(splitterStates_.begin(), splitterStates_.end(), SplitterStates());
    std::fill(bandLimitStates_.begin(), bandLimitStates_.end(), BandLimitStates());
    std::fill(phases_.begin(), phases_.end(), 0.0);
}

void ZAlgorithmFreqShift::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    if (channel == 0)
        ZHilbertAllpass::Design(splitter_);
    const size_t c = size_t(channel);
    ZAlgorithmBlock::GrowTo(splitterStates_, channel);
    // This clears the states of every channel, not just the one being configured, and the
    // band-limit states below are treated alike. Configuring during playback would therefore cut
    // the filter history of the other channels.
    std::fill(splitterStates_.begin(), splitterStates_.end(), SplitterStates());
    ZAlgorithmBlock::GrowTo(phases_, channel, 0.0);
    ZAlgorithmBlock::GrowTo(phaseIncrements_, channel, 0.0);
    ZAlgorithmBlock::GrowTo(shifts_, channel, 0.0);
    ZAlgorithmBlock::GrowTo(bandLimits_, channel);
    ZAlgorithmBlock::GrowTo(bandLimited_, channel, uint8_t(0));
    ZAlgorithmBlock::GrowTo(bandLimitStates_, channel);
    std::fill(bandLimitStates_.begin(), bandLimitStates_.end(), BandLimitStates());

    // A given factor wins over a given frequency, and a random value is drawn when neither is
    // present. A range of 100 with a factor of -0.5 gives -50 Hz.
    double shift = 0.0;
    if (rangeFactorGiven_)
        shift = shiftRange_ * rangeFactor_;
    else if (shiftFrequencyGiven_)
        shift = shiftFrequency_;
    else
        shift = ZAlgorithmValues::SignedFourthPower(ZAlgorithmDraw::Symmetric(context)) * shiftRange_;
    // The factor is not clamped when read, so the product can be infinite or not a number; either
    // would spoil the phase for good.
    if (!std::isfinite(shift))
        shift = 0.0;
    shifts_[c] = shift;

    const double rate = context.settings.sampleRate;
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    // fmod keeps the sign of its input, so a negative step is moved up by one turn. For -100 Hz at
    // 48000 Hz, -0.01309 becomes about 6.27010, which is the same rotation.
    double increment = std::fmod(kTwoPi * shift / rate, kTwoPi);
    if (increment < 0.0)
        increment += kTwoPi;
    phaseIncrements_[c] = increment;

    bandLimited_[c] = std::abs(shift) > 20.0 ? 1 : 0;
    if (bandLimited_[c])
    {
        // An upward shift would push the top of the band past half the sample rate: for 1000 Hz at
        // 48000 Hz the low-pass sits at 23000 Hz. A downward shift of 300 Hz would push content
        // below 300 Hz through zero, so a high-pass sits there. The lower bound matters when the
        // shift exceeds half the rate and the difference turns negative.
        if (shift >= 0.0)
            ZFilterDesign::Design(bandLimits_[c], ZFilterType::LowPass, 0.0,
                                  std::max(std::min(0.499 * rate, 0.5 * rate - shift), kMinBandLimitHz), rate, 0.7);
        else
            ZFilterDesign::Design(bandLimits_[c], ZFilterType::HighPass, 0.0, std::min(0.499 * rate, -shift), rate,
                                  0.7);
    }
}

void ZAlgorithmFreqShift::SkipSilence(int32_t n)
{
    for (size_t c = 0; c < phases_.size() && c < phaseIncrements_.size(); ++c)
        phases_[c] = ZAlgorithmValues::SkipPhase(phases_[c], phaseIncrements_[c], n);
}

void ZAlgorithmFreqShift::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (channel < 0 || channel >= GetConfiguredCount())
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    const size_t c = size_t(channel);
    const double increment = phaseIncrements_[c];
    SplitterStates& split = splitterStates_[c];
    float sine[kAlgorithmPiece];
    float cosine[kAlgorithmPiece];
    float a[kAlgorithmPiece];
    float b[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(kAlgorithmPiece, n - done);
        // Each piece starts from the wrapped double phase, which keeps the values small enough for
        // the conversion to float to stay accurate.
        const double phase = phases_[c];
        for (int32_t i = 0; i < piece; ++i)
            a[i] = float(phase + double(i) * increment);
        platform::signal::SinCos(sine, cosine, a, piece);
        // The buffer held the phases until now, so this copy must follow SinCos. Taking the input
        // before this piece of output is written also lets both point to the same buffer.
        std::copy(input + done, input + done + piece, a);
        // The four passes share one set of coefficients but need a state each, since they act as
        // four filters in series.
        if (bandLimited_[c])
            for (int32_t pass = 0; pass < 4; ++pass)
                ZVectorKernels::Biquad(&bandLimits_[c], &bandLimitStates_[c][size_t(pass)], a, a, piece);
        // The odd sections form the second branch and must start first, because the even sections
        // below overwrite their common input in place.
        ZVectorKernels::Biquad(&splitter_[1], &split[1], a, b, piece);
        for (int32_t s = 3; s < ZHilbertAllpass::kSections; s += 2)
            ZVectorKernels::Biquad(&splitter_[s], &split[size_t(s)], b, b, piece);
        for (int32_t s = 0; s < ZHilbertAllpass::kSections; s += 2)
            ZVectorKernels::Biquad(&splitter_[s], &split[size_t(s)], a, a, piece);
        ZVectorKernels::MixTwoVar(output + done, a, b, piece, cosine, sine);
        phases_[c] = ZAlgorithmValues::WrapPhase(phase + double(piece) * increment);
        done += piece;
    }
    phases_[c] = ZAlgorithmValues::WrapPhase(phases_[c]);
}
