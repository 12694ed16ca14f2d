/*
 * Builds crossover engines from small request records and checks what a rebuild decides: the kind,
 * the latency and whether it is done at all. The second argument of Rebuild marks a rebuild on the
 * audio thread; with it set, the engine takes only changes that need no allocation and otherwise
 * returns false and stays as it was. The last test hands the filter state of a running engine over
 * to a newly built one.
 */
#include "library/dsp/crossover/ZCrossoverEngine.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZCrossoverEngineTest : public DspTest
{
};

// For n bands the first n - 1 limits are filled, as log10 of the frequency: n = 3 stores 2 and
// about 2.477. The table has five entries, so n may be at most 6. The slope keeps its default
// unless the caller sets it.
ZCrossoverRequest Request(int32_t type, int32_t n, double rate = 48000.0)
{
    ZCrossoverRequest r;
    r.type = type;
    r.bandCount = n;
    r.sampleRate = rate;
    const double hz[5] = {100, 300, 1000, 3000, 8000};
    for (int32_t j = 0; j + 1 < n; ++j)
        r.limits[j] = std::log10(hz[j]);
    r.buses = 1;
    r.stride = 2;
    r.channels = 2;
    r.maxBlock = 512;
    return r;
}
}  // namespace

TEST_F(ZCrossoverEngineTest, KindsAndLatencies)
{
    struct Case
    {
        int32_t type;
        int32_t slope;
        double rate;
        int32_t kind;
        int32_t latency;
    };
    // The latency of type 1 follows its filter length: slope 7 uses 8192 taps, and 3 * 8192 / 2 =
    // 12288. Slopes 0 and 1 of type 1 come out as kind 0 without latency, and type 13 shares kind
    // 10.
    const Case cases[] = {
        {0, 3, 48000, 0, 0},     {1, 0, 48000, 0, 0},    {1, 1, 48000, 0, 0},    {1, 3, 48000, 1, 3072},
        {1, 7, 48000, 1, 12288}, {1, 6, 48000, 1, 6144}, {2, 3, 48000, 2, 3072}, {3, 3, 48000, 3, 3072},
        {4, 3, 48000, 4, 0},     {5, 3, 48000, 5, 0},    {6, 3, 48000, 6, 0},    {7, 3, 48000, 7, 0},
        {8, 3, 48000, 8, 2048},  {8, 3, 96000, 8, 4096}, {9, 3, 48000, 9, 2048}, {10, 3, 48000, 10, 0},
        {13, 3, 48000, 10, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", slope " << c.slope << ", rate " << c.rate);
        ZCrossoverEngine engine;
        ZCrossoverRequest r = Request(c.type, 3, c.rate);
        r.slope = c.slope;
        ASSERT_TRUE(engine.Rebuild(r, false));
        EXPECT_EQ(engine.GetKind(), c.kind);
        EXPECT_EQ(engine.GetLatency(), c.latency);
    }
    // One band: no engine, latency 0, the kind as asked.
    ZCrossoverEngine engine;
    ASSERT_TRUE(engine.Rebuild(Request(2, 1), false));
    EXPECT_EQ(engine.GetLatency(), 0);
    EXPECT_EQ(engine.GetKind(), 2);
}

TEST_F(ZCrossoverEngineTest, RealtimeRebuildsChangeOnlyWhatNeedsNoAllocation)
{
    ZCrossoverEngine engine;
    ASSERT_TRUE(engine.Rebuild(Request(0, 4), false));
    ZCrossoverRequest moved = Request(0, 4);
    moved.limits[1] = std::log10(400.0);
    bool done = false;
    EXPECT_REALTIME_SAFE(done = engine.Rebuild(moved, true));
    EXPECT_TRUE(done);
    // The request holds log10 values while the section holds Hz, so the tolerance leaves room for
    // the rounding of that conversion.
    EXPECT_NEAR(engine.GetAnalog().GetLowPass(1).sections[0].frequency, 400.0, 1e-9);
    // Level, panorama, mid/side, parallel and serial switch in place too.
    for (int32_t type : {4, 5, 6, 7, 10, 0})
    {
        EXPECT_REALTIME_SAFE(done = engine.Rebuild(Request(type, 4), true));
        EXPECT_TRUE(done) << type;
        EXPECT_EQ(engine.GetKind(), type);
    }
    // FIR and spectral kinds, and another band count, need a build off the audio thread.
    for (int32_t type : {1, 2, 3, 8, 9})
    {
        EXPECT_FALSE(engine.Rebuild(Request(type, 4), true)) << type;
        // Kind 0 is what the last entry of the loop above left behind; a refused rebuild must not
        // disturb it.
        EXPECT_EQ(engine.GetKind(), 0);
    }
    EXPECT_FALSE(engine.Rebuild(Request(0, 5), true));
}

TEST_F(ZCrossoverEngineTest, HandOverKeepsTheFilterHistory)
{
    ZCrossoverEngine running;
    ASSERT_TRUE(running.Rebuild(Request(2, 2), false));
    const std::vector<float> input = Noise(512, 2);
    std::vector<float> out(512);
    running.GetLinearPhase()->GetFilter(0).Process(running.GetFIRState(0, 0), input.data(), out.data(), 512);
    ZCrossoverEngine built;
    ZCrossoverRequest moved = Request(2, 2);
    moved.limits[0] = std::log10(150.0);
    ASSERT_TRUE(built.Rebuild(moved, false));
    // The address is taken before the hand-over: finding the same address in the new engine shows
    // that the state object itself moved and was not copied.
    ZFFTFilterState* history = &running.GetFIRState(0, 0);
    EXPECT_REALTIME_SAFE(built.TakeHistory(running));
    EXPECT_EQ(&built.GetFIRState(0, 0), history);
    EXPECT_FALSE(history->firstBlock);
}
