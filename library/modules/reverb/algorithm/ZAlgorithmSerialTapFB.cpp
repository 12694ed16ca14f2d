/*
 * Runs a chain of children inside a feedback loop. Each piece of audio is read from the channel's
 * delay ring and passed through the children in order, while Tap adds the weighted stage outputs
 * into a sum. Close then writes the last stage's output, scaled by the loop gain and mixed with
 * the input, back into the ring, and sends the sum out. Configure must have filled the weights and
 * gains of a channel first; until then the channel passes its input through.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmSerialTapFB.h"

#include "library/modules/reverb/algorithm/ZAlgorithmParallel.h"

#include <algorithm>
#include <cmath>

void ZAlgorithmSerialTapFB::SetParameters(ZString text)
{
    automaticWeights_ = TakeAutomaticOption(text);
    // An option with nothing after it leaves the comb values and given weights as they were.
    if (automaticWeights_ && text.Length() == 0)
        return;
    ZAlgorithmComb::SetParameters(text);
    ReadGivenWeights(text, givenWeights_);
}

void ZAlgorithmSerialTapFB::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    // One poolA value per child is counted, including the last child, whose weight goes unused in
    // a chain of two or more.
    ZAlgorithmCombChain::CountAutoValues(settings, counts);
    if (automaticWeights_)
        counts.poolA += children_.Count();
}

void ZAlgorithmSerialTapFB::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    ZAlgorithmCombChain::Configure(channel, context);
    ZAlgorithmBlock::GrowTo(tapGain_, channel, 1.0f);
    ZAlgorithmBlock::GrowTo(weights_, channel);
    const double sum = children_.DrawWeights(context, automaticWeights_, givenWeights_, weights_[size_t(channel)]);
    // Normalises the tap sum by the root of what DrawWeights returned: a sum of 4 gives a gain of
    // 0.5. The floor of 0.0001 keeps a sum of zero from dividing by zero and limits the gain to
    // 10000.
    tapGain_[size_t(channel)] = float(1.0 / std::max(std::sqrt(sum), 0.0001));
}

float ZAlgorithmSerialTapFB::GetTapGain(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(tapGain_.size()) ? tapGain_[size_t(channel)] : 0.0f;
}

float ZAlgorithmSerialTapFB::GetWeight(int32_t channel, int32_t child) const
{
    if (channel < 0 || channel >= int32_t(weights_.size()) || child < 0 ||
        child >= int32_t(weights_[size_t(channel)].size()))
        return 0.0f;
    return weights_[size_t(channel)][size_t(child)];
}

bool ZAlgorithmSerialTapFB::IsReady(int32_t channel) const
{
    // The weight count must match the children, because Tap indexes the weights without a check of
    // its own.
    return IsConfigured(channel) && channel < int32_t(weights_.size()) &&
           int32_t(weights_[size_t(channel)].size()) == children_.Count();
}

void ZAlgorithmSerialTapFB::Tap(int32_t channel, int32_t child, const float* a, float* acc, int32_t m) const
{
    const float w = weights_[size_t(channel)][size_t(child)];
    // Stage 0 assigns instead of adding, which is why the callers can leave acc uninitialised.
    if (child == 0)
        for (int32_t i = 0; i < m; ++i)
            acc[i] = a[i] * w;
    else
        for (int32_t i = 0; i < m; ++i)
            acc[i] += a[i] * w;
}

void ZAlgorithmSerialTapFB::Close(int32_t channel, float* a, const float* acc, const float* x, float* y, int32_t m)
{
    const float g = feedback_[size_t(channel)];
    const float o = outputGain_[size_t(channel)] * tapGain_[size_t(channel)];
    for (int32_t i = 0; i < m; ++i)
    {
        // x[i] is read before y[i] is written, so input and output may be the same buffer. The
        // loop gain g touches only the ring signal, and the output gains only the tap sum.
        a[i] = ZAlgorithmBlock::Flush(a[i] * g + x[i]);
        y[i] = acc[i] * o;
    }
    rings_[size_t(channel)].Write(a, m);
}

void ZAlgorithmSerialTapFB::ProcessChannel(int32_t channel, const float* x, float* y, int32_t n)
{
    const int32_t k = children_.Count();
    // Without children the output is silence, whereas a channel that is not ready passes its
    // input.
    if (k == 0)
    {
        if (n > 0)
            std::fill(y, y + n, 0.0f);
        return;
    }
    if (!IsReady(channel))
    {
        ZAlgorithmBlock::Copy(x, y, n);
        return;
    }
    ZDelayRing& ring = rings_[size_t(channel)];
    alignas(32) float a[kAlgorithmPiece];
    alignas(32) float acc[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        // A piece never exceeds the ring length, since the loop can only read samples written by
        // earlier pieces. With n = 100 and a ring of 40 the pieces are 40, 40 and 20, if
        // kAlgorithmPiece allows 40.
        const int32_t m = std::min({n - done, ring.GetLength(), kAlgorithmPiece});
        ring.Read(a, m);
        for (int32_t i = 0; i < k; ++i)
        {
            children_[i].ProcessChannel(channel, a, a, m);
            // Three children tap stages 0 and 1, and stage 2 only feeds the loop. A single child
            // is both tapped and fed back, otherwise nothing would be heard.
            if (i == 0 || i < k - 1)
                Tap(channel, i, a, acc, m);
        }
        // Comes after the taps, so it acts on the feedback signal and leaves acc alone.
        children_.BoundLoop(a, m);
        Close(channel, a, acc, x + done, y + done, m);
        done += m;
    }
}

void ZAlgorithmSerialTapFB::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    const int32_t k = children_.Count();
    if (k == 0)
    {
        for (int32_t c = 0; c < channels && n > 0; ++c)
            std::fill(outputs[c], outputs[c] + n, 0.0f);
        return;
    }
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    const int32_t joint = ZAlgorithmBlock::JointChannels(channels, [this](int32_t c) { return IsReady(c); });
    for (int32_t c = joint; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    // With no joint channel there is no ring to take a piece length from.
    if (joint == 0)
        return;
    // The joint channels advance in step, so one piece length has to suit each of their rings.
    const int32_t shortest = ZAlgorithmBlock::JointPiece(rings_, joint);
    alignas(32) float aBlock[kAlgorithmPiece];
    alignas(32) float accBlock[kAlgorithmPiece];
    float* a[kAlgorithmMaxChannels];
    float* acc[kAlgorithmMaxChannels];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, shortest);
        for (int32_t c = 0; c < joint; ++c)
        {
            // Channels are packed back to back: with m = 64, channel 1 starts at sample 64. This
            // relies on joint * m fitting into kAlgorithmPiece.
            a[c] = aBlock + c * m;
            acc[c] = accBlock + c * m;
            rings_[size_t(c)].Read(a[c], m);
        }
        for (int32_t i = 0; i < k; ++i)
        {
            children_[i].Process(a, a, m, joint);
            if (i == 0 || i < k - 1)
                for (int32_t c = 0; c < joint; ++c)
                    Tap(c, i, a[c], acc[c], m);
        }
        children_.BoundLoop(a, m, joint);
        for (int32_t c = 0; c < joint; ++c)
            Close(c, a[c], acc[c], inputs[c] + done, outputs[c] + done, m);
        done += m;
    }
}
