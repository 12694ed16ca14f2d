#include "library/dsp/crossover/ZAnalogCrossover.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZVectorKernels.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace dsptest;

namespace
{
constexpr double kRate = 48000.0;
// The default crossover frequencies of the multiband plug-in by band count.
const double kLimits[7][5] = {
    {}, {}, {1000}, {200, 2000}, {200, 1000, 5000}, {100, 500, 2000, 8000}, {100, 300, 1000, 3000, 8000}};

class ZAnalogCrossoverTest : public DspTest
{
};

// Every band of input, processed in the given blocks with one bank.
std::vector<std::vector<float>> Bands(const ZAnalogCrossover& filters, const std::vector<float>& input,
                                      const std::vector<int32_t>& blocks)
{
    const int32_t n = filters.GetBandCount();
    ZCrossoverBank bank;
    std::vector<std::vector<float>> bands(size_t(n), std::vector<float>(input.size()));
    size_t at = 0;
    for (int32_t length : blocks)
    {
        for (int32_t v = 0; v < n; ++v)
            filters.ProcessBand(bank, v, input.data() + at, bands[size_t(v)].data() + at, length);
        at += size_t(length);
    }
    return bands;
}

std::vector<float> Sum(const std::vector<std::vector<float>>& bands)
{
    std::vector<float> sum(bands[0].size(), 0.0f);
    for (const auto& band : bands)
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += band[i];
    return sum;
}

// The complex response of a cascade at f.
std::complex<double> CascadeResponse(const ZFilterCascade& cascade, double f)
{
    std::complex<double> h = 1.0;
    for (int32_t k = 0; k < cascade.count; ++k)
        h *= SectionResponse(cascade.sections[k], f, kRate);
    return h;
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    return worst;
}
}  // namespace

TEST_F(ZAnalogCrossoverTest, LinkwitzRileyBandsAddUpToTheAllPassChainForEveryCountAndSlope)
{
    const std::vector<float> input = Noise(6000, 3);
    const std::vector<int32_t> blocks = RandomSplit(6000, 700, 9);
    for (int32_t slope = 3; slope <= 7; ++slope)
        for (int32_t n = 1; n <= 6; ++n)
        {
            SCOPED_TRACE(testing::Message() << "slope " << slope << ", bands " << n);
            ZAnalogCrossover filters;
            filters.Design(n, kLimits[n], kRate, slope);
            const std::vector<float> sum = Sum(Bands(filters, input, blocks));
            // The reference: the all-passes of every point, run on a channel of another bank.
            ZCrossoverBank bank;
            std::vector<float> reference(input.size());
            if (n >= 2)
                filters.ProcessAllPass(bank, 1, input.data(), reference.data(), int32_t(input.size()));
            else
                reference = input;
            EXPECT_LT(MaxDifference(sum, reference), 2e-4);
        }
}

TEST_F(ZAnalogCrossoverTest, FirstOrderTreesAddUpToTheInputSampleForSample)
{
    const std::vector<float> input = Noise(4000, 4);
    const std::vector<int32_t> blocks = RandomSplit(4000, 300, 5);
    for (int32_t slope : {0, 1})
        for (int32_t n = 1; n <= 6; ++n)
        {
            SCOPED_TRACE(testing::Message() << "slope " << slope << ", bands " << n);
            ZAnalogCrossover filters;
            filters.Design(n, kLimits[n], kRate, slope);
            EXPECT_LT(MaxDifference(Sum(Bands(filters, input, blocks)), input), 1e-5);
            // Without all-passes the bypassed-channel phase is the identity.
            ZCrossoverBank bank;
            std::vector<float> copy(input.size());
            filters.ProcessAllPass(bank, 1, input.data(), copy.data(), int32_t(input.size()));
            EXPECT_EQ(copy, input);
        }
}

TEST_F(ZAnalogCrossoverTest, TwelveDecibelBandsAlternateInSignAndSumFlat)
{
    for (int32_t n = 2; n <= 6; ++n)
    {
        SCOPED_TRACE(n);
        ZAnalogCrossover filters;
        filters.Design(n, kLimits[n], kRate, 2);
        for (double f : {30.0, 150.0, 700.0, 2500.0, 9000.0, 16000.0})
        {
            // Band v's response: the chain's sections, the all-passes before it, the sign of its index.
            std::complex<double> sum = 0.0;
            for (int32_t v = 0; v < n; ++v)
            {
                std::complex<double> h = v % 2 != 0 ? -1.0 : 1.0;
                if (v >= 1)
                    h *= CascadeResponse(filters.GetHighPass(v - 1), f);
                for (int32_t j = v; j + 1 < n; ++j)
                    h *= CascadeResponse(filters.GetLowPass(j), f);
                for (int32_t j = 0; j + 2 <= v; ++j)
                    h *= CascadeResponse(filters.GetAllPass(j), f);
                sum += h;
            }
            EXPECT_NEAR(Db(std::abs(sum)), 0.0, 0.05) << f;
        }
        // The time-domain band 1 is the negated high-pass and low-pass chain.
        if (n == 3)
        {
            const std::vector<float> input = Noise(2000, 8);
            const auto bands = Bands(filters, input, {2000});
            ZCrossoverBank bank;
            std::vector<float> chain(input.size());
            std::vector<float> positive(input.size());
            ZFilterCascade hp = filters.GetHighPass(0);
            ZFilterCascade lp = filters.GetLowPass(1);
            ZFilterSectionState s1[5] = {};
            ZFilterSectionState s2[5] = {};
            ZVectorKernels::BiquadCascade(hp.sections, s1, 1, input.data(), chain.data(), 2000, false);
            ZVectorKernels::BiquadCascade(lp.sections, s2, 1, chain.data(), positive.data(), 2000, false);
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR(bands[1][i], -positive[i], 1e-6);
        }
    }
}

TEST_F(ZAnalogCrossoverTest, TwoTwentyFourDecibelBandsAtOneKilohertz)
{
    ZAnalogCrossover filters;
    const double limit = 1000.0;
    filters.Design(2, &limit, kRate, 3);
    // Each band is 6 dB down at the crossover.
    const std::vector<float> tone = Sine(48000, 1000.0, kRate);
    const auto bands = Bands(filters, tone, {48000});
    for (int32_t v = 0; v < 2; ++v)
        EXPECT_NEAR(Db(ToneAmplitude(bands[size_t(v)].data() + 24000, 24000, 1000.0, kRate)), -6.02, 0.05);
    // The sum is the second-order all-pass of Q 1/sqrt 2 at 1 kHz.
    const std::vector<float> input = Noise(8000, 12);
    const std::vector<float> sum = Sum(Bands(filters, input, RandomSplit(8000, 500, 2)));
    ZFilterCoefficients allPass;
    ZFilterDesign::Design(allPass, ZFilterType::AllPass, 0.0, 1000.0, kRate, std::sqrt(0.5));
    ZFilterSectionState state;
    std::vector<float> reference(input.size());
    ZVectorKernels::Biquad(&allPass, &state, input.data(), reference.data(), int32_t(input.size()));
    EXPECT_LT(MaxDifference(sum, reference), 1e-4);
    EXPECT_NEAR(filters.GetLowPass(0).sections[0].quality, std::sqrt(0.5), 1e-9);
}

TEST_F(ZAnalogCrossoverTest, LaterBandsContinueTheAllPassChain)
{
    // Four bands: band 3 = HP2 . AP1 . AP0 applied to the input.
    ZAnalogCrossover filters;
    filters.Design(4, kLimits[4], kRate, 4);
    const std::vector<float> input = Noise(3000, 6);
    const auto bands = Bands(filters, input, {1000, 1000, 1000});
    std::vector<float> chain = input;
    ZFilterSectionState states[4][5] = {};
    for (int32_t j = 0; j < 2; ++j)
    {
        ZFilterCascade ap = filters.GetAllPass(j);
        ZVectorKernels::BiquadCascade(ap.sections, states[j], ap.count, chain.data(), chain.data(), 3000, false);
    }
    ZFilterCascade hp = filters.GetHighPass(2);
    ZVectorKernels::BiquadCascade(hp.sections, states[2], hp.count, chain.data(), chain.data(), 3000, false);
    ZVectorKernels::BiquadCascade(hp.sections, states[3], hp.count, chain.data(), chain.data(), 3000, false);
    EXPECT_LT(MaxDifference(bands[3], chain), 1e-5);
}

TEST_F(ZAnalogCrossoverTest, FrequencyRedesignKeepsHistoryAndBandCountChangeZeroesIt)
{
    ZAnalogCrossover filters;
    filters.Reserve(6);
    filters.Design(3, kLimits[3], kRate, 3);
    ZCrossoverBank bank;
    bank.PrepareWork(512);
    const std::vector<float> input = Noise(512, 1);
    std::vector<float> out(512);
    for (int32_t v = 0; v < 3; ++v)
        filters.ProcessBand(bank, v, input.data(), out.data(), 512);
    const double limits[2] = {300.0, 3000.0};
    // A redesign at the same band count and a block after it allocate nothing.
    EXPECT_REALTIME_SAFE(filters.Design(3, limits, kRate, 3));
    EXPECT_NE(bank.Stage(4 * 1 * 3).sections[0].y1, 0.0);
    EXPECT_REALTIME_SAFE(for (int32_t v = 0; v < 3; ++v) filters.ProcessBand(bank, v, input.data(), out.data(), 512));
    filters.Design(4, kLimits[4], kRate, 3);
    bank.SetBandCount(4);
    for (int32_t i = 0; i < bank.GetStageCount(); ++i)
        ASSERT_EQ(bank.Stage(i).sections[0].y1, 0.0);
}

TEST_F(ZAnalogCrossoverTest, OneBandPassesTheInputAndDesignClampsItsArguments)
{
    ZAnalogCrossover filters;
    filters.Design(1, nullptr, kRate, 3);
    const std::vector<float> input = Noise(256, 2);
    std::vector<float> out(256);
    ZCrossoverBank bank;
    filters.ProcessBand(bank, 0, input.data(), out.data(), 256);
    EXPECT_EQ(out, input);
    // A slope outside the list is clamped, limits outside the audio range too.
    const double wild = 1e6;
    filters.Design(2, &wild, kRate, 42);
    EXPECT_EQ(filters.GetSlope(), 7);
    EXPECT_LT(filters.GetLowPass(0).sections[0].frequency, 0.5 * kRate);
}

// Split-invariant, every band and every slope gives the same samples however the blocks are cut, with this
// processor's kernels and with the SSE2 build (whose sections step two samples at a time and round differently for
// a block that ends inside such a step), and the samples of the vectorised path to within a few last bits.
TEST_F(ZAnalogCrossoverTest, SplitInvariantBandsDoNotDependOnTheBlocks)
{
    const std::vector<float> input = Noise(4000, 5);
    for (int32_t level : {GetCPUFeatureLevel(), 0})
    {
        SCOPED_TRACE(testing::Message() << "kernel level " << level);
        for (int32_t k = 0; k < ZVectorKernels::kSlotCount; ++k)
            ZVectorKernels::SlotInfo(k)->bind(level);
        for (int32_t slope = 0; slope <= 7; ++slope)
            for (int32_t n = 2; n <= 6; ++n)
            {
                SCOPED_TRACE(testing::Message() << "slope " << slope << ", bands " << n);
                ZAnalogCrossover filters;
                filters.Design(n, kLimits[n], kRate, slope);
                filters.SetSplitInvariant(true);
                EXPECT_TRUE(filters.IsSplitInvariant());
                const auto whole = Bands(filters, input, {4000});
                for (const std::vector<int32_t>& blocks :
                     {std::vector<int32_t>(4000, 1), std::vector<int32_t>(2000, 2), RandomSplit(4000, 37, 2),
                      RandomSplit(4000, 1000, 8), RandomSplit(4000, 7, 3)})
                {
                    const auto split = Bands(filters, input, blocks);
                    for (size_t v = 0; v < whole.size(); ++v)
                        ASSERT_EQ(MaxDifference(whole[v], split[v]), 0.0) << "band " << v;
                }
                ZAnalogCrossover vectorised;
                vectorised.Design(n, kLimits[n], kRate, slope);
                const auto reference = Bands(vectorised, input, {4000});
                for (size_t v = 0; v < whole.size(); ++v)
                    EXPECT_LT(MaxDifference(whole[v], reference[v]), 1e-5) << "band " << v;
            }
    }
    ZVectorKernels::Prepare();
}

// Two channels' bands at once give each channel's ProcessBand samples exactly, for every slope and band count
// (the lowest two bands of two at slopes 3 and up in one pass), split invariant or not, at the processor's kernel
// level and the SSE2 build's, in blocks of many lengths, with the last band written over its channel's input; the
// pair allocates nothing.
TEST_F(ZAnalogCrossoverTest, BandPairsGiveEachChannelsBands)
{
    const int32_t total = 1500;
    const std::vector<float> xa = Noise(total, 7), xb = Noise(total, 8);
    const std::vector<int32_t> blocks = RandomSplit(total, 70, 4);
    for (int32_t level : {GetCPUFeatureLevel(), 0})
    {
        for (int32_t k = 0; k < ZVectorKernels::kSlotCount; ++k)
            ZVectorKernels::SlotInfo(k)->bind(level);
        for (bool invariant : {false, true})
            for (int32_t slope = 0; slope < kCrossoverSlopeCount; ++slope)
                for (int32_t n = 2; n <= 4; ++n)
                {
                    SCOPED_TRACE(testing::Message() << "level " << level << ", invariant " << invariant << ", slope "
                                                    << slope << ", bands " << n);
                    ZAnalogCrossover filters;
                    filters.Design(n, kLimits[n], kRate, slope);
                    filters.SetSplitInvariant(invariant);
                    ZCrossoverBank a, b, ra, rb;
                    a.PrepareWork(total), b.PrepareWork(total);  // the owner's set-up
                    std::vector<std::vector<float>> expectA{size_t(n), std::vector<float>(size_t(total))},
                        expectB = expectA, gotA = expectA, gotB = expectA;
                    std::vector<float> ia = xa, ib = xb;
                    testsupport::RealtimeCounts counts;
                    int32_t at = 0;
                    for (int32_t length : blocks)
                    {
                        for (int32_t v = 0; v < n; ++v)
                        {
                            filters.ProcessBand(ra, v, xa.data() + at, expectA[size_t(v)].data() + at, length);
                            filters.ProcessBand(rb, v, xb.data() + at, expectB[size_t(v)].data() + at, length);
                        }
                        testsupport::RealtimeScope scope;
                        for (int32_t v = 0; v < n; ++v)
                        {
                            const bool last = v + 1 == n;
                            filters.ProcessBandPair(a, b, v, ia.data() + at, ib.data() + at,
                                                    (last ? ia : gotA[size_t(v)]).data() + at,
                                                    (last ? ib : gotB[size_t(v)]).data() + at, length);
                        }
                        const testsupport::RealtimeCounts c = scope.Counts();
                        counts.allocations += c.allocations, counts.frees += c.frees;
                        counts.blockingLocks += c.blockingLocks;
                        at += length;
                    }
                    EXPECT_TRUE(counts.Clean()) << counts;
                    gotA[size_t(n - 1)] = ia, gotB[size_t(n - 1)] = ib;
                    for (size_t v = 0; v < size_t(n); ++v)
                    {
                        ASSERT_EQ(gotA[v], expectA[v]) << "band " << v;
                        ASSERT_EQ(gotB[v], expectB[v]) << "band " << v;
                    }
                }
    }
    ZVectorKernels::Prepare();
}

// A band beyond the design (an owner whose band count moved ahead of the redesign) comes out silent, whatever
// the slope, and reads nothing outside the design.
TEST_F(ZAnalogCrossoverTest, ABandBeyondTheDesignIsSilent)
{
    const std::vector<float> input = Noise(256, 3);
    const double limits[2] = {300.0, 3000.0};
    for (int32_t slope = 0; slope < kCrossoverSlopeCount; ++slope)
    {
        SCOPED_TRACE(slope);
        ZAnalogCrossover filters;
        filters.Design(3, limits, kRate, slope);
        ZCrossoverBank bank;
        for (int32_t band : {3, 5, -1})
        {
            std::vector<float> out(256, 1.0f);
            filters.ProcessBand(bank, band, input.data(), out.data(), 256);
            EXPECT_EQ(out, std::vector<float>(256, 0.0f)) << band;
            std::vector<float> chain(256, 1.0f);
            filters.RunBandChain(bank, band, input.data(), chain.data(), 256);
            EXPECT_EQ(chain, std::vector<float>(256, 0.0f)) << band;
        }
    }
}

// The bands read their sections and states from lists kept at design: reserving room after a design (the designs
// move) and designing other counts and slopes leave every band's samples those of a crossover designed once.
TEST_F(ZAnalogCrossoverTest, BandsAfterReservingAndRedesigningAreThoseOfAFreshDesign)
{
    const std::vector<float> input = Noise(1500, 9);
    for (int32_t count = 2; count <= 6; ++count)
        for (int32_t slope = 0; slope < kCrossoverSlopeCount; ++slope)
        {
            ZAnalogCrossover moved;
            moved.Design(6, kLimits[6], kRate, 7);
            moved.Design(count, kLimits[count], kRate, slope);
            moved.Reserve(kMaxCrossoverBands);
            ZAnalogCrossover fresh;
            fresh.Design(count, kLimits[count], kRate, slope);
            const auto a = Bands(moved, input, {64, 700, 736});
            const auto b = Bands(fresh, input, {64, 700, 736});
            ASSERT_EQ(a.size(), b.size());
            for (size_t v = 0; v < a.size(); ++v)
                EXPECT_EQ(a[v], b[v]) << count << " bands, slope " << slope << ", band " << v;
            // The chains without compensation, from the same lists.
            ZCrossoverBank bank;
            ZCrossoverBank other;
            std::vector<float> x(input.size()), y(input.size());
            for (int32_t v = 0; v < count; ++v)
            {
                moved.RunBandChain(bank, v, input.data(), x.data(), int32_t(input.size()));
                fresh.RunBandChain(other, v, input.data(), y.data(), int32_t(input.size()));
                EXPECT_EQ(x, y) << count << " bands, slope " << slope << ", chain " << v;
            }
        }
}
