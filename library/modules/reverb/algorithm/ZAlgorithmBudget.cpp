#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/dsp/algorithm/ZPrimeTable.h"
#include "platform/ZClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Bytes over the channels and the tree of what the counts tell beyond the drawn delays, with samplesPerChannel for
// those; saturating.
int64_t TreeBytes(const ZAutoValueCounts& counts, const ZAlgorithmSettings& settings, double samplesPerChannel)
{
    const double perChannel = samplesPerChannel * double(sizeof(float)) + std::max(counts.ownBytes, 0.0) +
                              double(std::max(counts.nodes, 0) + 1) * double(kAlgorithmNodeBytes) +
                              double(std::max(counts.delays, 0)) * double(kAlgorithmLineBytes);
    const double bytes = perChannel * double(std::max(settings.instanceCount, 1)) + std::max(counts.sharedBytes, 0.0);
    return bytes < 9.0e18 ? int64_t(bytes) : int64_t(9000000000000000000);
}

// The rate the nodes' own seconds convert at: explicit delays may convert at 48 kHz instead of the rate.
double OwnRate(const ZAlgorithmSettings& settings, bool largest)
{
    if (!std::isfinite(settings.sampleRate) || !(settings.sampleRate > 0.0))
        return 48000.0;
    return largest ? std::max(settings.sampleRate, 48000.0) : std::min(settings.sampleRate, 48000.0);
}

// The drawn delays' samples: each at its longest, the rounded ones (a power of two at or above a delay) once more
// at the drawn delays' mean.
double DrawnSamples(const ZAutoValueCounts& counts, const ZAlgorithmBuildContext& context)
{
    double samples = 0.0;
    const int32_t drawn = context.longestDelays.GetCount();
    for (int32_t k = 0; k < drawn; ++k)
        samples += double(std::max(context.longestDelays[k], 0));
    return drawn > 0 ? samples * (1.0 + double(std::max(counts.roundedDelays, 0)) / double(drawn)) : 0.0;
}
}  // namespace

ZAlgorithmCost EstimateAlgorithmCost(ZAlgorithmNode& root, const ZAlgorithmSettings& settings)
{
    ZAutoValueCounts counts;
    root.CountAutoValues(settings, counts);
    ZAlgorithmBuildContext context;
    ZAlgorithmTreeCounter counter(root);
    context.MeasureLongest(&counter, settings);
    const double samples = DrawnSamples(counts, context) + counts.ownSeconds * OwnRate(settings, true);
    ZAlgorithmCost cost;
    cost.delayBytes = TreeBytes(counts, settings, samples);
    cost.delays = context.delayCount;
    return cost;
}

namespace
{
// A bound on EstimateAlgorithmCost's bytes from the counts alone, each drawn delay taken at the longest any can be
// (the table's largest prime at the largest size, with the margin); -1 where the settings leave no sane bound.
// Worked out with the estimate's own steps, each of which never decreases with the delays.
int64_t BoundAlgorithmCost(const ZAutoValueCounts& counts, const ZAlgorithmSettings& settings)
{
    const double largest = std::max(settings.size, ZAlgorithmBuildSettings::kLargestSize);
    const double scale = (settings.sampleRate / 48000.0) * (2.0 * largest + 0.05);
    if (!(scale > 0.0 && scale < 1000.0) || counts.delays > (1 << 24))
        return -1;
    const int32_t prime = ZPrimeTable::At(ZPrimeTable::kCount - 1);
    const int32_t longest =
        std::abs(scale - 1.0) < 1e-10 ? prime : ZPrimeTable::SnapPrime(int32_t(std::nearbyint(double(prime) * scale)));
    const int32_t margin = int32_t(std::ceil(64.0 * (settings.sampleRate / 48000.0) * (2.0 * largest + 0.05)));
    const double each = double(int64_t(longest) + margin);
    const double samples = double(std::max(counts.delays, 0)) * each +
                           double(std::max(counts.roundedDelays, 0)) * each +
                           counts.ownSeconds * OwnRate(settings, true);
    return TreeBytes(counts, settings, samples);
}

}  // namespace

void RefuseAlgorithmCost(int64_t bytes, const ZAlgorithmBudgetShare& share)
{
    const auto megabytes = [](int64_t b) { return int32_t(std::min<int64_t>((b + (1 << 20) - 1) >> 20, INT32_MAX)); };
    const auto left = int32_t(std::clamp<int64_t>(share.availableBytes, 0, INT32_MAX) >> 20);
    using Scope = ZAlgorithmBudgetShare::Scope;
    if (share.scope == Scope::Tree)
    {
        ZFormatter f{ZString("Algorithm needs {0} MB of delay memory; more than {1} MB cannot be accepted.")};
        f.AppendInteger(megabytes(bytes));
        f.AppendInteger(int32_t(kAlgorithmMaxDelayBytes >> 20));
        throw ZException(f.GetText());
    }
    ZFormatter f{ZString(share.scope == Scope::Module
                             ? "Algorithm needs {0} MB of delay memory; the reverb's other algorithms leave {1} of its "
                               "{2} MB."
                             : "Algorithm needs {0} MB of delay memory; the other reverbs' algorithms leave {1} of the "
                               "{2} MB they share.")};
    f.AppendInteger(megabytes(bytes));
    f.AppendInteger(left);
    f.AppendInteger(int32_t((share.scope == Scope::Module ? kAlgorithmMaxDelayBytes : kAlgorithmGraphBytes) >> 20));
    throw ZException(f.GetText());
}

bool ReserveAlgorithmBytes(std::atomic<int64_t>& account, int64_t oldBytes, int64_t newBytes, int64_t limit)
{
    int64_t total = account.load(std::memory_order_acquire);
    for (;;)
    {
        const int64_t next = total - oldBytes + newBytes;
        if (newBytes > oldBytes && next > limit)
            return false;
        if (account.compare_exchange_weak(total, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

int64_t CheckAlgorithmCost(ZAlgorithmNode& root, const ZAlgorithmSettings& settings, int64_t availableBytes)
{
    ZAlgorithmBudgetShare share;
    share.availableBytes = std::min(availableBytes, kAlgorithmMaxDelayBytes);
    share.scope = availableBytes >= kAlgorithmMaxDelayBytes ? ZAlgorithmBudgetShare::Scope::Tree
                                                            : ZAlgorithmBudgetShare::Scope::Module;
    return CheckAlgorithmCost(root, settings, share);
}

int64_t CheckAlgorithmCost(ZAlgorithmNode& root, const ZAlgorithmSettings& settings, const ZAlgorithmBudgetShare& share)
{
    const int64_t availableBytes = std::min(share.availableBytes, kAlgorithmMaxDelayBytes);
    ZAutoValueCounts counts;
    root.CountAutoValues(settings, counts);
    // Most trees are far inside the budget even at that bound: no delays drawn to judge them. A large one is
    // judged by its drawn delays all the same, so that what it leaves a module's other trees is not a bound's
    // overestimate.
    const int64_t bound = BoundAlgorithmCost(counts, settings);
    if (bound >= 0 && bound <= std::min(availableBytes, kAlgorithmBoundTrusted))
        return bound;
    // What the nodes and lines take whatever their lengths: tens of millions of lines are refused as counted,
    // not after seconds of drawing them.
    const int64_t least = TreeBytes(counts, settings, counts.ownSeconds * OwnRate(settings, false));
    if (least > availableBytes)
        RefuseAlgorithmCost(least, share);
    const ZAlgorithmCost cost = EstimateAlgorithmCost(root, settings);
    if (cost.delayBytes > availableBytes)
        RefuseAlgorithmCost(cost.delayBytes, share);
    return cost.delayBytes;
}

double MeasureAlgorithmLoad(ZAlgorithmNode& root, const ZAlgorithmSettings& settings, int32_t blockSize)
{
    const int32_t channels = std::clamp(settings.instanceCount, 1, kAlgorithmMaxChannels);
    const int32_t n = std::max(blockSize, 1);
    auto buffers = std::vector<std::vector<float>>(size_t(channels), std::vector<float>(size_t(n)));
    auto pointers = std::vector<float*>(size_t(channels));
    uint32_t noise = 0x12345678u;
    double measured = 0.0;
    // The first block touches the tree's memory for the first time; the second is its cost.
    constexpr int32_t kBlocks = 2;
    for (int32_t block = 0; block < kBlocks; ++block)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            for (float& v : buffers[size_t(c)])
            {
                noise = noise * 1664525u + 1013904223u;
                v = float(int32_t(noise >> 8) - (1 << 23)) * (0.1f / float(1 << 23));
            }
            pointers[size_t(c)] = buffers[size_t(c)].data();
        }
        const uint64_t start = platform::MonotonicMicroseconds();
        RunAlgorithmTree(root, pointers.data(), pointers.data(), n, channels);
        const double seconds = double(platform::MonotonicMicroseconds() - start) * 1e-6;
        if (block == kBlocks - 1)
            measured = seconds;
    }
    const double rate = settings.sampleRate > 0.0 && std::isfinite(settings.sampleRate) ? settings.sampleRate : 48000.0;
    return measured * rate / double(n);
}

ZString AlgorithmLoadWarning(double load)
{
    if (!(load > 1.0))
        return ZString();
    ZFormatter f{ZString("Algorithm takes {0} % of real time to run: the audio will break up.")};
    f.AppendInteger(int32_t(std::min(std::round(load * 100.0), 1e9)));
    return f.GetText();
}
