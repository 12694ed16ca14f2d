#include "library/modules/reverb/algorithm/ZAlgorithmFdn4.h"

#include "library/dsp/kernels/ZVectorKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPairScale = 0.70710677f;  // 1 / sqrt(2) in single precision
constexpr float kNeighbourScale = 0.5f;

const ZDelayRing kNoLine;
}

float ZAlgorithmDecayGain(int32_t delaySamples, double decayPerSample)
{
    return std::min(float(std::exp(double(delaySamples) * decayPerSample)), 1.0f);
}

float ZAlgorithmRootOutput(float b, float g)
{
    const double gg = double(g) * double(g);
    return float(double(b) / std::sqrt(std::max(1.0 / (1.0 - gg), 0.01)));
}

void ZAlgorithmFdn4::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts)
{
    counts.poolA += 4;
    counts.poolB += 4;
    counts.delays += 4;
}

void ZAlgorithmFdn4::Reset()
{
    for (auto& channel : channels_)
        for (auto& line : channel.lines)
            line.Free();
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

void ZAlgorithmFdn4::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    ZAlgorithmBlock::GrowTo(channels_, channel);
    Channel& ch = channels_[size_t(channel)];
    const float scale = neighbour_ ? kNeighbourScale : kPairScale;
    float raw[4];
    ch.minDelay = kAlgorithmPiece;
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t d = context.TakeDelay();
        const float g = ZAlgorithmDecayGain(d, context.decayPerSample);
        ch.feedback[size_t(k)] = g * scale;
        ch.lines[size_t(k)].SetLength(d);
        // The line's real length (at least 1) bounds the block, so a block never reads what it writes.
        ch.minDelay = std::min(ch.minDelay, ch.lines[size_t(k)].GetLength());
        ch.input[size_t(k)] = context.TakePoolA();
        raw[k] = context.TakePoolB();
        ch.output[size_t(k)] = linearLaw_ ? float((1.0 - double(g)) * double(raw[k])) : ZAlgorithmRootOutput(raw[k], g);
    }
    float inputEnergy = 0.0f;
    float outputEnergy = 0.0f;
    for (int32_t k = 0; k < 4; ++k)
    {
        inputEnergy += ch.input[size_t(k)] * ch.input[size_t(k)];
        outputEnergy += raw[k] * raw[k];
    }
    if (inputEnergy > 1e-5f)
    {
        const float r = 1.0f / std::sqrt(inputEnergy);
        for (auto& a : ch.input)
            a *= r;
    }
    if (outputEnergy > 1e-5f)
    {
        const float r = 2.0f / std::sqrt(outputEnergy);
        for (auto& o : ch.output)
            o *= r;
    }
}

bool ZAlgorithmFdn4::IsConfigured(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) && channels_[size_t(channel)].minDelay > 0 &&
           channels_[size_t(channel)].lines[0].GetLength() > 0;
}

int32_t ZAlgorithmFdn4::GetMinDelay(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) ? channels_[size_t(channel)].minDelay : 0;
}

int32_t ZAlgorithmFdn4::GetLineLength(int32_t channel, int32_t line) const
{
    return GetLine(channel, line).GetLength();
}

const ZDelayRing& ZAlgorithmFdn4::GetLine(int32_t channel, int32_t line) const
{
    if (channel < 0 || channel >= int32_t(channels_.size()) || line < 0 || line >= 4)
        return kNoLine;
    return channels_[size_t(channel)].lines[size_t(line)];
}

float ZAlgorithmFdn4::GetInputCoefficient(int32_t channel, int32_t line) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) && line >= 0 && line < 4
               ? channels_[size_t(channel)].input[size_t(line)]
               : 0.0f;
}

float ZAlgorithmFdn4::GetOutputCoefficient(int32_t channel, int32_t line) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) && line >= 0 && line < 4
               ? channels_[size_t(channel)].output[size_t(line)]
               : 0.0f;
}

float ZAlgorithmFdn4::GetFeedbackGain(int32_t channel, int32_t line) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) && line >= 0 && line < 4
               ? channels_[size_t(channel)].feedback[size_t(line)]
               : 0.0f;
}

void ZAlgorithmFdn4::ScaleInputCoefficients(int32_t channel, float factor)
{
    if (channel < 0 || channel >= int32_t(channels_.size()))
        return;
    for (auto& a : channels_[size_t(channel)].input)
        a *= factor;
}

void ZAlgorithmFdn4::ReadLines(int32_t channel, const float* input, float* output, float* b0, float* b1, float* b2,
                               float* b3, int32_t n, bool add)
{
    if (n <= 0)
        return;
    Channel& ch = channels_[size_t(channel)];
    ch.lines[0].Read(b0, n);
    ch.lines[1].Read(b1, n);
    ch.lines[2].Read(b2, n);
    ch.lines[3].Read(b3, n);
    const float o0 = ch.output[0], o1 = ch.output[1], o2 = ch.output[2], o3 = ch.output[3];
    if (add)
        for (int32_t t = 0; t < n; ++t)
            output[t] += (b0[t] * o0 + b1[t] * o1) + (b2[t] * o2 + b3[t] * o3);
    else
        for (int32_t t = 0; t < n; ++t)
            output[t] = (b0[t] * o0 + b1[t] * o1) + (b2[t] * o2 + b3[t] * o3);
    MixLines(channel, input, b0, b1, b2, b3, n);
}

void ZAlgorithmFdn4::MixLines(int32_t channel, const float* input, float* b0, float* b1, float* b2, float* b3,
                              int32_t n) const
{
    const Channel& ch = channels_[size_t(channel)];
    const float a0 = ch.input[0], a1 = ch.input[1], a2 = ch.input[2], a3 = ch.input[3];
    const float f0 = ch.feedback[0], f1 = ch.feedback[1], f2 = ch.feedback[2], f3 = ch.feedback[3];
    if (neighbour_)
        for (int32_t t = 0; t < n; ++t)
        {
            const float x = input[t];
            const float u0 = f0 * b0[t], u1 = f1 * b1[t], u2 = f2 * b2[t], u3 = f3 * b3[t];
            b0[t] = ZAlgorithmBlock::Flush(u1 - (u0 + u2 + u3) + a0 * x);
            b1[t] = ZAlgorithmBlock::Flush(u2 - (u0 + u1 + u3) + a1 * x);
            b2[t] = ZAlgorithmBlock::Flush(u3 - (u0 + u1 + u2) + a2 * x);
            b3[t] = ZAlgorithmBlock::Flush(u0 - (u1 + u2 + u3) + a3 * x);
        }
    else
        for (int32_t t = 0; t < n; ++t)
        {
            const float x = input[t];
            const float u0 = f0 * b0[t], u1 = f1 * b1[t], u2 = f2 * b2[t], u3 = f3 * b3[t];
            b0[t] = ZAlgorithmBlock::Flush(u1 + u2 + a0 * x);
            b1[t] = ZAlgorithmBlock::Flush(-u0 - u3 + a1 * x);
            b2[t] = ZAlgorithmBlock::Flush(u0 - u3 + a2 * x);
            b3[t] = ZAlgorithmBlock::Flush(u1 - u2 + a3 * x);
        }
}

void ZAlgorithmFdn4::WriteLines(int32_t channel, const float* b0, const float* b1, const float* b2, const float* b3,
                                int32_t n)
{
    if (n <= 0)
        return;
    Channel& ch = channels_[size_t(channel)];
    ch.lines[0].Write(b0, n);
    ch.lines[1].Write(b1, n);
    ch.lines[2].Write(b2, n);
    ch.lines[3].Write(b3, n);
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
