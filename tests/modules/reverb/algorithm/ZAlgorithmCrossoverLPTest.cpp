/*
 * Checks the linear-phase crossover from its smallest part upwards: the partitioned FFT filter and
 * the sample queue on their own, then the whole node with its parsed text, kernels, latency and
 * summed output. The node tests parse a text, configure channel 0 and feed a unit impulse, because
 * the impulse response shows delay, flatness and band split at once. Configure has to come first,
 * since the delay reads 0 before it. Output blocks are compared across different block lengths,
 * and Reset must bring back the starting state.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmCrossoverLP.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>

using namespace nodetest;

namespace
{
// Runs in place on channel 0 and shortens the last block: n = 8192 with block = 333 ends on a
// block of 200. Needs n of at least 1 for the impulse and a positive block, or the loop would not
// advance.
std::vector<float> Impulse(ZAlgorithmNode& node, int32_t n, int32_t block)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[0] = 1.0f;
    for (int32_t done = 0; done < n; done += block)
        node.ProcessChannel(0, x.data() + done, x.data() + done, std::min(block, n - done));
    return x;
}
}

TEST(ZFFTFilterDoubleTest, UnitImpulseGivesTheKernelAfterNSamplesWhateverTheBlocks)
{
    ZFFTFilterDouble filter;
    filter.ResizeKernel(64);
    // A kernel with no symmetry, so that a reversed or shifted result could not pass for the right
    // one.
    for (int32_t i = 0; i < 64; ++i)
        filter.Kernel()[i] = std::sin(0.3 * i) / (1.0 + i);
    // The spectrum is made from the kernel values, so this comes after they are filled in; the FFT
    // is twice the kernel length, 128 for 64.
    filter.PrepareSpectrum();
    EXPECT_EQ(filter.GetFFTLength(), 128);
    // One sample at a time, a length that does not divide 64, exactly one partition, and a block
    // longer than the whole signal, which std::min cuts to 400.
    for (int32_t block : {1, 7, 64, 500})
    {
        SCOPED_TRACE(block);
        ZFilterStage stage;
        filter.PrepareStage(stage, 512);
        std::vector<double> x(400, 0.0), y(400, 0.0);
        x[0] = 1.0;
        for (int32_t done = 0; done < 400; done += block)
        {
            const int32_t n = std::min(block, 400 - done);
            filter.Process(stage, x.data() + done, y.data() + done, n);
        }
        // The filter delays by its kernel length, so the first 64 outputs are exact zeros, the
        // kernel fills samples 64 to 127 and nothing follows.
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(y[size_t(i)], 0.0);
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_NEAR(y[size_t(64 + i)], filter.Kernel()[i], 1e-12);
        for (int32_t i = 128; i < 400; ++i)
            ASSERT_NEAR(y[size_t(i)], 0.0, 1e-12);
    }
    // Against a direct convolution of noise, in place.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(1000);
    for (double& v : x)
        v = u(random);
    std::vector<double> y = x;
    ZFilterStage stage;
    filter.PrepareStage(stage, 1024);
    // The cut at 300 falls inside a partition (300 = 4 x 64 + 44), so the stage has to carry a
    // partly filled block into the second call.
    filter.Process(stage, y.data(), y.data(), 300);
    filter.Process(stage, y.data() + 300, y.data() + 300, 700);
    for (int32_t i = 64; i < 1000; i += 13)
    {
        double sum = 0.0;
        // The delay of 64 is part of the sum: y[i] takes x[i - 64 - k], and the second condition
        // stops before the start of the signal.
        for (int32_t k = 0; k < 64 && i - 64 - k >= 0; ++k)
            sum += filter.Kernel()[k] * x[size_t(i - 64 - k)];
        ASSERT_NEAR(y[size_t(i)], sum, 1e-10) << i;
    }
}

TEST(ZFFTFilterDoubleTest, QueueKeepsOrderAcrossWrapsAndGrowth)
{
    ZDoubleFifo fifo;
    std::vector<double> out(64);
    double next = 0.0, expected = 0.0;
    for (int32_t round = 0; round < 50; ++round)
    {
        // Writes 1 to 23 values and reads 1 to 19, capped at what the queue will hold after the
        // write. More goes in than comes out on average, so the fill level climbs while the
        // positions move on.
        const int32_t in = 1 + (round * 7) % 23, take = std::min(fifo.GetCount() + in, 1 + (round * 5) % 19);
        std::vector<double> values(static_cast<size_t>(in));
        for (double& v : values)
            v = next++;
        fifo.Write(values.data(), in);
        fifo.Read(out.data(), take);
        for (int32_t i = 0; i < take; ++i)
            ASSERT_EQ(out[size_t(i)], expected++);
    }
    fifo.WriteValue(-1.0, 3);
    // Values are consecutive numbers, so next - expected is exactly what was written and not yet
    // read.
    EXPECT_EQ(fifo.GetCount(), int32_t(next - expected) + 3);
}

TEST(ZAlgorithmCrossoverLPTest, TextAndKernelLengths)
{
    auto node = Make<ZAlgorithmCrossoverLP>("crossoverlp(6)");
    // A slope of 6 is raised to 12, the lowest this node takes; 200 further down is cut to 120.
    EXPECT_EQ(node->GetSlope(), 12);
    EXPECT_EQ(node->GetKernelLength(), 512);
    // The empty second item gives the shortest kernel, 64, and still counts as an item, so 300 is
    // the first frequency.
    auto empty = Make<ZAlgorithmCrossoverLP>("crosslp(24;;300)");
    EXPECT_EQ(empty->GetKernelLength(), 64);
    EXPECT_DOUBLE_EQ(empty->GetFrequency(0), 300.0);
    EXPECT_EQ(Make<ZAlgorithmCrossoverLP>("crosslp(200;20000)")->GetSlope(), 120);
    EXPECT_EQ(Make<ZAlgorithmCrossoverLP>("crosslp(200;20000)")->GetKernelLength(), 8192);
    EXPECT_EQ(Make<ZAlgorithmCrossoverLP>("crosslp(24;10)")->GetKernelLength(), 64);
    const struct
    {
        int32_t kernel;
        double rate;
        // The kernel length is scaled by rate / 48000 and goes to the nearest power of two: 512 at
        // 44100 Hz is 470.4 and gives 512, at 32000 Hz it is 341.3 and gives 256. 384 lies midway
        // between 256 and 512 and goes down.
        int32_t n;
    } cases[] = {{512, 48000.0, 512},   {512, 44100.0, 512}, {512, 88200.0, 1024}, {512, 96000.0, 1024},
                 {512, 192000.0, 2048}, {512, 32000.0, 256}, {384, 48000.0, 256},  {700, 48000.0, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(ZAlgorithmCrossoverLP::KernelLengthFor(c.kernel, c.rate), c.n) << c.kernel << " " << c.rate;
}

TEST(ZAlgorithmCrossoverLPTest, SymmetricKernelsShareALatencyOfThreeHalvesN)
{
    auto node = Make<ZAlgorithmCrossoverLP>("crossoverlp(48;2048;500;4000)[l(0);l(0);l(0)]");
    auto context = Context(algotest::Settings());
    EXPECT_EQ(node->GetDelay(0), 0);
    node->Configure(0, *context);
    // 2048 samples of filter delay plus 1024 to the centre of the symmetric kernel.
    EXPECT_EQ(node->GetDelay(0), 3072);
    const ZLinearPhaseBands& bands = node->GetBands();
    ASSERT_EQ(bands.GetBandCount(), 3);
    for (int32_t b = 0; b < 3; ++b)
    {
        const double* k = bands.Filter(b).Kernel();
        // Index 0 has no partner, as its mirror would be 2048, one past the end; the loop
        // therefore stops at 1023.
        for (int32_t j = 1; j < 1024; ++j)
            ASSERT_NEAR(k[1024 + j], k[1024 - j], 1e-12) << b << " " << j;
    }
    // Unchanged bands add up to the input delayed by 3N/2, up to the truncation of the band responses.
    const std::vector<float> h = Impulse(*node, 8192, 333);
    for (int32_t i = 0; i < 8192; ++i)
    {
        if (i != 3072)
        {
            ASSERT_NEAR(h[size_t(i)], 0.0f, 0.01f) << i;
        }
    }
    EXPECT_NEAR(h[3072], 1.0f, 0.02f);
    for (double f : {100.0, 1000.0, 5000.0, 15000.0})
    {
        std::complex<double> sum;
        for (size_t i = 0; i < h.size(); ++i)
            sum += double(h[i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * double(i) / 48000.0);
        // A pure delay changes phase only, so the magnitude of the sum has to be 0 dB at each
        // probe frequency.
        EXPECT_NEAR(20.0 * std::log10(std::abs(sum)), 0.0, 0.2) << f;
    }
    // After Reset every band again starts with N zeros: the same response.
    node->Reset();
    // Compared exactly although the blocks are 1024 here and 333 above: the output must not depend
    // on the block length.
    EXPECT_EQ(Impulse(*node, 8192, 1024), h);
    std::vector<float> x = Sine(440.0, 2048);
    EXPECT_REALTIME_SAFE(node->ProcessChannel(0, x.data(), x.data(), 2048));
}

TEST(ZAlgorithmCrossoverLPTest, OneChildHasNoDelayAndSplitsAreFlat)
{
    auto single = Make<ZAlgorithmCrossoverLP>("crossoverlp(24;512)[l(0)]");
    auto context = Context(algotest::Settings());
    single->Configure(0, *context);
    // With a single band there is nothing to split, so the kernel of 512 in the text adds no
    // latency and the samples pass bit for bit.
    EXPECT_EQ(single->GetDelay(0), 0);
    std::vector<float> x = Sine(100.0, 256), y(256);
    single->ProcessChannel(0, x.data(), y.data(), 256);
    EXPECT_EQ(x, y);
    // Two children and no frequencies: one split at 20 x sqrt(1000) Hz; the low band alone is its low-pass.
    auto split = Make<ZAlgorithmCrossoverLP>("crossoverlp(24;1024)[l(0);l(-100)]");
    split->Configure(0, *context);
    // The geometric mean of 20 and 20000 Hz, about 632.5 Hz.
    EXPECT_NEAR(split->GetFrequency(0), 20.0 * std::sqrt(1000.0), 1e-9);
    const std::vector<float> h = Impulse(*split, 8192, 1024);
    auto level = [&](double f)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < h.size(); ++i)
            sum += double(h[i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * double(i) / 48000.0);
        return 20.0 * std::log10(std::abs(sum));
    };
    EXPECT_NEAR(level(100.0), 0.0, 0.1);
    // Both bands have half the amplitude at the split, 20 x log10(0.5) = -6.02 dB, so that in
    // phase they add up to 1.
    EXPECT_NEAR(level(20.0 * std::sqrt(1000.0)), -6.02, 0.3);
    EXPECT_LT(level(8000.0), -40.0);
}
