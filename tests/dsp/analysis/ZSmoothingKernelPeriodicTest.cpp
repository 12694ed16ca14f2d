// One waveform period smoothed by a kernel: the wrap-around work buffer, the direct and the FFT convolution
// against a double-precision circular reference, their agreement, the one-tap copy, and a realtime-safe pass
// after the kernel was reserved.
#include "library/dsp/analysis/ZSpectrumSmoother.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace periodickerneltest
{
using dsptest::Noise;

class ZSmoothingKernelPeriodicTest : public dsptest::DspTest
{
};

// out[k] = sum over t of w[t] x[(k + t - h) mod L] in double precision, w the kernel's own weights.
std::vector<double> CircularReference(const std::vector<float>& x, const ZSmoothingKernel& kernel)
{
    const int32_t n = int32_t(x.size());
    const int32_t h = kernel.GetHalfWidth();
    std::vector<double> out(x.size());
    for (int32_t k = 0; k < n; ++k)
    {
        double acc = 0.0;
        for (int32_t t = 0; t <= 2 * h; ++t)
            acc += double(kernel.GetWeights()[t]) * double(x[size_t(((k + t - h) % n + n) % n)]);
        out[size_t(k)] = acc;
    }
    return out;
}

TEST_F(ZSmoothingKernelPeriodicTest, TheWorkBufferWrapsThePeriodAround)
{
    ZSmoothingKernel kernel(2.0);
    ASSERT_EQ(kernel.GetHalfWidth(), 2);
    const std::vector<float> x = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<float> work(12, -1.0f);
    kernel.GatherInput(x.data(), work.data(), 8, 12);
    EXPECT_EQ(work, (std::vector<float>{6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
    // The first output mixes x6, x7, x0, x1, x2; the last x5, x6, x7, x0, x1.
    std::vector<float> out(8);
    kernel.ConvolveDirect(out.data(), work.data(), 8);
    const float* w = kernel.GetWeights();
    EXPECT_NEAR(out[0], w[0] * 6 + w[1] * 7 + w[2] * 0 + w[3] * 1 + w[4] * 2, 1e-6);
    EXPECT_NEAR(out[7], w[0] * 5 + w[1] * 6 + w[2] * 7 + w[3] * 0 + w[4] * 1, 1e-6);
}

// Both paths against the circular reference and against each other, for kernels on both sides of the FFT
// threshold and period lengths of the analyser and of the generator.
TEST_F(ZSmoothingKernelPeriodicTest, DirectAndFFTPathsAgreeWithTheCircularReference)
{
    for (const int32_t length : {1024, 8192})
        for (const double width : {2.0, 30.0, 31.0, 64.5, 256.0})
        {
            SCOPED_TRACE(testing::Message() << length << " " << width);
            const std::vector<float> x = Noise(size_t(length), uint32_t(length + int32_t(width)), 1.0f);
            ZSmoothingKernel kernel(width);
            std::vector<float> direct(x.size()), fft(x.size()), inPlace = x;
            kernel.ApplyPeriodic(x.data(), direct.data(), length, false);
            kernel.ApplyPeriodic(x.data(), fft.data(), length, true);
            kernel.ApplyPeriodic(inPlace.data(), inPlace.data(), length, true);
            const std::vector<double> expected = CircularReference(x, kernel);
            double worst = 0.0;
            for (size_t k = 0; k < x.size(); ++k)
            {
                ASSERT_NEAR(direct[k], expected[k], 1e-6) << k;
                ASSERT_NEAR(fft[k], expected[k], 1e-6) << k;
                ASSERT_EQ(inPlace[k], fft[k]) << k;
                worst = std::max(worst, std::fabs(double(direct[k]) - double(fft[k])));
            }
            EXPECT_LE(worst, 1e-6);
        }
}

TEST_F(ZSmoothingKernelPeriodicTest, AOneTapKernelCopiesThePeriod)
{
    ZSmoothingKernel kernel(1.0);
    const std::vector<float> x = Noise(64, 9, 1.0f);
    std::vector<float> out(64, 0.0f);
    kernel.ApplyPeriodic(x.data(), out.data(), 64, true);
    EXPECT_EQ(out, x);
}

// Reserved for the widest kernel, every narrower kernel and the FFT path run without allocating.
TEST_F(ZSmoothingKernelPeriodicTest, AReservedKernelSmoothsRealtimeSafe)
{
    ZSmoothingKernel kernel(1.0);
    kernel.Reserve(256, 8192, true);
    std::vector<float> x = Noise(8192, 4, 1.0f);
    kernel.Build(256.0, 0.0);
    kernel.ApplyPeriodic(x.data(), x.data(), 8192, true);  // binds the lazily bound kernels outside the probe
    EXPECT_REALTIME_SAFE(for (const double width
                              : {200.0, 31.0, 12.0, 2.5, 256.0}) {
        kernel.Build(width, 0.0);
        kernel.ApplyPeriodic(x.data(), x.data(), 8192, true);
    });
    for (float v : x)
        ASSERT_TRUE(std::isfinite(v));
}
}  // namespace periodickerneltest
