#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/dsp/algorithm/ZPrimeTable.h"
#include "platform/ZClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

ZAlgorithmCost EstimateAlgorithmCost(ZAlgorithmNode& root, const ZAlgorithmSettings& settings)
{
    ZAutoValueCounts counts;
    root.CountAutoValues(settings, counts);
    ZAlgorithmBuildContext context;
    ZAlgorithmTreeCounter counter(root);
    context.MeasureLongest(&counter, settings);
    double samples = 0.0;
    for (int32_t k = 0; k < context.longestDelays.GetCount(); ++k)
        samples += double(std::max(context.longestDelays[k], 0));
    // Explicit delays may convert at 48 kHz instead of the rate: the larger of the two.
    const double rate = std::isfinite(settings.sampleRate) ? std::max(settings.sampleRate, 48000.0) : 48000.0;
    samples += counts.ownSeconds * rate;
    const double bytes = samples * double(sizeof(float)) * double(std::max(settings.instanceCount, 1));
    ZAlgorithmCost cost;
    cost.delayBytes = bytes < 9.0e18 ? int64_t(bytes) : int64_t(9000000000000000000);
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
    double samples = double(std::max(counts.delays, 0)) * double(int64_t(longest) + margin);
    const double rate = std::isfinite(settings.sampleRate) ? std::max(settings.sampleRate, 48000.0) : 48000.0;
    samples += counts.ownSeconds * rate;
    const double bytes = samples * double(sizeof(float)) * double(std::max(settings.instanceCount, 1));
    return bytes < 9.0e18 ? int64_t(bytes) : int64_t(9000000000000000000);
}
}  // namespace

void CheckAlgorithmCost(ZAlgorithmNode& root, const ZAlgorithmSettings& settings)
{
    // Most trees are far inside the budget even at that bound: no delays drawn to judge them.
    ZAutoValueCounts counts;
    root.CountAutoValues(settings, counts);
    const int64_t bound = BoundAlgorithmCost(counts, settings);
    if (bound >= 0 && bound <= kAlgorithmMaxDelayBytes)
        return;
    const ZAlgorithmCost cost = EstimateAlgorithmCost(root, settings);
    if (cost.delayBytes <= kAlgorithmMaxDelayBytes)
        return;
    ZFormatter f{ZString("Algorithm needs {0} MB of delay memory; more than {1} MB cannot be accepted.")};
    f.AppendInteger(int32_t(std::min<int64_t>((cost.delayBytes + (1 << 20) - 1) >> 20, INT32_MAX)));
    f.AppendInteger(int32_t(kAlgorithmMaxDelayBytes >> 20));
    throw ZException(f.GetText());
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
        if (root.IsMultiChannel())
            root.Process(pointers.data(), pointers.data(), n, channels);
        else
            for (int32_t c = 0; c < channels; ++c)
                root.ProcessChannel(c, pointers[size_t(c)], pointers[size_t(c)], n);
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
