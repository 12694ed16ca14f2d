#include "library/dsp/filters/ZDirectFormLanes.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZKernelDispatch.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace directformlanestest
{
// The plain one-channel loop, summed in the sections' order (the last output's term last).
void Naive(const ZFilterCoefficients& f, ZFilterSectionState& s, std::vector<float>& x)
{
    for (float& v : x)
    {
        const double in = double(v);
        const double y =
            std::clamp(f.b0 * in + f.b1 * s.x1 + f.b2 * s.x2 + f.a2 * s.y2 + f.a1 * s.y1, -100000.0, 100000.0);
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.y1 = y;
        s.x1 = in;
        v = float(y);
    }
}

// Seeded noise with the awkward values spread through it.
std::vector<float> Input(uint32_t seed, size_t n)
{
    std::vector<float> x = dsptest::Noise(n, seed);
    const float odd[] = {
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f, 1e9f, -1e9f, 1e-30f};
    for (size_t k = 0; k < std::size(odd); ++k)
        x[(k * 131 + seed * 17) % n] = odd[k];
    return x;
}

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool SameBits(const ZFilterSectionState& a, const ZFilterSectionState& b)
{
    const auto same = [](double p, double q) { return std::bit_cast<uint64_t>(p) == std::bit_cast<uint64_t>(q); };
    return same(a.x1, b.x1) && same(a.x2, b.x2) && same(a.y1, b.y1) && same(a.y2, b.y2);
}

struct LanesCase
{
    const char* name;
    int32_t channels;
    bool series;
    bool awkward;  // NaN, infinity, -0, 1e9, 1e-30 in the input
};

// Every channel's samples and final history are bit for bit the naive loop's, for one to five channels, one
// section or two in series, over blocks that split the run anywhere (the history carried between calls).
TEST(ZDirectFormLanes, ChannelsSideBySideGiveTheNaiveLoopsBits)
{
    const LanesCase cases[] = {
        {"mono", 1, false, false},         {"stereo", 2, false, false},      {"three", 3, false, true},
        {"four, awkward", 4, false, true}, {"five, series", 5, true, false}, {"stereo, series", 2, true, true},
        {"mono, series", 1, true, true},
    };
    ZFilterCoefficients high, low;
    ZFilterDesign::Design(high, ZFilterType::HighPass, 0.0, 60.0, 48000.0, 0.7071);
    ZFilterDesign::Design(low, ZFilterType::LowPass, 0.0, 7000.0, 48000.0, 1.3);
    const int32_t blocks[] = {1, 64, 37, 500, 2};
    constexpr size_t kLength = 1800;
    for (const LanesCase& k : cases)
    {
        std::vector<std::vector<float>> x, expected;
        std::vector<ZFilterSectionState> first(size_t(k.channels)), second(size_t(k.channels));
        std::vector<ZFilterSectionState> firstRef(first), secondRef(second);
        for (int32_t c = 0; c < k.channels; ++c)
        {
            x.push_back(k.awkward ? Input(uint32_t(c + 3), kLength) : dsptest::Noise(kLength, uint32_t(c + 3)));
            expected.push_back(x.back());
            Naive(high, firstRef[size_t(c)], expected.back());
            if (k.series)
                Naive(low, secondRef[size_t(c)], expected.back());
        }
        for (size_t at = 0, b = 0; at < kLength; ++b)
        {
            const int32_t n = int32_t(std::min<size_t>(size_t(blocks[b % std::size(blocks)]), kLength - at));
            std::vector<float*> p;
            for (auto& channel : x)
                p.push_back(channel.data() + at);
            if (k.series)
                ZDirectFormLanes::RunChannelsSeries(high, first.data(), low, second.data(), p.data(), k.channels, n);
            else
                ZDirectFormLanes::RunChannels(high, first.data(), p.data(), k.channels, 0, n);
            at += size_t(n);
        }
        for (int32_t c = 0; c < k.channels; ++c)
        {
            for (size_t j = 0; j < kLength; ++j)
                ASSERT_TRUE(SameBits(x[size_t(c)][j], expected[size_t(c)][j]))
                    << k.name << " channel " << c << " sample " << j << ": " << x[size_t(c)][j] << " against "
                    << expected[size_t(c)][j];
            EXPECT_TRUE(SameBits(first[size_t(c)], firstRef[size_t(c)])) << k.name << " " << c;
            if (k.series)
            {
                EXPECT_TRUE(SameBits(second[size_t(c)], secondRef[size_t(c)])) << k.name << " " << c;
            }
        }
    }
}

// A pair's channels keep their own histories: running a pair equals running each channel alone, and an offset
// start in RunChannels touches only the samples it names.
TEST(ZDirectFormLanes, PairsAndOffsetsKeepToTheirOwnSamples)
{
    ZFilterCoefficients f;
    ZFilterDesign::Design(f, ZFilterType::LowPass, 0.0, 2000.0, 44100.0, 0.9);
    std::vector<float> a = dsptest::Noise(300, 1), b = dsptest::Noise(300, 2);
    std::vector<float> a1 = a, b1 = b;
    ZFilterSectionState sa{0.25, -0.5, 0.125, 0.5}, sb{-0.3, 0.1, 0.2, -0.05};
    ZFilterSectionState ra = sa, rb = sb;
    ZDirectFormLanes::RunPair(f, sa, sb, a.data(), b.data(), 300);
    ZDirectFormLanes::Run(f, ra, a1.data(), 300);
    ZDirectFormLanes::Run(f, rb, b1.data(), 300);
    for (size_t j = 0; j < 300; ++j)
    {
        ASSERT_TRUE(SameBits(a[j], a1[j])) << j;
        ASSERT_TRUE(SameBits(b[j], b1[j])) << j;
    }
    EXPECT_TRUE(SameBits(sa, ra));
    EXPECT_TRUE(SameBits(sb, rb));
    std::vector<float> c = dsptest::Noise(100, 5);
    const std::vector<float> before = c;
    float* p[1] = {c.data()};
    ZFilterSectionState s{};
    ZDirectFormLanes::RunChannels(f, &s, p, 1, 40, 20);
    for (size_t j = 0; j < 100; ++j)
        if (j < 40 || j >= 60)
        {
            ASSERT_TRUE(SameBits(c[j], before[j])) << j;
        }
    EXPECT_FALSE(SameBits(c[50], before[50]));
}

// A stereo signal of the given kind: noise, noise with bursts far beyond the limit, or the awkward values.
enum class PairSignal
{
    noise,
    bursts,
    awkward,
};

std::vector<float> PairInput(PairSignal kind, uint32_t seed, size_t n)
{
    if (kind == PairSignal::awkward)
        return Input(seed, n);
    std::vector<float> x = dsptest::Noise(n, seed);
    if (kind == PairSignal::bursts)
        for (size_t j = 0; j < n; ++j)
            if ((j / 37 + seed) % 9 == 0)
                x[j] *= (j % 3 == 0) ? 3e5f : 9e4f;
    return x;
}

// Where two NaNs meet in a sum the compiler's operand order picks which one comes out (the naive loop's own sign
// and payload are not fixed by its source); any NaN then matches any NaN.
bool SameBitsOrNaNs(float a, float b) { return SameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

bool SameBitsOrNaNs(const ZFilterSectionState& a, const ZFilterSectionState& b)
{
    const auto same = [](double p, double q)
    { return std::bit_cast<uint64_t>(p) == std::bit_cast<uint64_t>(q) || (std::isnan(p) && std::isnan(q)); };
    return same(a.x1, b.x1) && same(a.x2, b.x2) && same(a.y1, b.y1) && same(a.y2, b.y2);
}

struct PairCase
{
    const char* name;
    PairSignal signal;
    bool moving;  // new coefficients every block, as a sweeping cut designs them
};

// The pair kernel of every level gives the bits of the naive loop on each channel, samples and history, for every
// block length from 1 to 4096 (the history carried from block to block), on noise, bursts beyond the limit and
// the awkward values, with fixed and moving coefficients.
TEST(ZDirectFormLanes, PairKernelsOfEveryLevelGiveTheNaiveLoopsBits)
{
    const PairCase cases[] = {
        {"noise", PairSignal::noise, false},          {"bursts", PairSignal::bursts, false},
        {"awkward", PairSignal::awkward, false},      {"noise, moving", PairSignal::noise, true},
        {"bursts, moving", PairSignal::bursts, true},
    };
    const int32_t levels[] = {0, ZVectorKernels::kLevelAvx2};
    constexpr int32_t kLongest = 4096;
    for (const PairCase& k : cases)
        for (const int32_t level : levels)
        {
            ZFilterSectionState sa{0.25, -0.5, 0.125, 0.5}, sb{};
            ZFilterSectionState ra = sa, rb = sb;
            for (int32_t n = 1; n <= kLongest; n += n < 80 ? 1 : 61)
            {
                ZFilterCoefficients f;
                const double hz = k.moving ? 20.0 + double(n % 700) : 60.0;
                ZFilterDesign::Design(f, n % 2 && k.moving ? ZFilterType::LowPass : ZFilterType::HighPass, 0.0,
                                      k.moving && n % 2 ? 18000.0 - 10.0 * hz : hz, 48000.0, 0.7071);
                std::vector<float> a = PairInput(k.signal, uint32_t(n), size_t(n));
                std::vector<float> b = PairInput(k.signal, uint32_t(n + 7), size_t(n));
                std::vector<float> ea = a, eb = b;
                Naive(f, ra, ea);
                Naive(f, rb, eb);
                ZDirectFormLanes::RunPairAtLevel(level, f, sa, sb, a.data(), b.data(), n);
                for (int32_t j = 0; j < n; ++j)
                {
                    ASSERT_TRUE(SameBits(a[size_t(j)], ea[size_t(j)]))
                        << k.name << " level " << level << " block " << n << " sample " << j;
                    ASSERT_TRUE(SameBits(b[size_t(j)], eb[size_t(j)]))
                        << k.name << " level " << level << " block " << n << " sample " << j;
                }
                ASSERT_TRUE(SameBits(sa, ra) && SameBits(sb, rb)) << k.name << " level " << level << " block " << n;
            }
        }
}

// Values that sit on the limit, beside it and beyond it, a NaN held in the history, and -0 inputs through a section
// that passes its input: the pair kernels agree with the naive loop on each.
TEST(ZDirectFormLanes, PairKernelsKeepTheLimitNaNsAndSignedZeros)
{
    ZFilterCoefficients pass{};
    pass.b0 = 1.0;
    ZFilterCoefficients gain{};
    gain.b0 = 1.0000001;
    const float around[] = {100000.0f,
                            -100000.0f,
                            99999.99f,
                            -99999.99f,
                            100000.01f,
                            -100000.01f,
                            -0.0f,
                            0.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            3.4e38f,
                            1e-40f,
                            -1e-40f};
    const ZFilterSectionState nanHistory{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, 0.0};
    const ZFilterCoefficients* sections[] = {&pass, &gain};
    for (const ZFilterCoefficients* f : sections)
        for (const int32_t level : {0, ZVectorKernels::kLevelAvx2})
            for (const bool nan : {false, true})
            {
                std::vector<float> a, b;
                for (size_t j = 0; j < 64; ++j)
                {
                    a.push_back(around[j % std::size(around)]);
                    b.push_back(around[(j * 5 + 3) % std::size(around)]);
                }
                std::vector<float> ea = a, eb = b;
                ZFilterSectionState sa = nan ? nanHistory : ZFilterSectionState{}, sb{};
                ZFilterSectionState ra = sa, rb = sb;
                Naive(*f, ra, ea);
                Naive(*f, rb, eb);
                ZDirectFormLanes::RunPairAtLevel(level, *f, sa, sb, a.data(), b.data(), int32_t(a.size()));
                for (size_t j = 0; j < a.size(); ++j)
                {
                    ASSERT_TRUE(SameBitsOrNaNs(a[j], ea[j])) << level << " " << nan << " " << j;
                    ASSERT_TRUE(SameBitsOrNaNs(b[j], eb[j])) << level << " " << nan << " " << j;
                }
            }
}

struct CascadeCase
{
    const char* name;
    int32_t sections;
    PairSignal signal;
    bool moving;
};

// A cascade in one pass gives the bits of the naive loop run section after section on each channel, at every
// level: one section (the pair kernel), the cut slopes' two to twenty, and more than one run holds; blocks of
// every length from 1 to 4096 with the history carried, fixed and moving coefficients.
TEST(ZDirectFormLanes, CascadesGiveTheBitsOfOneSectionAfterAnother)
{
    const CascadeCase cases[] = {
        {"one", 1, PairSignal::noise, false},
        {"two, bursts", 2, PairSignal::bursts, false},
        {"three, awkward", 3, PairSignal::awkward, false},
        {"five, moving", 5, PairSignal::noise, true},
        {"twenty, bursts, moving", 20, PairSignal::bursts, true},
        {"thirty", 30, PairSignal::noise, false},
    };
    for (const CascadeCase& k : cases)
        for (const int32_t level : {0, ZVectorKernels::kLevelAvx2})
        {
            const size_t count = size_t(k.sections);
            // NaNs meet NaNs in the sections after the first (see SameBitsOrNaNs).
            const auto same = [&k](const auto& x, const auto& y)
            { return k.signal == PairSignal::awkward ? SameBitsOrNaNs(x, y) : SameBits(x, y); };
            std::vector<ZFilterCoefficients> f(count);
            std::vector<ZFilterSectionState> sa(count), sb(count), ra(count), rb(count);
            std::vector<const ZFilterCoefficients*> fp;
            std::vector<ZFilterSectionState*> pa, pb;
            for (size_t j = 0; j < count; ++j)
            {
                fp.push_back(&f[j]);
                pa.push_back(&sa[j]);
                pb.push_back(&sb[j]);
            }
            for (int32_t n = 1; n <= 4096; n += n < 40 ? 1 : 173)
            {
                for (size_t j = 0; j < count; ++j)
                {
                    const double shift = k.moving ? double(n % 300) : 0.0;
                    if (j % 2 == 0)
                        ZFilterDesign::Design(f[j], ZFilterType::HighPass, 0.0, 30.0 + 5.0 * double(j) + shift, 48000.0,
                                              0.55 + 0.1 * double(j % 5));
                    else
                        ZFilterDesign::Design(f[j], ZFilterType::LowPass, 0.0, 15000.0 - 300.0 * double(j) - shift,
                                              48000.0, 0.6 + 0.2 * double(j % 3));
                }
                std::vector<float> a = PairInput(k.signal, uint32_t(n + 11), size_t(n));
                std::vector<float> b = PairInput(k.signal, uint32_t(n + 29), size_t(n));
                std::vector<float> ea = a, eb = b;
                for (size_t j = 0; j < count; ++j)
                {
                    Naive(f[j], ra[j], ea);
                    Naive(f[j], rb[j], eb);
                }
                ZDirectFormLanes::RunPairCascadeAtLevel(level, fp.data(), pa.data(), pb.data(), k.sections, a.data(),
                                                        b.data(), n);
                for (int32_t j = 0; j < n; ++j)
                {
                    ASSERT_TRUE(same(a[size_t(j)], ea[size_t(j)]))
                        << k.name << " level " << level << " block " << n << " sample " << j;
                    ASSERT_TRUE(same(b[size_t(j)], eb[size_t(j)]))
                        << k.name << " level " << level << " block " << n << " sample " << j;
                }
                for (size_t j = 0; j < count; ++j)
                    ASSERT_TRUE(same(sa[j], ra[j]) && same(sb[j], rb[j]))
                        << k.name << " level " << level << " block " << n << " section " << j;
            }
        }
}

// The pair and cascade kernels run on the audio thread: no allocation, no lock, at every level.
TEST(ZDirectFormLanes, RealtimePairKernelsAllocateNothing)
{
    ZFilterCoefficients f;
    ZFilterDesign::Design(f, ZFilterType::HighPass, 0.0, 40.0, 48000.0, 0.7071);
    std::vector<float> a = PairInput(PairSignal::bursts, 1, 1027), b = PairInput(PairSignal::noise, 2, 1027);
    ZFilterSectionState sa{}, sb{};
    ZDirectFormLanes::RunPair(f, sa, sb, a.data(), b.data(), 8);
    ZFilterSectionState more[4] = {};
    const ZFilterCoefficients* sections[3] = {&f, &f, &f};
    ZFilterSectionState* statesA[3] = {&sa, &more[0], &more[1]};
    ZFilterSectionState* statesB[3] = {&sb, &more[2], &more[3]};
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            for (const int32_t level : {0, ZVectorKernels::kLevelAvx2})
                ZDirectFormLanes::RunPairAtLevel(level, f, sa, sb, a.data(), b.data(), 1027);
            ZDirectFormLanes::RunPair(f, sa, sb, a.data(), b.data(), 1027);
            for (const int32_t level : {0, ZVectorKernels::kLevelAvx2})
                ZDirectFormLanes::RunPairCascadeAtLevel(level, sections, statesA, statesB, 3, a.data(), b.data(), 1027);
        });
    EXPECT_TRUE(counts.Clean()) << counts;
}
}  // namespace directformlanestest
