#include "library/dsp/algorithm/ZAlgorithmBuildContext.h"

#include "library/core/ZRandomState.h"
#include "library/dsp/algorithm/ZPrimeTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
constexpr double kLn0001 = -6.907755278982137;  // ln(0.001): -60 dB
constexpr double kAlmostOne = 0.9999999999;

bool Differs(double a, double b) { return !(std::abs(a - b) < 1e-10); }

// The 32-bit output of one step of the generator.
uint32_t Draw(uint64_t& state)
{
    state = ZRandomState::Step(state);
    return uint32_t(state >> 16);
}

// r / (2^32 - 1) in [0, 1]; the largest output gives 0.
double Unit(uint32_t r) { return r == 0xFFFFFFFFu ? 0.0 : double(r) / 4294967295.0; }

// 2 r / (2^32 - 1) - 1 in [-1, 1]; the largest output gives -1.
double Signed(uint32_t r) { return r == 0xFFFFFFFFu ? -1.0 : 2.0 * double(r) / 4294967295.0 - 1.0; }

// The integer nearest to x, ties to even, within the int32 range.
int32_t Nearest(double x)
{
    const double r = std::nearbyint(x);
    if (!(r > double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(r);
}

void Resize(ZFloatArray& table, int32_t n) { table.SetCount(std::max(n, 0)); }
void Resize(ZAlignedArray<int32_t>& table, int32_t n) { table.SetCount(std::max(n, 0)); }

template <class Table>
bool SameValues(const Table& a, const Table& b)
{
    return a.GetCount() == b.GetCount() &&
           (a.GetCount() == 0 || std::memcmp(a.Items(), b.Items(), sizeof(*a.Items()) * size_t(a.GetCount())) == 0);
}

// Copies in place: the storage grows only with the table.
template <class Table>
void Assign(Table& to, const Table& from)
{
    to.SetCount(from.GetCount());
    std::copy(from.begin(), from.end(), to.begin());
}

// Stable insertion sort; a value moves ahead of an earlier one only when it comes first by more than the margin
// (no strict weak ordering for std::stable_sort to rely on).
template <class T, class Key>
void SortTable(T* values, int32_t n, bool descending, double margin, Key key)
{
    for (int32_t i = 1; i < n; ++i)
    {
        const T value = values[i];
        const double k = key(value);
        int32_t j = i;
        while (j > 0 && (descending ? k > key(values[j - 1]) + margin : k < key(values[j - 1]) - margin))
        {
            values[j] = values[j - 1];
            --j;
        }
        values[j] = value;
    }
}

// Output position l w + j takes the sorted value at l + j g; the last n - g w values stay.
template <class T>
void Interleave(T* values, int32_t n, int32_t groups)
{
    const int32_t width = n / groups;
    if (width < 2)
        return;
    ZArray<T> sorted;
    sorted.SetCount(groups * width);
    std::copy(values, values + groups * width, sorted.Items());
    for (int32_t l = 0; l < groups; ++l)
        for (int32_t j = 0; j < width; ++j)
            values[l * width + j] = sorted[l + j * groups];
}

template <class T, class Key>
void Order(T* values, int32_t n, int32_t mode, double margin, Key key)
{
    if (mode <= 0 || n < 2)
        return;
    const bool descending = mode >= 5;
    SortTable(values, n, descending, margin, key);
    const int32_t groups = descending ? mode - 4 : mode;
    if (groups >= 2)
        Interleave(values, n, groups);
}
}

void ZAlgorithmBuildContext::OrderPool(float* values, int32_t n, int32_t mode)
{
    Order(values, n, mode, 1e-10, [](float v) { return std::abs(double(v)); });
}

void ZAlgorithmBuildContext::OrderDelays(int32_t* values, int32_t n, int32_t mode)
{
    Order(values, n, mode, 0.5, [](int32_t v) { return double(v); });
}

template <class Table>
bool ZAlgorithmBuildContext::Keeps(const Memo<Table>& memo, const std::array<double, 12>& key, const Table* previous,
                                   const Table& table)
{
    // Bits, not values: -0 and NaN inputs must not count as the inputs they compare equal (or unequal) to.
    return memo.valid && std::memcmp(memo.key.data(), key.data(), sizeof(key)) == 0 &&
           (previous != nullptr ? SameValues(*previous, memo.from) : memo.from.GetCount() == 0) &&
           SameValues(table, memo.result);
}

template <class Table>
void ZAlgorithmBuildContext::Remember(Memo<Table>& memo, const std::array<double, 12>& key, const Table* previous,
                                      const Table& table)
{
    memo.key = key;
    if (previous != nullptr)
        Assign(memo.from, *previous);
    else
        memo.from.SetCount(0);
    Assign(memo.result, table);
    memo.valid = true;
}

std::array<double, 12> ZAlgorithmBuildContext::PoolKey(int32_t count, double variation, double skew, int32_t order,
                                                       int32_t offset, bool chained) const
{
    return {double(count), double(settings.seed), double(offset), variation, skew, double(order), chained ? 1.0 : 0.0};
}

std::array<double, 12> ZAlgorithmBuildContext::DelaysKey(double size, int32_t offset, bool chained) const
{
    const ZAlgorithmBuildSettings& s = settings;
    return {double(delayCount),
            double(s.seed),
            double(offset),
            s.delayVariation,
            s.independentDelays ? 1.0 : 0.0,
            s.sampleRate,
            size,
            s.delayRangeStart,
            s.delayRangeEnd,
            s.delaySkew,
            double(s.delayOrder),
            chained ? 1.0 : 0.0};
}

ZAlgorithmBuildContext::Change ZAlgorithmBuildContext::ChangeTo(const ZAlgorithmBuildSettings& s) const
{
    const ZAlgorithmBuildSettings& o = settings;
    if (!built_)
        return Change::Tables;
    if (s.independentDelays != o.independentDelays || s.seedPerInstance != o.seedPerInstance ||
        s.reservedFlag != o.reservedFlag)
        return Change::Tables;
    if (poolA.GetCount() != poolACount || poolB.GetCount() != poolBCount || delays.GetCount() != delayCount)
        return Change::Tables;
    if (s.mode != o.mode || s.seed != o.seed || s.delayOrder != o.delayOrder || s.poolAOrder != o.poolAOrder ||
        s.poolBOrder != o.poolBOrder)
        return Change::Tables;
    const double pairs[][2] = {{s.decayTime, o.decayTime},
                               {s.sampleRate, o.sampleRate},
                               {s.size, o.size},
                               {s.delaySkew, o.delaySkew},
                               {s.poolASkew, o.poolASkew},
                               {s.poolBSkew, o.poolBSkew},
                               {s.delayVariation, o.delayVariation},
                               {s.poolAVariation, o.poolAVariation},
                               {s.poolBVariation, o.poolBVariation},
                               {s.delayRangeStart, o.delayRangeStart},
                               {s.delayRangeEnd, o.delayRangeEnd}};
    for (const auto& pair : pairs)
        if (Differs(pair[0], pair[1]))
            return Change::Tables;
    if (s.nodeFilterModes[0] != o.nodeFilterModes[0] || s.nodeFilterModes[1] != o.nodeFilterModes[1] ||
        s.nodeFilterFlags[1] != o.nodeFilterFlags[1])
        return Change::NodeFilters;
    const double filters[][2] = {{s.nodeFilterValues[0], o.nodeFilterValues[0]},
                                 {s.nodeFilterValues[1], o.nodeFilterValues[1]},
                                 {s.nodeFilterValues[2], o.nodeFilterValues[2]},
                                 {s.nodeFilterValues[3], o.nodeFilterValues[3]},
                                 {s.nodeFilterValues[4], o.nodeFilterValues[4]},
                                 {s.nodeFilterValues[5], o.nodeFilterValues[5]},
                                 {s.nodeFilterLast, o.nodeFilterLast}};
    for (const auto& pair : filters)
        if (Differs(pair[0], pair[1]))
            return Change::NodeFilters;
    return Change::None;
}

bool ZAlgorithmBuildContext::Update(const ZAutoValueSource* root, const ZAlgorithmBuildSettings& newSettings,
                                    int32_t offset, const ZAlgorithmBuildContext* previous)
{
    delayCursor = 0;
    poolACursor = 0;
    poolBCursor = 0;
    const uint32_t instanceSalt = newSettings.seedPerInstance ? uint32_t(offset) : 0u;
    nodeSeed = uint64_t((instanceSalt ^ uint32_t(newSettings.seed)) ^ 0xAAAAAAAu);

    if (previous != nullptr)
    {
        poolACount = previous->poolACount;
        poolBCount = previous->poolBCount;
        delayCount = previous->delayCount;
    }
    else
    {
        ZAutoValueCounts counts;
        if (root != nullptr)
            root->CountAutoValues(newSettings, counts, offset);
        poolACount = std::max(counts.poolA, 0);
        poolBCount = std::max(counts.poolB, 0);
        delayCount = std::max(counts.delays, 0);
    }

    const Change change = ChangeTo(newSettings);
    if (change == Change::None)
        return false;
    // Only the nodes' filter settings moved (a Damp glide's steps): no table is drawn from them, so each would
    // find its memo's inputs and keep what it holds.
    if (change == Change::NodeFilters)
    {
        settings = newSettings;
        return true;
    }

    settings = newSettings;
    Resize(poolA, poolACount);
    Resize(poolB, poolBCount);
    Resize(delays, delayCount);
    Resize(longestDelays, delayCount);
    const bool chained = previous != nullptr;
    UpdatePool(poolA, poolAMemo_, poolACount, settings.poolAVariation, settings.poolASkew, settings.poolAOrder,
               0x7777777u, offset, chained ? &previous->poolA : nullptr);
    UpdatePool(poolB, poolBMemo_, poolBCount, settings.poolBVariation, settings.poolBSkew, settings.poolBOrder,
               0x3333333u, offset, chained ? &previous->poolB : nullptr);
    UpdateDelays(offset, chained ? &previous->delays : nullptr);
    UpdateLongest(offset, chained ? &previous->longestDelays : nullptr);
    decayPerSample = kLn0001 / std::max(settings.sampleRate * settings.decayTime, 1.0);
    built_ = true;
    return true;
}

void ZAlgorithmBuildContext::UpdateDelays(int32_t offset, const ZAlignedArray<int32_t>* previous)
{
    const auto key = DelaysKey(settings.size, offset, previous != nullptr);
    if (Keeps(delaysMemo_, key, previous, delays))
        return;
    GenerateDelays(delays, settings.size, offset, previous);
    Remember(delaysMemo_, key, previous, delays);
}

void ZAlgorithmBuildContext::UpdateLongest(int32_t offset, const ZAlignedArray<int32_t>* previousLongest)
{
    const double largest = std::max(settings.size, ZAlgorithmBuildSettings::kLargestSize);
    const auto keyLongest = DelaysKey(largest, offset, previousLongest != nullptr);
    if (Keeps(longestMemo_, keyLongest, previousLongest, longestDelays))
        return;
    GenerateDelays(longestDelays, largest, offset, previousLongest);
    // At another size a delay can land on a neighbouring prime of the table (a prime already drawn moves on
    // to the next), a few prime gaps beyond the largest size's: a margin of 64 table samples at that scale.
    const int32_t margin = int32_t(std::ceil(64.0 * (settings.sampleRate / 48000.0) * (2.0 * largest + 0.05)));
    for (int32_t k = 0; k < delayCount; ++k)
        longestDelays[k] += margin;
    Remember(longestMemo_, keyLongest, previousLongest, longestDelays);
}

void ZAlgorithmBuildContext::MeasureLongest(const ZAutoValueSource* root, const ZAlgorithmBuildSettings& newSettings)
{
    // Update's first instance without the pools or the delays at the current size: the largest size's delays
    // are drawn from the settings and the count alone.
    ZAutoValueCounts counts;
    if (root != nullptr)
        root->CountAutoValues(newSettings, counts, 0);
    delayCount = std::max(counts.delays, 0);
    settings = newSettings;
    Resize(longestDelays, delayCount);
    UpdateLongest(0, nullptr);
}

void ZAlgorithmBuildContext::UpdatePool(ZFloatArray& pool, Memo<ZFloatArray>& memo, int32_t count, double variation,
                                        double skew, int32_t order, uint32_t salt, int32_t offset,
                                        const ZFloatArray* previous)
{
    const auto key = PoolKey(count, variation, skew, order, offset, previous != nullptr);
    if (Keeps(memo, key, previous, pool))
        return;
    GeneratePool(pool, count, variation, skew, order, salt, offset, previous);
    Remember(memo, key, previous, pool);
}

void ZAlgorithmBuildContext::GeneratePool(ZFloatArray& pool, int32_t count, double variation, double skew,
                                          int32_t order, uint32_t salt, int32_t offset, const ZFloatArray* previous)
{
    if (count <= 0)
        return;
    // The previous instance has the same counts; a shorter table (never expected) is blended where it reaches.
    const int32_t shared = previous != nullptr ? std::min(previous->GetCount(), count) : 0;
    if (previous != nullptr && variation < 1e-10 && shared == count)
    {
        std::copy(previous->Items(), previous->Items() + count, pool.Items());
        return;
    }
    uint64_t state = uint64_t((uint32_t(settings.seed) ^ uint32_t(offset)) ^ salt);
    const double power = std::exp2(skew);
    for (int32_t i = 0; i < count; ++i)
    {
        const double s = Signed(Draw(state));
        const double value = s > 0.0 ? std::pow(s, power) : -std::pow(-s, power);
        pool[i] = std::clamp(float(value), -1.0f, 1.0f);
    }
    OrderPool(pool.Items(), count, order);
    if (previous != nullptr && variation < kAlmostOne)
        for (int32_t i = 0; i < shared; ++i)
            pool[i] = float((*previous)[i] + (pool[i] - (*previous)[i]) * variation);
}

void ZAlgorithmBuildContext::GenerateDelays(ZAlignedArray<int32_t>& table, double size, int32_t offset,
                                            const ZAlignedArray<int32_t>* previous)
{
    if (delayCount <= 0)
        return;
    uint64_t state = uint64_t(uint32_t(offset) ^ uint32_t(settings.seed));
    const double w = settings.delayVariation * settings.delayVariation;
    const int32_t shared = previous != nullptr ? std::min(previous->GetCount(), delayCount) : 0;

    if (previous != nullptr && !settings.independentDelays && w < kAlmostOne && shared == delayCount)
    {
        // Derived: the predecessor's delays, each moved by a random factor of up to 2^w either way.
        for (int32_t k = 0; k < delayCount; ++k)
            table[k] = ZPrimeTable::SnapPrime(Nearest(double((*previous)[k]) * std::exp2(Signed(Draw(state)) * w)));
        return;
    }

    const double scale = (settings.sampleRate / 48000.0) * (2.0 * size + 0.05);
    // The range fields are fractions: outside [0, 1] they would reach past the table.
    const double rangeStart = std::clamp(settings.delayRangeStart, 0.0, 1.0);
    const double rangeEnd = std::clamp(settings.delayRangeEnd, 0.0, 1.0);
    const int32_t first = int32_t(ZPrimeTable::kBelowTenThousand * rangeStart);
    const int32_t span = int32_t(ZPrimeTable::kBelowTenThousand * rangeEnd) - first;
    const double power = std::exp2(settings.delaySkew);
    const int32_t last = ZPrimeTable::kCount - 1;
    // A prime already drawn moves on to the next one in the table that no earlier delay equals. The table
    // indices of the values written so far are linked to the next index (path halving), so that a long table
    // takes near-constant time per delay instead of a search over every earlier one. Only a taken index holds a
    // link (always past itself); any other stands for itself, so neither table is filled in advance.
    constexpr int32_t kEntries = ZPrimeTable::kCount + 1;
    if (nextFree_ == nullptr)
    {
        nextFree_ = std::make_unique_for_overwrite<int32_t[]>(size_t(kEntries));
        taken_.assign(size_t(kEntries + 63) / 64, 0);
        linked_.reserve(size_t(ZPrimeTable::kCount));
    }
    int32_t* next = nextFree_.get();
    uint64_t* taken = taken_.data();
    const auto isTaken = [taken](int32_t i) { return ((taken[size_t(i) >> 6] >> (unsigned(i) & 63u)) & 1u) != 0; };
    const auto free = [next, &isTaken](int32_t i)
    {
        while (isTaken(i))
        {
            const int32_t j = next[size_t(i)];
            next[size_t(i)] = isTaken(j) ? next[size_t(j)] : j;
            i = next[size_t(i)];
        }
        return i;
    };
    const int32_t* primes = ZPrimeTable::Data();
    const std::array<uint64_t, 3> key = {uint64_t(uint32_t(state)) | uint64_t(uint32_t(first)) << 32,
                                         uint64_t(uint32_t(span)) | uint64_t(uint32_t(delayCount)) << 32,
                                         std::bit_cast<uint64_t>(power)};
    const bool drawn = drawnKnown_ && key == drawnKey_;
    if (!drawn)
        drawn_.resize(size_t(delayCount));
    for (int32_t k = 0; k < delayCount; ++k)
    {
        int32_t index;
        if (drawn)
            index = drawn_[size_t(k)];
        else
        {
            const double u = Unit(Draw(state));
            index = std::clamp(first + Nearest(std::pow(u, power) * double(span)), 0, last);
            drawn_[size_t(k)] = index;
        }
        index = std::min(free(index), last);
        const int32_t prime = ZPrimeTable::At(index);
        const int32_t value =
            std::abs(scale - 1.0) < 1e-10 ? prime : ZPrimeTable::SnapPrime(Nearest(double(prime) * scale));
        table[k] = value;
        const int32_t i = ZPrimeTable::IndexAtOrAbove(value);
        if (i != ZPrimeTable::kCount && primes[i] == value && !isTaken(i))
        {
            next[size_t(i)] = i + 1;
            taken[size_t(i) >> 6] |= uint64_t(1) << (unsigned(i) & 63u);
            linked_.push_back(i);
        }
    }
    drawnKey_ = key;
    drawnKnown_ = true;
    // Only the linked entries are taken; they are freed for the next table.
    for (const int32_t i : linked_)
        taken[size_t(i) >> 6] &= ~(uint64_t(1) << (unsigned(i) & 63u));
    linked_.clear();
    OrderDelays(table.Items(), delayCount, settings.delayOrder);
    if (previous != nullptr && w < kAlmostOne)
        for (int32_t k = 0; k < shared; ++k)
            table[k] = ZPrimeTable::SnapPrime(Nearest(double(table[k] - (*previous)[k]) * w + double((*previous)[k])));
}

uint32_t ZAlgorithmBuildContext::DrawNodeRandom() { return Draw(nodeSeed); }
