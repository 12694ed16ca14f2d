/*
 * Impulses, sines, constants and noise are pushed through up-sampling and down-sampling, and the
 * result is compared with the low-pass formula, the reported latency and the reported tail. The
 * oversampler holds the configuration and filters, while each channel's history and buffers live
 * in a separate state object that is reserved for the largest block before use. RoundTrip joins
 * both directions with a plain copy at the high rate, so a filter that passes a signal untouched
 * returns it unchanged. Most tests run once with the linear-phase filter and once with the IIR
 * one, since their latency, tail and accuracy differ.
 */
#include "library/dsp/oversampling/ZOversampler.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dsptest;

class ZOversamplerTest : public DspTest
{
};

namespace
{
// Powers of two only; factors 3, 5, 6 and 7 have a test of their own, because there the delay need
// not fall on a whole base-rate sample.
constexpr int32_t kFactors[] = {2, 4, 8, 16};

// Base-rate input through up-sampling, an inner copy of the up buffer and down-sampling, block by block.
std::vector<float> RoundTrip(ZOversampler& os, ZOversamplerChannelState& state, const std::vector<float>& input,
                             const std::vector<int32_t>& blocks)
{
    return RunInBlocks(input, blocks,
                       [&](const float* in, float* out, int32_t n)
                       {
                           // Up-sampling fills n * factor samples of the up buffer, while
                           // down-sampling reads the separate high-rate buffer. Without the copy
                           // between them the output would not depend on the input.
                           os.Upsample(state, in, n);
                           std::copy_n(state.UpBuffer(), n * os.GetFactor(), state.HighRateBuffer());
                           os.Downsample(state, out, n, false);
                       });
}

// This overload runs a fresh channel. The state is reserved for the largest block, and the last
// block takes what is left: 22050 samples in blocks of 512 make 43 full blocks and one of 34.
std::vector<float> RoundTrip(ZOversampler& os, const std::vector<float>& input, int32_t block = 512)
{
    ZOversamplerChannelState state;
    os.Reserve(state, block);
    os.ResetChannel(state);
    std::vector<int32_t> blocks;
    for (int32_t done = 0; done < int32_t(input.size()); done += block)
        blocks.push_back(std::min<int32_t>(block, int32_t(input.size()) - done));
    return RoundTrip(os, state, input, blocks);
}

// The magnitude of one pass of the IIR low-pass: a 20th-order Butterworth through the bilinear transform.
double ButterworthPassDb(double f, double rate, int32_t factor)
{
    // The cutoff scales with the base rate: 20000 Hz at 44100 Hz, about 21769 Hz at 48000 Hz.
    // Order 20 puts the power 2 * 20 = 40 on omega, and omega = 1 gives -3.01 dB. Up-sampling and
    // down-sampling each make one such pass, so a round trip counts it twice.
    const double omega = Warped(f, rate * 20000.0 / 44100.0, rate * factor);
    return -10.0 * std::log10(1.0 + std::pow(omega, 40.0));
}
}

TEST_F(ZOversamplerTest, ConfigureRedesignsOnlyOnChange)
{
    ZOversampler os;
    EXPECT_EQ(os.GetFactor(), 1);
    EXPECT_EQ(os.GetLatency(), 0);
    EXPECT_EQ(os.GetTailLength(), 0);
    EXPECT_TRUE(os.Configure(44100.0, 2, true));
    // Doubles near 44100 are about 7.3e-12 apart, so this sum is a different number from 44100.0.
    // An exact comparison would redesign the filters here; the result of false needs a tolerance.
    EXPECT_FALSE(os.Configure(44100.0 + 1e-11, 2, true));
    EXPECT_TRUE(os.Configure(44100.0, 2, false));
    // The IIR filter reports no latency, yet its ringing still counts as a tail.
    EXPECT_EQ(os.GetLatency(), 0);
    EXPECT_EQ(os.GetTailLength(), 1024);
    // Factor 1 also counts as a change, and it reports neither latency nor tail.
    EXPECT_TRUE(os.Configure(44100.0, 1, false));
    EXPECT_EQ(os.GetLatency(), 0);
    EXPECT_EQ(os.GetTailLength(), 0);
}

TEST_F(ZOversamplerTest, LinearPhaseLatencyAndTail)
{
    struct Case
    {
        double rate;
        int32_t factor;
        int32_t kernel, fft, latency, tail;
    };
    // Each row keeps the same relations: the FFT size is 2 * (kernel - 1), the tail is (kernel -
    // 1) / factor and the latency is three times the tail. For 44100 Hz at x4 that is 2 * 1024 =
    // 2048, 1024 / 4 = 256 and 3 * 256 = 768. Latency and tail count base-rate samples, which is
    // why they stay the same from x2 to x16 at one rate.
    const Case cases[] = {
        {44100.0, 2, 513, 1024, 768, 256},   {44100.0, 4, 1025, 2048, 768, 256},  {48000.0, 8, 2049, 4096, 768, 256},
        {96000.0, 2, 1025, 2048, 1536, 512}, {44100.0, 16, 4097, 8192, 768, 256}, {48000.0, 16, 4097, 8192, 768, 256},
        {88200.0, 2, 1025, 2048, 1536, 512}, {72000.0, 2, 513, 1024, 768, 256},  // c = 768: the tie takes 512
    };
    for (const Case& c : cases)
    {
        ZOversampler os;
        os.Configure(c.rate, c.factor, true);
        EXPECT_EQ(os.GetFIR().GetKernelLength(), c.kernel) << c.rate << " x" << c.factor;
        EXPECT_EQ(os.GetFIR().GetFFTSize(), c.fft);
        EXPECT_EQ(os.GetLatency(), c.latency);
        EXPECT_EQ(os.GetTailLength(), c.tail);
    }
}

TEST_F(ZOversamplerTest, AnImpulseComesBackAfterTheLatencyAndEndsWithinTheTail)
{
    for (int32_t factor : kFactors)
        for (bool linearPhase : {true, false})
        {
            ZOversampler os;
            os.Configure(44100.0, factor, linearPhase);
            std::vector<float> input(4096, 0.0f);
            input[0] = 1.0f;
            const std::vector<float> out = RoundTrip(os, input);
            const int32_t latency = os.GetLatency();
            // The peak is sought by magnitude, so a negative swing larger than the main lobe would
            // be found too.
            const auto peak =
                std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
            if (linearPhase)
            {
                EXPECT_EQ(peak - out.begin(), latency) << "x" << factor;
                // The low-pass removes the top of the impulse's spectrum, so the peak comes back a
                // little under 1.
                EXPECT_NEAR(*peak, 0.98f, 0.03f);
            }
            // The last sample allowed to sound is latency + tail. With linear phase at x2 that is
            // 768 + 256 = 1024, so silence is required from 1025 on.
            for (int32_t i = latency + os.GetTailLength() + 1; i < 4096; ++i)
                ASSERT_LT(std::fabs(out[size_t(i)]), 2e-6f)
                    << "x" << factor << " linear " << linearPhase << " at " << i;
            // A linear-phase kernel is symmetric about its centre, so the response reaches as far
            // before the latency as after it: 768 - 256 = 512 silent samples come first. The IIR
            // filter has no such lead and skips the loop.
            for (int32_t i = 0; linearPhase && i < latency - os.GetTailLength(); ++i)
                ASSERT_LT(std::fabs(out[size_t(i)]), 2e-6f) << "nothing before the kernel starts";
        }
}

TEST_F(ZOversamplerTest, TheReportedLatencyIsTheMeasuredDelayForEveryFactor)
{
    // Factors that do not divide the high-rate delay: the impulse peaks at the nearest base-rate sample.
    for (double rate : {44100.0, 48000.0})
        for (int32_t factor : {3, 5, 6, 7})
        {
            ZOversampler os;
            os.Configure(rate, factor, true);
            std::vector<float> input(4096, 0.0f);
            input[0] = 1.0f;
            const std::vector<float> out = RoundTrip(os, input);
            const auto peak =
                std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
            EXPECT_EQ(peak - out.begin(), os.GetLatency()) << rate << " x" << factor;
        }
}

TEST_F(ZOversamplerTest, APassBandSineComesBackAtItsLevel)
{
    const double rate = 44100.0;
    for (int32_t factor : kFactors)
        for (bool linearPhase : {true, false})
            for (double f : {1000.0, 15000.0})
            {
                ZOversampler os;
                os.Configure(rate, factor, linearPhase);
                const std::vector<float> input = Sine(22050, f, rate, 0.5);
                const std::vector<float> out = RoundTrip(os, input);
                // Measure after the latency and settling, over a whole number of periods.
                const size_t start = 4410;
                // The window of 17640 samples lasts 0.4 s, which holds 400 periods at 1000 Hz and
                // 6000 at 15000 Hz. It ends exactly at the input's end, 4410 + 17640 = 22050.
                const double level = ToneAmplitude(out.data() + start, 17640, f, rate);
                const double expected = linearPhase ? 0.0 : 2.0 * ButterworthPassDb(f, rate, factor);
                EXPECT_NEAR(Db(level / 0.5), expected, 0.01) << "x" << factor << " linear " << linearPhase << " " << f;
            }
}

TEST_F(ZOversamplerTest, AConstantComesBackAtTheSameLevel)
{
    for (int32_t factor : kFactors)
        for (bool linearPhase : {true, false})
        {
            ZOversampler os;
            os.Configure(48000.0, factor, linearPhase);
            const std::vector<float> out = RoundTrip(os, std::vector<float>(8192, 0.25f));
            // Only the last sample is read, long after the filters have settled on the constant.
            // The linear-phase path gets a wider tolerance.
            EXPECT_NEAR(out.back(), 0.25f, linearPhase ? 5e-4f : 1e-5f) << "x" << factor;
        }
}

TEST_F(ZOversamplerTest, DownsamplingRejectsAliases)
{
    const double rate = 44100.0;
    for (int32_t factor : kFactors)
        for (bool linearPhase : {true, false})
        {
            ZOversampler os;
            os.Configure(rate, factor, linearPhase);
            ZOversamplerChannelState state;
            const int32_t n = 4410 * 4;
            os.Reserve(state, n);
            os.ResetChannel(state);
            // A 30 kHz tone made at the high rate, above the base rate's Nyquist frequency.
            const double tone = 30000.0;
            // No up-sampling runs in this test, so the channel is prepared by hand before the tone
            // is written straight into the high-rate buffer.
            os.PrepareChannel(state, n);
            const std::vector<float> high = Sine(size_t(n) * size_t(factor), tone, rate * factor);
            std::copy(high.begin(), high.end(), state.HighRateBuffer());
            std::vector<float> out(static_cast<size_t>(n));
            os.Downsample(state, out.data(), n, false);
            // Dropping to 44100 Hz folds 30000 Hz down to 44100 - 30000 = 14100 Hz, so any leak
            // shows there. The window of 8820 samples holds 2820 whole periods. Only one filter
            // pass is involved, and the IIR limit does not drop below -124 dB however low the
            // formula goes.
            const double alias = Db(ToneAmplitude(out.data() + 8820, 8820, rate - tone, rate));
            if (linearPhase)
                EXPECT_LT(alias, -120.0) << "x" << factor;
            else
                EXPECT_LT(alias, std::max(ButterworthPassDb(tone, rate, factor), -125.0) + 1.0) << "x" << factor;
        }
}

TEST_F(ZOversamplerTest, UpsamplingRejectsImages)
{
    const double rate = 44100.0;
    for (int32_t factor : kFactors)
        for (bool linearPhase : {true, false})
        {
            ZOversampler os;
            os.Configure(rate, factor, linearPhase);
            ZOversamplerChannelState state;
            const int32_t n = 17640;
            os.Reserve(state, n);
            os.ResetChannel(state);
            const std::vector<float> input = Sine(size_t(n), 1000.0, rate);
            os.Upsample(state, input.data(), n);
            // Offsets into the up buffer count high-rate samples, hence the factor. The first 0.1
            // s is skipped and the next 0.2 s measured, which is 200 periods of the tone and 8620
            // of its image at 43100 Hz.
            const int32_t skip = 4410 * factor;
            const double image = rate - 1000.0;
            const double level =
                Db(ToneAmplitude(state.UpBuffer() + skip, size_t(8820 * factor), image, rate * factor));
            if (linearPhase)
                EXPECT_LT(level, -120.0) << "x" << factor;
            else
                EXPECT_LT(level, std::max(ButterworthPassDb(image, rate, factor), -125.0) + 1.0) << "x" << factor;
            // Inserting factor - 1 zeros after each sample divides the tone's amplitude by the
            // factor, so without a make-up gain this would read 0.5 at x2 and 0.0625 at x16.
            const double kept = ToneAmplitude(state.UpBuffer() + skip, size_t(8820 * factor), 1000.0, rate * factor);
            EXPECT_NEAR(kept, 1.0, 1e-3) << "the zero stuffing's gain compensation";
        }
}

TEST_F(ZOversamplerTest, BlockSplitsGiveTheSameOutput)
{
    const std::vector<float> input = Noise(6000, 21, 0.5f);
    for (int32_t factor : {2, 8})
        for (bool linearPhase : {true, false})
        {
            ZOversampler os;
            os.Configure(48000.0, factor, linearPhase);
            // Both states share one oversampler, so the filter history that carries over a block
            // boundary has to come from the state. The outputs are compared within a tolerance,
            // not bit for bit.
            ZOversamplerChannelState whole, pieces;
            os.Reserve(whole, 6000);
            os.Reserve(pieces, 6000);
            const std::vector<float> a = RoundTrip(os, whole, input, {6000});
            const std::vector<float> b = RoundTrip(os, pieces, input, RandomSplit(6000, 700, 22));
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(a[i], b[i], 1e-5f) << "x" << factor << " linear " << linearPhase << " at " << i;
        }
}

TEST_F(ZOversamplerTest, ANullInputLeavesBothBuffersSilentAndTheFilterWhereItWas)
{
    ZOversampler os;
    os.Configure(44100.0, 4, false);
    ZOversamplerChannelState a, b;
    os.Reserve(a, 64);
    os.Reserve(b, 64);
    const std::vector<float> input = Noise(64, 23);
    os.Upsample(a, input.data(), 64);
    os.Upsample(b, input.data(), 64);
    // State b is the control and skips this call. Both states hold the same history from the first
    // noise block, so if the null block moved a's filter, the next block would differ between
    // them.
    os.Upsample(a, nullptr, 64);
    for (int32_t i = 0; i < 256; ++i)
    {
        ASSERT_EQ(a.UpBuffer()[i], 0.0f);
        ASSERT_EQ(a.HighRateBuffer()[i], 0.0f);
    }
    os.Upsample(a, input.data(), 64);
    os.Upsample(b, input.data(), 64);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(a.UpBuffer()[i], b.UpBuffer()[i]) << "the null block did not advance the filter";
}

TEST_F(ZOversamplerTest, ProcessingAllocatesNothingOnceReserved)
{
    const std::vector<float> input = Noise(1024, 24);
    std::vector<float> out(1024);
    for (int32_t factor : {2, 16})
        for (bool linearPhase : {true, false})
        {
            ZOversampler os;
            os.Configure(48000.0, factor, linearPhase);
            ZOversamplerChannelState state;
            os.Reserve(state, 1024);
            os.ResetChannel(state);
            // Configuring and reserving stay outside the probe. Inside it a full block is followed
            // by a shorter one of 333 samples, which must fit in the storage reserved for 1024.
            EXPECT_REALTIME_SAFE({
                os.Upsample(state, input.data(), 1024);
                os.Downsample(state, out.data(), 1024, false);
                os.Upsample(state, input.data(), 333);
                os.Downsample(state, out.data(), 333, true);
                os.PrepareChannel(state, 1024);
            });
        }
}
