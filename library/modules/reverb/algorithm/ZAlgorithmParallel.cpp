/*
 * Feeds a group of child nodes and mixes their outputs into one signal, scaled by a gain per
 * channel. The children either all hear the group's input or, with tap_ set, form a chain whose
 * every stage is added to the mix. Configure sets the gains and weights that processing later
 * reads, so a channel it has not reached passes through. Blocks are cut into pieces that fit
 * scratch buffers on the stack, one channel at a time or all channels together when multiChannel_
 * is set.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmParallel.h"

#include <algorithm>
#include <cmath>

void ReadGivenWeights(const ZString& text, std::vector<float>& weights)
{
    // Cleared before the empty check because the do loop reads at least one value: empty text must
    // give no weights, not a single one. "1;0.5;200" gives 1, 0.5 and 100.
    weights.clear();
    if (text.Length() == 0)
        return;
    ZParameterReader reader(text);
    do
    {
        const double value = reader.Next();
        weights.push_back(float(std::clamp(value, -100.0, 100.0)));
    } while (!reader.AtEnd());
}

void ZAlgorithmParallel::SetParameters(ZString text)
{
    automaticWeights_ = TakeAutomaticOption(text);
    if (weighted_)
        ReadGivenWeights(text, givenWeights_);
}

void ZAlgorithmParallel::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    ZAlgorithmSerial::CountAutoValues(settings, counts);
    if (automaticWeights_)
        counts.poolA += children_.Count();
}

int32_t ZAlgorithmParallel::GetDelay(int32_t channel) const
{
    // In a chain the delays add up. Side by side the group reports their mean, cut to an integer:
    // 100 and 201 give 301 / 2 = 150.
    const int32_t sum = children_.SumOfDelays(channel);
    if (tap_)
        return sum;
    return children_.Count() == 0 ? 0 : sum / children_.Count();
}

void ZAlgorithmParallel::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    children_.ConfigureAll(channel, context);
    ZAlgorithmBlock::GrowTo(gain_, channel, 1.0f);
    double sum = 0.0;
    if (weighted_)
    {
        ZAlgorithmBlock::GrowTo(weights_, channel);
        sum = children_.DrawWeights(context, automaticWeights_, givenWeights_, weights_[size_t(channel)]);
    }
    else
        for (int32_t i = 0; i < children_.Count(); ++i)
            sum += children_[i].GetScale();
    // Dividing by the root of the sum keeps the mix of uncorrelated children from growing with
    // their number: four unweighted children of scale 1 give 1 / 2 = 0.5. The floor limits the
    // gain to 10000 when the sum is 0.
    gain_[size_t(channel)] = float(1.0 / std::max(std::sqrt(sum), 0.0001));
}

float ZAlgorithmParallel::GetGain(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(gain_.size()) ? gain_[size_t(channel)] : 0.0f;
}

float ZAlgorithmParallel::GetWeight(int32_t channel, int32_t child) const
{
    // A channel or child without a stored weight reads as 0 here, whereas WeightOf gives 1
    // throughout an unweighted group.
    if (channel < 0 || channel >= int32_t(weights_.size()) || child < 0 ||
        child >= int32_t(weights_[size_t(channel)].size()))
        return 0.0f;
    return weights_[size_t(channel)][size_t(child)];
}

// Does no range check, so in a weighted group the channel and child must already have a stored
// weight.
float ZAlgorithmParallel::WeightOf(int32_t channel, int32_t child) const
{
    return weighted_ ? weights_[size_t(channel)][size_t(child)] : 1.0f;
}

void ZAlgorithmParallel::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    // Unconfigured channels and childless groups pass through.
    if (children_.Count() == 0 || channel >= int32_t(gain_.size()) ||
        (weighted_ &&
         (channel >= int32_t(weights_.size()) || int32_t(weights_[size_t(channel)].size()) != children_.Count())))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    // MixPiece keeps its scratch in arrays of kAlgorithmPiece samples, so longer blocks have to be
    // split.
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, kAlgorithmPiece);
        MixPiece(channel, input + done, output + done, m);
        done += m;
    }
}

void ZAlgorithmParallel::MixPiece(int32_t channel, const float* input, float* output, int32_t n)
{
    // The sum is kept apart from output, which is written only after the last child has run. Input
    // and output may therefore be the same buffer although several children read the input.
    alignas(32) float acc[kAlgorithmPiece];
    alignas(32) float work[kAlgorithmPiece];
    std::fill(acc, acc + n, 0.0f);
    for (int32_t i = 0; i < children_.Count(); ++i)
    {
        // From the second child on, a chain reads the previous child's output from work and
        // overwrites it in place. Weights apply only to the sum, so a child weighted 0 is not
        // heard itself but still feeds the next one.
        if (tap_ && i > 0)
            children_[i].ProcessChannel(channel, work, work, n);
        else
            children_[i].ProcessChannel(channel, input, work, n);
        const float w = WeightOf(channel, i);
        for (int32_t t = 0; t < n; ++t)
            acc[t] += work[t] * w;
    }
    const float g = gain_[size_t(channel)];
    for (int32_t t = 0; t < n; ++t)
        output[t] = acc[t] * g;
}

void ZAlgorithmParallel::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    if (children_.Count() == 0)
    {
        ZAlgorithmBlock::CopyChannels(inputs, outputs, n, channels);
        return;
    }
    // Channels the group was not configured for (or beyond the scratch) pass through.
    int32_t mixed = std::min({channels, kAlgorithmMaxChannels, int32_t(gain_.size())});
    // A weighted group also needs a weight list for each channel it mixes.
    if (weighted_)
        mixed = std::min(mixed, int32_t(weights_.size()));
    for (int32_t c = mixed; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    // Also keeps the division below from dividing by zero.
    if (mixed <= 0)
        return;
    // The channels share one scratch block of kAlgorithmPiece samples, so more channels mean
    // shorter pieces: a block of 256 would give 6 channels 42 samples each. kAlgorithmPiece must
    // not be below kAlgorithmMaxChannels, or a piece could be 0 and the loop would not advance.
    const int32_t piece = kAlgorithmPiece / mixed;
    const float* in[kAlgorithmMaxChannels];
    float* out[kAlgorithmMaxChannels];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, piece);
        for (int32_t c = 0; c < mixed; ++c)
        {
            in[c] = inputs[c] + done;
            out[c] = outputs[c] + done;
        }
        MixPiece(in, out, m, mixed);
        done += m;
    }
}

void ZAlgorithmParallel::MixPiece(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    alignas(32) float accBlock[kAlgorithmPiece];
    alignas(32) float workBlock[kAlgorithmPiece];
    float* acc[kAlgorithmMaxChannels];
    float* work[kAlgorithmMaxChannels];
    // Channel c takes the n samples from c * n on, which fits because the caller limits n to
    // kAlgorithmPiece / channels.
    for (int32_t c = 0; c < channels; ++c)
    {
        acc[c] = accBlock + c * n;
        work[c] = workBlock + c * n;
        std::fill(acc[c], acc[c] + n, 0.0f);
    }
    for (int32_t i = 0; i < children_.Count(); ++i)
    {
        // Children get all channels in one call, so they can mix across them; the chain rule is
        // the same as for a single channel.
        if (tap_ && i > 0)
            children_[i].Process(work, work, n, channels);
        else
            children_[i].Process(inputs, work, n, channels);
        for (int32_t c = 0; c < channels; ++c)
        {
            const float w = WeightOf(c, i);
            for (int32_t t = 0; t < n; ++t)
                acc[c][t] += work[c][t] * w;
        }
    }
    // Outputs are written after the last child, since a channel's input may share its buffer.
    for (int32_t c = 0; c < channels; ++c)
    {
        const float g = gain_[size_t(c)];
        for (int32_t t = 0; t < n; ++t)
            outputs[c][t] = acc[c][t] * g;
    }
}
