#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"

#include <algorithm>
#include <typeinfo>

bool ZAlgorithmSerial::AddChild(std::unique_ptr<ZAlgorithmNode>& node)
{
    children_.Add(std::move(node));
    return true;
}

void ZAlgorithmSerial::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    if (children_.CountAll(settings, counts))
        multiChannel_ = true;
}

void ZAlgorithmSerial::Reset() { children_.ResetAll(); }

bool ZAlgorithmSerial::ClearKeepingConfiguration()
{
    return typeid(*this) == typeid(ZAlgorithmSerial) && children_.ClearAll();
}

int32_t ZAlgorithmSerial::GetDelay(int32_t channel) const { return children_.SumOfDelays(channel); }

void ZAlgorithmSerial::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    children_.ConfigureAll(channel, context);
}

void ZAlgorithmSerial::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    children_.ProcessSeries(channel, input, output, n);
}

void ZAlgorithmSerial::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    children_.ProcessSeries(inputs, outputs, n, channels);
}

void ZAlgorithmBypass::SetParameters(ZString text)
{
    probability_ = float(std::clamp(ZParameterReader(text).Next(), 0.0, 1.0));
}

int32_t ZAlgorithmBypass::GetDelay(int32_t channel) const
{
    if (bypassed_ && channel >= 0 && channel < int32_t(configuredDelay_.size()))
        return configuredDelay_[size_t(channel)];
    return ZAlgorithmSerial::GetDelay(channel);
}

void ZAlgorithmBypass::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    ZAlgorithmSerial::Configure(channel, context);
    ZAlgorithmBlock::GrowTo(configuredDelay_, channel, 0);
    configuredDelay_[size_t(channel)] = ZAlgorithmSerial::GetDelay(channel);
    if (channel != 0)
        return;
    bypassed_ = ZAlgorithmDraw::Unit(context) <= double(probability_);
    if (bypassed_)
        children_.ResetAll();
}

void ZAlgorithmBypass::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (bypassed_)
        ZAlgorithmBlock::Copy(input, output, n);
    else
        ZAlgorithmSerial::ProcessChannel(channel, input, output, n);
}

void ZAlgorithmBypass::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (bypassed_)
        ZAlgorithmBlock::CopyChannels(inputs, outputs, n, channels);
    else
        ZAlgorithmSerial::Process(inputs, outputs, n, channels);
}
