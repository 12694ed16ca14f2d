#include "library/modules/reverb/algorithm/ZAlgorithmFdn.h"

#include "library/dsp/algorithm/ZPrimeTable.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn4.h"
#include "library/modules/reverb/algorithm/ZAlgorithmReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
const ZDelayRing kNoLine;

// The smallest prime of the table not below n (2 for n <= 2).
int32_t PrimeAtOrAbove(int32_t n)
{
    for (int32_t i = 0; i < ZPrimeTable::kCount; ++i)
        if (ZPrimeTable::At(i) >= n)
            return ZPrimeTable::At(i);
    return ZPrimeTable::At(ZPrimeTable::kCount - 1);
}

// At least one step of w modulo p, repeated while the index is not below n.
int32_t Walk(int32_t x, int32_t w, int32_t p, int32_t n)
{
    do
        x = int32_t((int64_t(x) + w) % p);
    while (x >= n);
    return x;
}

// A step that is a multiple of p would never move: any other step visits every index below n once per round.
int32_t WalkStep(uint32_t draw, int32_t p)
{
    const int32_t step = ZPrimeTable::At(int32_t(draw % uint32_t(ZPrimeTable::kCount)));
    return step % p == 0 ? 1 : step;
}
}

void ZAlgorithmFdn::SetParameters(ZString text)
{
    int32_t i = 0;
    bool negative = false;
    if (i < text.Length() && text[i] == u'-')
    {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), 1000000);
    if (negative)
        value = -value;
    lineCount_ = value < 2 ? 1 : int32_t(std::min<int64_t>(value, kMaxLines));
    lineCountGiven_ = true;
}

void ZAlgorithmFdn::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    ZAlgorithmSerial::CountAutoValues(settings, counts);
    if (!lineCountGiven_)
        lineCount_ = std::min(ZAlgorithmDamping::Complexity(settings), kMaxLines);
    counts.poolA += lineCount_;
    counts.poolB += lineCount_;
    counts.delays += lineCount_;
    // A piece of scratch per line and channel; the matrix and the work of making it (measured: 28 bytes a cell).
    counts.ownBytes += double(lineCount_) * double(kAlgorithmPiece) * double(sizeof(float));
    counts.sharedBytes += 28.0 * double(lineCount_) * double(lineCount_);
}

void ZAlgorithmFdn::Reset()
{
    children_.ResetAll();
    for (auto& ch : channels_)
        for (auto& line : ch.lines)
            line.Free();
}

int32_t ZAlgorithmFdn::GetDelay(int32_t channel) const
{
    if (channel < 0 || channel >= int32_t(channels_.size()) || channels_[size_t(channel)].lines.empty())
        return 0;
    int64_t sum = 0;
    for (const auto& line : channels_[size_t(channel)].lines)
        sum += line.GetLength();
    return int32_t(sum / int64_t(channels_[size_t(channel)].lines.size()));
}

double ZAlgorithmFdn::GetOutputPower(int32_t channel) const
{
    double sum = ZAlgorithmSerial::GetOutputPower(channel);
    if (linearLaw_ || channel < 0 || channel >= int32_t(channels_.size()))
        return sum;
    return SumOfSquares(channels_[size_t(channel)].output, sum);
}

void ZAlgorithmFdn::MakeRandomOrthogonalMatrix(double* m, int32_t n, ZAlgorithmBuildContext& context)
{
    const uint32_t kind = context.DrawNodeRandom();
    if (kind & 1u)
    {
        std::fill(m, m + size_t(n) * size_t(n), 0.0);
        if (n < 2)
        {
            if (n == 1)
                m[0] = 1.0;
            return;
        }
        const int32_t p = PrimeAtOrAbove(n);
        int32_t r = int32_t(context.DrawNodeRandom() % uint32_t(n));
        const int32_t s = WalkStep(context.DrawNodeRandom(), p);
        int32_t q = int32_t(context.DrawNodeRandom() % uint32_t(n));
        const int32_t t = WalkStep(context.DrawNodeRandom(), p);
        for (int32_t pair = 0; pair < n / 2; ++pair)
        {
            const int32_t rowA = Walk(r, s, p, n);
            const int32_t rowB = Walk(rowA, s, p, n);
            const int32_t colA = Walk(q, t, p, n);
            const int32_t colB = Walk(colA, t, p, n);
            const uint32_t u = context.DrawNodeRandom();
            const double a = u == 0xFFFFFFFFu ? 0.0 : double(float(double(u) * 1.4629180796077717e-9));
            const double c = std::cos(a);
            const double sn = std::sin(a);
            m[rowA * n + colA] = c;
            m[rowA * n + colB] = -sn;
            m[rowB * n + colA] = sn;
            m[rowB * n + colB] = c;
            r = rowB;
            q = colB;
        }
        if (n % 2 == 1)
            m[Walk(r, s, p, n) * n + Walk(q, t, p, n)] = 1.0;
        return;
    }
    double v[kMaxLines];
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        const uint32_t u = context.DrawNodeRandom();
        v[i] = u == 0xFFFFFFFFu ? -1.0 : double(u) * 4.656612874161595e-10 - 1.0;
        sum += v[i] * v[i];
    }
    const double scale = 1.0 / std::sqrt(std::max(sum, 1e-10));
    for (int32_t i = 0; i < n; ++i)
        v[i] *= scale;
    for (int32_t i = 0; i < n; ++i)
    {
        for (int32_t j = 0; j < n; ++j)
            m[i * n + j] = (-2.0 * v[i]) * v[j];
        m[i * n + i] += 1.0;
    }
}

void ZAlgorithmFdn::MakeFeedbackMatrix(std::vector<float>& m, int32_t n, ZAlgorithmBuildContext& context,
                                       std::vector<double>& work)
{
    // Factors and products in double, rounded once: the float matrix stays orthogonal to about 1e-7 for every
    // size, where products formed in float drift past 1e-6 at a few hundred lines.
    const size_t size = size_t(n) * size_t(n);
    work.resize(3 * size);
    double* const product = work.data();
    double* const a = product + size;
    double* const b = a + size;
    const uint32_t extra = context.DrawNodeRandom() % 3u;
    if (extra == 0)
        MakeRandomOrthogonalMatrix(product, n, context);
    else
    {
        MakeRandomOrthogonalMatrix(a, n, context);
        for (uint32_t k = 0; k < extra; ++k)
        {
            MakeRandomOrthogonalMatrix(b, n, context);
            std::fill(product, product + size, 0.0);
            for (int32_t i = 0; i < n; ++i)
                for (int32_t l = 0; l < n; ++l)
                {
                    const double x = a[size_t(i * n + l)];
                    if (x == 0.0)
                        continue;
                    const double* row = b + size_t(l * n);
                    double* out = product + size_t(i * n);
                    for (int32_t j = 0; j < n; ++j)
                        out[j] += x * row[j];
                }
            std::copy(product, product + size, a);
        }
    }
    m.resize(size);
    for (size_t i = 0; i < size; ++i)
        m[i] = float(product[i]);
}

void ZAlgorithmFdn::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    children_.ConfigureAll(channel, context);
    if (channel < 0)
        return;
    if (!lineCountGiven_)
        lineCount_ = std::min(ZAlgorithmDamping::Complexity(context.settings), kMaxLines);
    const int32_t n = lineCount_;
    ZAlgorithmBlock::GrowTo(channels_, channel);
    Channel& ch = channels_[size_t(channel)];
    ch.minDelay = kAlgorithmPiece;
    ch.lines.resize(size_t(n));
    ch.input.assign(size_t(n), 0.0f);
    ch.output.assign(size_t(n), 0.0f);
    ch.feedback.assign(size_t(n), 0.0f);
    ch.scratch.assign(size_t(n) * size_t(kAlgorithmPiece), 0.0f);
    double inputEnergy = 0.0;
    double outputEnergy = 0.0;
    const int32_t turn = ch.turns.Begin();
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t d = ch.turns.DrawLine(context, ch.lines[size_t(i)], i, turn);
        const float g = ZAlgorithmDecayGain(d, context.decayPerSample);
        ch.feedback[size_t(i)] = g;
        ch.minDelay = std::min(ch.minDelay, ch.lines[size_t(i)].GetLength());
        const float a = context.TakePoolA();
        ch.input[size_t(i)] = a;
        const float b = context.TakePoolB();
        inputEnergy += double(a * a);
        outputEnergy += double(b * b);
        ch.output[size_t(i)] = linearLaw_ ? float((1.0 - double(g)) * double(b)) : ZAlgorithmRootOutput(b, g);
    }
    const float inputScale = float(1.0 / std::sqrt(std::max(inputEnergy, 1e-10)));
    const float outputScale = float(std::sqrt(double(n) / std::max(outputEnergy, 1e-10)));
    for (int32_t i = 0; i < n; ++i)
    {
        ch.input[size_t(i)] *= inputScale;
        ch.output[size_t(i)] *= outputScale;
    }
    if (channel == 0)
        MakeFeedbackMatrix(matrix_, n, context, matrixWork_);
    if (channel == ZAlgorithmSettingsView::Channels(context.settings) - 1)
    {
        jointBlockLength_ = kAlgorithmPiece;
        for (int32_t c = 0; c <= channel; ++c)
            jointBlockLength_ = std::min(jointBlockLength_, channels_[size_t(c)].minDelay);
    }
    else
        jointBlockLength_ = 0;
}

bool ZAlgorithmFdn::IsConfigured(int32_t channel) const
{
    if (channel < 0 || channel >= int32_t(channels_.size()))
        return false;
    const Channel& ch = channels_[size_t(channel)];
    const int32_t n = int32_t(ch.lines.size());
    return n > 0 && ch.minDelay > 0 && ch.lines[0].GetLength() > 0 && matrix_.size() == size_t(n) * size_t(n) &&
           ch.scratch.size() >= size_t(n) * size_t(kAlgorithmPiece);
}

int32_t ZAlgorithmFdn::GetMinDelay(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) ? channels_[size_t(channel)].minDelay : 0;
}

const ZDelayRing& ZAlgorithmFdn::GetLine(int32_t channel, int32_t line) const
{
    const ZDelayRing* ring = ZAlgorithmBlock::ItemAt(channels_, channel, &Channel::lines, line);
    return ring != nullptr ? *ring : kNoLine;
}

float ZAlgorithmFdn::GetInputCoefficient(int32_t channel, int32_t line) const
{
    return ZAlgorithmBlock::ValueAt(channels_, channel, &Channel::input, line, 0.0f);
}

float ZAlgorithmFdn::GetOutputCoefficient(int32_t channel, int32_t line) const
{
    return ZAlgorithmBlock::ValueAt(channels_, channel, &Channel::output, line, 0.0f);
}

float ZAlgorithmFdn::GetFeedbackGain(int32_t channel, int32_t line) const
{
    return ZAlgorithmBlock::ValueAt(channels_, channel, &Channel::feedback, line, 0.0f);
}

void ZAlgorithmFdn::ReadPiece(Channel& ch, const float* input, float* output, float* x, int32_t n) const
{
    const int32_t lines = int32_t(ch.lines.size());
    for (int32_t i = 0; i < lines; ++i)
        ch.lines[size_t(i)].Read(ch.scratch.data() + size_t(i) * size_t(n), n);
    std::copy(input, input + n, x);
    const float* line0 = ch.scratch.data();
    const float o0 = ch.output[0];
    for (int32_t t = 0; t < n; ++t)
        output[t] = line0[t] * o0;
    for (int32_t i = 1; i < lines; ++i)
        ZVectorKernels::MulConstAdd(output, ch.scratch.data() + size_t(i) * size_t(n), n, ch.output[size_t(i)]);
    for (int32_t i = 0; i < lines; ++i)
    {
        float* block = ch.scratch.data() + size_t(i) * size_t(n);
        const float g = ch.feedback[size_t(i)];
        for (int32_t t = 0; t < n; ++t)
            block[t] *= g;
    }
}

void ZAlgorithmFdn::MixLine(const Channel& ch, const float* x, float* t, int32_t k, int32_t n) const
{
    const int32_t lines = int32_t(ch.lines.size());
    const float a = ch.input[size_t(k)];
    for (int32_t s = 0; s < n; ++s)
        t[s] = x[s] * a;
    const float* row = matrix_.data() + size_t(k) * size_t(lines);
    for (int32_t j = 0; j < lines; ++j)
        if (row[j] != 0.0f)
            ZVectorKernels::MulConstAdd(t, ch.scratch.data() + size_t(j) * size_t(n), n, row[j]);
    for (int32_t s = 0; s < n; ++s)
        t[s] = ZAlgorithmBlock::Flush(t[s]);
}

void ZAlgorithmFdn::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (!IsConfigured(channel))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    Channel& ch = channels_[size_t(channel)];
    const int32_t lines = int32_t(ch.lines.size());
    const int32_t children = children_.Count();
    alignas(32) float x[kAlgorithmPiece];
    alignas(32) float t[kAlgorithmPiece];
    while (n > 0)
    {
        const int32_t L = std::min({ch.minDelay, n, kAlgorithmPiece});
        ReadPiece(ch, input, output, x, L);
        for (int32_t k = 0; k < lines; ++k)
        {
            MixLine(ch, x, t, k, L);
            if (k < children)
            {
                children_[k].ProcessChannel(channel, t, t, L);
                children_.BoundLoop(t, L);
            }
            ch.lines[size_t(k)].Write(t, L);
        }
        input += L;
        output += L;
        n -= L;
    }
}

void ZAlgorithmFdn::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    const int32_t lineCount = matrix_.empty() ? 0 : int32_t(std::lround(std::sqrt(double(matrix_.size()))));
    const int32_t joint = ZAlgorithmBlock::JointChannels(
        channels,
        [&](int32_t c) { return IsConfigured(c) && int32_t(channels_[size_t(c)].lines.size()) == lineCount; });
    for (int32_t c = joint; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    if (joint == 0)
        return;
    int32_t block = kAlgorithmPiece / joint;
    for (int32_t c = 0; c < joint; ++c)
        block = std::min(block, channels_[size_t(c)].minDelay);
    const int32_t children = children_.Count();
    alignas(32) float xs[kAlgorithmPiece];
    alignas(32) float ts[kAlgorithmPiece];
    float* x[kAlgorithmMaxChannels];
    float* t[kAlgorithmMaxChannels];
    for (int32_t done = 0; done < n;)
    {
        const int32_t L = std::min(block, n - done);
        for (int32_t c = 0; c < joint; ++c)
        {
            x[c] = xs + c * L;
            t[c] = ts + c * L;
            ReadPiece(channels_[size_t(c)], inputs[c] + done, outputs[c] + done, x[c], L);
        }
        for (int32_t k = 0; k < lineCount; ++k)
        {
            for (int32_t c = 0; c < joint; ++c)
                MixLine(channels_[size_t(c)], x[c], t[c], k, L);
            if (k < children)
            {
                children_[k].Process(t, t, L, joint);
                children_.BoundLoop(t, L, joint);
            }
            for (int32_t c = 0; c < joint; ++c)
                channels_[size_t(c)].lines[size_t(k)].Write(t[c], L);
        }
        done += L;
    }
}
