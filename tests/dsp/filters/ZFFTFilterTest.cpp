/*
 * Checks an FFT convolution filter against results worked out in the time domain: a pure delay, a
 * direct convolution sum, the sinc formula and sums of kernels. A test that runs audio first
 * writes or designs a kernel, then calls UpdateSpectrum, then calls Process with a separate state
 * that carries the signal history between blocks. The filter goes into Process as const, so two
 * states can run through one filter without disturbing each other.
 */
#include "library/dsp/filters/ZFFTFilter.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dsptest;

class ZFFTFilterTest : public DspTest
{
};

namespace
{
// The state is the caller's and is carried from block to block, so a history lost at a block
// boundary shows up in the output.
std::vector<float> Filtered(const ZFFTFilter& filter, ZFFTFilterState& state, const std::vector<float>& input,
                            const std::vector<int32_t>& blocks)
{
    return RunInBlocks(input, blocks,
                       [&](const float* in, float* out, int32_t n) { filter.Process(state, in, out, n); });
}
}

TEST_F(ZFFTFilterTest, AUnitImpulseKernelDelaysByHalfTheFFTSize)
{
    ZFFTFilter filter;
    filter.SetKernelLength(33);
    // Kernel() is read-only, hence the cast. The tap has to be written before UpdateSpectrum,
    // which takes the kernel over into the spectrum.
    const_cast<float*>(filter.Kernel())[0] = 1.0f;
    filter.UpdateSpectrum();
    EXPECT_EQ(filter.GetFFTSize(), 64);
    const std::vector<float> input = Noise(1000, 11);
    // Half the FFT size is 32, so 31, 32 and 33 end just before, on and just after that boundary,
    // 1 and 7 reach it in small steps and 200 spans it several times.
    for (int32_t block : {1, 7, 31, 32, 33, 200})
    {
        ZFFTFilterState state;
        std::vector<int32_t> blocks;
        // The last block is cut to what remains: with 7 there are 142 full blocks, 994 samples,
        // and then one of 6.
        for (int32_t done = 0; done < 1000; done += block)
            blocks.push_back(std::min(block, 1000 - done));
        const std::vector<float> out = Filtered(filter, state, input, blocks);
        // The impulse sits on tap 0 and adds no delay of its own, so the 32 samples come from the
        // block processing alone.
        for (int32_t i = 0; i < 1000; ++i)
            ASSERT_NEAR(out[size_t(i)], i < 32 ? 0.0f : input[size_t(i - 32)], 1e-5f) << block << " at " << i;
    }
}

TEST_F(ZFFTFilterTest, MatchesTheDirectConvolutionForAnyBlockSplit)
{
    ZFFTFilter filter;
    filter.DesignLowPass(3000.0, 48000.0, 128, -1.0, true);
    filter.UpdateSpectrum();
    const int32_t length = filter.GetKernelLength();
    EXPECT_EQ(length, 129);
    EXPECT_EQ(filter.GetFFTSize(), 256);
    // The sum is 385 and the integer division gives 192: 64 samples to the kernel's centre tap
    // plus 128 for half the FFT size.
    EXPECT_EQ(filter.GetLatency(), (129 + 256) / 2);
    const std::vector<float> input = Noise(4000, 12);
    const int32_t h = filter.GetFFTSize() / 2;
    std::vector<double> direct(4000, 0.0);
    // The j <= t bound treats the input before sample 0 as silence, which matches a fresh filter
    // state.
    for (int32_t t = 0; t < 4000; ++t)
        for (int32_t j = 0; j < length && j <= t; ++j)
            direct[size_t(t)] += double(filter.Kernel()[j]) * input[size_t(t - j)];
    ZFFTFilterState a, b;
    const std::vector<float> whole = Filtered(filter, a, input, {4000});
    const std::vector<float> split = Filtered(filter, b, input, RandomSplit(4000, 300, 13));
    // Output t corresponds to direct[t - h], so the comparison starts at h = 128, where that index
    // reaches 0.
    for (int32_t t = h; t < 4000; ++t)
    {
        ASSERT_NEAR(whole[size_t(t)], direct[size_t(t - h)], 2e-5) << t;
        ASSERT_NEAR(split[size_t(t)], whole[size_t(t)], 2e-6) << t;
    }
}

TEST_F(ZFFTFilterTest, TheLowPassKernelIsAWindowedSinc)
{
    ZFFTFilter filter;
    filter.DesignLowPass(1000.0, 48000.0, 100, -1.0, false);
    const float* h = filter.Kernel();
    EXPECT_EQ(filter.GetKernelLength(), 101);
    EXPECT_FLOAT_EQ(h[50], float(2.0 * 1000.0 / 48000.0));
    // Three taps from the centre the ideal low-pass is sin(pi * 0.125) / (3 * pi), about 0.0406,
    // against 0.0417 at the centre.
    EXPECT_FLOAT_EQ(h[53], float(std::sin(std::numbers::pi * (2000.0 / 48000.0) * 3.0) / (std::numbers::pi * 3.0)));
    EXPECT_EQ(h[47], h[53]);
    filter.DesignLowPass(1000.0, 48000.0, 100, -1.0, true);
    // The odd-length Kaiser window peaks half a tap after the centre tap.
    EXPECT_NEAR(filter.Kernel()[50] / float(2.0 * 1000.0 / 48000.0), 1.0f, 1e-3f);
    EXPECT_LT(filter.Kernel()[50], float(2.0 * 1000.0 / 48000.0));
}

TEST_F(ZFFTFilterTest, HybridLimitsTheDesignedTaps)
{
    ZFFTFilter filter;
    filter.DesignLowPass(10000.0, 48000.0, 2048, 10000.0, true);
    EXPECT_EQ(filter.GetWindowedLength(), 61);
    EXPECT_EQ(filter.GetKernelLength(), 2049);
    // The 61 taps reach 30 to each side of the centre at 1024, so offset 31 is cleared and 29 is
    // kept. The sinc itself is not zero at offset 31, so the zero there comes from the limit.
    EXPECT_EQ(filter.Kernel()[1024 + 31], 0.0f);
    EXPECT_NE(filter.Kernel()[1024 + 29], 0.0f);
}

TEST_F(ZFFTFilterTest, ComplementsAddUpToADelayedImpulse)
{
    ZFFTFilter low, high;
    low.DesignLowPass(2000.0, 48000.0, 256, -1.0, true);
    high.DesignLowPass(2000.0, 48000.0, 256, -1.0, true);
    high.InvertToHighPass();
    // The high-pass is a unit impulse on the centre tap, 256 / 2 = 128, minus the low-pass, so the
    // pair sums to that impulse.
    for (int32_t i = 0; i < low.GetKernelLength(); ++i)
        EXPECT_NEAR(low.Kernel()[i] + high.Kernel()[i], i == 128 ? 1.0f : 0.0f, 1e-6f) << i;
    // The low-pass times the complement of itself is a band of nothing but the transition.
    low.UpdateSpectrum();
    ZFFTFilter lowCopy;
    lowCopy.DesignLowPass(2000.0, 48000.0, 256, -1.0, true);
    low.MultiplyByComplement(lowCopy);
    double dc = 0.0;
    // The sum of the taps is the kernel's response at DC, the value that the first spectrum entry
    // is compared with below.
    for (int32_t i = 0; i < lowCopy.GetKernelLength(); ++i)
        dc += lowCopy.Kernel()[i];
    EXPECT_NEAR(low.Spectrum()[0], dc * (1.0 - dc), 1e-6) << "at DC: the low-pass times its complement";
    EXPECT_NEAR(dc, 1.0, 1e-3);
}

TEST_F(ZFFTFilterTest, APreparedStateAllocatesNothing)
{
    ZFFTFilter filter;
    filter.DesignLowPass(5000.0, 48000.0, 512, -1.0, true);
    filter.UpdateSpectrum();
    ZFFTFilterState state;
    state.Prepare(filter, 4096);
    const std::vector<float> input = Noise(4096, 14);
    std::vector<float> out(4096);
    EXPECT_REALTIME_SAFE(filter.Process(state, input.data(), out.data(), 4096));
    EXPECT_REALTIME_SAFE(filter.Process(state, input.data(), out.data(), 100));
    // Reset has to keep the buffers that Prepare made, or the next full-length block would
    // allocate.
    state.Reset();
    EXPECT_REALTIME_SAFE(filter.Process(state, input.data(), out.data(), 4096));
}
