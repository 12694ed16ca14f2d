#include "library/modules/reverb/algorithm/ZAlgorithmModulation.h"

#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <numbers>

namespace
{
// sin(phase + i x increment) for i below n (the ramp in double precision, the sine on floats).
void SineBlock(float* sine, double phase, double increment, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        sine[i] = float(phase + double(i) * increment);
    platform::signal::Sin(sine, sine, n);
}
}

void ZAlgorithmModulationSettings::Read(const ZString& text)
{
    ZParameterReader reader(text);
    givenDepth = std::clamp(reader.Next(), 0.0, 1.0);
    depthGiven = true;
    if (reader.AtEnd())
        return;
    rateHz = std::clamp(reader.Next(), 0.00001, 20000.0);
    rateGiven = true;
}

double ZAlgorithmModulationSettings::Rate(ZAlgorithmBuildContext& context) const
{
    if (rateGiven)
        return rateHz;
    const double u = ZAlgorithmDraw::Unit(context);
    return 0.1 + 10.0 * u * u;
}

float ZAlgorithmModulationSettings::Depth(ZAlgorithmBuildContext& context) const
{
    return float(depthGiven ? givenDepth : ZAlgorithmDraw::Unit(context));
}

void ZAlgorithmTremolo::SetParameters(ZString text) { settings_.Read(text); }

void ZAlgorithmTremolo::Reset() { std::fill(phases_.begin(), phases_.end(), 0.0); }

void ZAlgorithmTremolo::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    const double rate = settings_.Rate(context);
    ZAlgorithmBlock::GrowTo(phases_, channel, 0.0);
    ZAlgorithmBlock::GrowTo(phaseIncrements_, channel, 0.0);
    phaseIncrements_[size_t(channel)] = rate * 2.0 * std::numbers::pi / context.settings.sampleRate;
    depth_ = settings_.Depth(context);
}

void ZAlgorithmTremolo::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (channel < 0 || channel >= int32_t(phases_.size()))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    const size_t c = size_t(channel);
    const float depth = depth_;
    const float floor = 1.0f - depth;
    float sine[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(kAlgorithmPiece, n - done);
        SineBlock(sine, phases_[c], phaseIncrements_[c], piece);
        for (int32_t i = 0; i < piece; ++i)
            output[done + i] = input[done + i] * ((sine[i] + 1.0f) * 0.5f * depth + floor);
        phases_[c] = ZAlgorithmValues::WrapPhase(phases_[c] + double(piece) * phaseIncrements_[c]);
        done += piece;
    }
    if (n <= 0)
        phases_[c] = ZAlgorithmValues::WrapPhase(phases_[c]);
}

void ZAlgorithmTremolo::SkipSilence(int32_t n)
{
    for (size_t c = 0; c < phases_.size() && c < phaseIncrements_.size(); ++c)
        phases_[c] = ZAlgorithmValues::SkipPhase(phases_[c], phaseIncrements_[c], n);
}

void ZAlgorithmAutopan::SetParameters(ZString text) { settings_.Read(text); }

void ZAlgorithmAutopan::Reset() { phase_ = 0.0; }

void ZAlgorithmAutopan::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel != 0)
        return;
    phaseIncrement_ = settings_.Rate(context) * 2.0 * std::numbers::pi / context.settings.sampleRate;
    depth_ = settings_.Depth(context);
}

void ZAlgorithmAutopan::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (channels < 2)
    {
        if (channels == 1)
            ZAlgorithmBlock::Copy(inputs[0], outputs[0], n);
        return;
    }
    for (int32_t c = 2; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    float sine[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(kAlgorithmPiece, n - done);
        SineBlock(sine, phase_, phaseIncrement_, piece);
        const float* inL = inputs[0] + done;
        const float* inR = inputs[1] + done;
        float* outL = outputs[0] + done;
        float* outR = outputs[1] + done;
        for (int32_t i = 0; i < piece; ++i)
        {
            const float l = inL[i];
            const float r = inR[i];
            const float h = sine[i] * depth_;
            if (h >= 0.0f)
            {
                outL[i] = (1.0f - h) * l;
                outR[i] = r + h * l;
            }
            else
            {
                outL[i] = l - h * r;
                outR[i] = (1.0f + h) * r;
            }
        }
        phase_ = ZAlgorithmValues::WrapPhase(phase_ + double(piece) * phaseIncrement_);
        done += piece;
    }
    phase_ = ZAlgorithmValues::WrapPhase(phase_);
}
