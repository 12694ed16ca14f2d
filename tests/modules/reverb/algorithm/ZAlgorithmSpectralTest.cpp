/*
 * Checks a frame-based spectral reverb node from its text parameters through to its audio. The
 * nodes are built from text, and the audio tests configure channel 0 before processing it. Phases
 * come from one process-wide random generator, so tests that compare output or count draws set its
 * state first. Expected values are derived from the frame size, a hop of a quarter frame and the
 * decay time, which makes them depend on the sample rate.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmSpectral.h"
#include "library/core/ZRandomState.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <thread>

using namespace nodetest;

namespace
{
// Sends a unit impulse through channel 0 in place and returns the whole response. Both n and block
// must be positive: the impulse needs a first sample, and a zero block would never advance the
// loop. The last block is shortened to what remains.
std::vector<float> Click(ZAlgorithmSpectral& node, int32_t n, int32_t block)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[0] = 1.0f;
    for (int32_t done = 0; done < n; done += block)
        node.ProcessChannel(0, x.data() + done, x.data() + done, std::min(block, n - done));
    return x;
}
}

TEST(ZAlgorithmSpectralTest, TextAndFrameSizes)
{
    struct Case
    {
        const char* text;
        int32_t frame;
        double attack;
        double hold;
    };
    // Frame sizes from text are rounded up to a power of two and held within 64 to 16384: 5000
    // gives 8192 although 4096 is nearer, 20000 stops at the top and -5 at the bottom.
    const Case cases[] = {{"spectral", 1024, 0.1, 0.0},       {"spectral(100)", 128, 0.1, 0.0},
                          {"spectral(5000)", 8192, 0.1, 0.0}, {"spectral(20000)", 16384, 0.1, 0.0},
                          {"spectral(0)", 64, 0.1, 0.0},      {"spectral(-5;0,02;20)", 64, 0.2, 100.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto node = Make<ZAlgorithmSpectral>(c.text);
        EXPECT_EQ(node->GetFrameSizeAt48k(), c.frame);
        EXPECT_DOUBLE_EQ(node->GetAttack(), c.attack);
        EXPECT_DOUBLE_EQ(node->GetHold(), c.hold);
    }
    // Scaling by rate picks the nearest power of two instead of rounding up: 1024 x 32000 / 48000
    // is about 683, which gives 512, while 44100 gives about 941 and so 1024.
    const std::pair<double, int32_t> rates[] = {{22050.0, 512},  {32000.0, 512},  {44100.0, 1024}, {48000.0, 1024},
                                                {88200.0, 2048}, {96000.0, 2048}, {192000.0, 4096}};
    for (const auto& [rate, frame] : rates)
        EXPECT_EQ(ZAlgorithmSpectral::FrameSizeFor(1024, rate), frame) << rate;
    // The 16384 limit applies to the size at 48 kHz, not to the scaled one: four times the rate
    // gives four times the frame.
    EXPECT_EQ(ZAlgorithmSpectral::FrameSizeFor(16384, 192000.0), 65536);
}

TEST(ZAlgorithmSpectralTest, ClickTailFallsSixtyDecibelsOverTheLength)
{
    // A fixed state makes the random phases, and so the measured levels, repeat on every run.
    ZRandomState::Set(777);
    auto node = Make<ZAlgorithmSpectral>("spectral(1024;0)");  // attack 0: the envelope jumps to the click
    auto context = Context(algotest::Settings(48000.0, 1.0));
    node->Configure(0, *context);
    const std::vector<float> y = Click(*node, 96000, 1000);
    // Levels of 0.1 s windows 0.5 s apart differ by 30 dB (the release falls 60 dB per second).
    const double a = 20.0 * std::log10(Rms(y.data() + 4800, 4800));
    const double b = 20.0 * std::log10(Rms(y.data() + 28800, 4800));
    const double c = 20.0 * std::log10(Rms(y.data() + 52800, 4800));
    EXPECT_NEAR(a - b, 30.0, 2.0);
    EXPECT_NEAR(b - c, 30.0, 2.0);
    // Another generator state gives other phases but the same level.
    node->Reset();
    // The node was reset first, so this run starts without the old tail and differs only by its
    // phases. Levels are compared in decibels because the samples cannot match.
    ZRandomState::Set(12345);
    const std::vector<float> other = Click(*node, 96000, 1000);
    EXPECT_NE(other, y);
    EXPECT_NEAR(20.0 * std::log10(Rms(other.data() + 28800, 4800)), b, 1.5);
}

TEST(ZAlgorithmSpectralTest, DampeningShortensTheLowBins)
{
    ZAlgorithmSettings s = algotest::Settings(48000.0, 2.0);
    ZAlgorithmDamping::SetLow(s, true, 500.0, 0.5, -6.0);
    auto node = Make<ZAlgorithmSpectral>("spectral");
    auto context = Context(s);
    node->Configure(0, *context);
    const auto& bins = node->GetBins();
    // A 1024-sample frame gives 512 bins about 47 Hz apart, so index 2 lies near the bottom of the
    // spectrum and index 400 near 19 kHz.
    ASSERT_EQ(bins.size(), 512u);
    // Release is a factor applied per frame, so a smaller value decays faster. With 2 s and 187.5
    // frames per second, the undamped factor is exp(-6.9078 / 375), about 0.982.
    EXPECT_LT(bins[2].release, bins[400].release);
    // High bins keep the plain release: exp(ln 0.001 / (T x frames per second)), 4 frames per 1024 samples.
    EXPECT_NEAR(bins[500].release, std::exp(-6.907755278982137 / (2.0 * 48000.0 / 256.0)), 1e-4);
    EXPECT_DOUBLE_EQ(bins[100].hold, 0.0);
}

TEST(ZAlgorithmSpectralTest, InPlaceEqualsSeparateAndProcessingIsRealtimeSafe)
{
    auto a = Make<ZAlgorithmSpectral>("spectral(512)");
    auto b = Make<ZAlgorithmSpectral>("spectral(512)");
    auto context = Context(algotest::Settings());
    a->Configure(0, *context);
    b->Configure(0, *context);
    const std::vector<float> x = Sine(1000.0, 6000);
    std::vector<float> inPlace = x, separate(x.size());
    // Both nodes draw from the same generator, so its state is set again before the second run.
    // Without that, the second node would continue where the first stopped and get other phases.
    ZRandomState::Set(99);
    EXPECT_REALTIME_SAFE(a->ProcessChannel(0, inPlace.data(), inPlace.data(), 6000));
    ZRandomState::Set(99);
    b->ProcessChannel(0, x.data(), separate.data(), 6000);
    EXPECT_EQ(inPlace, separate);
    std::vector<float> z(64);
    // Only channel 0 was configured; channel 3 must pass its input through unchanged.
    a->ProcessChannel(3, x.data(), z.data(), 64);
    EXPECT_TRUE(std::equal(z.begin(), z.end(), x.begin()));
}

TEST(ZAlgorithmSpectralTest, PhasesDrawnWhileAnotherThreadDrawsStayOnTheGenerator)
{
    // The editor thread draws from the same generator: every draw is one atomic step, so the two threads
    // together take exactly as many steps as they drew, none lost.
    ZRandomState::Set(4242);
    // A frame of 64 keeps the hop short, so the audio thread draws often while the other thread is
    // running.
    auto node = Make<ZAlgorithmSpectral>("spectral(64)");
    auto context = Context(algotest::Settings());
    node->Configure(0, *context);
    constexpr int32_t kEditorDraws = 20000;
    std::thread editor(
        []
        {
            for (int32_t i = 0; i < kEditorDraws; ++i)
                ZRandomState::Draw();
        });
    std::vector<float> x(64 * 100, 0.5f);
    node->ProcessChannel(0, x.data(), x.data(), int32_t(x.size()));
    // The join must come before the state is read, or draws could still be pending.
    editor.join();
    // A hop of 16 samples (the frame starts primed with 48 zeros): 400 frames of 32 draws.
    const int64_t frames = int64_t(x.size()) / 16;
    // Replays the steps one after another: 400 x 32 + 20000 = 32800. Each step depends only on the
    // previous state, so how the threads interleaved does not change the final value, but one lost
    // step would.
    uint64_t expected = 4242;
    for (int64_t i = 0; i < frames * 32 + kEditorDraws; ++i)
        expected = ZRandomState::Step(expected);
    EXPECT_EQ(ZRandomState::Get(), expected);
}
