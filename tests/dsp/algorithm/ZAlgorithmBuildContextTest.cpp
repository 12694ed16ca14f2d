#include "library/dsp/algorithm/ZAlgorithmBuildContext.h"

#include "library/dsp/algorithm/ZPrimeTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace
{
struct FakeRoot final : ZAutoValueSource
{
    ZAutoValueCounts counts;
    mutable int calls = 0;

    void CountAutoValues(const ZAlgorithmBuildSettings&, ZAutoValueCounts& out, int32_t) const override
    {
        ++calls;
        out = counts;
    }
};

FakeRoot Root(int32_t a, int32_t b, int32_t d)
{
    FakeRoot root;
    root.counts = {a, b, d};
    return root;
}

// The generator written out again from its definition, independent of the library's.
struct Lcg
{
    uint64_t state;
    uint32_t Next()
    {
        state = (state * 0x5DEECE66Dull + 11) % (uint64_t(1) << 48);
        return uint32_t(state >> 16);
    }
};

std::vector<float> Floats(const ZFloatArray& a) { return {a.begin(), a.end()}; }
std::vector<int32_t> Ints(const ZAlignedArray<int32_t>& a) { return {a.begin(), a.end()}; }

bool IsPrime(int32_t n)
{
    if (n < 2)
        return false;
    for (int32_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}
}

TEST(ZPrimeTable, HoldsTheFirstTenThousandPrimes)
{
    const int32_t* primes = ZPrimeTable::Data();
    EXPECT_EQ(primes[0], 2);
    EXPECT_EQ(primes[1228], 9973);
    EXPECT_EQ(primes[1229], 10007);
    EXPECT_EQ(primes[9999], 104729);
    // Every entry prime, ascending, with no prime skipped between neighbours.
    for (int32_t i = 0; i < ZPrimeTable::kCount; ++i)
    {
        ASSERT_TRUE(IsPrime(primes[i])) << i;
        if (i > 0)
        {
            for (int32_t n = primes[i - 1] + 1; n < primes[i]; ++n)
                ASSERT_FALSE(IsPrime(n)) << n;
        }
    }
    EXPECT_EQ(ZPrimeTable::At(-5), 2);
    EXPECT_EQ(ZPrimeTable::At(20000), 104729);
}

TEST(ZPrimeTable, SnapPrime)
{
    const int32_t cases[][2] = {{-7, 2},        {1, 2},         {2, 2},          {3, 3},        {4, 5},
                                {100, 101},     {9973, 9973},   {9972, 9973},    {9974, 10007}, {10006, 10007},
                                {10007, 10007}, {10008, 10008}, {500000, 500000}};
    for (const auto& c : cases)
        EXPECT_EQ(ZPrimeTable::SnapPrime(c[0]), c[1]) << c[0];
    // Every value up to the last prime below 10000 against trial division.
    const auto isPrime = [](int32_t p)
    {
        for (int32_t q = 2; q * q <= p; ++q)
            if (p % q == 0)
                return false;
        return p >= 2;
    };
    int32_t wrong = 0;
    for (int32_t d = 2; d <= 9973; ++d)
    {
        int32_t p = d;
        while (!isPrime(p))
            ++p;
        wrong += ZPrimeTable::SnapPrime(d) != p;
    }
    EXPECT_EQ(wrong, 0);
}

// The index lookup is the binary search it replaces, from below the table to past its last prime.
TEST(ZPrimeTable, IndexAtOrAboveIsTheBinarySearch)
{
    const int32_t* primes = ZPrimeTable::Data();
    int32_t wrong = 0;
    for (int32_t d = -5; d <= 104740; ++d)
        wrong += ZPrimeTable::IndexAtOrAbove(d) !=
                 int32_t(std::lower_bound(primes, primes + ZPrimeTable::kCount, d) - primes);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ZPrimeTable::IndexAtOrAbove(104730), ZPrimeTable::kCount);
}

TEST(ZAlgorithmBuildContext, RegeneratesOnlyWhenTheSettingsChange)
{
    const FakeRoot root = Root(8, 5, 12);
    ZAlgorithmBuildSettings s;
    s.seed = 1234;
    ZAlgorithmBuildContext context;
    EXPECT_TRUE(context.Update(&root, s, 0, nullptr));
    EXPECT_EQ(context.poolA.GetCount(), 8);
    EXPECT_EQ(context.poolB.GetCount(), 5);
    EXPECT_EQ(context.delays.GetCount(), 12);
    const auto a = Floats(context.poolA);
    const auto d = Ints(context.delays);
    const float* storage = context.poolA.Items();

    context.TakeDelay();
    context.TakePoolA();
    EXPECT_FALSE(context.Update(&root, s, 0, nullptr));
    EXPECT_EQ(context.delayCursor, 0);
    EXPECT_EQ(context.poolACursor, 0);
    EXPECT_EQ(Floats(context.poolA), a);
    EXPECT_EQ(Ints(context.delays), d);
    EXPECT_EQ(context.poolA.Items(), storage);

    // A change of 5e-11 counts as none; 2e-10 does count.
    s.size += 5e-11;
    EXPECT_FALSE(context.Update(&root, s, 0, nullptr));
    s.nodeFilterValues[3] += 2e-10;
    EXPECT_TRUE(context.Update(&root, s, 0, nullptr));
    // The nodes' filter settings are taken; no table is drawn from them.
    EXPECT_EQ(context.settings.nodeFilterValues[3], s.nodeFilterValues[3]);
    EXPECT_EQ(Floats(context.poolA), a);
    EXPECT_EQ(Ints(context.delays), d);
    // With the size moved as well the delays are drawn again.
    s.nodeFilterValues[0] = 500.0;
    s.size = 0.9;
    EXPECT_TRUE(context.Update(&root, s, 0, nullptr));
    EXPECT_EQ(context.settings.nodeFilterValues[0], 500.0);
    EXPECT_NE(Ints(context.delays), d);
    EXPECT_EQ(Floats(context.poolA), a);
    // The first filter flag and the instance count are not compared; the second flag is.
    s.nodeFilterFlags[0] = true;
    s.instanceCount = 7;
    EXPECT_FALSE(context.Update(&root, s, 0, nullptr));
    s.nodeFilterFlags[1] = true;
    EXPECT_TRUE(context.Update(&root, s, 0, nullptr));
    // A tree that needs more values regenerates too.
    const FakeRoot larger = Root(9, 5, 12);
    EXPECT_TRUE(context.Update(&larger, s, 0, nullptr));
    EXPECT_EQ(context.poolA.GetCount(), 9);
}

TEST(ZAlgorithmBuildContext, PoolsFollowTheGeneratorAndTheSkew)
{
    const FakeRoot root = Root(6, 6, 0);
    ZAlgorithmBuildSettings s;
    s.seed = 99;
    s.poolASkew = 1.0;  // power 2
    s.poolBSkew = 0.0;
    ZAlgorithmBuildContext context;
    ASSERT_TRUE(context.Update(&root, s, 2048, nullptr));
    Lcg a{uint64_t((99u ^ 2048u) ^ 0x7777777u)};
    Lcg b{uint64_t((99u ^ 2048u) ^ 0x3333333u)};
    for (int32_t i = 0; i < 6; ++i)
    {
        const double sa = 2.0 * a.Next() / 4294967295.0 - 1.0;
        const double sb = 2.0 * b.Next() / 4294967295.0 - 1.0;
        EXPECT_FLOAT_EQ(context.poolA[i], float(sa > 0 ? sa * sa : -(sa * sa))) << i;
        EXPECT_FLOAT_EQ(context.poolB[i], float(sb)) << i;
    }
    EXPECT_EQ(context.nodeSeed, uint64_t(99u ^ 0xAAAAAAAu));
    s.seedPerInstance = true;
    context.Update(&root, s, 2048, nullptr);
    EXPECT_EQ(context.nodeSeed, uint64_t((2048u ^ 99u) ^ 0xAAAAAAAu));
    Lcg node{uint64_t((2048u ^ 99u) ^ 0xAAAAAAAu)};
    EXPECT_EQ(context.DrawNodeRandom(), node.Next());
    EXPECT_EQ(context.DrawNodeRandom(), node.Next());
}

TEST(ZAlgorithmBuildContext, DecayPerSampleFallsSixtyDecibelsOverTheDecayTime)
{
    const FakeRoot root = Root(0, 0, 0);
    ZAlgorithmBuildSettings s;
    s.sampleRate = 44100.0;
    s.decayTime = 2.5;
    ZAlgorithmBuildContext context;
    context.Update(&root, s, 0, nullptr);
    EXPECT_NEAR(std::exp(context.decayPerSample * 44100.0 * 2.5), 0.001, 1e-12);
    s.decayTime = 0.0;
    context.Update(&root, s, 0, nullptr);
    EXPECT_DOUBLE_EQ(context.decayPerSample, std::log(0.001));
}

TEST(ZAlgorithmBuildContext, SeedsAndInstances)
{
    const FakeRoot root = Root(10, 10, 10);
    ZAlgorithmBuildSettings s;
    s.seed = 7;
    ZAlgorithmBuildContext first, other;
    first.Update(&root, s, 0, nullptr);
    s.seed = 8;
    other.Update(&root, s, 0, nullptr);
    EXPECT_NE(Floats(first.poolA), Floats(other.poolA));
    EXPECT_NE(Floats(first.poolB), Floats(other.poolB));
    EXPECT_NE(Ints(first.delays), Ints(other.delays));

    // Without seedPerInstance two independent instances share the node seed, not their tables; the counts
    // come from the previous instance, not from the tree.
    s.seed = 7;
    s.independentDelays = true;
    ZAlgorithmBuildContext second;
    root.calls = 0;
    EXPECT_TRUE(second.Update(&root, s, 1024, &first));
    EXPECT_EQ(root.calls, 0);
    EXPECT_EQ(second.nodeSeed, first.nodeSeed);
    EXPECT_NE(Floats(second.poolA), Floats(first.poolA));
    EXPECT_NE(Floats(second.poolB), Floats(first.poolB));
    EXPECT_NE(Ints(second.delays), Ints(first.delays));
}

TEST(ZAlgorithmBuildContext, VariationsBlendTowardsThePreviousInstance)
{
    const FakeRoot root = Root(16, 16, 16);
    ZAlgorithmBuildSettings s;
    s.seed = 3;
    ZAlgorithmBuildContext first;
    first.Update(&root, s, 0, nullptr);

    // Variation 0: exact copies (delays derived with factor 2^0).
    s.poolAVariation = 0.0;
    s.poolBVariation = 0.0;
    s.delayVariation = 0.0;
    ZAlgorithmBuildContext copy;
    copy.Update(nullptr, s, 1024, &first);
    EXPECT_EQ(Floats(copy.poolA), Floats(first.poolA));
    EXPECT_EQ(Floats(copy.poolB), Floats(first.poolB));
    EXPECT_EQ(Ints(copy.delays), Ints(first.delays));

    // Half way: previous + (own - previous) / 2, with "own" what an independent instance 1 draws.
    s.poolAVariation = 0.5;
    s.poolBVariation = 1.0;
    ZAlgorithmBuildContext half, own;
    half.Update(nullptr, s, 1024, &first);
    own.Update(&root, s, 1024, nullptr);
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(half.poolA[i], float(first.poolA[i] + (own.poolA[i] - first.poolA[i]) * 0.5)) << i;
        EXPECT_EQ(half.poolB[i], own.poolB[i]) << i;
    }

    // Derived delays stay within a factor 2^w of the predecessor's and are snapped (primes below 10007).
    s.delayVariation = 0.5;
    ZAlgorithmBuildContext derived;
    derived.Update(nullptr, s, 1024, &first);
    for (int32_t k = 0; k < 16; ++k)
    {
        EXPECT_EQ(ZPrimeTable::SnapPrime(derived.delays[k]), derived.delays[k]);
        const double ratio = double(derived.delays[k]) / double(first.delays[k]);
        EXPECT_LE(ratio, std::exp2(0.25) * 1.1);
        EXPECT_GE(ratio, std::exp2(-0.25) / 1.1);
    }
}

// At 48 kHz and size 0.475 the scale is 1: the delays are the drawn primes themselves, all different.
TEST(ZAlgorithmBuildContext, DrawnDelaysAreDistinctPrimes)
{
    const FakeRoot root = Root(0, 0, 12);
    ZAlgorithmBuildSettings s;
    s.sampleRate = 48000.0;
    s.size = 0.475;
    s.delayRangeStart = 0.5;
    s.delayRangeEnd = 0.51;  // 12 primes from index 614: many draws repeat
    for (int32_t seed = 0; seed < 20; ++seed)
    {
        s.seed = seed;
        ZAlgorithmBuildContext context;
        context.Update(&root, s, 0, nullptr);
        std::set<int32_t> seen;
        for (int32_t d : context.delays)
        {
            const int32_t* at = std::find(ZPrimeTable::Data(), ZPrimeTable::Data() + ZPrimeTable::kCount, d);
            ASSERT_NE(at, ZPrimeTable::Data() + ZPrimeTable::kCount) << d;
            EXPECT_GE(at - ZPrimeTable::Data(), 614);
            EXPECT_TRUE(seen.insert(d).second) << "repeated " << d;
        }
    }
    // A scale other than 1 snaps the scaled primes back to primes (those below 10000 stay below it here).
    s.size = 1.0;
    ZAlgorithmBuildContext scaled;
    scaled.Update(&root, s, 0, nullptr);
    for (int32_t d : scaled.delays)
        EXPECT_TRUE(IsPrime(d)) << d;
}

// The draw written out with the plain search over every earlier delay: the fast search must give the same
// tables, also where the scaled primes collide with table primes and where the range runs out of primes.
TEST(ZAlgorithmBuildContext, FastSearchDrawsWhatTheSearchOverEveryEarlierDelayDraws)
{
    const auto reference = [](const ZAlgorithmBuildSettings& s, int32_t count)
    {
        Lcg lcg{uint64_t(uint32_t(s.seed))};
        const double scale = (s.sampleRate / 48000.0) * (2.0 * s.size + 0.05);
        const int32_t first = int32_t(1229 * s.delayRangeStart);
        const int32_t span = int32_t(1229 * s.delayRangeEnd) - first;
        const int32_t last = ZPrimeTable::kCount - 1;
        std::vector<int32_t> table;
        for (int32_t k = 0; k < count; ++k)
        {
            const uint32_t r = lcg.Next();
            const double u = r == 0xFFFFFFFFu ? 0.0 : double(r) / 4294967295.0;
            int32_t index = std::clamp(first + int32_t(std::nearbyint(u * double(span))), 0, last);
            while (index < last && std::find(table.begin(), table.end(), ZPrimeTable::At(index)) != table.end())
                ++index;
            const int32_t prime = ZPrimeTable::At(index);
            table.push_back(std::abs(scale - 1.0) < 1e-10
                                ? prime
                                : ZPrimeTable::SnapPrime(int32_t(std::nearbyint(double(prime) * scale))));
        }
        return table;
    };
    const struct
    {
        double size;
        double rate;
        double start;
        double end;
        int32_t count;
    } cases[] = {{0.475, 48000.0, 0.0, 1.0, 900}, {0.5, 48000.0, 0.2, 0.3, 500},  {0.3, 44100.0, 0.0, 1.0, 1400},
                 {0.475, 96000.0, 0.9, 1.0, 400}, {1.0, 48000.0, 0.0, 0.05, 200}, {0.1, 48000.0, 0.99, 1.0, 50}};
    for (const auto& row : cases)
    {
        const FakeRoot root = Root(0, 0, row.count);
        ZAlgorithmBuildSettings s;
        s.seed = 11;
        s.size = row.size;
        s.sampleRate = row.rate;
        s.delayRangeStart = row.start;
        s.delayRangeEnd = row.end;
        ZAlgorithmBuildContext context;
        context.Update(&root, s, 0, nullptr);
        EXPECT_EQ(Ints(context.delays), reference(s, row.count)) << row.size << " " << row.rate << " " << row.start;
        // Drawn again (a Size move), the context's search starts afresh.
        s.size = row.size * 0.5;
        context.Update(&root, s, 0, nullptr);
        EXPECT_EQ(Ints(context.delays), reference(s, row.count)) << row.size << " again";
    }
}

// Ninety-nine thousand delays (a text of that many combs) draw in a moment: every prime of the table is taken
// once before the last one repeats.
TEST(ZAlgorithmBuildContext, ManyDelaysDrawWithoutASearchOverEveryEarlierOne)
{
    const FakeRoot root = Root(0, 0, 99000);
    ZAlgorithmBuildSettings s;
    s.size = 0.475;
    ZAlgorithmBuildContext context;
    context.Update(&root, s, 0, nullptr);
    ASSERT_EQ(context.delays.GetCount(), 99000);
    std::set<int32_t> distinct(context.delays.begin(), context.delays.end());
    EXPECT_EQ(int32_t(distinct.size()), ZPrimeTable::kCount);
    EXPECT_EQ(*distinct.rbegin(), ZPrimeTable::At(ZPrimeTable::kCount - 1));
}

// Range fields outside [0, 1] act as their nearest end; every index stays in the table.
TEST(ZAlgorithmBuildContext, RangeFieldsAreClampedToTheTable)
{
    const FakeRoot root = Root(0, 0, 40);
    ZAlgorithmBuildSettings inside, outside;
    inside.size = outside.size = 0.475;
    inside.delayRangeStart = 0.0;
    inside.delayRangeEnd = 1.0;
    outside.delayRangeStart = -3.0;
    outside.delayRangeEnd = 40.0;
    ZAlgorithmBuildContext a, b;
    a.Update(&root, inside, 0, nullptr);
    b.Update(&root, outside, 0, nullptr);
    EXPECT_EQ(Ints(a.delays), Ints(b.delays));
    for (int32_t d : b.delays)
        EXPECT_LE(d, 9973);
    // An inverted range still draws inside the table.
    outside.delayRangeStart = 1.0;
    outside.delayRangeEnd = 0.0;
    b.Update(&root, outside, 0, nullptr);
    for (int32_t d : b.delays)
        EXPECT_TRUE(IsPrime(d));
}

TEST(ZAlgorithmBuildContext, OrderModes)
{
    struct PoolCase
    {
        int32_t mode;
        std::vector<float> in, out;
    };
    const PoolCase pools[] = {
        {0, {0.3f, -0.1f, 0.2f}, {0.3f, -0.1f, 0.2f}},
        {1, {0.3f, -0.1f, 0.2f, 0.5f, -0.5f}, {-0.1f, 0.2f, 0.3f, 0.5f, -0.5f}},  // stable for equal magnitudes
        {5, {0.3f, -0.1f, 0.2f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.3f, 0.2f, -0.1f}},
        // 7 sorted values in 2 groups of 3: positions 0..2 take sorted 0, 2, 4; 3..5 take 1, 3, 5; the last stays.
        {2, {0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}, {0.1f, 0.3f, 0.5f, 0.2f, 0.4f, 0.6f, 0.7f}},
        {6, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, {0.7f, 0.5f, 0.3f, 0.6f, 0.4f, 0.2f, 0.1f}},
        // Groups of one value do not interleave.
        {4, {0.4f, 0.3f, 0.2f, 0.1f, 0.05f}, {0.05f, 0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const PoolCase& c : pools)
    {
        std::vector<float> v = c.in;
        ZAlgorithmBuildContext::OrderPool(v.data(), int32_t(v.size()), c.mode);
        EXPECT_EQ(v, c.out) << "mode " << c.mode;
    }
    std::vector<int32_t> d = {11, 3, 7, 5, 13, 2};
    ZAlgorithmBuildContext::OrderDelays(d.data(), 6, 3);  // ascending, 3 groups of 2
    EXPECT_EQ(d, (std::vector<int32_t>{2, 7, 3, 11, 5, 13}));
    d = {11, 3, 7, 5, 13, 2};
    ZAlgorithmBuildContext::OrderDelays(d.data(), 6, 5);
    EXPECT_EQ(d, (std::vector<int32_t>{13, 11, 7, 5, 3, 2}));
}

TEST(ZAlgorithmBuildContext, EmptyCountsSkipTheTablesAndNodesReadSafely)
{
    const FakeRoot root = Root(0, 2, 0);
    ZAlgorithmBuildContext context;
    EXPECT_TRUE(context.Update(&root, {}, 0, nullptr));
    EXPECT_TRUE(context.poolA.IsEmpty());
    EXPECT_TRUE(context.delays.IsEmpty());
    EXPECT_EQ(context.TakeDelay(), 0);
    EXPECT_EQ(context.TakePoolA(), 0.0f);
    const float b0 = context.poolB[0], b1 = context.poolB[1];
    EXPECT_EQ(context.TakePoolB(), b0);
    EXPECT_EQ(context.TakePoolB(), b1);
    EXPECT_EQ(context.TakePoolB(), b1);  // past the end: the last value
    EXPECT_FALSE(context.Update(&root, {}, 0, nullptr));
}

TEST(ZAlgorithmBuildContext, LongestDelaysBoundEveryRoomSizeAndStayPut)
{
    // Storage sized for the bound never has to grow while the room size moves: the bound holds at every size,
    // for derived and independent instances, and does not move with the size. Settings drawn over the fields
    // that shape the delays; a prime already drawn moving on is what can push a size past the largest's.
    Lcg draw{99};
    const auto unit = [&] { return double(draw.Next()) / 4294967296.0; };
    const double rates[] = {22050, 44100, 48000, 96000, 192000};
    for (int32_t t = 0; t < 40; ++t)
    {
        const FakeRoot root = Root(0, 0, 4 + int32_t(draw.Next() % 90));
        ZAlgorithmBuildSettings s;
        s.sampleRate = rates[t % 5];
        s.seed = int32_t(draw.Next() % 100000);
        s.delayRangeStart = unit() * 0.5;
        s.delayRangeEnd = s.delayRangeStart + unit() * 0.5;
        s.delaySkew = unit() * 4.0 - 2.0;
        s.delayVariation = unit();
        s.delayOrder = int32_t(draw.Next() % 9);
        s.independentDelays = t % 3 == 0;
        SCOPED_TRACE(testing::Message() << "case " << t << " rate " << s.sampleRate << " seed " << s.seed);
        std::vector<std::vector<int32_t>> firstBounds;
        for (int32_t step = 0; step <= 100; ++step)
        {
            s.size = step / 100.0;
            ZAlgorithmBuildContext contexts[3];
            for (int32_t i = 0; i < 3; ++i)
                contexts[i].Update(&root, s, 1024 * i, i == 0 ? nullptr : &contexts[i - 1]);
            for (int32_t i = 0; i < 3; ++i)
            {
                std::vector<int32_t> bounds;
                for (int32_t k = 0; k < contexts[i].delayCount; ++k)
                {
                    int32_t longest = -1;
                    const int32_t delay = contexts[i].TakeDelay(&longest);
                    ASSERT_LE(delay, longest) << "instance " << i << " delay " << k << " size " << s.size;
                    bounds.push_back(longest);
                }
                if (step == 0)
                    firstBounds.push_back(bounds);
                else
                    ASSERT_EQ(bounds, firstBounds[size_t(i)]) << "instance " << i << " size " << s.size;
            }
        }
    }
    ZAlgorithmBuildContext empty;
    int32_t longest = -1;
    EXPECT_EQ(empty.TakeDelay(&longest), 0);
    EXPECT_EQ(longest, 0);
}

// Contexts updated again and again keep the tables that did not change (a Size move draws only the delays at the
// new size): after every step each table equals what a fresh chain of contexts draws from the same settings,
// including after a table was written from outside.
TEST(ZAlgorithmBuildContext, UpdatedTablesEqualAFreshDraw)
{
    const FakeRoot root = Root(24, 20, 28);
    ZAlgorithmBuildSettings s;
    s.seed = 11;
    s.poolASkew = -1.5;
    s.poolBSkew = 0.75;
    s.poolAVariation = 0.6;
    s.poolBVariation = 0.3;
    s.delayVariation = 0.4;
    s.delayOrder = 6;
    s.poolAOrder = 2;
    ZAlgorithmBuildContext kept[3];
    const auto check = [&](const char* step)
    {
        SCOPED_TRACE(step);
        for (int32_t i = 0; i < 3; ++i)
            kept[i].Update(&root, s, 1024 * i, i == 0 ? nullptr : &kept[i - 1]);
        ZAlgorithmBuildContext fresh[3];
        for (int32_t i = 0; i < 3; ++i)
        {
            fresh[i].Update(&root, s, 1024 * i, i == 0 ? nullptr : &fresh[i - 1]);
            EXPECT_EQ(Floats(kept[i].poolA), Floats(fresh[i].poolA)) << "instance " << i;
            EXPECT_EQ(Floats(kept[i].poolB), Floats(fresh[i].poolB)) << "instance " << i;
            EXPECT_EQ(Ints(kept[i].delays), Ints(fresh[i].delays)) << "instance " << i;
            EXPECT_EQ(Ints(kept[i].longestDelays), Ints(fresh[i].longestDelays)) << "instance " << i;
        }
    };
    check("first draw");
    for (const double size : {0.3, 0.31, 0.7, 0.0, 1.0})
    {
        s.size = size;
        check("size moved");
    }
    s.size = 1.4;  // past the largest size: the bounds move with it
    check("size past the largest");
    s.size = 0.5;
    check("size back");
    // The decay alone moved: every table as drawn before.
    s.decayTime = 3.5;
    check("decay moved");
    s.delayRangeStart = 0.1;
    s.delayRangeEnd = 0.8;
    check("delay range");
    s.delayOrder = 3;
    check("delay order");
    s.delayVariation = 0.9;
    check("delay variation");
    s.poolAVariation = 0.0;
    check("pool A variation");
    s.poolBSkew = -0.25;
    check("pool B skew");
    s.delaySkew = 1.0;
    check("delay skew");
    s.seed = 12;
    check("seed");
    s.sampleRate = 96000.0;
    check("rate");
    s.independentDelays = true;
    check("independent delays");
    kept[0].poolA[3] = 0.125f;
    kept[1].poolB[0] = -0.5f;
    kept[2].longestDelays[1] = 1;
    s.size = 0.55;
    check("tables written from outside");
    kept[1].delays[2] = 7;
    kept[2].delays[0] = 3;
    s.decayTime = 1.25;
    check("delays written from outside, then the decay moved");
}

// A cost estimate's measure gives the count and the bounds that a full update gives the first instance, over
// settings drawn across the fields the delays are drawn from (and sizes past the largest).
TEST(ZAlgorithmBuildContext, MeasuredLongestDelaysEqualAFirstInstanceUpdate)
{
    Lcg draw{7};
    const auto unit = [&] { return double(draw.Next()) / 4294967296.0; };
    const double rates[] = {22050, 44100, 48000, 96000, 192000};
    for (int32_t t = 0; t < 30; ++t)
    {
        const FakeRoot root = Root(int32_t(draw.Next() % 20), int32_t(draw.Next() % 20), int32_t(draw.Next() % 120));
        ZAlgorithmBuildSettings s;
        s.sampleRate = rates[t % 5];
        s.seed = int32_t(draw.Next() % 100000);
        s.size = unit() * 1.5;
        s.delayRangeStart = unit() * 0.5;
        s.delayRangeEnd = s.delayRangeStart + unit() * 0.5;
        s.delaySkew = unit() * 4.0 - 2.0;
        s.delayVariation = unit();
        s.delayOrder = int32_t(draw.Next() % 9);
        s.independentDelays = t % 3 == 0;
        SCOPED_TRACE(testing::Message() << "case " << t);
        ZAlgorithmBuildContext full;
        full.Update(&root, s, 0, nullptr);
        ZAlgorithmBuildContext measured;
        measured.MeasureLongest(&root, s);
        EXPECT_EQ(measured.delayCount, full.delayCount);
        EXPECT_EQ(Ints(measured.longestDelays), Ints(full.longestDelays));
        // The same context measured again after other settings starts afresh.
        s.seed += 1;
        ZAlgorithmBuildContext again;
        again.Update(&root, s, 0, nullptr);
        measured.MeasureLongest(&root, s);
        EXPECT_EQ(Ints(measured.longestDelays), Ints(again.longestDelays));
    }
}
