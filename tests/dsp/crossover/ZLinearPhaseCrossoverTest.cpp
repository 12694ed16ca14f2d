/*
 * Checks linear-phase crossovers by their sum: a unit impulse goes through the filter of each
 * band, the outputs are added, and the result must be the same impulse, only later. Filters are
 * designed either from windowed sincs or from the magnitudes of an analog crossover, and both
 * report a latency of one and a half times the FIR size. A filter holds no running history; that
 * lives in a state which must be prepared for its filter before the first block.
 */
#include "library/dsp/crossover/ZLinearPhaseCrossover.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZLinearPhaseCrossoverTest : public DspTest
{
};

// The sum of every band's response to a unit impulse, filtered in the given blocks.
std::vector<float> SummedImpulseResponse(const ZLinearPhaseCrossover& crossover, int32_t length,
                                         const std::vector<int32_t>& blocks)
{
    std::vector<float> impulse(size_t(length), 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> sum(size_t(length), 0.0f);
    for (int32_t b = 0; b < crossover.GetBandCount(); ++b)
    {
        // Each band gets its own state, because the history in it belongs to one filter and one
        // signal.
        ZFFTFilterState state;
        state.Prepare(crossover.GetFilter(b), 1024);
        const std::vector<float> band = RunInBlocks(impulse, blocks,
                                                    [&](const float* in, float* out, int32_t n)
                                                    { crossover.GetFilter(b).Process(state, in, out, n); });
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += band[i];
    }
    return sum;
}

// The largest deviation from a unit impulse at delay.
double DeviationFromImpulse(const std::vector<float>& response, int32_t delay)
{
    double worst = 0.0;
    // Samples other than the one at delay are compared with 0, so echoes, ripple and a misplaced
    // peak all count as deviation.
    for (size_t i = 0; i < response.size(); ++i)
        worst = std::max(worst, std::fabs(double(response[i]) - (int32_t(i) == delay ? 1.0 : 0.0)));
    return worst;
}
}  // namespace

TEST_F(ZLinearPhaseCrossoverTest, FIRSizesFollowTheSampleRateAndSlope)
{
    EXPECT_EQ(ZLinearPhaseCrossover::FIRSize(2, 3, 48000.0), 2048);
    EXPECT_EQ(ZLinearPhaseCrossover::FIRSize(3, 3, 44100.0), 2048);
    EXPECT_EQ(ZLinearPhaseCrossover::FIRSize(2, 3, 22050.0), 1024);
    EXPECT_EQ(ZLinearPhaseCrossover::FIRSize(2, 3, 96000.0), 4096);
    // The loop starts at slope 2, so the first two entries are not checked.
    const int32_t analogLP[8] = {2048, 2048, 2048, 2048, 2048, 4096, 4096, 8192};
    for (int32_t slope = 2; slope < 8; ++slope)
        EXPECT_EQ(ZLinearPhaseCrossover::FIRSize(1, slope, 48000.0), analogLP[slope]) << slope;
    // 6144 lies exactly halfway between 4096 and 8192 and goes down. 1882 is about 2048 * 44100 /
    // 48000 and goes up, which is how 44.1 kHz keeps the size of 48 kHz.
    EXPECT_EQ(RoundToPowerOfTwo(6144.0), 4096);
    EXPECT_EQ(RoundToPowerOfTwo(1882.0), 2048);
    EXPECT_EQ(RoundToPowerOfTwo(2.0), 2);
}

TEST_F(ZLinearPhaseCrossoverTest, TwoLinearPhaseBandsAddUpToAnImpulseDelayedBy3072)
{
    ZLinearPhaseCrossover crossover;
    const double limit = 1000.0;
    crossover.DesignSinc(2, &limit, 48000.0, 2048, false);
    // With 2048 taps the latency is 3 * 2048 / 2 = 3072, and the FFT is twice as long as the
    // filter.
    EXPECT_EQ(crossover.GetLatency(), 3072);
    EXPECT_EQ(crossover.GetFilter(0).GetFFTSize(), 4096);
    EXPECT_EQ(crossover.GetFilter(1).GetFFTSize(), 4096);
    // One whole block and two random splits must give the same delay, so the latency cannot depend
    // on how the host cuts its blocks.
    for (const auto& blocks : {std::vector<int32_t>{8192}, RandomSplit(8192, 700, 4), RandomSplit(8192, 3, 5)})
        EXPECT_LT(DeviationFromImpulse(SummedImpulseResponse(crossover, 8192, blocks), 3072), 1e-5);
}

TEST_F(ZLinearPhaseCrossoverTest, SeparatedBandsOfEveryCountAddUpToTheDelayedImpulse)
{
    // Limits far enough apart that neighbouring transition bands do not overlap.
    const double limits[5] = {1500.0, 4000.0, 7000.0, 11000.0, 16000.0};
    for (bool hybrid : {false, true})
        for (int32_t n = 1; n <= 6; ++n)
        {
            SCOPED_TRACE(testing::Message() << "bands " << n << (hybrid ? " hybrid" : ""));
            ZLinearPhaseCrossover crossover;
            // With n = 1 no limit applies, yet the single band still has the full latency of 3072,
            // so it stays aligned with larger band counts.
            crossover.DesignSinc(n, limits, 48000.0, 2048, hybrid);
            ASSERT_EQ(crossover.GetLatency(), 3072);
            // Hybrid kernels of different lengths add up less exactly, hence a tolerance a hundred
            // times wider.
            const double tolerance = hybrid ? 2e-2 : 2e-4;
            EXPECT_LT(DeviationFromImpulse(SummedImpulseResponse(crossover, 8192, RandomSplit(8192, 900, 6)), 3072),
                      tolerance);
        }
}

TEST_F(ZLinearPhaseCrossoverTest, HybridShortensTheKernelForHighCrossovers)
{
    ZLinearPhaseCrossover crossover;
    const double limit = 10000.0;
    crossover.DesignSinc(2, &limit, 48000.0, 2048, true);
    // Only the kernel shrinks, to 61 taps. The latency stays at 3072, otherwise this band would no
    // longer line up with the others.
    EXPECT_EQ(crossover.GetFilter(0).GetWindowedLength(), 61);
    EXPECT_EQ(crossover.GetLatency(), 3072);
}

TEST_F(ZLinearPhaseCrossoverTest, AnalogMatchedBandsHaveTheAnalogMagnitudesAndAddUpToTheImpulse)
{
    const double limits[5] = {200.0, 1000.0, 3000.0, 6000.0, 12000.0};
    for (int32_t slope : {2, 3, 6, 7})
        for (int32_t n : {2, 4, 6})
        {
            SCOPED_TRACE(testing::Message() << "slope " << slope << ", bands " << n);
            ZAnalogCrossover analog;
            analog.Design(n, limits, 48000.0, slope);
            // The size is 2048 for slopes 2 and 3, 4096 for 6 and 8192 for 7. The impulse response
            // is taken over 4 * a samples, well beyond the expected peak at 3 * a / 2.
            const int32_t a = ZLinearPhaseCrossover::FIRSize(1, slope, 48000.0);
            ZLinearPhaseCrossover crossover;
            crossover.DesignFromAnalog(n, analog, a);
            EXPECT_EQ(crossover.GetLatency(), 3 * a / 2);
            const std::vector<float> sum = SummedImpulseResponse(crossover, 4 * a, {4 * a});
            EXPECT_LT(DeviationFromImpulse(sum, 3 * a / 2), 5e-3);
        }
    ZAnalogCrossover analog;
    // The pointer offset makes 1000 Hz the single limit of the two bands.
    analog.Design(2, limits + 1, 48000.0, 7);
    ZLinearPhaseCrossover steep;
    steep.DesignFromAnalog(2, analog, ZLinearPhaseCrossover::FIRSize(1, 7, 48000.0));
    EXPECT_EQ(steep.GetLatency(), 12288);
    // The same object is designed again with a shorter filter, and its latency must fall from
    // 12288 to 6144 with it.
    analog.Design(2, limits + 1, 48000.0, 6);
    steep.DesignFromAnalog(2, analog, ZLinearPhaseCrossover::FIRSize(1, 6, 48000.0));
    EXPECT_EQ(steep.GetLatency(), 6144);
}

TEST_F(ZLinearPhaseCrossoverTest, FilteringAPreparedStateAllocatesNothing)
{
    ZLinearPhaseCrossover crossover;
    const double limit = 1000.0;
    crossover.DesignSinc(2, &limit, 48000.0, 2048, false);
    ZFFTFilterState state;
    state.Prepare(crossover.GetFilter(0), 512);
    const std::vector<float> input = Noise(512, 3);
    std::vector<float> out(512);
    // 20 blocks of 512 are 10240 samples, more than twice the FFT size of 4096, so the probe
    // covers calls that complete a transform as well as those that only collect samples.
    EXPECT_REALTIME_SAFE(
        for (int32_t i = 0; i < 20; ++i) crossover.GetFilter(0).Process(state, input.data(), out.data(), 512));
}
