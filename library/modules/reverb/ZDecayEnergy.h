#pragma once
// The level step a decay change leaves in a late generator's output, taken back as the lines' energy follows.
// A feedback node weighs its lines' outputs for the steady level of its decay (b sqrt(1 - g^2)): a shorter
// decay weighs them up at once, while the energy in the lines, built at the longer decay, falls only at the new
// decay's pace, so a sustained sound swelled and a tail jumped up (a longer decay: the reverse, a dip). The
// output here is divided by the square root of the lines' energy against their steady state, which starts at the
// ratio of the output powers after and before the change and relaxes to 1 at the energy's own rate: a sustained
// sound goes from the old decay's level to the new one's without a swell or a dip, and a tail goes on from where
// it stood, its decay turning from the old rate to the new. The energy's rate is the decay's and the damping's
// together: a long decay's lines lose most of their energy through the damping filters (at 24 s the decay alone
// would keep the correction for seconds where the level settles in a tenth of one).
//
// Audio thread once set up: no allocation. The correction runs sample by sample from each change, so that where
// a host cuts its blocks does not change it.

#include <cstdint>

class ZDecayEnergy
{
public:
    // The next Take starts from the steady state (a reset, silent lines, a new tree).
    void Forget()
    {
        known_ = false;
        excess_ = 0.0;
        baselineWanted_ = true;
    }
    // Forgotten since the last Take: the running tree's values are to be taken again before its decay moves,
    // or the first change after a sleep, a reset or a silence would find nothing to compare with and go
    // uncorrected (a step of the tail's level).
    bool NeedsBaseline() const { return baselineWanted_; }
    // The tree's decay per sample (ln gain per sample, negative) and output power after a configuration, at
    // sampleRate: a changed decay moves the energy ratio by the powers' ratio. The first call after Forget only
    // takes them.
    void Take(const void* tree, double decayPerSample, double outputPower, double sampleRate);
    // True while the output needs the correction.
    bool IsActive() const { return excess_ != 0.0; }
    // Whether the correction is the one of this tree (a tree built elsewhere and swapped in starts empty).
    bool Follows(const void* tree) const { return tree == tree_; }
    // Scales n samples of every channel and moves the ratio on by them.
    void Apply(float* const* channels, int32_t count, int32_t n);
    // The energy ratio less 1 (0 at the steady state).
    double GetExcess() const { return excess_; }

    // Below this the ratio counts as settled: the last step is under -120 dB.
    static constexpr double kSettled = 1e-6;
    // The largest ratio either way (a 24 s decay to 0.2 s moves the powers about 40 times).
    static constexpr double kLargest = 1000.0;
    // The damping's share of the energy's decay, as the time over which it alone would take 60 dB (fitted to
    // the default state's steady levels of noise from 0.2 s to 24 s of decay, and checked at either end of Damp).
    static constexpr double kDampingTime = 2.5;

private:
    const void* tree_ = nullptr;
    bool known_ = false;
    double decay_ = 0.0;
    double power_ = 0.0;
    double excess_ = 0.0;
    double fall_ = 1.0;  // the energy's relaxation per sample: exp(2 x (decay + damping) per sample)
    bool baselineWanted_ = false;
};
