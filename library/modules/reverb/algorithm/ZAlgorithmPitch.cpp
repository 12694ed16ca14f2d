#include "library/modules/reverb/algorithm/ZAlgorithmPitch.h"

#include <algorithm>
#include <cmath>

namespace
{
// The first item as written: an optional '-' and decimal digits; reading stops at any other character.
int64_t LeadingInteger(const ZString& item)
{
    int32_t i = 0;
    const bool negative = item.Length() > 0 && item[0] == u'-';
    if (negative)
        ++i;
    int64_t value = 0;
    for (; i < item.Length() && item[i] >= u'0' && item[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (item[i] - u'0'), int64_t(1) << 40);
    return negative ? -value : value;
}

double ItemValue(ZString item)
{
    item.ReplaceChar(u',', u'.');
    const double value = item.ToDouble();
    return std::isfinite(value) ? value : 0.0;
}
}

void ZAlgorithmPitch::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    // A shifter's frames, spectra and phase memory: about 96 bytes per frame sample (measured), the frame growing
    // with the rate.
    counts.ownBytes += 96.0 * double(settings_.frameLength) * ZAlgorithmBlock::RateScale(settings);
}

void ZAlgorithmPitch::SetParameters(ZString text)
{
    if (text.Length() == 0)
        return;
    ZString items[4];
    int32_t count = 0;
    while (count < 4)
    {
        const int32_t separator = text.Find(u';');
        if (separator < 0)
        {
            items[count++] = text;
            break;
        }
        items[count++] = text.Left(separator);
        text.Delete(0, separator + 1);
    }
    int64_t frame = LeadingInteger(items[0]);
    if (frame > 2)
    {
        int64_t power = 1;
        while (power < frame)
            power <<= 1;
        frame = power;
    }
    settings_.frameLength = int32_t(std::clamp<int64_t>(frame, 64, 16384));
    if (count > 1 && items[1].Length() > 0 && items[1][0] != u'c')
    {
        settings_.semitones = std::clamp(ItemValue(items[1]), -24.0, 24.0);
        settings_.semitonesGiven = true;
    }
    if (count > 2 && items[2].Length() > 0)
    {
        settings_.deviation = std::clamp(ItemValue(items[2]), -24.0, 24.0);
        settings_.deviationGiven = true;
    }
    if (count > 3 && items[3].Length() > 0)
        settings_.amount = std::clamp(ItemValue(items[3]), 0.0, 1.0);
}

void ZAlgorithmPitch::Reset()
{
    for (auto& shifter : shifters_)
        shifter->ResetState();
    ResetMixes();
}

void ZAlgorithmPitch::ResetMixes()
{
    for (ChannelMix& mix : mixes_)
    {
        const double rate = mix.rate;
        mix = RestingMix();
        mix.rate = rate;
    }
}

bool ZAlgorithmPitch::ClearKeepingConfiguration()
{
    if (inputs_.size() < shifters_.size())
        return false;
    for (size_t c = 0; c < shifters_.size(); ++c)
        if (!inputs_[c].valid)
            return false;
    // Reset, then each shifter configured whole from its input as before. One that has not run since its last
    // clear (a channel resting at no shift) holds only zeros: configured again on the same frame and rate, it
    // comes out as the clear would leave it, without writing its frames, spectra and phases once more.
    for (size_t c = 0; c < shifters_.size(); ++c)
    {
        uint64_t seed = inputs_[c].seed;
        ZSpectralPitchShifter& shifter = *shifters_[c];
        const bool clean =
            c < mixes_.size() && !mixes_[c].ran && mixes_[c].rate == inputs_[c].rate && shifter.frameSize > 0 &&
            shifter.frameSize == ZPitchShiftProcessor::ChooseFrameSize(inputs_[c].rate, settings_.frameLength) &&
            shifter.phases.GetCount() == shifter.frameSize / 2;
        if (clean)
            shifter.Configure(inputs_[c].rate, settings_, inputs_[c].defaultPitch, seed);
        else
            shifter.ClearConfigured(inputs_[c].rate, settings_, inputs_[c].defaultPitch, seed);
    }
    ResetMixes();
    return true;
}

void ZAlgorithmPitch::SettleWhileSilent()
{
    for (ChannelMix& mix : mixes_)
    {
        mix.shifted = neutral_ ? 0.0f : 1.0f;
        mix.warm = neutral_ ? 0 : warmLength_;
    }
}

ZAlgorithmPitch::ChannelMix ZAlgorithmPitch::RestingMix() const
{
    // A shift set from the start is heard from the start, as the shifter alone would sound.
    ChannelMix mix;
    mix.shifted = neutral_ ? 0.0f : 1.0f;
    mix.warm = neutral_ ? 0 : warmLength_;
    return mix;
}

void ZAlgorithmPitch::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    while (int32_t(shifters_.size()) <= channel)
        shifters_.push_back(std::make_unique<ZSpectralPitchShifter>());
    const double semitones = settings_.semitonesGiven ? settings_.semitones : context.defaultPitch;
    ZSpectralPitchShifter& shifter = *shifters_[size_t(channel)];
    const double sampleRate = context.settings.sampleRate;
    ZAlgorithmBlock::GrowTo(inputs_, channel);
    inputs_[size_t(channel)] = ShifterInputs{sampleRate, context.defaultPitch, context.nodeSeed, true};
    const bool sized = size_t(channel) < mixes_.size() && mixes_[size_t(channel)].rate == sampleRate &&
                       shifter.frameSize == ZPitchShiftProcessor::ChooseFrameSize(sampleRate, settings_.frameLength) &&
                       shifter.phases.GetCount() == shifter.frameSize / 2;
    if (sized && settings_.deviationGiven)
    {
        // Only the interval moved (a pitch control played live): the ratios change, the frame storage stays, so
        // that the audio thread frees and allocates nothing.
        shifter.pitchRatio = std::exp(semitones * 0.057762265046662105);
        shifter.deviationRatio = std::exp(-settings_.deviation / 12.0 * 0.6931471805599453);
        shifter.amount = settings_.amount;
    }
    else
        shifter.Configure(sampleRate, settings_, context.defaultPitch, context.nodeSeed);
    neutral_ = std::fabs(semitones) < 1e-9 && settings_.deviationGiven && std::fabs(settings_.deviation) < 1e-9;
    const double rate = context.settings.sampleRate > 0.0 ? context.settings.sampleRate : 48000.0;
    const int32_t frame = std::max(1, int32_t(std::lround(double(settings_.frameLength) * rate / 48000.0)));
    warmLength_ = 2 * frame;
    fadeLength_ = frame;
    while (mixes_.size() < shifters_.size())
        mixes_.push_back(RestingMix());
    mixes_[size_t(channel)].rate = sampleRate;
}

void ZAlgorithmPitch::ProcessMixed(ZSpectralPitchShifter& shifter, ChannelMix& mix, const float* input, float* output,
                                   int32_t n)
{
    // The input is kept (output may be the input), the shifted sound is made beside it, then the two are mixed.
    float dry[kAlgorithmPiece];
    float wet[kAlgorithmPiece];
    const float target = neutral_ ? 0.0f : 1.0f;
    const float step = 1.0f / float(fadeLength_);
    mix.ran = true;
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(kAlgorithmPiece, n - done);
        std::copy(input + done, input + done + piece, dry);
        shifter.Process(dry, wet, piece);
        float* out = output + done;
        for (int32_t j = 0; j < piece; ++j)
        {
            if (mix.warm < warmLength_)
                ++mix.warm;
            else if (mix.shifted < target)
                mix.shifted = std::min(target, mix.shifted + step);
            else if (mix.shifted > target)
                mix.shifted = std::max(target, mix.shifted - step);
            out[j] = mix.shifted >= 1.0f ? wet[j] : dry[j] + mix.shifted * (wet[j] - dry[j]);
        }
        done += piece;
    }
}

bool ZAlgorithmPitch::PassThrough(int32_t channel, int32_t n) { return RestsChannel(channel, n); }

void ZAlgorithmPitch::SkipSilence(int32_t n)
{
    if (n <= 0)
        return;
    const float target = neutral_ ? 0.0f : 1.0f;
    const float step = 1.0f / float(fadeLength_);
    for (size_t c = 0; c < shifters_.size(); ++c)
    {
        if (c < mixes_.size())
        {
            ChannelMix& mix = mixes_[c];
            if (neutral_ && mix.shifted <= 0.0f)
            {
                // As ProcessChannel at rest: the shifter does not run.
                mix.warm = 0;
                continue;
            }
            // As ProcessMixed's samples: the warm-up first, then a cross-fade step each while the mix moves.
            int32_t left = n;
            const int32_t warming = std::min(left, warmLength_ - mix.warm);
            if (warming > 0)
            {
                mix.warm += warming;
                left -= warming;
            }
            for (; left > 0 && mix.shifted != target; --left)
                mix.shifted =
                    mix.shifted < target ? std::min(target, mix.shifted + step) : std::max(target, mix.shifted - step);
            mix.ran = true;
        }
        shifters_[c]->SkipSilence(n);
    }
}

void ZAlgorithmPitch::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (n <= 0)
        return;
    if (channel < 0 || channel >= GetShifterCount())
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    ZSpectralPitchShifter& shifter = *shifters_[size_t(channel)];
    if (size_t(channel) < mixes_.size())
    {
        ChannelMix& mix = mixes_[size_t(channel)];
        if (neutral_ && mix.shifted <= 0.0f)
        {
            // No shift: the input passes, and the shifter warms up again before it is heard next time.
            mix.warm = 0;
            ZAlgorithmBlock::Copy(input, output, n);
            return;
        }
        ProcessMixed(shifter, mix, input, output, n);
        return;
    }
    if (input != output)
    {
        shifter.Process(input, output, n);
        return;
    }
    // In place: the input goes through a stack copy, a bounded piece at a time.
    float copy[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(kAlgorithmPiece, n - done);
        std::copy(input + done, input + done + piece, copy);
        shifter.Process(copy, output + done, piece);
        done += piece;
    }
}
