#include "library/modules/reverb/algorithm/ZAlgorithmCircular.h"

#include "library/kernels/ZVectorKernels.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn4.h"

#include <algorithm>
#include <cmath>

namespace
{
// GetLine returns this by reference for a channel or line that does not exist, so it has to
// outlive the call.
const ZDelayRing kNoLine;
}

void ZAlgorithmCircularComb::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    // The counts have to match what Configure takes, or the pools would not fit the draws. Six
    // children make three stages, which add three of each value to the children's own.
    ZAlgorithmSerial::CountAutoValues(settings, counts);
    const int32_t n = GetStageCount();
    counts.poolA += n;
    counts.poolB += n;
    counts.delays += n;
}

void ZAlgorithmCircularComb::Reset()
{
    children_.ResetAll();
    for (auto& ch : channels_)
        for (auto& line : ch.lines)
            line.Free();
}

int32_t ZAlgorithmCircularComb::GetDelay(int32_t channel) const
{
    const int32_t n = GetStageCount();
    if (n < 1 || channel < 0 || channel >= int32_t(channels_.size()))
        return 0;
    const Channel& ch = channels_[size_t(channel)];
    // Summed in 64 bits because several long lines could overflow 32. Lines of 1000 and 1400
    // samples with processor delays of 0 and 200 give 2600 / 2 = 1300; the delays of the link
    // children are not counted.
    int64_t sum = 0;
    for (int32_t i = 0; i < n && i < int32_t(ch.lines.size()); ++i)
        sum += int64_t(ch.lines[size_t(i)].GetLength()) + children_[i].GetDelay(channel);
    return int32_t(sum / n);
}

double ZAlgorithmCircularComb::GetOutputPower(int32_t channel) const
{
    double sum = ZAlgorithmSerial::GetOutputPower(channel);
    if (form_ != Form::Comb || channel < 0 || channel >= int32_t(channels_.size()))
        return sum;
    return SumOfSquares(channels_[size_t(channel)].output, sum);
}

void ZAlgorithmCircularComb::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    // Children draw from the context first, then the ring, in the order CountAutoValues counts
    // them.
    children_.ConfigureAll(channel, context);
    const int32_t n = GetStageCount();
    if (n < 1 || channel < 0)
        return;
    ZAlgorithmBlock::GrowTo(channels_, channel);
    Channel& ch = channels_[size_t(channel)];
    ch.input.assign(size_t(n), 0.0f);
    ch.output.assign(size_t(n), 0.0f);
    ch.feedback.assign(size_t(n), 0.0f);
    ch.lines.resize(size_t(n));
    // Starts at the piece size and shrinks to the shortest line, so it serves directly as the
    // channel's block limit.
    ch.minDelay = kAlgorithmPiece;
    double inputEnergy = 0.0;
    double outputEnergy = 0.0;
    const int32_t turn = ch.turns.Begin();
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t d = ch.turns.DrawLine(context, ch.lines[size_t(i)], i, turn);
        const float g = ZAlgorithmDecayGain(d, context.decayPerSample);
        ch.feedback[size_t(i)] = g;
        ch.minDelay = std::min(ch.minDelay, ch.lines[size_t(i)].GetLength());
        // The draws interleave stage by stage (line, A, B); another order would hand different
        // values to the stages for the same context.
        const float a = context.TakePoolA();
        const float b = context.TakePoolB();
        ch.input[size_t(i)] = a;
        // With b = 1 and g = 0.8 the comb weighs 0.6, the linear comb 0.2 and the all-pass 1.
        switch (form_)
        {
        case Form::Comb:
            ch.output[size_t(i)] = ZAlgorithmRootOutput(b, g);
            break;
        case Form::LinearComb:
            ch.output[size_t(i)] = float(double(b) * (1.0 - double(g)));
            break;
        case Form::Allpass:
            ch.output[size_t(i)] = b;
            break;
        }
        inputEnergy += double(a * a);
        // Sums the raw b, not the weight stored above, so the scaling below leaves the form's
        // dependence on g in place.
        outputEnergy += double(b * b);
    }
    // Input weights end with a sum of squares of 1: draws of 3 and 4 have energy 25, scale 0.2 and
    // become 0.6 and 0.8. The floor of 1e-10 avoids a division by zero when all draws are zero.
    const float inputScale = float(1.0 / std::sqrt(std::max(inputEnergy, 1e-10)));
    // Output values are scaled to energy n instead: two draws of 3 and 4 take sqrt(2 / 25), about
    // 0.283.
    const float outputScale = float(std::sqrt(double(n) / std::max(outputEnergy, 1e-10)));
    for (int32_t i = 0; i < n; ++i)
    {
        ch.input[size_t(i)] *= inputScale;
        ch.output[size_t(i)] *= outputScale;
    }
    // The joint length is known once the settings' last channel is configured, which relies on the
    // lower channels having been configured before it; configuring another channel sets it back to
    // 0.
    if (ZAlgorithmSettingsView::Channels(context.settings) == channel + 1)
    {
        jointBlockLength_ = kAlgorithmPiece;
        for (int32_t c = 0; c <= channel; ++c)
            jointBlockLength_ = std::min(jointBlockLength_, channels_[size_t(c)].minDelay);
    }
    else
        jointBlockLength_ = 0;
}

bool ZAlgorithmCircularComb::IsConfigured(int32_t channel) const
{
    const int32_t n = GetStageCount();
    if (n < 1 || channel < 0 || channel >= int32_t(channels_.size()))
        return false;
    const Channel& ch = channels_[size_t(channel)];
    // The size test catches a child list that changed since Configure, which would make the stage
    // loops index past the weights; the length test catches lines emptied by Reset.
    return int32_t(ch.lines.size()) == n && ch.minDelay > 0 && ch.lines[0].GetLength() > 0;
}

int32_t ZAlgorithmCircularComb::GetMinDelay(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) ? channels_[size_t(channel)].minDelay : 0;
}

const ZDelayRing& ZAlgorithmCircularComb::GetLine(int32_t channel, int32_t line) const
{
    const ZDelayRing* ring = ZAlgorithmBlock::ItemAt(channels_, channel, &Channel::lines, line);
    return ring != nullptr ? *ring : kNoLine;
}

float ZAlgorithmCircularComb::GetInputCoefficient(int32_t channel, int32_t stage) const
{
    return ZAlgorithmBlock::ValueAt(channels_, channel, &Channel::input, stage, 0.0f);
}

float ZAlgorithmCircularComb::GetOutputCoefficient(int32_t channel, int32_t stage) const
{
    return ZAlgorithmBlock::ValueAt(channels_, channel, &Channel::output, stage, 0.0f);
}

float ZAlgorithmCircularComb::GetFeedbackGain(int32_t channel, int32_t stage) const
{
    return ZAlgorithmBlock::ValueAt(channels_, channel, &Channel::feedback, stage, 0.0f);
}

void ZAlgorithmCircularComb::StageIn(const Channel& ch, int32_t i, const float* x, float* a, int32_t n) const
{
    // The all-pass form leaves the line signal untouched here, since StageOut needs it undecayed
    // for both of its equations.
    if (form_ != Form::Allpass)
        ZVectorKernels::MixInPlace(a, x, n, ch.feedback[size_t(i)], ch.input[size_t(i)]);
}

void ZAlgorithmCircularComb::StageOut(const Channel& ch, int32_t i, const float* x, float* a, float* b, int32_t n) const
{
    const float weight = ch.output[size_t(i)];
    if (form_ != Form::Allpass)
    {
        // Stage 0 assigns and later stages add, so b needs no clearing before a block.
        if (i == 0)
            for (int32_t j = 0; j < n; ++j)
                b[j] = a[j] * weight;
        else
            ZVectorKernels::MulConstAdd(b, a, n, weight);
        return;
    }
    const float g = ch.feedback[size_t(i)];
    const float k = ch.input[size_t(i)];
    // With w = 0.5, x k = 1 and g = 0.5, v is 0.75 and y is 0.875 times the weight. Storing v in a
    // makes it the signal that goes on through the link, while b collects y.
    for (int32_t j = 0; j < n; ++j)
    {
        const float w = a[j];
        const float v = ZAlgorithmBlock::Flush(x[j] * k - w * g);
        a[j] = v;
        const float y = (v * g + w) * weight;
        b[j] = i == 0 ? y : b[j] + y;
    }
}

void ZAlgorithmCircularComb::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (!IsConfigured(channel))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    Channel& ch = channels_[size_t(channel)];
    const int32_t stages = GetStageCount();
    alignas(32) float a[kAlgorithmPiece];
    alignas(32) float b[kAlgorithmPiece];
    alignas(32) float t[kAlgorithmPiece];
    while (n > 0)
    {
        // A block longer than the shortest line would need samples that this same pass has yet to
        // write.
        const int32_t m = std::min({n, ch.minDelay, kAlgorithmPiece});
        for (int32_t i = 0; i < stages; ++i)
        {
            ch.lines[size_t(i)].Read(a, m);
            StageIn(ch, i, input, a, m);
            // t still holds the previous stage's link result. It goes in after line i was read and
            // before this stage's link overwrites t. Stage 0 has no predecessor yet, so its write
            // waits until the loop ends.
            if (i >= 1)
                ch.lines[size_t(i)].Write(t, m);
            children_[i].ProcessChannel(channel, a, a, m);
            children_.BoundLoop(a, m);
            StageOut(ch, i, input, a, b, m);
            children_[stages + i].ProcessChannel(channel, a, t, m);
            children_.BoundLoop(t, m);
        }
        ch.lines[0].Write(t, m);
        // Every stage reads the input, so the sum stays in b until the last one is done; this lets
        // output be the same buffer as input.
        std::copy(b, b + m, output);
        input += m;
        output += m;
        n -= m;
    }
}

void ZAlgorithmCircularComb::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    // Without children that need all channels together, each channel can run through its ring
    // alone.
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    const int32_t joint = ZAlgorithmBlock::JointChannels(channels, [this](int32_t c) { return IsConfigured(c); });
    for (int32_t c = joint; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    if (joint == 0)
        return;
    const int32_t stages = GetStageCount();
    // All joint channels share one scratch array per signal, so four channels get a quarter of a
    // piece each; the shortest line of any of them limits the block further.
    int32_t block = kAlgorithmPiece / joint;
    for (int32_t c = 0; c < joint; ++c)
        block = std::min(block, channels_[size_t(c)].minDelay);
    alignas(32) float as[kAlgorithmPiece];
    alignas(32) float bs[kAlgorithmPiece];
    alignas(32) float ts[kAlgorithmPiece];
    float* a[kAlgorithmMaxChannels];
    float* b[kAlgorithmMaxChannels];
    float* t[kAlgorithmMaxChannels];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(block, n - done);
        // The slices are laid out anew for each block because m can be smaller in the last one.
        for (int32_t c = 0; c < joint; ++c)
        {
            a[c] = as + c * m;
            b[c] = bs + c * m;
            t[c] = ts + c * m;
        }
        for (int32_t i = 0; i < stages; ++i)
        {
            for (int32_t c = 0; c < joint; ++c)
            {
                Channel& ch = channels_[size_t(c)];
                ch.lines[size_t(i)].Read(a[c], m);
                StageIn(ch, i, inputs[c] + done, a[c], m);
                if (i >= 1)
                    ch.lines[size_t(i)].Write(t[c], m);
            }
            // Children may mix channels, so every channel's stage signal has to be ready before
            // the processor runs, and all of them advance in step.
            children_[i].Process(a, a, m, joint);
            children_.BoundLoop(a, m, joint);
            for (int32_t c = 0; c < joint; ++c)
                StageOut(channels_[size_t(c)], i, inputs[c] + done, a[c], b[c], m);
            children_[stages + i].Process(a, t, m, joint);
            children_.BoundLoop(t, m, joint);
        }
        for (int32_t c = 0; c < joint; ++c)
        {
            channels_[size_t(c)].lines[0].Write(t[c], m);
            std::copy(b[c], b[c] + m, outputs[c] + done);
        }
        done += m;
    }
}
