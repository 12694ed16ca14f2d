#include "library/modules/reverb/algorithm/ZAlgorithmChannelUtility.h"

#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <utility>

void ZAlgorithmSwap::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (n <= 0)
        return;
    int32_t c = 0;
    for (; c + 1 < channels; c += 2)
    {
        if (inputs[c] == outputs[c] || inputs[c + 1] == outputs[c + 1])
        {
            // In place (at least on one side): bring both inputs to the outputs, then exchange them there.
            ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
            ZAlgorithmBlock::Copy(inputs[c + 1], outputs[c + 1], n);
            std::swap_ranges(outputs[c], outputs[c] + n, outputs[c + 1]);
            continue;
        }
        // Outputs that are the inputs crosswise already hold the exchanged pair.
        if (outputs[c] == inputs[c + 1] && outputs[c + 1] == inputs[c])
            continue;
        ZAlgorithmBlock::Copy(inputs[c + 1], outputs[c], n);
        ZAlgorithmBlock::Copy(inputs[c], outputs[c + 1], n);
    }
    if (c < channels)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
}

void ZAlgorithmMono::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (n <= 0 || channels <= 0)
        return;
    ZAlgorithmBlock::Copy(inputs[0], outputs[0], n);
    if (channels < 2)
        return;
    // Later inputs may be their own outputs: they are read before output 0 is copied out.
    for (int32_t c = 1; c < channels; ++c)
        platform::signal::Add(outputs[0], outputs[0], inputs[c], n);
    platform::signal::MulC(outputs[0], outputs[0], n, 1.0f / float(channels));
    for (int32_t c = 1; c < channels; ++c)
        ZAlgorithmBlock::Copy(outputs[0], outputs[c], n);
}

ZAlgorithmSaturation::ZAlgorithmSaturation() { shaper_.Setup(0, 0.0, true, false); }

void ZAlgorithmSaturation::SetParameters(ZString text)
{
    ZParameterReader reader(text);
    amount_ = reader.Next();
    if (reader.AtEnd())
        return;
    text.Delete(0, text.Find(u';') + 1);
    curveType_ = int32_t(std::clamp<int64_t>(ZAlgorithmValues::LeadingInteger(text), 0, 8));
}

void ZAlgorithmSaturation::Reset() { std::fill(states_.begin(), states_.end(), ZWaveshaperState()); }

void ZAlgorithmSaturation::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    if (channel != 0)
    {
        // A channel beyond the settings' channel count still gets a state of its own (zero), not a bypass.
        ZAlgorithmBlock::GrowTo(states_, channel, ZWaveshaperState());
        return;
    }
    shaper_.Setup(curveType_, 0.0, true, false);
    const double amount = amount_ >= 0.0 ? amount_ : ZAlgorithmDraw::Unit(context);
    shaper_.mix = float(amount);
    states_.assign(size_t(std::max(1, ZAlgorithmSettingsView::Channels(context.settings))), ZWaveshaperState());
}

void ZAlgorithmSaturation::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (n <= 0)
        return;
    if (channel < 0 || channel >= int32_t(states_.size()))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    shaper_.ShapeBlock(states_[size_t(channel)], input, output, n);
    platform::signal::MulC(output, output, n, kOutputGain);
}
