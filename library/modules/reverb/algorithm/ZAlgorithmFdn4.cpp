#include "library/modules/reverb/algorithm/ZAlgorithmFdn4.h"

#include "library/kernels/ZVectorKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
constexpr float kPairScale = 0.70710677f;  // 1 / sqrt(2) in single precision
constexpr float kNeighbourScale = 0.5f;

const ZDelayRing kNoLine;

// Four floats alike bit for bit (a NaN or -0 taken again is the same value).
bool SameBits(const float* a, const float* b)
{
    bool same = true;
    for (int32_t k = 0; k < 4; ++k)
        same = same && std::bit_cast<uint32_t>(a[k]) == std::bit_cast<uint32_t>(b[k]);
    return same;
}
}

float ZAlgorithmDecayGain(int32_t delaySamples, double decayPerSample)
{
    return ZVectorKernels::DecayGain(delaySamples, decayPerSample);
}

float ZAlgorithmRootOutput(float b, float g)
{
    // The same expression as ZVectorKernels::RootWeights (a node's or a ring's lines at once).
    const double gg = double(g) * double(g);
    return float(double(b) / std::sqrt(std::max(1.0 / (1.0 - gg), 0.01)));
}

void ZAlgorithmFdn4::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts)
{
    counts.poolA += 4;
    counts.poolB += 4;
    counts.delays += 4;
    ++counts.nodes;
    // A piece per line and channel.
    counts.ownBytes += 4.0 * double(kAlgorithmPiece) * double(sizeof(float));
}

void ZAlgorithmFdn4::Reset()
{
    // Lines in a ring's memory leave it to the ring, which clears it; lines of their own give theirs back.
    for (auto& channel : channels_)
        for (auto& line : channel.lines)
            line.Vacate();
}

bool ZAlgorithmFdn4::ClearKeepingConfiguration()
{
    for (auto& channel : channels_)
        for (auto& line : channel.lines)
        {
            if (line.IsDeferred())
                return false;
            if (!line.IsExternal())
                std::fill(line.GetSamples(), line.GetSamples() + line.GetCapacity(), 0.0f);
            line.SetPositions(0);
        }
    return true;
}

int32_t ZAlgorithmFdn4::GetDelay(int32_t channel) const
{
    if (channel < 0 || channel >= int32_t(channels_.size()))
        return 0;
    int64_t sum = 0;
    for (const auto& line : channels_[size_t(channel)].lines)
        sum += line.GetLength();
    return int32_t(sum / 4);
}

double ZAlgorithmFdn4::GetOutputPower(int32_t channel) const
{
    if (linearLaw_ || !IsConfigured(channel))
        return 0.0;
    return SumOfSquares(channels_[size_t(channel)].mix.output);
}

void ZAlgorithmFdn4::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    float raw[4];
    float gains[4];
    float targets[4];
    // The root-law weights of the lines whose gains moved (four divisions and roots in vectors instead of one after
    // the other).
    if (!ConfigureLines(channel, context, raw, gains))
        return;
    if (!linearLaw_)
        ZVectorKernels::RootWeights(raw, gains, targets, 4);
    FinishConfigure(channel, context, targets);
}

// Inline: every line of every node asks it at each configure.
[[gnu::always_inline]] inline void ZAlgorithmFdn4::GlideOutputWeight(LineGains& known, ZAlgorithmBuildContext& context)
{
    if (known.output == known.target)
        return;
    // The weight follows the decay gain steeply (a 5 % longer line weighs about 2.4 % less): taken in one step,
    // every length a Size move changes would step the line's output, a click. While the move runs (a spread
    // configure) it goes a kOutputGlide-th of itself per configure, and the line counts as left behind until it
    // arrives, so that the settling turns carry it on.
    const float step = std::max(std::fabs(known.output), std::fabs(known.target)) * kOutputGlide;
    // (A weight that is not finite takes its target at once.)
    if (!context.spreadStretches || !(std::fabs(known.target - known.output) > step))
    {
        known.output = known.target;
        return;
    }
    known.output += known.target > known.output ? step : -step;
    ++context.deferredLines;
}

// Inline: ConfigureLines finishes here, in the same pass, a node none of whose gains moved.
[[gnu::always_inline]] inline void ZAlgorithmFdn4::FinishChannel(Channel& ch, ZAlgorithmBuildContext& context,
                                                                 const float* targets, uint32_t moved,
                                                                 uint32_t lengthOnly)
{
    const float scale = neighbour_ ? kNeighbourScale : kPairScale;
    if (moved != 0)
    {
        // The linear law's weights here, from what ConfigureLines kept (the lines that moved took their pool value
        // and gain there).
        float linear[4];
        if (linearLaw_)
        {
            for (int32_t k = 0; k < 4; ++k)
                linear[k] = float((1.0 - double(ch.gains[size_t(k)].gain)) * double(ch.gains[size_t(k)].raw));
            targets = linear;
        }
        for (int32_t k = 0; k < 4; ++k)
            if ((moved >> k) & 1u)
            {
                LineGains& known = ch.gains[size_t(k)];
                known.target = targets[k];
                if (((lengthOnly >> k) & 1u) == 0)
                    known.output = known.target;
            }
    }
    // Each weight written once, scaled (the same product as scaling the four after): a vector read of the four just
    // stored one by one waits for the stores.
    const bool scaleOutputs = ch.scaleOutputs;
    const float outputScale = ch.outputScale;
    for (int32_t k = 0; k < 4; ++k)
    {
        LineGains& known = ch.gains[size_t(k)];
        GlideOutputWeight(known, context);
        ch.mix.feedback[size_t(k)] = known.gain * scale;
        ch.mix.output[size_t(k)] = scaleOutputs ? known.output * outputScale : known.output;
    }
}

void ZAlgorithmFdn4::FinishConfigure(int32_t channel, ZAlgorithmBuildContext& context, const float* targets)
{
    Channel& ch = channels_[size_t(channel)];
    FinishChannel(ch, context, targets, ch.moved, ch.lengthOnly);
    ch.moved = 0;
}

bool ZAlgorithmFdn4::ConfigureLines(int32_t channel, ZAlgorithmBuildContext& context, float* raw, float* gains)
{
    ZAlgorithmBlock::GrowTo(channels_, channel);
    Channel& ch = channels_[size_t(channel)];
    ch.minDelay = kAlgorithmPiece;
    const int32_t turn = ch.turns.Begin();
    // The lines whose gains move, and of those the ones whose length alone moved (their weight glides), as bits.
    uint32_t moved = 0;
    uint32_t lengthOnly = 0;
    for (int32_t k = 0; k < 4; ++k)
    {
        int32_t longest = 0;
        const int32_t d = ch.turns.Length(context, ch.lines[size_t(k)], context.TakeDelay(&longest), k, turn);
        ch.mix.input[size_t(k)] = context.TakePoolA();
        raw[k] = context.TakePoolB();
        LineGains& known = ch.gains[size_t(k)];
        // Bits, not values: the gains of a -0 or NaN input are computed, not taken from another's.
        // As integers: GCC calls memcmp for these, twice per line at every step of a glide.
        const bool sameDecay =
            std::bit_cast<uint64_t>(known.decayPerSample) == std::bit_cast<uint64_t>(context.decayPerSample);
        const bool sameRaw = std::bit_cast<uint32_t>(known.raw) == std::bit_cast<uint32_t>(raw[k]);
        if (known.delay != d || !sameDecay || !sameRaw)
        {
            moved |= 1u << k;
            if (known.delay >= 0 && sameDecay && sameRaw)
                lengthOnly |= 1u << k;
            known.delay = d;
            known.decayPerSample = context.decayPerSample;
            known.raw = raw[k];
            known.gain = ZAlgorithmDecayGain(d, context.decayPerSample);
        }
        gains[k] = known.gain;
        // Storage for the largest room size: moving the size while audio runs then allocates nothing.
        ch.lines[size_t(k)].Reserve(longest);
        ch.lines[size_t(k)].SetLength(d, context.silentLines, context.zeroLines);
        ch.longest[size_t(k)] = std::max(longest, ch.lines[size_t(k)].GetLength());
        // The line's real length (at least 1) bounds the block, so a block never reads what it writes.
        ch.minDelay = std::min(ch.minDelay, ch.lines[size_t(k)].GetLength());
    }
    // The normalisation taken again only when the pools' values change (bit for bit).
    if (!ch.normalized || !SameBits(ch.takenInput.data(), ch.mix.input) || !SameBits(ch.takenOutput.data(), raw))
    {
        std::copy(ch.mix.input, ch.mix.input + 4, ch.takenInput.begin());
        std::copy(raw, raw + 4, ch.takenOutput.begin());
        float inputEnergy = 0.0f;
        float outputEnergy = 0.0f;
        for (int32_t k = 0; k < 4; ++k)
        {
            inputEnergy += ch.mix.input[size_t(k)] * ch.mix.input[size_t(k)];
            outputEnergy += raw[k] * raw[k];
        }
        if (inputEnergy > 1e-5f)
        {
            const float r = 1.0f / std::sqrt(inputEnergy);
            for (auto& a : ch.mix.input)
                a *= r;
        }
        std::copy(ch.mix.input, ch.mix.input + 4, ch.normalizedInput.begin());
        ch.scaleOutputs = outputEnergy > 1e-5f;
        if (ch.scaleOutputs)
            ch.outputScale = 2.0f / std::sqrt(outputEnergy);
        ch.normalized = true;
    }
    else
        std::copy(ch.normalizedInput.begin(), ch.normalizedInput.end(), ch.mix.input);
    // No weight to take (a Damp glide's steps): the mix at once, in the same pass over the node.
    if (moved == 0)
    {
        FinishChannel(ch, context, nullptr, 0, 0);
        return false;
    }
    ch.moved = uint8_t(moved);
    ch.lengthOnly = uint8_t(lengthOnly);
    return true;
}

void ZAlgorithmFdn4::RegainLines(int32_t channel, const ZAlgorithmBuildContext& context, float* raw, float* gains)
{
    Channel& ch = channels_[size_t(channel)];
    // The four exponentials at once (a Time glide takes every line's at each step).
    const int32_t delays[4] = {ch.gains[0].delay, ch.gains[1].delay, ch.gains[2].delay, ch.gains[3].delay};
    ZVectorKernels::DecayGains(delays, context.decayPerSample, gains, 4);
    for (size_t k = 0; k < 4; ++k)
    {
        LineGains& known = ch.gains[k];
        known.decayPerSample = context.decayPerSample;
        known.gain = gains[k];
        raw[k] = known.raw;
    }
    ch.moved = 0xF;
    ch.lengthOnly = 0;
}

const ZDelayRing& ZAlgorithmFdn4::NoLine() { return kNoLine; }

void ZAlgorithmFdn4::DeferLineStorage(int32_t channel)
{
    if (channel < 0)
        return;
    ZAlgorithmBlock::GrowTo(channels_, channel);
    for (ZDelayRing& line : channels_[size_t(channel)].lines)
        line.DeferStorage();
}

float ZAlgorithmFdn4::GetInputCoefficient(int32_t channel, int32_t line) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) && line >= 0 && line < 4
               ? channels_[size_t(channel)].mix.input[size_t(line)]
               : 0.0f;
}

float ZAlgorithmFdn4::GetOutputCoefficient(int32_t channel, int32_t line) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) && line >= 0 && line < 4
               ? channels_[size_t(channel)].mix.output[size_t(line)]
               : 0.0f;
}

float ZAlgorithmFdn4::GetFeedbackGain(int32_t channel, int32_t line) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) && line >= 0 && line < 4
               ? channels_[size_t(channel)].mix.feedback[size_t(line)]
               : 0.0f;
}

void ZAlgorithmFdn4::ScaleInputCoefficients(int32_t channel, float factor)
{
    if (channel < 0 || channel >= int32_t(channels_.size()))
        return;
    for (auto& a : channels_[size_t(channel)].mix.input)
        a *= factor;
}

void ZAlgorithmFdn4::ReadLines(int32_t channel, const float* input, float* output, float* b0, float* b1, float* b2,
                               float* b3, int32_t n, bool add, ZDelayRing* const* targets, const uint8_t* spill,
                               int32_t written)
{
    if (n <= 0)
        return;
    Channel& ch = channels_[size_t(channel)];
    // The lines are read where they lie; the mixed signals go straight into the blocks or targets. The positions
    // are stored once at the end (n is at most a line's length, so each wraps at most once).
    Cursors c;
    float* const blocks[4] = {b0, b1, b2, b3};
    for (int32_t k = 0; k < 4; ++k)
    {
        const ZDelayRing& line = ch.lines[size_t(k)];
        c.AimRead(k, line.GetSamples(), line.GetLength(), line.GetReadPosition());
        if (ZDelayRing* target = targets ? targets[k] : nullptr)
            c.AimTarget(k, target->GetSamples(), target->GetLength(), target->GetWritePosition(), spill && spill[k],
                        written);
        else
            c.AimBlock(k, blocks[k]);
    }
    const int32_t done = RunMixes(add ? mixAdd_ : mixSet_, ch.mix, input, output, c, n);
    if (done == 0)
        return;
    const auto moved = [done](int32_t position, int32_t length)
    {
        const int32_t p = position + done;
        return p >= length ? p - length : p;
    };
    for (int32_t k = 0; k < 4; ++k)
    {
        ZDelayRing& line = ch.lines[size_t(k)];
        line.SetReadPosition(moved(line.GetReadPosition(), line.GetLength()));
        if (targets && targets[k])
            targets[k]->SetWritePosition(moved(targets[k]->GetWritePosition(), targets[k]->GetLength()));
    }
}

void ZAlgorithmFdn4::MixLines(int32_t channel, const float* input, float* b0, float* b1, float* b2, float* b3,
                              int32_t n) const
{
    // In place, with the output mix going to scratch that nobody reads.
    const Channel& ch = channels_[size_t(channel)];
    alignas(32) float unused[256];
    for (int32_t done = 0; done < n; done += 256)
    {
        const int32_t piece = std::min(n - done, 256);
        const float* const r[4] = {b0 + done, b1 + done, b2 + done, b3 + done};
        float* const b[4] = {b0 + done, b1 + done, b2 + done, b3 + done};
        mixSet_(r, input + done, unused, b, ch.mix, piece);
    }
}

void ZAlgorithmFdn4::WriteLines(int32_t channel, const float* b0, const float* b1, const float* b2, const float* b3,
                                int32_t n)
{
    if (n <= 0)
        return;
    Channel& ch = channels_[size_t(channel)];
    const float* const blocks[4] = {b0, b1, b2, b3};
    for (int32_t k = 0; k < 4; ++k)
        if (blocks[k])
            ch.lines[size_t(k)].Write(blocks[k], n);
}

void ZAlgorithmFdn4::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (!IsConfigured(channel))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    const int32_t block = std::min(channels_[size_t(channel)].minDelay, kAlgorithmPiece);
    alignas(32) float copy[kAlgorithmPiece];
    alignas(32) float b[4][kAlgorithmPiece];
    while (n > 0)
    {
        const int32_t L = std::min(block, n);
        const float* x = input;
        if (input == output)
        {
            std::copy(input, input + L, copy);
            x = copy;
        }
        ReadLines(channel, x, output, b[0], b[1], b[2], b[3], L, false);
        WriteLines(channel, b[0], b[1], b[2], b[3], L);
        input += L;
        output += L;
        n -= L;
    }
}
