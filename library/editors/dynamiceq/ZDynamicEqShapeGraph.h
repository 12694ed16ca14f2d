#pragma once
// ZDynamicEqShapeGraph: the magnitude response of a dynamic equaliser as it processes, for one channel: the total
// of every band's processing units and the high-pass and low-pass cascades, or one band's units alone. A snapshot
// copies the units' coefficients under the equaliser's processing lock (running a pending update first), so the
// curve shows dynamic bands at the gains of their last set-up; the evaluation then works on the copies without a
// lock. GUI thread.

#include "library/modules/dynamiceq/ZDynamicEqualizer.h"

#include <cstdint>
#include <vector>

class ZDynamicEqShapeGraph
{
public:
    explicit ZDynamicEqShapeGraph(ZDynamicEqualizer& equalizer) : equalizer_(equalizer) {}

    // The units of the channel (only its parity counts).
    void SetChannel(int32_t channel) { channel_ = channel & 1; }
    // The own curve (no cut filters) of the band at an index of the band list, found at each snapshot, so that a
    // band list laid out again leaves no stale band behind (an index past its end: a flat curve); -1: the total.
    void SetBand(int32_t index) { bandIndex_ = index; }
    int32_t GetBand() const { return bandIndex_; }

    // Copies the units in use; false (the previous copies kept) while the equaliser has no sample rate.
    bool TakeSnapshot();
    // The response in dB at 10^x Hz from the last snapshot: -200 at and above half the sample rate, at least
    // -200 elsewhere; 0 for a band without units.
    double ResponseDb(double x) const;
    int32_t GetSectionCount() const { return int32_t(sections_.size()); }

private:
    struct Section
    {
        double b0, b1, b2, a1, a2;
    };
    void Copy(const ZFilterCoefficients* coefficients, int32_t count);

    ZDynamicEqualizer& equalizer_;
    int32_t bandIndex_ = -1;
    int32_t channel_ = 0;
    double sampleRate_ = 0.0;
    std::vector<Section> sections_;  // every copied section of the channel, in series
};
