#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

#include "library/kernels/ZArrayKernels.h"
#include "library/modules/reverb/algorithm/ZAlgorithmAllpass.h"
#include "library/modules/reverb/algorithm/ZAlgorithmPitch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace ZAlgorithmDraw
{
namespace
{
double Fraction(uint32_t x) { return double(x % 4294967295u) / 4294967295.0; }
}

double Unit(ZAlgorithmBuildContext& context) { return Fraction(context.DrawNodeRandom()); }

double Symmetric(ZAlgorithmBuildContext& context) { return 2.0 * Fraction(context.DrawNodeRandom()) - 1.0; }

bool Negative(ZAlgorithmBuildContext& context) { return (context.DrawNodeRandom() & 1u) != 0; }

float Weight(ZAlgorithmBuildContext& context)
{
    const double s = Symmetric(context);
    return float(s > 0.0 ? std::pow(s, 0.3) : -std::pow(-s, 0.3));
}
}

double ZParameterReader::Next()
{
    if (!more_)
        return 0.0;
    const double value = text_.ToDouble();
    const int32_t separator = text_.Find(u';');
    if (separator < 0)
    {
        more_ = false;
        text_.Reset();
    }
    else
        text_.Delete(0, separator + 1);
    return std::isfinite(value) ? value : 0.0;
}

bool TakeAutomaticOption(ZString& text)
{
    if (text.Length() == 1 && text[0] == u'c')
    {
        text.Reset();
        return true;
    }
    if (text.Length() >= 2 && text[0] == u'c' && text[1] == u';')
    {
        text.Delete(0, 2);
        return true;
    }
    return false;
}

bool ZAlgorithmNode::AddChild(std::unique_ptr<ZAlgorithmNode>&) { return false; }

void ZAlgorithmNode::SetParameters(ZString) {}

void ZAlgorithmNode::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts&) {}

void ZAlgorithmNode::Reset() {}

bool ZAlgorithmNode::ClearKeepingConfiguration() { return false; }

double ZAlgorithmNode::GetScale() const { return 1.0; }

int32_t ZAlgorithmNode::GetDelay(int32_t) const { return 0; }

double ZAlgorithmNode::GetOutputPower(int32_t) const { return 0.0; }

void ZAlgorithmNode::Configure(int32_t, ZAlgorithmBuildContext&) {}

void ZAlgorithmNode::ProcessChannel(int32_t, const float* input, float* output, int32_t n)
{
    ZAlgorithmBlock::Copy(input, output, n);
}

void ZAlgorithmNode::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    for (int32_t c = 0; c < channels; ++c)
        ProcessChannel(c, inputs[c], outputs[c], n);
}

bool ZAlgorithmNode::PassThrough(int32_t, int32_t) { return false; }

void ZAlgorithmNode::SkipSilence(int32_t) {}

void ZAlgorithmTreeCounter::CountAutoValues(const ZAlgorithmBuildSettings& settings, ZAutoValueCounts& counts,
                                            int32_t) const
{
    root_.CountAutoValues(settings, counts);
}

bool ZAlgorithmChildren::CountAll(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    bool multiChannel = false;
    bool nonlinear = false;
    counts.nodes += int32_t(items_.size());
    for (const auto& child : items_)
    {
        child->CountAutoValues(settings, counts);
        multiChannel = multiChannel || child->IsMultiChannel();
        nonlinear = nonlinear || child->IsNonlinear();
    }
    nonlinear_ = nonlinear;
    return multiChannel;
}

void ZAlgorithmChildren::BoundLoop(float* values, int32_t n) const
{
    // A product in a loop squares its own output each round: past about 1.2 it reached infinity within blocks.
    if (nonlinear_ && n > 0)
        ZVectorKernels::Clamp(values, values, n, -kAlgorithmLevelLimit, kAlgorithmLevelLimit);
}

void ZAlgorithmChildren::BoundLoop(float* const* values, int32_t n, int32_t channels) const
{
    if (nonlinear_ && n > 0)
        ZVectorKernels::ClampChannels(values, channels, n, -kAlgorithmLevelLimit, kAlgorithmLevelLimit);
}

void RunAlgorithmTree(ZAlgorithmNode& root, const float* const* inputs, float* const* outputs, int32_t n,
                      int32_t channels)
{
    if (n <= 0 || channels <= 0)
        return;
    if (root.IsMultiChannel())
        root.Process(inputs, outputs, n, channels);
    else
        for (int32_t c = 0; c < channels; ++c)
            root.ProcessChannel(c, inputs[c], outputs[c], n);
    ZVectorKernels::ClampChannels(outputs, channels, n, -kAlgorithmLevelLimit, kAlgorithmLevelLimit);
}

void ZAlgorithmChildren::ResetAll() const
{
    for (const auto& child : items_)
        child->Reset();
}

void ZAlgorithmChildren::WalkAll(ZUnwrittenRoomWalk& walk) const
{
    for (const auto& child : items_)
        child->WalkUnwrittenRoom(walk);
}

void ZAlgorithmChildren::SkipAll(int32_t n) const
{
    for (const auto& child : items_)
        child->SkipSilence(n);
}

bool ZAlgorithmChildren::ClearAll() const
{
    for (const auto& child : items_)
        if (!child->ClearKeepingConfiguration())
            return false;
    return true;
}

void ZAlgorithmChildren::ConfigureAll(int32_t channel, ZAlgorithmBuildContext& context) const
{
    for (const auto& child : items_)
        child->Configure(channel, context);
}

int32_t ZAlgorithmChildren::SumOfDelays(int32_t channel) const
{
    int64_t sum = 0;
    for (const auto& child : items_)
        sum += child->GetDelay(channel);
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

double ZAlgorithmChildren::SumOfOutputPowers(int32_t channel) const
{
    double sum = 0.0;
    for (const auto& child : items_)
        sum += child->GetOutputPower(channel);
    return sum;
}

void ZAlgorithmChildren::Add(std::unique_ptr<ZAlgorithmNode> node)
{
    // The exact type: a nested all-pass runs its children inside the lattice and cannot join a chain.
    ZAlgorithmNode* const raw = node.get();
    ZAlgorithmAllpass* const allpass =
        raw != nullptr && typeid(*raw) == typeid(ZAlgorithmAllpass) ? static_cast<ZAlgorithmAllpass*>(raw) : nullptr;
    ZAlgorithmPitch* const pitch =
        raw != nullptr && typeid(*raw) == typeid(ZAlgorithmPitch) ? static_cast<ZAlgorithmPitch*>(raw) : nullptr;
    // Room first, so that the lists stay side by side when one cannot grow; grown by halves again at least, not by
    // one entry (a heap block for each of the three at every child).
    const size_t count = items_.size();
    if (items_.capacity() == count || allpasses_.capacity() == count || pitches_.capacity() == count)
    {
        const size_t room = std::max(count + count / 2, size_t(4));
        items_.reserve(room);
        allpasses_.reserve(room);
        pitches_.reserve(room);
    }
    items_.push_back(std::move(node));
    allpasses_.push_back(allpass);
    pitches_.push_back(pitch);
}

void ZAlgorithmChildren::ProcessSeries(int32_t channel, const float* input, float* output, int32_t n) const
{
    // Where the block's signal stands: the input until a child has written the output.
    const float* from = input;
    const int32_t count = Count();
    for (int32_t i = 0; i < count;)
    {
        if (allpasses_[size_t(i)] != nullptr)
        {
            const int32_t ran =
                ZAlgorithmAllpass::ProcessChain(allpasses_.data() + i, count - i, channel, from, output, n);
            if (ran > 0)
            {
                from = output;
                i += ran;
                continue;
            }
        }
        ZAlgorithmNode& child = *items_[size_t(i)];
        ZAlgorithmPitch* const pitch = pitches_[size_t(i)];
        const bool passes = pitch != nullptr ? pitch->RestsChannel(channel, n)
                                             : child.MayPassThrough() && child.PassThrough(channel, n);
        if (!passes)
        {
            child.ProcessChannel(channel, from, output, n);
            from = output;
        }
        ++i;
    }
    ZAlgorithmBlock::Copy(from, output, n);
}

void ZAlgorithmChildren::ProcessSeries(const float* const* inputs, float* const* outputs, int32_t n,
                                       int32_t channels) const
{
    if (items_.empty())
    {
        ZAlgorithmBlock::CopyChannels(inputs, outputs, n, channels);
        return;
    }
    items_[0]->Process(inputs, outputs, n, channels);
    for (size_t i = 1; i < items_.size(); ++i)
        items_[i]->Process(outputs, outputs, n, channels);
}

double ZAlgorithmChildren::DrawWeights(ZAlgorithmBuildContext& context, bool automatic, const std::vector<float>& given,
                                       std::vector<float>& weights) const
{
    weights.assign(items_.size(), 0.0f);
    double sum = 0.0;
    for (int32_t i = 0; i < Count(); ++i)
    {
        if (automatic)
            weights[size_t(i)] = context.TakePoolA();
        else if (i < int32_t(given.size()))
            weights[size_t(i)] = given[size_t(i)];
        else
            weights[size_t(i)] = ZAlgorithmDraw::Weight(context);
        const float square = weights[size_t(i)] * weights[size_t(i)];
        sum += double(square) * items_[size_t(i)]->GetScale();
    }
    return sum;
}

namespace ZAlgorithmBlock
{
void Copy(const float* input, float* output, int32_t n)
{
    if (n > 0 && input != output)
        std::memmove(output, input, sizeof(float) * size_t(n));
}

void CopyChannels(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (n <= 0 || static_cast<const void*>(inputs) == static_cast<const void*>(outputs))
        return;
    for (int32_t c = 0; c < channels; ++c)
        Copy(inputs[c], outputs[c], n);
}
}
