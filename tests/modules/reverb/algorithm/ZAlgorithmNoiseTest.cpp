#include "library/modules/reverb/algorithm/ZAlgorithmNoise.h"
#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace nodetest;

namespace
{
// Processes silence until every convolver of the node has its impulse current (its background build done and
// faded in). No clock: the worker pool runs the builds, this thread yields meanwhile.
void Settle(ZAlgorithmConvoNoise& node)
{
    std::vector<float> zeros(256, 0.0f);
    for (;;)
    {
        bool busy = false;
        for (int32_t c = 0; c < node.GetConvolverCount(); ++c)
        {
            const ZNoiseConvolver& v = node.GetConvolver(c);
            busy = busy || v.IsBuildPending() || v.IsLoaderQueued() || v.IsNextReady() || v.IsCrossfading();
        }
        if (!busy)
            return;
        for (int32_t c = 0; c < node.GetConvolverCount(); ++c)
        {
            std::fill(zeros.begin(), zeros.end(), 0.0f);
            node.ProcessChannel(c, zeros.data(), zeros.data(), 256);
        }
        std::this_thread::yield();
    }
}

double WindowDb(const std::vector<float>& x, size_t from, size_t to)
{
    return 20.0 * std::log10(Rms(x.data() + from, int32_t(to - from)));
}
}

TEST(ZAlgorithmNoiseTest, NoiseIsUniformInZeroToOneAndIgnoresTheInput)
{
    ZAlgorithmNoise node(987654321);
    const int32_t n = 200000;
    std::vector<float> x(static_cast<size_t>(n), 5.0f);
    EXPECT_REALTIME_SAFE(node.ProcessChannel(0, x.data(), x.data(), n));
    double sum = 0.0, squares = 0.0;
    int32_t belowQuarter = 0;
    for (float v : x)
    {
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        sum += v;
        squares += double(v) * v;
        belowQuarter += v < 0.25f ? 1 : 0;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.5, 0.005);
    EXPECT_NEAR(squares / n - mean * mean, 1.0 / 12.0, 0.002);
    EXPECT_NEAR(double(belowQuarter) / n, 0.25, 0.005);
    // The first value is the generator's first draw, scaled.
    ZAlgorithmNoise again(987654321);
    float first = 0.0f;
    again.ProcessChannel(0, nullptr, &first, 1);
    const uint64_t state = ZRandomState::Step(987654321);
    EXPECT_FLOAT_EQ(first, float(double(uint32_t(state >> 16)) / 4294967295.0));
    ZAlgorithmNoise other(123);
    float second = 0.0f;
    other.ProcessChannel(0, nullptr, &second, 1);
    EXPECT_NE(first, second);
}

TEST(ZAlgorithmNoiseTest, ConvoNoiseTextSetsLengthShapeAndFilters)
{
    auto a = Make<ZAlgorithmConvoNoise>("convonoise(1;3)");
    EXPECT_DOUBLE_EQ(a->GetShape(), 1.0);
    EXPECT_TRUE(a->IsLengthGiven());
    EXPECT_DOUBLE_EQ(a->GetLength(), 3.0);
    auto b = Make<ZAlgorithmConvoNoise>("convonoise(0;75)");
    EXPECT_DOUBLE_EQ(b->GetLength(), 60.0);
    auto c = Make<ZAlgorithmConvoNoise>("convonoise(0,5;0)");
    EXPECT_FALSE(c->IsLengthGiven());

    // Filters from the text where given, from the dampening panels otherwise.
    ZAlgorithmSettings s = algotest::Settings(48000.0, 0.5);
    ZAlgorithmDamping::SetHigh(s, true, 6000.0, 0.6, -3.0);
    ZAlgorithmDamping::SetLow(s, true, 300.0, 0.5, -3.0);
    auto d = Make<ZAlgorithmConvoNoise>("convonoise(0;0;2;0;4000;0;0,7)");
    auto context = Context(s);
    d->Configure(0, *context);
    const ZNoiseImpulseSettings& got = d->GetConvolver(0).GetSettings();
    EXPECT_EQ(got.length, 24000);
    EXPECT_DOUBLE_EQ(got.lowPassHz, 4000.0);
    EXPECT_DOUBLE_EQ(got.lowPassQ, 0.6);  // 0 is not given
    EXPECT_DOUBLE_EQ(got.lowPassCurve, 2.0);
    EXPECT_DOUBLE_EQ(got.highPassHz, 300.0);
    EXPECT_DOUBLE_EQ(got.highPassQ, 0.7);
    EXPECT_DOUBLE_EQ(got.highPassCurve, 0.0);

    ZAlgorithmDamping::SetHigh(s, false, 0.0, 0.0, 0.0);
    ZAlgorithmDamping::SetLow(s, false, 0.0, 0.0, 0.0);
    auto e = Make<ZAlgorithmConvoNoise>("convonoise");
    auto off = Context(s);
    e->Configure(0, *off);
    EXPECT_DOUBLE_EQ(e->GetConvolver(0).GetSettings().lowPassHz, 100000.0);
    EXPECT_DOUBLE_EQ(e->GetConvolver(0).GetSettings().highPassHz, 0.0);
}

TEST(ZAlgorithmNoiseTest, ImpulseDecaysSixtyDecibelsAndStartsSilent)
{
    ZNoiseImpulseSettings s;
    s.sampleRate = 48000.0;
    s.length = 48000;
    s.seed = 42;
    s.lowPassHz = 100000.0;
    s.highPassHz = 0.0;
    std::vector<float> h;
    GenerateNoiseImpulse(s, h);
    ASSERT_EQ(h.size(), 48000u);
    EXPECT_EQ(h[0], 0.0f);
    // Shape 0: -60 dB x i / n. Windows a tenth apart fall by 6 dB each.
    const double first = WindowDb(h, 2400, 7200), last = WindowDb(h, 40800, 45600);
    EXPECT_NEAR(first - last, 48.0, 1.5);
    float largest = 0.0f;
    for (float v : h)
        largest = std::max(largest, std::abs(v));
    EXPECT_LE(largest, 1.0f);
    // A positive shape holds the level longer before it falls.
    s.shape = 1.0;
    std::vector<float> held;
    GenerateNoiseImpulse(s, held);
    EXPECT_GT(WindowDb(held, 19200, 24000) - WindowDb(held, 2400, 7200),
              WindowDb(h, 19200, 24000) - WindowDb(h, 2400, 7200) + 6.0);
    // The low-pass glide darkens the tail.
    s.shape = 0.0;
    s.lowPassHz = 500.0;
    s.lowPassQ = 0.7;
    std::vector<float> dark;
    GenerateNoiseImpulse(s, dark);
    EXPECT_LT(Level(dark, 10000.0, 8192), Level(h, 10000.0, 8192) * 0.1);
    // A cancelled build stops with an error.
    std::atomic<bool> cancelled{true};
    s.length = 100000;
    EXPECT_THROW(GenerateNoiseImpulse(s, dark, &cancelled), ZException);
}

TEST(ZAlgorithmNoiseTest, ChannelsGetDifferentTailsAndAZeroLengthPasses)
{
    auto node = Make<ZAlgorithmConvoNoise>("convonoise(0;0,2)");
    auto c0 = Context(algotest::Settings(), 11), c1 = Context(algotest::Settings(), 11);
    node->Configure(0, *c0);
    node->Configure(1, *c1);
    EXPECT_NE(node->GetConvolver(0).GetSettings().seed, node->GetConvolver(1).GetSettings().seed);
    Settle(*node);
    std::vector<float> l(9600, 0.0f), r(9600, 0.0f);
    l[0] = r[0] = 1.0f;
    float* io[2] = {l.data(), r.data()};
    float* later[2] = {l.data() + 4800, r.data() + 4800};
    node->Process(io, io, 4800, 2);
    EXPECT_REALTIME_SAFE(node->Process(later, later, 4800, 2));
    EXPECT_EQ(l[0], 0.0f);  // no direct sound
    EXPECT_GT(Rms(l.data(), 4800), 1e-4);
    EXPECT_NE(l, r);

    // A length that rounds to 0 samples loads no impulse: the input passes.
    auto zero = Make<ZAlgorithmConvoNoise>("convonoise");
    auto tiny = Context(algotest::Settings(48000.0, 1e-6));
    zero->Configure(0, *tiny);
    EXPECT_EQ(zero->GetLengthSamples(), 0);
    std::vector<float> x = Sine(440.0, 512), y(512);
    zero->ProcessChannel(0, x.data(), y.data(), 512);
    EXPECT_EQ(x, y);
}

TEST(ZAlgorithmNoiseTest, ChangedSettingsBuildInTheBackgroundAndResetCancels)
{
    ZAlgorithmSettings s = algotest::Settings(48000.0, 0.3);
    auto node = Make<ZAlgorithmConvoNoise>("convonoise");
    auto context = Context(s, 5);
    node->Configure(0, *context);
    ZNoiseConvolver& convolver = node->GetConvolver(0);
    Settle(*node);
    // Same settings and seed: nothing to build.
    auto same = Context(s, 5);
    node->Configure(0, *same);
    EXPECT_FALSE(convolver.IsBuildPending());
    // A changed dampening panel requests a build that the next block starts on the worker pool.
    ZAlgorithmDamping::SetHigh(s, true, 2000.0, 0.5, -6.0);
    auto changed = Context(s, 5);
    node->Configure(0, *changed);
    EXPECT_TRUE(convolver.IsBuildPending());
    std::vector<float> x(256, 0.0f);
    node->ProcessChannel(0, x.data(), x.data(), 256);
    EXPECT_FALSE(convolver.IsBuildPending());
    EXPECT_TRUE(convolver.IsLoaderQueued() || convolver.IsNextReady() || convolver.IsCrossfading());
    // Reset cancels the build and forgets the length; the next configuration sets the convolver up again at
    // once, its impulse to follow from the worker pool.
    node->Reset();
    EXPECT_EQ(convolver.GetSettings().length, -1);
    auto again = Context(s, 5);
    node->Configure(0, *again);
    EXPECT_EQ(convolver.GetSettings().length, 14400);
    EXPECT_FALSE(convolver.IsLoaderQueued());
    EXPECT_TRUE(convolver.IsBuildPending());
    Settle(*node);
}

TEST(ZAlgorithmNoiseTest, RateChangeCancelsABackgroundBuildAndBuildsAtOnce)
{
    ZAlgorithmSettings s = algotest::Settings(48000.0, 0.3);
    auto node = Make<ZAlgorithmConvoNoise>("convonoise");
    auto context = Context(s, 5);
    node->Configure(0, *context);
    ZNoiseConvolver& convolver = node->GetConvolver(0);
    ZAlgorithmDamping::SetHigh(s, true, 3000.0, 0.5, -6.0);
    auto changed = Context(s, 5);
    node->Configure(0, *changed);
    std::vector<float> x(128, 0.0f);
    node->ProcessChannel(0, x.data(), x.data(), 128);  // the build starts on the worker pool
    s.sampleRate = 44100.0;
    auto rate = Context(s, 5);
    node->Configure(0, *rate);
    EXPECT_EQ(convolver.GetSampleRate(), 44100.0);
    EXPECT_EQ(convolver.GetSettings().length, 13230);
    EXPECT_FALSE(convolver.IsLoaderQueued());
    EXPECT_FALSE(convolver.IsCrossfading());
    EXPECT_TRUE(convolver.IsBuildPending()) << "the impulse for the new rate follows from the worker pool";
    Settle(*node);
}

TEST(ZAlgorithmNoiseTest, TheFirstConfigurationBuildsTheImpulseOnTheWorkerPool)
{
    ASSERT_TRUE(ZNoiseConvolver::AreFirstBuildsInBackground());
    ZAlgorithmSettings s = algotest::Settings(48000.0, 0.3);
    auto node = Make<ZAlgorithmConvoNoise>("convonoise(0;2)");
    auto context = Context(s, 9);
    node->Configure(0, *context);
    ZNoiseConvolver& convolver = node->GetConvolver(0);
    // Set up, but silent: nothing generated on the configuring (audio) thread.
    EXPECT_EQ(convolver.GetSettings().length, 96000);
    EXPECT_TRUE(convolver.IsBuildPending());
    std::vector<float> x(512, 0.0f);
    x[0] = 1.0f;
    EXPECT_REALTIME_SAFE(node->ProcessChannel(0, x.data(), x.data(), 512));
    EXPECT_EQ(x, std::vector<float>(512, 0.0f)) << "silent until the impulse is ready";
    EXPECT_FALSE(convolver.IsBuildPending()) << "the block started the build";
    Settle(*node);
    // The same impulse as one built on the calling thread.
    ZNoiseConvolver::SetFirstBuildsInBackground(false);
    auto direct = Make<ZAlgorithmConvoNoise>("convonoise(0;2)");
    auto same = Context(s, 9);
    direct->Configure(0, *same);
    ZNoiseConvolver::SetFirstBuildsInBackground(true);
    EXPECT_FALSE(direct->GetConvolver(0).IsBuildPending());
    std::vector<float> a(4096, 0.0f), b(4096, 0.0f);
    a[0] = b[0] = 1.0f;
    node->ProcessChannel(0, a.data(), a.data(), 4096);
    direct->ProcessChannel(0, b.data(), b.data(), 4096);
    EXPECT_GT(Rms(a.data(), 4096), 1e-4);
    EXPECT_EQ(a, b);
}
