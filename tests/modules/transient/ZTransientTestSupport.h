/*
 * Drives a transient shaper block by block and offers a slow, readable reference that computes the
 * same result per sample. Rig owns the module, the shaper and a test adapter; its constructor
 * completes the processing setup, so Direct can be called straight away. The Set overloads change
 * parameters first, and Direct then runs the update before it feeds blocks. Model::Run takes the
 * same input together with the shaper's Derived figures, and MaxAbsDifference reduces the two
 * outputs to one number for a test to bound.
 */
#pragma once
// A transient module set up behind a test adapter, parameter setters as a host would use them, and a plain
// per-sample model of the shaper to compare the specialised loops with.
#include "library/modules/transient/ZTransient.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace transienttest
{
using Channels = std::vector<std::vector<float>>;

// Clamping comes before the commit so the effective value stays in range, and the notification
// comes last so listeners see the finished value.
inline void Set(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.CommitEffective();
    p.FireValueChanged();
}
inline void Set(ZSwitchParameter& p, bool on) { p.SetNormalized(on ? 1.0 : 0.0); }
// Nothing is clamped here, so the caller must pass an index that exists in the list.
inline void Set(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}

struct Rig
{
    // The initialisers rely on the members being declared as module, plugin, adapter, since each
    // is built from the one before. Channel counts, rate and block size must be set before
    // ApplyProcessingSetup, which puts them to use.
    explicit Rig(double rate = 48000, int32_t channels = 2, int32_t maxBlock = 4096)
        : plugin(std::make_unique<ZTransient>(module)), adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(channels, channels);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    // Runs before the members are destroyed, so the adapter and the module still exist while the
    // plugin shuts down.
    ~Rig() { plugin->Uninitialize(); }

    // After parameter changes: the update the block processor would run.
    void Update()
    {
        // Takes the pending mark but ignores the answer: the update below runs whether or not one
        // was waiting.
        plugin->TakeProcessingUpdatePending();
        plugin->UpdateProcessing();
    }

    // The module alone (no chain): update, then one block per size in turn (the last size repeats).
    Channels Direct(const Channels& input, const std::vector<int32_t>& blocks, const Channels* sideChain = nullptr)
    {
        // Parameter changes made since the last call take effect here. The blocks list must not be
        // empty and its last size must be positive, or the loop below could not advance.
        Update();
        const size_t channels = input.size();
        const int32_t total = int32_t(input[0].size());
        Channels in = input;
        // Without a side chain the module gets silence of the input's shape. One that is passed in
        // needs at least as many channels and samples as the input.
        Channels side = sideChain != nullptr ? *sideChain : Channels(channels, std::vector<float>(size_t(total)));
        Channels out(channels, std::vector<float>(size_t(total), 0.0f));
        // Main inputs sit at the front and side-chain inputs start at GetChannelsPerPort(). With
        // two channels per port, entries 0 and 1 are main, 2 and 3 side chain, and the two spare
        // ones stay null.
        std::vector<float*> ip(2 * size_t(plugin->GetChannelsPerPort()) + 2, nullptr);
        std::vector<float*> op(channels);
        size_t k = 0;
        for (int32_t done = 0; done < total;)
        {
            // Sizes {64, 100} over 300 samples give blocks of 64, 100, 100 and 36.
            const int32_t m = std::min(blocks[std::min(k, blocks.size() - 1)], total - done);
            ++k;
            for (size_t c = 0; c < channels; ++c)
            {
                ip[c] = in[c].data() + done;
                ip[size_t(plugin->GetChannelsPerPort()) + c] = side[c].data() + done;
                op[c] = out[c].data() + done;
            }
            plugin->ProcessBasicPlugin(ip.data(), op.data(), m);
            done += m;
        }
        return out;
    }
    Channels Direct(const Channels& input, int32_t block = 4096) { return Direct(input, std::vector<int32_t>{block}); }

    ZModule module;
    std::unique_ptr<ZTransient> plugin;
    testsupport::TestAdapter adapter;
};

// A drum-like signal: decaying noise bursts every `period` samples on a quiet bed.
inline Channels Drum(size_t channels, size_t n, int32_t period, uint32_t seed)
{
    Channels s = testsupport::Noise(channels, n, seed);
    for (auto& c : s)
        for (size_t j = 0; j < n; ++j)
        {
            const double t = double(j % size_t(period));
            // Each burst starts at gain 0.92 and decays towards 0.02 with a time constant of 4% of
            // the period. For a period of 1000 that is 40 samples, where the gain is about 0.35.
            c[j] = float(c[j] * (0.02 + 0.9 * std::exp(-t / (0.04 * double(period)))));
        }
    return s;
}

// The shaper written plainly, sample by sample and channel by channel, from its description (no saturation).
struct Model
{
    // 0 smooths both stages with one-pole filters, 1 uses moving windows for both, and other
    // values use a one-pole first and a window second.
    int32_t mode = 1;  // detector mode index
    bool ratio = true;  // level independent
    // 0 gives the shaped signal, 1 only what the shaping adds, and other values the input weighted
    // by the strength of the rise.
    int32_t output = 0;
    double attackDb = 0, sustainDb = 0, resolution = 0.02, link = 1, rate = 48000;
    bool transformation = false;

    Channels Run(const Channels& in, const ZTransient::Derived& d) const
    {
        const size_t channels = in.size();
        const size_t n = in[0].size();
        Channels out(channels, std::vector<float>(n));
        // The first stage never gets shorter than 0.01 s, while the second follows the resolution.
        // At 48000 a resolution of 0.005 gives 480 and 240 samples; the default 0.02 gives 960 for
        // both.
        const double fast = std::max(0.01, resolution) * rate;
        const double slow = resolution * rate;
        const auto pole = [](double length, double& a, double& b)
        {
            // A zero length would divide by zero, so it becomes a pass-through with a = 1 and b =
            // 0.
            b = std::fabs(length) < 1e-10 ? 0.0 : std::exp(-1.0 / length);
            a = std::fabs(length) < 1e-10 ? 1.0 : 1.0 - b;
        };
        for (size_t c = 0; c < channels; ++c)
        {
            double aA, bA, aB, bB;
            pole(fast, aA, bA);
            pole(slow, aB, bB);
            // At least one slot is kept, because the ring positions are taken modulo this length.
            const size_t lenA = size_t(std::max(1.0, std::floor(fast)));
            const size_t lenB = size_t(std::max(1.0, std::floor(slow)));
            std::vector<float> ringA(lenA), ringB(lenB);
            double p = 0, e = 0, sumA = 0, sumB = 0;
            size_t posA = 0, posB = 0;
            // Starts at the same floor as env below, so leading silence gives a ratio of 1 and a
            // difference of 0, and no shaping.
            double prev = 1e-8;
            const bool windowA = mode == 1, windowB = mode != 0;
            for (size_t j = 0; j < n; ++j)
            {
                // Detector signal.
                float det;
                if (link < 1e-5 || channels <= 1)
                    det = in[c][j] * in[c][j];
                else if (link > 0.99999)
                {
                    float sum = 0;
                    for (size_t k = 0; k < channels; ++k)
                        sum += in[k][j] * in[k][j];
                    det = sum * float(1.0 / double(channels));
                }
                else
                {
                    // For two channels and link 0.5, the channel's own weight is (1 - 0.5 + 0.25)
                    // * 2 = 1.5 and the other channel's is 0.25 * 2 = 0.5.
                    const float k1 = float(1.0 - link + link / double(channels)) * 2.0f;
                    const float k2 = float(link / double(channels)) * 2.0f;
                    det = in[c][j] * k1 * in[c][j];
                    for (size_t k = 0; k < channels; ++k)
                        if (k != c)
                            det += in[k][j] * k2 * in[k][j];
                }
                double r;
                if (windowA)
                {
                    sumA = (sumA - ringA[posA]) + det;
                    ringA[posA] = det;
                    posA = (posA + 1) % lenA;
                    // Rounding can leave the running sum slightly below zero, and its root would
                    // then be NaN.
                    r = std::sqrt(std::max(sumA / double(lenA), 0.0));
                }
                else
                {
                    p = aA * det + bA * p;
                    r = std::sqrt(p);
                }
                double stage;
                if (windowB)
                {
                    // Rounded once, so the amount later subtracted from the sum is exactly the
                    // amount added.
                    const float rf = float(r);
                    sumB = (sumB - ringB[posB]) + rf;
                    ringB[posB] = rf;
                    posB = (posB + 1) % lenB;
                    stage = sumB / double(lenB);
                }
                else
                {
                    e = aB * r + bB * e;
                    stage = e;
                }
                // The floor keeps the later division by prev finite.
                const double env = std::max(stage, 1e-8);
                const double x = in[c][j];
                double g = 1, w = 0;
                const double gA = std::pow(10.0, attackDb / 20), gS = std::pow(10.0, sustainDb / 20);
                if (!ratio)
                {
                    const double t = (env - prev) * d.sensitivity;
                    // With attack at 6 dB (gA about 1.995), a scaled rise of 0.5 gives a gain near
                    // 1.498; rises above 1 count as 1.
                    g = t >= 0 ? 1 + std::min(t, 1.0) * (gA - 1) : 1 - t * (gS - 1);
                    w = std::min(t, 1.0);
                }
                else
                {
                    const double q = env / prev;
                    if (q > 1)
                    {
                        // With q = 1.01 and a sensitivity of 10, v is 1.1. At the cap attackBase
                        // the share u is 1, so the gain reaches the full attackDb.
                        const double v = std::min((q - 1) * d.sensitivity + 1, d.attackBase);
                        // 10^(A u / 20) with u the rise's share of the full rise (the straight Transformation).
                        const double u = std::log(v) / std::log(d.attackBase);
                        g = std::fabs(gA - 1) > 1e-5 ? std::exp(attackDb * 0.11512925464970228 * u) : 1.0;
                        w = (v - 1) / (d.attackBase - 1);
                    }
                    else if (std::fabs(gS - 1) > 1e-5)
                    {
                        // For a base between 0 and 1 both logarithms are negative or zero, so
                        // their quotient is a share from 0 to 1, and 1 applies the full sustainDb.
                        const double v = std::max((q - 1) * d.sensitivity + 1, d.sustainBase);
                        g = std::exp(sustainDb * 0.11512925464970228 * std::log(v) / std::log(d.sustainBase));
                    }
                }
                out[c][j] = float(output == 0 ? x * g : output == 1 ? (g - 1) * x : x * w);
                prev = env;
            }
        }
        return out;
    }
};

// Walks the shape of a, so b must have at least as many channels and samples.
inline double MaxAbsDifference(const Channels& a, const Channels& b)
{
    double worst = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t j = 0; j < a[c].size(); ++j)
            worst = std::max(worst, std::fabs(double(a[c][j]) - double(b[c][j])));
    return worst;
}
}  // namespace transienttest
