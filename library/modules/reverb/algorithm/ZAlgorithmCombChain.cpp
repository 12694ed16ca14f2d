#include "library/modules/reverb/algorithm/ZAlgorithmCombChain.h"

#include <algorithm>
#include <climits>

bool ZAlgorithmCombChain::AddChild(std::unique_ptr<ZAlgorithmNode>& node)
{
    children_.Add(std::move(node));
    return true;
}

void ZAlgorithmCombChain::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    CountOwnValues(counts);
    if (children_.CountAll(settings, counts))
        multiChannel_ = true;
}

void ZAlgorithmCombChain::Reset()
{
    ZAlgorithmComb::Reset();
    children_.ResetAll();
}

int32_t ZAlgorithmCombChain::GetDelay(int32_t channel) const
{
    return int32_t(std::min<int64_t>(int64_t(GetRingLength(channel)) + children_.SumOfDelays(channel), INT32_MAX));
}

void ZAlgorithmCombChain::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    children_.ConfigureAll(channel, context);
    ConfigureOwn(channel, context);
}

int32_t ZAlgorithmCombChain::ConfiguredChannels(int32_t channels) const
{
    return ZAlgorithmBlock::JointChannels(channels, [this](int32_t c) { return IsConfigured(c); });
}

void ZAlgorithmCombChain::RunChildren(int32_t channel, float* a, float* b, int32_t m)
{
    const int32_t k = children_.Count();
    switch (tap_)
    {
    case ZCombTap::Delayed:
        children_.ProcessSeries(channel, a, b, m);
        break;
    case ZCombTap::LoopValue:
        for (int32_t i = 0; i < k; ++i)
            children_[i].ProcessChannel(channel, a, a, m);
        break;
    case ZCombTap::AfterFirst:
        if (k > 0)
            children_[0].ProcessChannel(channel, a, a, m);
        if (k < 2)
            ZAlgorithmBlock::Copy(a, b, m);
        else
        {
            children_[1].ProcessChannel(channel, a, b, m);
            for (int32_t i = 2; i < k; ++i)
                children_[i].ProcessChannel(channel, b, b, m);
        }
        break;
    }
    children_.BoundLoop(b, m);
}

void ZAlgorithmCombChain::RunChildren(float* const* a, float* const* b, int32_t m, int32_t channels)
{
    const int32_t k = children_.Count();
    switch (tap_)
    {
    case ZCombTap::Delayed:
        children_.ProcessSeries(a, b, m, channels);
        break;
    case ZCombTap::LoopValue:
        for (int32_t i = 0; i < k; ++i)
            children_[i].Process(a, a, m, channels);
        break;
    case ZCombTap::AfterFirst:
        if (k > 0)
            children_[0].Process(a, a, m, channels);
        if (k < 2)
            ZAlgorithmBlock::CopyChannels(a, b, m, channels);
        else
        {
            children_[1].Process(a, b, m, channels);
            for (int32_t i = 2; i < k; ++i)
                children_[i].Process(b, b, m, channels);
        }
        break;
    }
    children_.BoundLoop(b, m, channels);
}

void ZAlgorithmCombChain::Combine(int32_t channel, const float* a, float* b, const float* x, float* y, int32_t m)
{
    const float g = feedback_[size_t(channel)];
    const float o = outputGain_[size_t(channel)];
    if (tap_ == ZCombTap::LoopValue)
        for (int32_t i = 0; i < m; ++i)
        {
            const float w = ZAlgorithmBlock::Flush(b[i] * g + x[i]);
            b[i] = w;
            y[i] = w * o;
        }
    else
        for (int32_t i = 0; i < m; ++i)
        {
            const float w = ZAlgorithmBlock::Flush(b[i] * g + x[i]);
            const float out = a[i] * o;
            b[i] = w;
            y[i] = out;
        }
    rings_[size_t(channel)].Write(b, m);
}

void ZAlgorithmCombChain::ProcessChannel(int32_t channel, const float* x, float* y, int32_t n)
{
    if (!IsConfigured(channel))
    {
        ZAlgorithmBlock::Copy(x, y, n);
        return;
    }
    ZDelayRing& ring = rings_[size_t(channel)];
    const int32_t length = ring.GetLength();
    alignas(32) float a[kAlgorithmPiece];
    alignas(32) float bBlock[kAlgorithmPiece];
    float* b = tap_ == ZCombTap::LoopValue ? a : bBlock;
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min({n - done, length, kAlgorithmPiece});
        ring.Read(a, m);
        RunChildren(channel, a, b, m);
        Combine(channel, a, b, x + done, y + done, m);
        done += m;
    }
}

void ZAlgorithmCombChain::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    const int32_t joint = ConfiguredChannels(channels);
    for (int32_t c = joint; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    if (joint == 0)
        return;
    const int32_t shortest = ZAlgorithmBlock::JointPiece(rings_, joint);
    alignas(32) float aBlock[kAlgorithmPiece];
    alignas(32) float bBlock[kAlgorithmPiece];
    float* a[kAlgorithmMaxChannels];
    float* b[kAlgorithmMaxChannels];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, shortest);
        for (int32_t c = 0; c < joint; ++c)
        {
            a[c] = aBlock + c * m;
            b[c] = tap_ == ZCombTap::LoopValue ? a[c] : bBlock + c * m;
            rings_[size_t(c)].Read(a[c], m);
        }
        RunChildren(a, b, m, joint);
        for (int32_t c = 0; c < joint; ++c)
            Combine(c, a[c], b[c], inputs[c] + done, outputs[c] + done, m);
        done += m;
    }
}
