#include "library/modules/reverb/algorithm/ZAlgorithmVibrato.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
}

void ZAlgorithmVibrato::SetParameters(ZString text)
{
    ZParameterReader reader(text);
    depth_ = std::clamp(reader.Next() * 0.001, 1e-5, 0.01);
    if (!reader.AtEnd())
    {
        rate_ = std::clamp(reader.Next(), 1e-5, 20000.0);
        rateExplicit_ = true;
    }
}

void ZAlgorithmVibrato::Reset()
{
    for (auto& ring : rings_)
    {
        ring->samples.Free();
        ring->size = 0;
        ring->writeIndex = 0;
    }
    std::fill(phase_.begin(), phase_.end(), 0.0);
}

int32_t ZAlgorithmVibrato::GetDelay(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(depthSamples_.size()) ? depthSamples_[size_t(channel)] : 0;
}

int32_t ZAlgorithmVibrato::GetRingSize(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(rings_.size()) ? rings_[size_t(channel)]->size : 0;
}

double ZAlgorithmVibrato::GetPhaseStep(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(phaseStep_.size()) ? phaseStep_[size_t(channel)] : 0.0;
}

void ZAlgorithmVibrato::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    const double fs = context.settings.sampleRate;
    const int32_t d = std::max(1, int32_t(std::min(std::nearbyint(fs * depth_), 1e8)));
    ZAlgorithmBlock::GrowTo(depthSamples_, channel);
    depthSamples_[size_t(channel)] = d;
    while (int32_t(rings_.size()) <= channel)
        rings_.push_back(std::make_unique<Ring>());
    Ring& ring = *rings_[size_t(channel)];
    int32_t size = 1;
    while (size <= 2 * d + 4)
        size <<= 1;
    if (size != ring.size || ring.samples.GetCount() != size)
    {
        ring.samples.SetCount(size);
        std::fill(ring.samples.begin(), ring.samples.end(), 0.0f);
        ring.size = size;
        ring.writeIndex = 0;
    }
    ring.baseOffset = double(size - 3);
    double rate = rate_;
    if (!rateExplicit_)
    {
        const double u = ZAlgorithmDraw::Unit(context);
        rate = u * u + 0.1;
    }
    ZAlgorithmBlock::GrowTo(phase_, channel, 0.0);
    ZAlgorithmBlock::GrowTo(phaseStep_, channel, 0.0);
    phaseStep_[size_t(channel)] = rate * kTwoPi / fs;
}

void ZAlgorithmVibrato::SkipSilence(int32_t n)
{
    // The ring holds silence: only the phase moves (its write position reads nothing different).
    for (size_t c = 0; c < phase_.size() && c < phaseStep_.size() && c < rings_.size(); ++c)
        if (rings_[c]->size != 0)
            phase_[c] = std::fmod(phase_[c] + double(std::max(n, 0)) * phaseStep_[c], kTwoPi);
}

void ZAlgorithmVibrato::ProcessChannel(int32_t channel, const float* x, float* y, int32_t n)
{
    if (channel < 0 || channel >= int32_t(rings_.size()) || channel >= int32_t(phaseStep_.size()) ||
        rings_[size_t(channel)]->size == 0)
    {
        ZAlgorithmBlock::Copy(x, y, n);
        return;
    }
    Ring& ring = *rings_[size_t(channel)];
    float* r = ring.samples.Items();
    const int32_t mask = ring.size - 1;
    const double depth = double(depthSamples_[size_t(channel)]);
    const double step = phaseStep_[size_t(channel)];
    double& phase = phase_[size_t(channel)];
    alignas(32) float s[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, kAlgorithmPiece);
        for (int32_t j = 0; j < m; ++j)
            s[j] = std::sin(float(phase + double(done + j) * step));
        for (int32_t j = 0; j < m; ++j)
        {
            const double l = double(s[j] - 1.0f) * depth + ring.baseOffset;
            const int32_t k = int32_t(l);
            const float f = float(l - double(k));
            const int32_t at = ring.size + ring.writeIndex + k;
            const float p0 = r[(at - 1) & mask];
            const float p1 = r[at & mask];
            const float p2 = r[(at + 1) & mask];
            const float p3 = r[(at + 2) & mask];
            const float input = x[done + j];
            y[done + j] =
                p1 + f * ((p2 - p0) * 0.5f +
                          f * (2.0f * p2 + p0 + (-5.0f * p1 - p3 + f * ((p3 - p0) + 3.0f * (p1 - p2))) * 0.5f));
            r[ring.writeIndex] = input;
            ring.writeIndex = (ring.writeIndex + 1) & mask;
        }
        done += m;
    }
    phase = std::fmod(phase + double(std::max(n, 0)) * step, kTwoPi);
}
