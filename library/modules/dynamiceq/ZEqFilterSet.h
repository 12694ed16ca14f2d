#pragma once
// The filter sections of one equaliser band (or of one channel of a processing unit): how many sections a band
// gets, at which frequencies, with which q and gain, and the share of the band's momentary gain that each gain
// section carries when the gain follows a detector sample by sample. Also the cascades that run a set on a
// channel, statically or with a per-sample gain.
//
// Designs run on parameter changes, under the owner's processing lock; they allocate only when a set grows.
// The cascades run on the audio thread and allocate nothing once the state lists are sized (Prepare).

#include "library/kernels/ZFilterKernels.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Design codes; a band type maps to one through ZEqFilterSet::CodeOfBandType.
namespace ZEqDesignCode
{
constexpr int32_t kPeak = 0;
constexpr int32_t kPeakAnalog = 1;
constexpr int32_t kBandShelf = 2;
constexpr int32_t kBandShelfOrder = 3;
constexpr int32_t kLowShelfCascade = 4;
constexpr int32_t kHighShelfCascade = 5;
constexpr int32_t kLowSlope = 6;
constexpr int32_t kHighSlope = 7;
constexpr int32_t kLowPassCascade = 8;
constexpr int32_t kHighPassCascade = 9;
constexpr int32_t kBandPassCascade = 10;
constexpr int32_t kLowShelf = 11;
constexpr int32_t kHighShelf = 12;
constexpr int32_t kLowPass = 13;
constexpr int32_t kHighPass = 14;
constexpr int32_t kBandPass = 15;
constexpr int32_t kNotch = 16;
constexpr int32_t kAllPass = 17;
constexpr int32_t kCount = 18;
}

// Which unit of the dynamic equaliser a record belongs to: its band and which of the band's units it is (0 the
// band's own, k its k-th harmonic copy). The default belongs to none.
struct ZEqUnitKey
{
    const void* band = nullptr;
    int32_t copy = -1;
    friend bool operator==(const ZEqUnitKey&, const ZEqUnitKey&) = default;
};

// The running state of one set on one channel: one section state per section, zeroed whenever the set's
// section count differs from the count the states were last valid for.
struct ZEqStateList
{
    std::vector<ZFilterSectionState> states;
    int32_t recordedSections = -1;
    ZEqUnitKey served;  // the unit whose sets the states belong to

    // Grows the storage to sectionCount states. Set-up (allocates when growing).
    void Reserve(int32_t sectionCount);
    // Brings the list to the set's section count: zeroes every state when the count changed. Grows only when
    // Reserve was not called for that count (then it allocates). Audio thread otherwise. Inline: it runs for
    // every set and slice, and almost always finds the list in order.
    void Sync(int32_t sectionCount)
    {
        if (recordedSections != sectionCount || int32_t(states.size()) < sectionCount)
            Restart(sectionCount);
    }
    void Clear();
    // Binds the list to the unit it runs after an update. The unit list is rebuilt in band order, so a band
    // enabled, disabled or given more copies moves the later units to other lists: states that belong to
    // another unit's filters are zeroed at the next Sync instead of running these (near a resonance or the
    // Nyquist frequency they would ring far above full scale). Audio thread: no allocation.
    void Serve(const ZEqUnitKey& unit)
    {
        if (!(unit == served))
            recordedSections = -1;
        served = unit;
    }
    // Exchanges the state values of two lists over the storage both have; a list whose count goes beyond that
    // starts over at its next Sync. Audio thread: no allocation.
    friend void SwapStateValues(ZEqStateList& a, ZEqStateList& b)
    {
        const size_t n = std::min(a.states.size(), b.states.size());
        std::swap_ranges(a.states.begin(), a.states.begin() + ptrdiff_t(n), b.states.begin());
        for (ZEqStateList* list : {&a, &b})
            if (list->recordedSections > int32_t(n))
                list->recordedSections = -1;
    }
    // Exchanges what two lists hold (states, count and unit), each keeping its storage: storage grows at an index
    // only as it did before.
    friend void ExchangeStates(ZEqStateList& a, ZEqStateList& b)
    {
        std::swap(a.recordedSections, b.recordedSections);
        std::swap(a.served, b.served);
        SwapStateValues(a, b);
    }

private:
    void Restart(int32_t sectionCount);
};

class ZEqFilterSet
{
public:
    static constexpr int32_t kButterworthRows = 10;

    // The design code of a band type index 0 .. 14; -1 for anything else.
    static int32_t CodeOfBandType(int32_t bandType);
    // Codes whose bands ignore the gain and are never dynamic: 8, 9, 10, 13 .. 17.
    static bool IsNoGainCode(int32_t code) { return code >= 0 && code < 32 && ((0x3E700u >> code) & 1u) != 0; }
    static bool IsGainCode(int32_t code) { return code >= 0 && code < ZEqDesignCode::kCount && !IsNoGainCode(code); }
    static bool IsGainSectionType(uint32_t type) { return type <= 3; }
    // Butterworth q of section i (0-based, largest first) of row k (k + 1 sections).
    static double ButterworthQ(int32_t row, int32_t i);

    // Count 0, stores the code and appends the code's sections. A code outside 0 .. 17 leaves the set empty.
    // An order beyond the table's rows uses the last row (or none below the first).
    void Design(int32_t code, double gainDb, double frequencyHz, double sampleRateHz, double q, double width,
                double order);
    // The filter that isolates what a band adds: the detector input of dynamic units and the listen filter.
    void DesignContribution(int32_t code, double gainDb, double frequencyHz, double sampleRateHz, double q,
                            double width, double order, bool complement);

    void AppendSection(int32_t sectionType, double gainDb, double frequencyHz, double sampleRateHz, double q,
                       double weight);
    // Sections for a fractional count x in 0 .. 10; a count within 1e-5 of a whole number is that number.
    void AppendCascade(int32_t sectionType, double gainDb, double frequencyHz, double sampleRateHz, double count,
                       double weight);
    void AppendButterworth(int32_t sectionType, double gainDb, double frequencyHz, double sampleRateHz, int32_t row,
                           double weight);
    void AppendResonantButterworth(int32_t sectionType, double gainDb, double frequencyHz, double sampleRateHz,
                                   double q, int32_t row, double weight);
    // The set becomes exactly a series of shelves an octave apart from startFrequency, ending below fs/2.
    void DesignShelfSeries(int32_t sectionType, double sectionGainDb, double weight, double startFrequencyHz,
                           double sampleRateHz, int32_t count);

    // Magnitude response in dB of the whole set at frequencyHz.
    double ResponseDb(double frequencyHz, double sampleRateHz) const;

    // Static cascade of one channel from input to output (they may be the same). amount >= 1e-8 saturates the
    // recursive state. Audio thread, no allocation once the list is reserved.
    void Process(ZEqStateList& states, const float* input, float* output, int32_t n, double amount);
    // The cascade whose gain sections follow gainDb[j] sample by sample (redesigning them in place), over
    // channelCount buffers processed in place; aBuffer holds n floats of scratch. Audio thread.
    void ProcessDynamic(ZEqStateList* const* states, float* const* buffers, int32_t n, int32_t channelCount,
                        const float* gainDb, float* aBuffer, double amount);
    // Whether gainDb[0 .. n) all equal gainDb[0] (NaN equals nothing; true for n <= 0): a band at rest, which
    // ProcessDynamic runs with one design per section.
    static bool GainHolds(const float* gainDb, int32_t n);

    // Two sets that differ only in their gains (a unit's channels detected apart), each over its own channel with
    // its own per-sample gain, the two recursions side by side: bit for bit ProcessDynamic on the first, then on
    // the second, with secondScratch as their shared scratch (firstScratch: n more floats). False, with nothing
    // done, when the pair cannot run so (sections of other kinds, a first gain section unweighted, a gain at
    // rest, saturation): the caller then runs the sets one by one. Audio thread.
    static bool ProcessDynamicPair(ZEqFilterSet& first, ZEqFilterSet& second, ZEqStateList& firstList,
                                   ZEqStateList& secondList, float* firstBuffer, float* secondBuffer, int32_t n,
                                   const float* firstGainDb, const float* secondGainDb, float* firstScratch,
                                   float* secondScratch, double amount);
    // ProcessDynamic's designs for a gain that holds at gainDb[0] over the block, without running anything (and
    // without designing again when the sections hold that gain's design already): the
    // gain sections then run as fixed sections (as ProcessDynamic runs them when nothing saturates), so a
    // caller may run many sets' sections together. aBuffer holds a float of scratch, as ProcessDynamic uses it.
    // The state lists must be synced to count. Audio thread.
    void DesignSteady(const float* gainDb, float* aBuffer);

    // Copies codes, designs and weights (not the running states).
    void CopyFrom(const ZEqFilterSet& other);

    int32_t code = -1;
    int32_t count = 0;
    std::vector<ZFilterCoefficients> sections;  // storage; the first count are valid
    std::vector<double> weights;

private:
    ZFilterCoefficients& Grow();
    // The gain whose steady design the sections hold (DesignSteady), with the count and the scratch amplitude it
    // left; cleared by every other design.
    bool steadyValid_ = false;
    int32_t steadyCount_ = 0;
    float steadyGain_ = 0.0f;
    float steadyAmplitude_ = 0.0f;
    void DesignSlope(bool low, double gainDb, double frequencyHz, double sampleRateHz);
};

// The odd saturation curve of the state saturation (the same as the soft-clip kernel's).
double ZEqSaturate(double y);

// A delay of at least one sample for a detector.
struct ZDelayBuffer
{
    std::vector<float> samples = std::vector<float>(1, 0.0f);
    int32_t length = 1;
    int32_t position = 0;

    // False when unchanged; otherwise max(length, 1) zeroed samples, position 0, true. Allocates when growing
    // beyond what it held or reserved.
    bool SetLength(int32_t newLength);
    // Room for lengths up to n, so that SetLength within it allocates nothing. Allocates: set-up only.
    void Reserve(int32_t n);
    // Delays n samples in place by the length. Audio thread.
    void Process(float* buffer, int32_t n);
};
