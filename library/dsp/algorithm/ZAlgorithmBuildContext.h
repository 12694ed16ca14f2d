#pragma once
// What the nodes of a reverb algorithm tree take their delay lengths and gains from while they are configured:
// per algorithm instance a table of prime delay lengths drawn from a range and scaled with room size and
// sample rate, two pools of random values in [-1, 1], a seed for the nodes' own random choices and the decay
// per sample. Update regenerates a table only when a setting it is drawn from changed (a Size move draws the
// delays again, not the pools); each instance after the first is derived from its predecessor as far as the
// variation settings allow.
//
// Every random value comes from the 48-bit generator of the library (ZRandomState::Step) seeded from the
// settings, so a reverb sounds the same after a reload and in an offline render.

#include "library/core/containers/ZArray.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The engine's settings as far as the build context reads or compares them. Doubles compare within 1e-10.
struct ZAlgorithmBuildSettings
{
    static constexpr double kLargestSize = 1.0;

    bool independentDelays = false;  // instances after the first draw new delays instead of deriving them
    bool seedPerInstance = false;  // the node seed includes the instance offset
    bool reservedFlag = false;  // compared only
    int32_t mode = 0;  // compared only
    double decayTime = 1.0;  // seconds to fall by 60 dB
    double sampleRate = 48000.0;
    int32_t instanceCount = 1;  // carried, not compared
    double size = 0.5;  // delays scale with 2 size + 0.05; the room size control reaches kLargestSize
    int32_t seed = 0;
    double delaySkew = 0.0;  // distribution powers, as exponents of two
    double poolASkew = 0.0;
    double poolBSkew = 0.0;
    double delayVariation = 1.0;  // how far an instance may differ from its predecessor: 0 same, 1 independent
    double poolAVariation = 1.0;
    double poolBVariation = 1.0;
    double delayRangeStart = 0.0;  // range of the delay primes, fractions of the 1229 primes below 10000
    double delayRangeEnd = 1.0;
    int32_t delayOrder = 0;  // order modes of the three tables
    int32_t poolAOrder = 0;
    int32_t poolBOrder = 0;
    // The nodes' filter settings; the nodes give them meaning. The first flag is not compared.
    bool nodeFilterFlags[2] = {};
    double nodeFilterValues[6] = {};
    int32_t nodeFilterModes[2] = {};
    double nodeFilterLast = 0.0;
};

// How many values a tree needs, in the order its root node reports them.
struct ZAutoValueCounts
{
    int32_t poolA = 0;
    int32_t poolB = 0;
    int32_t delays = 0;
    // Seconds of memory per channel the nodes size themselves instead of drawing a delay (explicit delays, noise
    // impulses): what a tree's cost estimate adds to the drawn delays.
    double ownSeconds = 0.0;
    // What else the nodes take, for the estimate and for a bound from the counts alone: the nodes below the root,
    // bytes per channel and once per tree beyond the delay lines (buffers, matrices, per-line records), and the
    // drawn delays whose storage may reach twice their length (a power of two at or above it).
    int32_t nodes = 0;
    double ownBytes = 0.0;
    double sharedBytes = 0.0;
    int32_t roundedDelays = 0;
};

// What the context needs of an algorithm tree: its root node counts the values the whole tree takes.
class ZAutoValueSource
{
public:
    virtual ~ZAutoValueSource() = default;
    virtual void CountAutoValues(const ZAlgorithmBuildSettings& settings, ZAutoValueCounts& counts,
                                 int32_t offset) const = 0;
};

class ZAlgorithmBuildContext
{
public:
    ZAlgorithmBuildContext() = default;
    ZAlgorithmBuildContext(const ZAlgorithmBuildContext&) = delete;
    ZAlgorithmBuildContext& operator=(const ZAlgorithmBuildContext&) = delete;

    // Resets the cursors and the node seed; regenerates the tables and returns true when the settings (or the
    // counts) differ from those last used, else returns false and leaves the tables alone. offset is 1024 times
    // the instance index; previous is the context of the instance before (null for instance 0), updated first.
    // root counts the values when there is no previous context. Set-up path; allocates.
    bool Update(const ZAutoValueSource* root, const ZAlgorithmBuildSettings& newSettings, int32_t offset,
                const ZAlgorithmBuildContext* previous);

    // Only delayCount and longestDelays as Update gives them to instance 0 (a tree's cost estimate); the other
    // tables and the cursors are left alone. Set-up path; allocates.
    void MeasureLongest(const ZAutoValueSource* root, const ZAlgorithmBuildSettings& newSettings);

    // The nodes take values in tree order; past the end of a table they get its last value (0 when empty).
    // longest (optional) receives a bound on the length the same delay takes at any room size (its length at the
    // largest size, with a margin), at least the delay: storage sized for it once need not grow while the size
    // moves.
    // (Inline: every line of every node takes three at each step of a glide.)
    int32_t TakeDelay(int32_t* longest = nullptr)
    {
        const int32_t index = std::min(delayCursor, delays.GetCount() - 1);
        const int32_t delay = index >= 0 ? delays[index] : 0;
        if (longest != nullptr)
            *longest = index >= 0 && index < longestDelays.GetCount() ? std::max(longestDelays[index], delay) : delay;
        if (index >= 0)
            ++delayCursor;
        return delay;
    }
    float TakePoolA() { return TakeFrom(poolA, poolACursor); }
    float TakePoolB() { return TakeFrom(poolB, poolBCursor); }
    // The next 32-bit draw of the node seed.
    uint32_t DrawNodeRandom();

    // Order modes: m <= 0 keeps the order; 1 .. 4 sorts ascending (pools by magnitude, stable, moving a value
    // ahead only when it is smaller by more than 1e-10), then interleaves into m groups from 2 on; from 5 on
    // the same descending with m - 4 groups.
    static void OrderPool(float* values, int32_t n, int32_t mode);
    static void OrderDelays(int32_t* values, int32_t n, int32_t mode);

    ZAlgorithmBuildSettings settings;
    ZAlignedArray<int32_t> delays;  // samples
    ZAlignedArray<int32_t> longestDelays;  // bounds on the same at every room size
    ZFloatArray poolA;
    ZFloatArray poolB;
    int32_t delayCursor = 0;
    int32_t poolACursor = 0;
    int32_t poolBCursor = 0;
    double decayPerSample = 0.0;  // ln(0.001) / (rate x decay time): a gain exp(n x this) falls 60 dB over decayTime
    uint64_t nodeSeed = 0;  // state of the nodes' 48-bit generator
    int32_t poolACount = 0;
    int32_t poolBCount = 0;
    int32_t delayCount = 0;
    // Semitones of the pitch nodes that give none of their own; the reverb engine may set another.
    double defaultPitch = 12.0;
    // Set by the caller for a running tree: a node may leave some of its lines at their old length (with gains
    // that match it) and count them in deferredLines, so that one configure does not stretch every line's
    // history. The caller configures again, with the same context, until nothing is deferred.
    bool spreadStretches = false;
    int32_t deferredLines = 0;
    // Set by a node for the nodes it configures: their lines hold only zeros, so that a new length need not
    // stretch their samples.
    bool silentLines = false;
    // Set by a node for the nodes it configures: their lines lie in its memory, all of it zeros (not only what
    // their lengths span), so that a longer line need not zero its new part (nor first write pages audio never did).
    bool zeroLines = false;
    // Set by the caller for a tree that audio will not reach for a while (a stage nothing is heard of): the memory
    // its lines get now is left unwritten, and held only as audio first writes it.
    bool unwrittenRoom = false;

private:
    static float TakeFrom(const ZFloatArray& pool, int32_t& cursor)
    {
        if (pool.IsEmpty())
            return 0.0f;
        const int32_t index = std::min(cursor, pool.GetCount() - 1);
        ++cursor;
        return pool[index];
    }
    // One table's inputs at its last generation and what it came out as. A Size move changes only the delays at
    // the current size: the pools and the largest size's bounds keep their values, so they are not drawn again;
    // a Time move keeps the delays as well.
    template <class Table>
    struct Memo
    {
        std::array<double, 12> key{};  // every setting the generation reads, compared bit for bit
        Table from;  // the previous instance's table it was derived from (empty for the first instance)
        Table result;
        bool valid = false;
    };
    // True when the table still holds what the memo's generation wrote from these same inputs.
    template <class Table>
    static bool Keeps(const Memo<Table>& memo, const std::array<double, 12>& key, const Table* previous,
                      const Table& table);
    template <class Table>
    static void Remember(Memo<Table>& memo, const std::array<double, 12>& key, const Table* previous,
                         const Table& table);
    std::array<double, 12> PoolKey(int32_t count, double variation, double skew, int32_t order, int32_t offset,
                                   bool chained) const;
    // The inputs of GenerateDelays at room size `size`.
    std::array<double, 12> DelaysKey(double size, int32_t offset, bool chained) const;

    // What moved from the settings last used: nothing compared, only the nodes' filter settings (no table is
    // drawn from them), or what the tables are drawn from.
    enum class Change
    {
        None,
        NodeFilters,
        Tables
    };
    Change ChangeTo(const ZAlgorithmBuildSettings& s) const;
    // GeneratePool unless the pool still holds what the memo saw it drawn from the same inputs.
    void UpdatePool(ZFloatArray& pool, Memo<ZFloatArray>& memo, int32_t count, double variation, double skew,
                    int32_t order, uint32_t salt, int32_t offset, const ZFloatArray* previous);
    void GeneratePool(ZFloatArray& pool, int32_t count, double variation, double skew, int32_t order, uint32_t salt,
                      int32_t offset, const ZFloatArray* previous);
    // The delays at the current size drawn again unless the memo saw them drawn from the same inputs (a Time move
    // changes the decay alone).
    void UpdateDelays(int32_t offset, const ZAlignedArray<int32_t>* previous);
    // longestDelays drawn again unless the memo saw them drawn from the same inputs.
    void UpdateLongest(int32_t offset, const ZAlignedArray<int32_t>* previousLongest);
    // Fills table with the delays at room size `size`: a larger size never gives a shorter delay at any index.
    void GenerateDelays(ZAlignedArray<int32_t>& table, double size, int32_t offset,
                        const ZAlignedArray<int32_t>* previous);

    bool built_ = false;  // a fresh context always regenerates
    // GenerateDelays' links from each taken prime table index to the next one no delay has taken yet (read only
    // where taken_ marks the index; every mark clear between calls) and the entries a call linked. Kept so that
    // a Size move allocates nothing.
    std::unique_ptr<int32_t[]> nextFree_;
    std::vector<uint64_t> taken_;
    std::vector<int32_t> linked_;
    // The table indices GenerateDelays draws (before a taken one moves on) and what it drew them from: the same at
    // every size, so that a Size move draws them once.
    std::vector<int32_t> drawn_;
    std::array<uint64_t, 3> drawnKey_{};
    bool drawnKnown_ = false;
    Memo<ZFloatArray> poolAMemo_;
    Memo<ZFloatArray> poolBMemo_;
    Memo<ZAlignedArray<int32_t>> longestMemo_;
    Memo<ZAlignedArray<int32_t>> delaysMemo_;
};
