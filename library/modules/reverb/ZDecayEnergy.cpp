#include "library/modules/reverb/ZDecayEnergy.h"

#include "library/kernels/ZDetectorKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>

void ZDecayEnergy::Take(const void* tree, double decayPerSample, double outputPower, double sampleRate)
{
    const bool usable = std::isfinite(outputPower) && outputPower > 0.0 && std::isfinite(decayPerSample) &&
                        decayPerSample < 0.0 && sampleRate > 0.0;
    baselineWanted_ = false;
    if (!usable)
    {
        // Nothing to follow (no decaying lines, or none yet): the output goes uncorrected, and nothing is asked
        // again until the tree is configured.
        known_ = false;
        excess_ = 0.0;
        return;
    }
    const bool decayMoved = std::bit_cast<uint64_t>(decayPerSample) != std::bit_cast<uint64_t>(decay_);
    if (known_ && tree == tree_ && decayMoved)
    {
        const double ratio = std::clamp((1.0 + excess_) * outputPower / power_, 1.0 / kLargest, kLargest);
        excess_ = std::fabs(ratio - 1.0) < kSettled ? 0.0 : ratio - 1.0;
    }
    else if (!known_ || tree != tree_)
        excess_ = 0.0;
    // A change of the powers alone (a Size move) is no change of the energy's steady state: only taken.
    known_ = true;
    tree_ = tree;
    decay_ = decayPerSample;
    power_ = outputPower;
    const double damping = std::log(0.001) / (kDampingTime * sampleRate);
    fall_ = std::exp(2.0 * (decayPerSample + damping));
}

void ZDecayEnergy::Apply(float* const* channels, int32_t count, int32_t n)
{
    // In runs: the ratio moved on sample by sample (each step rounds alone), the gains of the run in the vector
    // unit, then the channels scaled. Samples past the settling keep their values (a gain of 1).
    constexpr int32_t kRun = 64;
    double excess = excess_;
    double ratios[kRun];
    float gains[kRun];
    for (int32_t from = 0; from < n && excess != 0.0; from += kRun)
    {
        const int32_t m = std::min(kRun, n - from);
        int32_t k = 0;
        for (; k < m && excess != 0.0; ++k)
        {
            ratios[k] = excess;
            excess *= fall_;
            if (std::fabs(excess) < kSettled)
                excess = 0.0;
        }
        ZDetectorKernels::InverseRootOfOnePlus(gains, ratios, k);
        for (int32_t c = 0; c < count; ++c)
        {
            float* const x = channels[c] + from;
            for (int32_t i = 0; i < k; ++i)
                x[i] *= gains[i];
        }
    }
    excess_ = excess;
}
