#include "library/dsp/convolution/ZConvolutionProcessor.h"

#include "library/core/ZException.h"
#include "library/core/threads/ZWorkerPool.h"
#include "platform/ZProcessor.h"
#include "platform/ZThreadYield.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using dsptest::Noise;

// Impulses come from a list the test sets; the loader can be held up or made to fail on purpose.
class TestProcessor final : public ZConvolutionProcessor<6>
{
public:
    ~TestProcessor() override { StopLoader(); }

    void LoadImpulses(Engine& engine) override
    {
        loads.fetch_add(1);
        loading.store(true);
        while (hold.load())
            platform::YieldThread();
        loading.store(false);
        if (fail.load())
            throw ZException(ZString::FromCString("Impulse file not found."));
        std::vector<float> impulse;
        {
            std::lock_guard guard(mutex);
            impulse = next;
        }
        for (int32_t c = 0; c < engine.GetChannelCount(); ++c)
        {
            std::vector<float> channel = impulse;
            for (float& v : channel)
                v *= float(c + 1);  // each channel its own impulse
            engine.convolutions[c]->Initialize(channel.data(), int32_t(channel.size()));
        }
    }

    void SetImpulse(std::vector<float> impulse)
    {
        std::lock_guard guard(mutex);
        next = std::move(impulse);
    }

    // Runs one block of every channel from the signals at sample offset, in place when asked.
    void Run(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, size_t offset,
             int32_t count, bool inPlace = false)
    {
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        for (size_t c = 0; c < in.size(); ++c)
        {
            if (inPlace)
                std::copy_n(in[c].begin() + ptrdiff_t(offset), count, out[c].begin() + ptrdiff_t(offset));
            inputs.push_back(inPlace ? out[c].data() + offset : in[c].data() + offset);
            outputs.push_back(out[c].data() + offset);
        }
        Process(inputs.data(), outputs.data(), count);
    }

    void WaitUntilReady()
    {
        while (!IsNextReady())
            platform::YieldThread();
    }

    std::atomic<int> loads{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> loading{false};
    std::atomic<bool> fail{false};

private:
    std::mutex mutex;
    std::vector<float> next;
};

class ZConvolutionProcessorTest : public dsptest::DspTest
{
};

using ZConvolutionProcessorConcurrency = ZConvolutionProcessorTest;

// The convolution of x with h, in double, at output sample t.
double DirectAt(const std::vector<float>& x, const std::vector<float>& h, float scale, size_t t)
{
    double sum = 0.0;
    for (size_t j = 0; j < h.size() && j <= t; ++j)
        sum += double(h[j]) * double(scale) * double(x[t - j]);
    return sum;
}

// The convolution of x with h, in double, at every output sample.
std::vector<double> Convolve(const std::vector<float>& x, const std::vector<float>& h, float scale = 1.0f)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t j = 0; j < h.size(); ++j)
        for (size_t t = j; t < x.size(); ++t)
            y[t] += double(h[j]) * double(scale) * double(x[t - j]);
    return y;
}
}

TEST_F(ZConvolutionProcessorTest, SetupMakesTheNewImpulseCurrentWithoutCrossfade)
{
    TestProcessor processor;
    const std::vector<float> impulse = Noise(3000, 1, 0.1f);
    processor.SetImpulse(impulse);
    processor.Setup(2, 48000.0);
    EXPECT_EQ(processor.GetChannelCount(), 2);
    EXPECT_EQ(processor.loads.load(), 1);
    EXPECT_FALSE(processor.IsCrossfading());

    const std::vector<std::vector<float>> in = {Noise(6000, 2), Noise(6000, 3)};
    std::vector<std::vector<float>> out(2, std::vector<float>(6000));
    for (size_t done = 0; done < 6000; done += 500)
        processor.Run(in, out, done, 500);
    for (size_t c = 0; c < 2; ++c)
    {
        const std::vector<double> expected = Convolve(in[c], impulse, float(c + 1));
        for (size_t t = 0; t < 6000; ++t)
            ASSERT_NEAR(out[c][t], expected[t], 2e-4) << "channel " << c << ", t = " << t;
    }
    EXPECT_FALSE(processor.IsCrossfading());

    // A new channel count is prepared at once, again without a crossfade.
    processor.Setup(3, 48000.0);
    EXPECT_EQ(processor.GetCurrentEngine().GetChannelCount(), 3);
    EXPECT_FALSE(processor.IsCrossfading());
    EXPECT_EQ(processor.loads.load(), 2);
}

// Offline without worker threads: a set-up starts none and a requested reload is loaded inside the next block,
// which starts its crossfade there; an empty engine or a short impulse never starts the pool either.
TEST_F(ZConvolutionProcessorTest, OfflineReloadsLoadInTheBlockWithoutThreads)
{
    ZWorkerPool::GetDefault().StopThreads();
    TestProcessor processor;
    processor.SetOffline(true);
    processor.SetImpulse(Noise(200, 1, 0.1f));
    processor.Setup(2, 48000.0);
    EXPECT_FALSE(ZWorkerPool::GetDefault().IsRunning());
    const std::vector<std::vector<float>> in = {Noise(1024, 2), Noise(1024, 3)};
    std::vector<std::vector<float>> out(2, std::vector<float>(1024));
    processor.SetImpulse(Noise(150, 4, 0.1f));
    processor.RequestReload();
    processor.Run(in, out, 0, 256);
    EXPECT_EQ(processor.loads.load(), 2);
    EXPECT_TRUE(processor.IsCrossfading());
    EXPECT_FALSE(ZWorkerPool::GetDefault().IsRunning());
    for (size_t done = 256; done < 1024; done += 256)
        processor.Run(in, out, done, 256);
    EXPECT_FALSE(ZWorkerPool::GetDefault().IsRunning());

    // Online, a set-up starts the pool for the loader.
    TestProcessor live;
    live.Setup(2, 48000.0);
    EXPECT_TRUE(ZWorkerPool::GetDefault().IsRunning());
}

TEST_F(ZConvolutionProcessorTest, SampleRatesBelowTwentyHertzAreRefused)
{
    TestProcessor processor;
    processor.SetImpulse({0.5f});
    processor.Setup(1, 44100.0);
    for (double rate : {19.999, 0.0, -48000.0, std::nan("")})
    {
        try
        {
            processor.Setup(2, rate);
            ADD_FAILURE() << "rate " << rate << " accepted";
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), "The convolution needs a sample rate of at least 20 Hz.");
        }
    }
    EXPECT_EQ(processor.GetChannelCount(), 1);
    EXPECT_EQ(processor.GetSampleRate(), 44100.0);
    EXPECT_EQ(processor.loads.load(), 1);
    const std::vector<std::vector<float>> in = {std::vector<float>(64, 1.0f)};
    std::vector<std::vector<float>> out(1, std::vector<float>(64));
    processor.Run(in, out, 0, 64);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.5f));
    processor.Setup(1, 20.0);  // the lowest rate: a one-sample crossfade
    EXPECT_EQ(processor.GetFadeLength(), 1);
}

// A constant input through a gain impulse shows the fade itself: from gain a to gain b, linear over exactly
// 50 ms, whatever the block size; after the fade only the new impulse is heard.
TEST_F(ZConvolutionProcessorTest, CrossfadeLastsFiftyMillisecondsAtAnyBlockSize)
{
    struct Case
    {
        double rate;
        int32_t block;
        int32_t fadeLength;
    };
    const Case cases[] = {{48000.0, 1, 2400},    {48000.0, 100, 2400}, {48000.0, 512, 2400},
                          {48000.0, 4096, 2400}, {44100.0, 333, 2205}, {44100.0, 2205, 2205}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "rate " << c.rate << ", block " << c.block);
        TestProcessor processor;
        processor.SetImpulse({1.0f});
        processor.Setup(1, c.rate);
        EXPECT_EQ(processor.GetFadeLength(), c.fadeLength);
        const size_t total = 9000;
        const std::vector<std::vector<float>> in = {std::vector<float>(total, 1.0f)};
        std::vector<std::vector<float>> out(1, std::vector<float>(total, 0.0f));

        processor.SetImpulse({0.25f});
        processor.RequestReload();
        processor.Run(in, out, 0, 1);  // queues the loader
        EXPECT_TRUE(processor.IsLoaderQueued());
        processor.WaitUntilReady();
        for (size_t done = 1; done < total; done += size_t(c.block))
            processor.Run(in, out, done, int32_t(std::min<size_t>(size_t(c.block), total - done)));

        EXPECT_EQ(out[0][0], 1.0f);
        const double g = double(c.fadeLength);
        for (int32_t i = 0; i < c.fadeLength; ++i)
            ASSERT_NEAR(out[0][size_t(i) + 1], (1.0 - i / g) * 1.0 + (i / g) * 0.25, 1e-4) << "fade sample " << i;
        for (size_t t = size_t(c.fadeLength) + 1; t < total; ++t)
            ASSERT_EQ(out[0][t], 0.25f) << "t = " << t;
        EXPECT_FALSE(processor.IsCrossfading());
        EXPECT_FALSE(processor.IsLoaderQueued());
    }
}

// Swapping to the negated impulse is the worst case for a click. The fade bounds every sample step by the
// signal's own steps, its level spread over the fade (2 level / 2400) and the onset of the new engine, which
// starts from an empty history (at most one tap times the input per sample). A hard switch would step by
// twice the level.
TEST_F(ZConvolutionProcessorTest, ReloadCrossfadesWithoutAClick)
{
    TestProcessor processor;
    std::vector<float> impulse = Noise(20000, 4, 0.02f);
    processor.SetImpulse(impulse);
    processor.Setup(1, 48000.0);
    const size_t total = 48000;
    std::vector<float> sine(total);
    for (size_t t = 0; t < total; ++t)
        sine[t] = float(std::sin(2.0 * std::numbers::pi * 110.0 * double(t) / 48000.0));
    const std::vector<std::vector<float>> in = {sine};
    std::vector<std::vector<float>> out(1, std::vector<float>(total));

    for (size_t done = 0; done < 24000; done += 480)
        processor.Run(in, out, done, 480);
    for (float& v : impulse)
        v = -v;
    processor.SetImpulse(impulse);
    processor.RequestReload();
    processor.Run(in, out, 24000, 480);
    processor.WaitUntilReady();
    for (size_t done = 24480; done < total; done += 480)
        processor.Run(in, out, done, 480);

    // Steps of the steady output before the reload, and its level.
    float steadyStep = 0.0f, level = 0.0f;
    for (size_t t = 20001; t < 24000; ++t)
    {
        steadyStep = std::max(steadyStep, std::abs(out[0][t] - out[0][t - 1]));
        level = std::max(level, std::abs(out[0][t]));
    }
    float step = 0.0f;
    for (size_t t = 24001; t < total; ++t)
        step = std::max(step, std::abs(out[0][t] - out[0][t - 1]));
    EXPECT_LE(step, steadyStep + 2.0f * level / 2400.0f + 0.02f + 1e-4f);
    EXPECT_LT(step, 0.05f * 2.0f * level);
    // The new impulse really took over: the output's correlation with the input changed sign.
    double before = 0.0, after = 0.0;
    for (size_t t = 20000; t < 24000; ++t)
        before += double(out[0][t]) * double(in[0][t]);
    for (size_t t = 40000; t < 44000; ++t)
        after += double(out[0][t]) * double(in[0][t]);
    EXPECT_LT(before * after, 0.0);
}

// Requests while a load or a fade is under way wait; several of them give one further reload.
TEST_F(ZConvolutionProcessorTest, RequestsDuringALoadOrAFadeGiveOneFurtherReload)
{
    TestProcessor processor;
    processor.SetImpulse({1.0f});
    processor.Setup(1, 48000.0);
    const std::vector<std::vector<float>> in = {std::vector<float>(48000, 1.0f)};
    std::vector<std::vector<float>> out(1, std::vector<float>(48000));
    size_t at = 0;
    auto block = [&](int32_t n)
    {
        processor.Run(in, out, at, n);
        at += size_t(n);
    };

    processor.hold.store(true);
    processor.RequestReload();
    block(64);
    while (!processor.loading.load())
        platform::YieldThread();
    for (int i = 0; i < 3; ++i)
    {
        processor.RequestReload();
        block(64);
    }
    EXPECT_EQ(processor.loads.load(), 2);  // Setup and the first reload
    processor.hold.store(false);
    processor.WaitUntilReady();
    block(64);
    EXPECT_TRUE(processor.IsCrossfading());
    // During the fade the waiting request does not start yet.
    processor.RequestReload();
    block(1000);
    EXPECT_TRUE(processor.IsCrossfading());
    EXPECT_FALSE(processor.IsLoaderQueued());
    block(2000);  // the fade ends here; the waiting request starts in the next block
    EXPECT_FALSE(processor.IsCrossfading());
    block(64);
    EXPECT_TRUE(processor.IsLoaderQueued());
    processor.WaitUntilReady();
    block(3000);
    EXPECT_EQ(processor.loads.load(), 3);
    block(3000);
    EXPECT_EQ(processor.loads.load(), 3);
}

// The audio side never waits for the loader: with the loader held up on purpose every block is processed with
// the current impulse, allocation- and lock-free, and so is the crossfade afterwards (blocks above the 1024
// samples of scratch included).
TEST_F(ZConvolutionProcessorTest, AudioThreadNeverBlocksOnAHeldUpLoader)
{
    TestProcessor processor;
    const std::vector<float> first = Noise(20000, 5, 0.01f);
    processor.SetImpulse(first);
    processor.Setup(2, 48000.0);
    const size_t total = 60000;
    const std::vector<std::vector<float>> in = {Noise(total, 6), Noise(total, 7)};
    std::vector<std::vector<float>> out(2, std::vector<float>(total));

    processor.SetImpulse(Noise(3000, 8, 0.1f));
    processor.hold.store(true);
    processor.RequestReload();
    // Channel pointers are made before the probe; the processor call alone is watched.
    const float* inputs[2];
    float* outputs[2];
    auto block = [&](size_t at)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            inputs[c] = in[c].data() + at;
            outputs[c] = out[c].data() + at;
        }
    };
    size_t at = 0;
    while (at < 30000)
    {
        block(at);
        EXPECT_REALTIME_SAFE(processor.Process(inputs, outputs, 1500));
        at += 1500;
    }
    while (!processor.loading.load())
        platform::YieldThread();
    EXPECT_TRUE(processor.IsLoaderQueued());
    EXPECT_FALSE(processor.IsNextReady());
    for (size_t t = 0; t < at; t += 7)
        ASSERT_NEAR(out[1][t], DirectAt(in[1], first, 2.0f, t), 2e-4) << "t = " << t;

    processor.hold.store(false);
    processor.WaitUntilReady();
    while (at < total)
    {
        block(at);
        EXPECT_REALTIME_SAFE(processor.Process(inputs, outputs, 1500));
        at += 1500;
    }
    EXPECT_FALSE(processor.IsCrossfading());
}

TEST_F(ZConvolutionProcessorTest, AFailedLoadReportsAndKeepsTheCurrentImpulse)
{
    TestProcessor processor;
    processor.SetImpulse({0.5f});
    processor.Setup(1, 48000.0);
    const std::vector<std::vector<float>> in = {std::vector<float>(20000, 1.0f)};
    std::vector<std::vector<float>> out(1, std::vector<float>(20000));
    size_t at = 0;
    auto block = [&](int32_t n)
    {
        processor.Run(in, out, at, n);
        at += size_t(n);
    };

    processor.fail.store(true);
    processor.RequestReload();
    block(100);
    while (processor.IsLoaderQueued())
        platform::YieldThread();
    EXPECT_EQ(processor.GetLoadError().ToUTF8String(), "Impulse file not found.");
    EXPECT_FALSE(processor.IsNextReady());
    block(4000);
    EXPECT_FALSE(processor.IsCrossfading());
    for (size_t t = 0; t < at; ++t)
        ASSERT_EQ(out[0][t], 0.5f) << "t = " << t;

    // A later request loads again.
    processor.fail.store(false);
    processor.SetImpulse({2.0f});
    processor.RequestReload();
    block(100);
    processor.WaitUntilReady();
    EXPECT_TRUE(processor.GetLoadError().IsEmpty());
    block(5000);
    EXPECT_EQ(out[0][at - 1], 2.0f);
}

// Inputs and outputs may be the same buffers, also during a crossfade; and how the blocks are cut does not
// change the output.
TEST_F(ZConvolutionProcessorTest, InPlaceAndBlockSplitsGiveTheSameOutput)
{
    const size_t total = 16000;
    const std::vector<std::vector<float>> in = {Noise(total, 9), Noise(total, 10)};
    const std::vector<float> a = Noise(5000, 11, 0.05f), b = Noise(9000, 12, 0.05f);
    struct Run
    {
        std::vector<int32_t> pattern;
        bool inPlace;
    };
    const Run runs[] = {{{256}, false}, {{256}, true}, {{1, 2000, 77}, true}, {{4096}, false}, {{1}, false}};
    std::vector<std::vector<std::vector<float>>> results;
    for (const Run& run : runs)
    {
        TestProcessor processor;
        processor.SetImpulse(a);
        processor.Setup(2, 44100.0);
        std::vector<std::vector<float>> out(2, std::vector<float>(total));
        size_t at = 0;
        size_t index = 0;
        auto until = [&](size_t end)
        {
            while (at < end)
            {
                const int32_t n =
                    int32_t(std::min<size_t>(size_t(run.pattern[index++ % run.pattern.size()]), end - at));
                processor.Run(in, out, at, n, run.inPlace);
                at += size_t(n);
            }
        };
        until(5000);
        processor.SetImpulse(b);
        processor.RequestReload();
        until(5001);
        processor.WaitUntilReady();
        until(total);
        results.push_back(out);
    }
    for (size_t r = 1; r < results.size(); ++r)
        for (size_t c = 0; c < 2; ++c)
            for (size_t t = 0; t < total; ++t)
                ASSERT_NEAR(results[r][c][t], results[0][c][t], 2e-6 * std::max(1.0f, std::abs(results[0][c][t])))
                    << "run " << r << ", channel " << c << ", t " << t;
}

// Reloads back to back with the stage tasks of both engines on the pool, a Setup in between, and the
// processor destroyed while a load runs.
TEST_F(ZConvolutionProcessorConcurrency, ReloadsWhileProcessing)
{
    const size_t total = 48000;
    const std::vector<std::vector<float>> in = {Noise(total, 13), Noise(total, 14)};
    std::vector<std::vector<float>> out(2, std::vector<float>(total));
    {
        TestProcessor processor;
        processor.SetImpulse(Noise(30000, 15, 0.01f));
        processor.Setup(2, 48000.0);
        for (int round = 0; round < 6; ++round)
        {
            processor.SetImpulse(Noise(size_t(2000 + 9000 * round), uint32_t(16 + round), 0.01f));
            processor.RequestReload();
            for (size_t at = 0; at < total; at += 512)
                processor.Run(in, out, at, int32_t(std::min<size_t>(512, total - at)));
            if (round == 3)
                processor.Setup(1, 44100.0);
        }
        EXPECT_GE(processor.loads.load(), 3);
        processor.SetImpulse(Noise(200000, 30, 0.01f));
        processor.RequestReload();
        processor.Run(in, out, 0, 512);  // destroyed with the load under way
    }
    SUCCEED();
}
