// Every public control of the product set up front, set while it runs (VST 2 and VST 3, as hosts send it) and
// loaded from a saved state: once the glides have settled, an impulse sounds the same through all of them. The
// product sleeps through the silence before the impulse, as it does in a host between takes: the changes must
// land there too. Bypass, Wet and the engine count do what they say.
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "product/CustomPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace hostrender;

// Half the usual rate: the renders are many, and nothing here depends on the rate.
constexpr double kRate = 24000.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kChangeBlock = 4;
// Every glide (controls 0.2 s, host ramps) has ended by then.
constexpr int32_t kSettle = int32_t(0.4 * kRate);
constexpr int32_t kImpulseAt = kChangeBlock * kBlock + kSettle;
constexpr int32_t kCompared = int32_t(0.2 * kRate);
constexpr int32_t kTotal = kImpulseAt + kCompared;
constexpr float kImpulse = 0.5f;

enum Row : int32_t
{
    kWet = 0,
    kDry = 2,
    kOut = 5,
    kOne = 7,
    kThree = 8,
    kFive = 9,
    kForm = 30,
    kDensity = 18,
    kMultiply = 27,
    kTime = 15,
    kSize = 16,
    kParallel = 20,
    kModulation = 23,
    kShimmer = 31,
    kPitch = 32,
    kInertia = 33,
    kLimiter = 39,
    kEco = 40,
};

void Quiet(const ZString&) {}

class CustomPluginLiveChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWarningBoxHook(&Quiet);
        input_.assign(2, std::vector<float>(size_t(kTotal), 0.0f));
        input_[0][size_t(kImpulseAt)] = input_[1][size_t(kImpulseAt)] = kImpulse;
    }
    void TearDown() override { SetWarningBoxHook(nullptr); }

    RenderSpec Spec() const
    {
        RenderSpec spec;
        spec.rate = kRate;
        spec.block = kBlock;
        spec.input = &input_;
        return spec;
    }
    // The output without the impulse's own frame (the dry sample).
    static double WetEnergy(const Channels& out) { return Energy(out, kImpulseAt + 1, kTotal); }
    // A 440 Hz tone through the whole render (or length frames), for the steps a change leaves.
    static Channels Tone(int32_t length = kTotal)
    {
        Channels tone(2, std::vector<float>(size_t(length)));
        for (size_t i = 0; i < tone[0].size(); ++i)
            tone[0][i] = tone[1][i] = 0.25f * float(std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / kRate));
        return tone;
    }
    // Renders made while one lives run with the product kept awake through silence.
    struct KeptAwake
    {
        KeptAwake() { ZAudioPlugin::SetGlobalSleepOnSilence(false); }
        ~KeptAwake() { ZAudioPlugin::SetGlobalSleepOnSilence(true); }
        KeptAwake(const KeptAwake&) = delete;
        KeptAwake& operator=(const KeptAwake&) = delete;
    };
    // Noise for a quarter of a second, silence long enough for the product to fall asleep, then noise that wakes it
    // at kSoundAt, for kSoundLength frames in all.
    static constexpr int32_t kSoundAt = int32_t(8.0 * kRate);
    static constexpr int32_t kSoundLength = kSoundAt + int32_t(0.3 * kRate);
    static Channels BurstThenSound(uint32_t seed)
    {
        constexpr int32_t kBurst = int32_t(0.25 * kRate);
        Channels input(2, std::vector<float>(size_t(kSoundLength), 0.0f));
        for (auto& channel : input)
            for (const auto& [from, to] : {std::pair{0, kBurst}, std::pair{kSoundAt, kSoundLength}})
                for (int32_t i = from; i < to; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    channel[size_t(i)] = 0.25f * (float(seed >> 8) / float(1 << 24) - 0.5f);
                }
        return input;
    }
    // How far a render that slept sounds from the one kept awake, from the sound's start (dB of its energy).
    static double SoundDifference(const Channels& awake, const Channels& out)
    {
        return Db(DifferenceEnergy(awake, out, kSoundAt, kSoundLength) / Energy(awake, kSoundAt, kSoundLength));
    }
    // The largest second difference of the frames from..to: how sharply the output bends there.
    static double Bend(const Channels& out, int32_t from, int32_t to)
    {
        double largest = 0.0;
        for (const auto& channel : out)
            for (int32_t i = from; i < to; ++i)
                largest = std::max(largest, std::fabs(double(channel[size_t(i + 1)]) - 2.0 * channel[size_t(i)] +
                                                      channel[size_t(i - 1)]));
        return largest;
    }

    // Both formats render spec (a change at kChangeBlock over Tone()): the wet tone bends in the window after the
    // change no more than factor times as much as in the 1200 samples before it.
    static void ExpectNoStepAfterTheChange(const RenderSpec& spec, int32_t window, double factor)
    {
        for (const Channels& out : {RenderVst2(spec), RenderVst3(spec)})
        {
            ASSERT_EQ(out.size(), 2u);
            const int32_t at = kChangeBlock * kBlock;
            const double steady = Bend(out, at - 1200, at);
            EXPECT_GT(steady, 1e-4);
            EXPECT_LT(Bend(out, at, at + window), factor * steady);
        }
    }

    Channels input_;
};

// A group of controls moved together to one end (renders are costly: each control alone would take five times
// as many). The level, dry and engine-count controls go alone: each of them changes what the others are heard
// through.
struct ControlCase
{
    std::vector<int32_t> rows;
    double value;
};

class CustomPluginLiveChangeRows : public CustomPluginLiveChange, public ::testing::WithParamInterface<ControlCase>
{
};

std::string CaseName(const ::testing::TestParamInfo<ControlCase>& info)
{
    std::string name = "Rows";
    for (int32_t row : info.param.rows)
        name += "_" + std::to_string(row);
    return name + (info.param.value < 0.5 ? "_Low" : "_High");
}

std::vector<ControlCase> EveryControlAtBothEnds()
{
    // Time, Size, Damp and Density go alone and together: the late stages' lines move a few at a time, and the
    // order they move in must not depend on the other changes that came with them.
    const std::vector<std::vector<int32_t>> groups = {{0},
                                                      {1},
                                                      {2},
                                                      {3},
                                                      {7},
                                                      {8},
                                                      {9},
                                                      {40},
                                                      {4, 5, 6, 10},
                                                      {11, 12, 13, 14},
                                                      {15, 17},
                                                      {16},
                                                      {15, 16, 17, 18},
                                                      {18},
                                                      {19, 20, 21, 22},
                                                      {23, 24, 25, 26},
                                                      {27, 28, 29, 30},
                                                      {31, 32, 33, 34},
                                                      {35, 36, 37, 38, 39}};
    std::vector<ControlCase> cases;
    for (const auto& rows : groups)
        for (double value : {0.0, 1.0})
            cases.push_back({rows, value});
    return cases;
}

TEST_P(CustomPluginLiveChangeRows, UpFrontLiveAndLoadedSoundTheSame)
{
    const ControlCase c = GetParam();
    RenderSpec upFront = Spec();
    for (int32_t row : c.rows)
        upFront.upFront.push_back({row, c.value, 0});
    const Channels reference = RenderVst2(upFront);
    ASSERT_EQ(reference.size(), 2u);
    const double wet = WetEnergy(reference);

    RenderSpec live = Spec();
    for (int32_t row : c.rows)
        live.live.push_back({row, c.value, kChangeBlock});
    const Bytes state = SavedVst2State(kRate, kBlock, upFront.upFront);
    ASSERT_FALSE(state.empty());
    RenderSpec loaded = Spec();
    loaded.state = &state;

    struct Render
    {
        const char* name;
        Channels out;
    };
    const Render renders[] = {
        {"VST 2 while running", RenderVst2(live)},
        {"VST 3 while running", RenderVst3(live)},
        {"VST 3 state", RenderVst3(loaded)},
    };
    for (const Render& r : renders)
    {
        const double difference = DifferenceEnergy(reference, r.out, kImpulseAt, kTotal);
        if (wet > 1e-12)
            EXPECT_LT(Db(difference / wet), -80.0) << r.name;
        else
            EXPECT_LT(Db(difference), -160.0) << r.name << ": no wet set up front";
        // The dry impulse passes as set up front whatever the control.
        EXPECT_NEAR(r.out[0][size_t(kImpulseAt)], reference[0][size_t(kImpulseAt)], 1e-6) << r.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, CustomPluginLiveChangeRows, ::testing::ValuesIn(EveryControlAtBothEnds()), CaseName);

// A new late tree (Form) built while running keeps the tail: the decay from 80 ms on within 1 dB of the one set
// up front, offline and in real time (where a worker builds it while the product sleeps: the render runs faster
// than real time, so the test waits for the workers halfway through the silence, as time would).
TEST_F(CustomPluginLiveChange, LateTreeRebuildKeepsTheDecay)
{
    for (bool realtime : {false, true})
    {
        SCOPED_TRACE(realtime ? "real time" : "offline");
        RenderSpec upFront = Spec();
        upFront.upFront = {{kForm, 0.0, 0}};
        const Channels reference = RenderVst3(upFront);
        RenderSpec live = Spec();
        live.live = {{kForm, 0.0, kChangeBlock}};
        live.realtime = realtime;
        live.beforeBlock = [](int32_t block, ZAudioPlugin& plugin)
        {
            if (block != kChangeBlock + kSettle / kBlock / 2)
                return;
            auto& product = dynamic_cast<CustomPlugin&>(plugin);
            auto& engines =
                dynamic_cast<ZAudioPluginModular&>(product.FindModuleByID(ZString("Modular 1")).GetModule());
            for (int32_t k = 1; k <= 5; ++k)
                dynamic_cast<ZDeepverbPlugin&>(
                    engines.FindModuleByID(ZString("Deepverb ") + ZString::FromInteger(k)).GetModule())
                    .WaitForBuilds();
        };
        const Channels out = RenderVst3(live);
        const int32_t from = kImpulseAt + int32_t(0.08 * kRate);
        const double a = Energy(reference, from, kTotal);
        const double b = Energy(out, from, kTotal);
        EXPECT_GT(a, 1e-8);
        EXPECT_NEAR(Db(b / a), 0.0, 1.0);
    }
}

// The engine count switched while a tone plays, and back: the engines fade in and out, so the wet tone bends no
// more at the switches than where it runs steadily (as a step would: before, it bent 14 to 100 times as much).
// Density and Multiply moved in parallel alike.
TEST_F(CustomPluginLiveChange, TheEngineCountSwitchesWithoutAStep)
{
    constexpr int32_t kBack = 12;
    const Channels tone = Tone();
    const auto bend = [](const Channels& out, int32_t from) { return Bend(out, from, from + 1000); };
    // Density in parallel too: the unheard second stages replace their trees with the first ones', and counted in
    // the level compensation while they faded the old ones out, they stepped the wet level at the fade's both ends.
    // And Multiply in parallel: the second stages it brings in move the compensation, which glides there.
    struct Switch
    {
        int32_t row;
        bool parallel;
    };
    for (const Switch s : {Switch{kOne, false}, Switch{kThree, false}, Switch{kEco, false}, Switch{kDensity, true},
                           Switch{kMultiply, true}})
    {
        const int32_t row = s.row;
        SCOPED_TRACE("row " + std::to_string(row));
        RenderSpec spec = Spec();
        spec.input = &tone;
        spec.upFront = {{kDry, 0.0, 0}};  // Dry 0: the wet alone
        if (s.parallel)
            spec.upFront.push_back({kParallel, 1.0, 0});
        spec.live = {{row, 1.0, kChangeBlock}, {row, 0.0, kBack}};
        for (const Channels& out : {RenderVst2(spec), RenderVst3(spec)})
        {
            ASSERT_EQ(out.size(), 2u);
            const double steady = std::max(bend(out, kChangeBlock * kBlock - 1200), bend(out, kBack * kBlock - 1200));
            EXPECT_GT(steady, 1e-4);
            EXPECT_LT(bend(out, kChangeBlock * kBlock - 100), 2.0 * steady) << "switched on";
            EXPECT_LT(bend(out, kBack * kBlock - 100), 2.0 * steady) << "switched back";
        }
    }
}

// Par/Ser switched while the second stages sound (Multiply up) and back: the two topologies feed and sum the
// stages apart, so the generators' sum dips to silence over 10 ms, the topology turns there and the sum comes
// back, instead of stepping. Over the dip and the predelay after it the wet tone bends no more than where it runs
// (turned on one sample it bent 2 to 6 times as much; the stages newly fed then ring brighter for a while, as
// they did).
TEST_F(CustomPluginLiveChange, ParSerSwitchesThroughADipWhenTheSecondStagesSound)
{
    constexpr int32_t kBack = 12;
    constexpr int32_t kDipAndPredelay = int32_t(0.03 * kRate);
    const Channels tone = Tone();
    RenderSpec spec = Spec();
    spec.input = &tone;
    spec.upFront = {{kDry, 0.0, 0}, {kMultiply, 1.0, 0}};  // Dry 0: the wet alone
    spec.live = {{kParallel, 1.0, kChangeBlock}, {kParallel, 0.0, kBack}};
    for (const Channels& out : {RenderVst2(spec), RenderVst3(spec)})
    {
        ASSERT_EQ(out.size(), 2u);
        const double steady = std::max(Bend(out, kChangeBlock * kBlock - 1200, kChangeBlock * kBlock),
                                       Bend(out, kBack * kBlock - 1200, kBack * kBlock));
        EXPECT_GT(steady, 1e-4);
        for (const int32_t at : {kChangeBlock * kBlock, kBack * kBlock})
            EXPECT_LT(Bend(out, at, at + kDipAndPredelay), 1.5 * steady) << "at " << at;
    }
}

// Early/Late moved while a tone plays, to either end, in series and in parallel: its gains ramp over 64 samples
// at every move of the value instead of holding each piece's (a host's move stepped them 8 times per block, and
// bent the wet tone 8 to 10 times as much as it runs).
TEST_F(CustomPluginLiveChange, EarlyLateRampsItsGainsWithoutSteps)
{
    constexpr int32_t kEarlyLate = 19;
    const Channels tone = Tone();
    for (const bool parallel : {false, true})
        for (const double to : {0.0, 1.0})
        {
            SCOPED_TRACE(std::string(parallel ? "parallel" : "series") + " to " + std::to_string(to));
            RenderSpec spec = Spec();
            spec.input = &tone;
            spec.upFront = {{kDry, 0.0, 0}};  // Dry 0: the wet alone
            if (parallel)
                spec.upFront.push_back({kParallel, 1.0, 0});
            spec.live = {{kEarlyLate, to, kChangeBlock}};
            ExpectNoStepAfterTheChange(spec, int32_t(0.1 * kRate), 2.5);
        }
}

// Mode moved while a tone plays: the old mode fades out, then the new one fades in from emptied lines, its input
// fading in with it, so that taps whose delays lie past the fade start from silence too (from "Reverb 1" to
// "Direct" they started on steps, 18 times the tone's steady bend).
TEST_F(CustomPluginLiveChange, AModeChangeStartsItsTapsFromSilence)
{
    constexpr int32_t kMode = 10;
    const Channels tone = Tone();
    for (const auto& [from, to] : {std::pair{1.0, 0.0}, std::pair{0.0, 1.0}})
    {
        SCOPED_TRACE("Mode " + std::to_string(from) + " to " + std::to_string(to));
        RenderSpec spec = Spec();
        spec.input = &tone;
        spec.upFront = {{kDry, 0.0, 0}, {kMode, from, 0}};  // Dry 0: the wet alone
        spec.live = {{kMode, to, kChangeBlock}};
        ExpectNoStepAfterTheChange(spec, int32_t(0.3 * kRate), 2.0);
    }
}

// Time stepped while a tone plays, down to its shortest and up from it: the wet level goes from the old decay's
// steady level to the new one's without swelling past either or dipping under them by more than 1.5 dB (the
// lines' weights for the new decay came at once while their energy followed: the tone swelled 4.4 dB over both
// going down). And stepped in a tail: the tail goes on from its level instead of jumping (3 dB up going down),
// then decays at the new pace.
TEST_F(CustomPluginLiveChange, TimeMovedKeepsTheWetLevel)
{
    // The default decay (2.35 s) reaches its steady level on the tone within 0.7 s.
    constexpr int32_t kAt = int32_t(0.75 * kRate) / kBlock;
    constexpr int32_t kBlocks = kAt + int32_t(0.6 * kRate) / kBlock;
    constexpr int32_t kWindow = 1024;
    const auto level = [](const Channels& out, int32_t from) { return Db(Energy(out, from, from + kWindow)); };
    const Channels tone = Tone(kBlocks * kBlock);
    for (const auto& [from, to] : {std::pair{0.4, 0.0}, std::pair{0.0, 0.4}})
    {
        SCOPED_TRACE("Time " + std::to_string(from) + " to " + std::to_string(to));
        RenderSpec spec = Spec();
        spec.input = &tone;
        spec.upFront = {{kDry, 0.0, 0}, {kTime, from, 0}};  // Dry 0: the wet alone
        spec.live = {{kTime, to, kAt}};
        for (const Channels& out : {RenderVst2(spec), RenderVst3(spec)})
        {
            ASSERT_EQ(out.size(), 2u);
            const double before = level(out, kAt * kBlock - kWindow);
            const double after = level(out, kBlocks * kBlock - kWindow);
            for (int32_t i = kAt * kBlock; i + kWindow <= kBlocks * kBlock; i += kWindow / 2)
            {
                EXPECT_LT(level(out, i), std::max(before, after) + 1.5) << "at " << i;
                EXPECT_GT(level(out, i), std::min(before, after) - 1.5) << "at " << i;
            }
        }
    }
    Channels burst(2, std::vector<float>(size_t(kBlocks * kBlock), 0.0f));
    for (int32_t i = 0; i < int32_t(0.3 * kRate); ++i)
        burst[0][size_t(i)] = burst[1][size_t(i)] = tone[0][size_t(i)];
    for (const auto& [from, to] : {std::pair{0.4, 0.0}, std::pair{0.0, 0.4}})
    {
        SCOPED_TRACE("in the tail, Time " + std::to_string(from) + " to " + std::to_string(to));
        RenderSpec spec = Spec();
        spec.input = &burst;
        spec.upFront = {{kDry, 0.0, 0}, {kTime, from, 0}};
        const Channels steady = RenderVst3(spec);
        spec.live = {{kTime, to, kAt}};
        const Channels moved = RenderVst3(spec);
        ASSERT_EQ(moved.size(), 2u);
        const int32_t at = kAt * kBlock;
        EXPECT_NEAR(level(moved, at), level(steady, at), 1.0) << "the tail goes on from its level";
        const double later = level(moved, at + int32_t(0.3 * kRate)) - level(steady, at + int32_t(0.3 * kRate));
        if (to < from)
            EXPECT_LT(later, -6.0) << "then decays faster";
        else
            EXPECT_GT(later, 6.0) << "then decays slower";
    }
}

// Time set before the sound (VST 2 sets it up front, VST 3 hands it over with the first block, a state carries it),
// then Size moved while noise runs: the late stages stretch their lines a few at a time from the move, and which
// lines go first must not depend on the configures before it. The VST 3 render took the first block's values in
// one configure more, and sounded up to -18 dBFS apart from 8 ms after the move.
TEST_F(CustomPluginLiveChange, SizeMovedAfterTimeSetUpFrontSoundsTheSameInEveryFormat)
{
    constexpr int32_t kMoveBlock = int32_t(0.5 * kRate) / kBlock;
    constexpr int32_t kLength = (kMoveBlock + int32_t(0.4 * kRate) / kBlock) * kBlock;
    Channels noise(2, std::vector<float>(size_t(kLength)));
    uint32_t seed = 12345u;
    for (auto& channel : noise)
        for (float& sample : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            sample = 0.25f * (float(seed >> 8) / float(1 << 24) - 0.5f);
        }
    RenderSpec upFront = Spec();
    upFront.input = &noise;
    upFront.upFront = {{kTime, 0.5, 0}};
    upFront.live = {{kSize, 0.75, kMoveBlock}};
    const Channels reference = RenderVst2(upFront);
    ASSERT_EQ(reference.size(), 2u);
    const Bytes state = SavedVst2State(kRate, kBlock, upFront.upFront);
    ASSERT_FALSE(state.empty());
    RenderSpec loaded = upFront;
    loaded.upFront.clear();
    loaded.state = &state;
    const int32_t at = kMoveBlock * kBlock;
    const double energy = Energy(reference, at, kLength);
    ASSERT_GT(energy, 1e-6);
    const std::pair<const char*, Channels> renders[] = {
        {"VST 3 set up front", RenderVst3(upFront)},
        {"VST 2 state", RenderVst2(loaded)},
        {"VST 3 state", RenderVst3(loaded)},
    };
    for (const auto& [name, out] : renders)
    {
        EXPECT_LT(Db(DifferenceEnergy(reference, out, 0, at) / Energy(reference, 0, at)), -100.0) << name;
        EXPECT_LT(Db(DifferenceEnergy(reference, out, at, kLength) / energy), -100.0) << name << ", after the move";
    }
}

// Density or Form moved while the correction of a Time move still runs (the lines' energy follows the new decay
// over seconds): the replaced engines fade out with their correction instead of stepping back to their level
// without it (the wet tone bent 7 to 15 times as much as it runs).
TEST_F(CustomPluginLiveChange, AStructureMovedAfterTimeFadesOutWithoutAStep)
{
    constexpr int32_t kMovedAt = kChangeBlock + 3;
    const Channels tone = Tone();
    for (const int32_t row : {kDensity, kForm})
        for (const double time : {0.9, 0.1})
        {
            SCOPED_TRACE("row " + std::to_string(row) + " after Time " + std::to_string(time));
            RenderSpec spec = Spec();
            spec.input = &tone;
            spec.upFront = {{kDry, 0.0, 0}};  // Dry 0: the wet alone
            spec.live = {{kTime, time, kChangeBlock}, {row, 0.9, kMovedAt}};
            for (const Channels& out : {RenderVst2(spec), RenderVst3(spec)})
            {
                ASSERT_EQ(out.size(), 2u);
                const int32_t at = kMovedAt * kBlock;
                const double steady = Bend(out, at - 1200, at);
                EXPECT_GT(steady, 1e-4);
                EXPECT_LT(Bend(out, at, at + int32_t(0.1 * kRate)), 2.0 * steady);
            }
        }
}

// Inertia gliding up (its second transient module's windows growing) while Form brings a new late structure in: the
// wet's envelope falls as the old structure fades, and the sustain side raises it by its slope. A window that grew
// by filling its front stepped that slope a window later (the wet tone bent 8.5 times as much as it ran, clicks);
// stretched, it carries it on (about twice, as the wet swells).
TEST_F(CustomPluginLiveChange, InertiaMovedAsTheTailChangesGlidesTheWetsGain)
{
    constexpr int32_t kLength = kChangeBlock * kBlock + int32_t(0.8 * kRate);
    const Channels tone = Tone(kLength);
    RenderSpec spec = Spec();
    spec.input = &tone;
    spec.upFront = {{kDry, 0.0, 0}, {kLimiter, 0.0, 0}};
    spec.live = {{kInertia, 0.955, kChangeBlock}, {kForm, 0.655, kChangeBlock + 1}};
    for (const Channels& out : {RenderVst2(spec), RenderVst3(spec)})
    {
        ASSERT_EQ(out.size(), 2u);
        const int32_t at = kChangeBlock * kBlock;
        const double steady = Bend(out, at - 1200, at);
        EXPECT_GT(steady, 1e-4);
        EXPECT_LT(Bend(out, at, kLength - 1), 3.0 * steady);
    }
}

// Time moved in a tail heard since the product woke: the first change is measured against the decay the engines
// ran at, as every later one, so the tail goes on from its level (it stepped down 1.8 %, a click, when the sleep
// had left the correction nothing to compare with).
TEST_F(CustomPluginLiveChange, TheFirstTimeMoveAfterASleepKeepsTheTailsLevel)
{
    constexpr int32_t kBurst = int32_t(0.4 * kRate);
    constexpr int32_t kMoveBlock = kBurst / kBlock + 2;
    constexpr int32_t kLength = (kMoveBlock + 20) * kBlock;
    Channels burst = Tone(kLength);
    for (auto& channel : burst)
        std::fill(channel.begin() + kBurst, channel.end(), 0.0f);
    RenderSpec spec = Spec();
    spec.input = &burst;
    spec.upFront = {{kDry, 0.0, 0}};
    const Channels still[2] = {RenderVst2(spec), RenderVst3(spec)};
    spec.live = {{kTime, 0.45, kMoveBlock}};
    const Channels moved[2] = {RenderVst2(spec), RenderVst3(spec)};
    for (int32_t f = 0; f < 2; ++f)
    {
        SCOPED_TRACE(f == 0 ? "VST 2" : "VST 3");
        ASSERT_EQ(moved[f].size(), 2u);
        int32_t first = kMoveBlock * kBlock;
        while (first < kLength && moved[f][0][size_t(first)] == still[f][0][size_t(first)])
            ++first;
        ASSERT_LT(first, kLength - 16);
        double largest = 0.0;
        for (int32_t i = first; i < first + 16; ++i)
            for (size_t c = 0; c < 2; ++c)
                if (std::fabs(still[f][c][size_t(i)]) > 0.01)
                    largest = std::max(largest, std::fabs(moved[f][c][size_t(i)] / still[f][c][size_t(i)] - 1.0));
        EXPECT_LT(largest, 0.002);
    }
}

// Every engine count passes the dry signal at unity; Wet 0 leaves nothing else.
TEST_F(CustomPluginLiveChange, DryAtUnityAndNoWetAtWetZeroInEveryEngineCount)
{
    const std::vector<std::vector<Change>> counts = {
        {{kOne, 1.0, 0}}, {{kThree, 1.0, 0}}, {{kFive, 1.0, 0}}, {{kFive, 0.0, 0}}, {{kEco, 1.0, 0}}};
    for (const auto& count : counts)
    {
        SCOPED_TRACE("row " + std::to_string(count[0].row) + " = " + std::to_string(count[0].value));
        for (bool whileRunning : {false, true})
        {
            RenderSpec spec = Spec();
            std::vector<Change> changes = count;
            changes.push_back({kWet, 0.0, 0});
            for (Change& c : changes)
                c.block = kChangeBlock;
            (whileRunning ? spec.live : spec.upFront) = changes;
            for (const Channels& out : {RenderVst2(spec), RenderVst3(spec)})
            {
                ASSERT_EQ(out.size(), 2u);
                EXPECT_NEAR(out[0][size_t(kImpulseAt)], kImpulse, 1e-6);
                EXPECT_NEAR(out[1][size_t(kImpulseAt)], kImpulse, 1e-6);
                EXPECT_LT(Db(WetEnergy(out)), -160.0);
            }
        }
    }
}

// A VST 3 host's change inside a block while the product sleeps starts its glide on its own sample, as a change
// before a block that starts there does: Out moved 640 samples before the impulse (half a 512-sample block in,
// three quarters of a 1024-sample one) sounds as from VST 2 blocks of 64 that begin on it, where a sleeping block
// used to glide from its own start (1.3 and 3.8 dB further at the impulse).
TEST_F(CustomPluginLiveChange, AVst3ChangeInsideASleepingBlockStartsOnItsSample)
{
    const int32_t at = kImpulseAt - 640;
    const auto render = [&](int32_t block, bool vst3)
    {
        RenderSpec spec = Spec();
        spec.block = block;
        spec.live = {{kOut, 0.2, at / block, at % block}};
        return vst3 ? RenderVst3(spec) : RenderVst2(spec);
    };
    const Channels reference = render(64, false);
    ASSERT_EQ(reference.size(), 2u);
    // Under way at the impulse: neither the old gain nor the new.
    const float dry = reference[0][size_t(kImpulseAt)];
    EXPECT_LT(dry, kImpulse * 0.99f);
    EXPECT_GT(dry, kImpulse * 0.5f);
    for (int32_t block : {512, 1024})
    {
        const Channels out = render(block, true);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_NEAR(out[0][size_t(kImpulseAt)], dry, 1e-6) << block;
        EXPECT_LT(Db(DifferenceEnergy(reference, out, kImpulseAt, kTotal) / Energy(reference, kImpulseAt, kTotal)),
                  -100.0)
            << block;
    }
}

// Sound after a sleep meets the engines' oscillators (their modulation's phase, the pitch shifters' frames) where an
// unbroken run would have left them, whatever the host's blocks. They used to hold while the product slept, so
// where its sleep began (at the end of a host block) moved them: Modulation, Pitch or Shimmer up, the sound after
// the sleep came out 13 to 30 dB off between block sizes.
TEST_F(CustomPluginLiveChange, SoundAfterASleepMeetsTheOscillatorsAsAnUnbrokenRun)
{
    const Channels input = BurstThenSound(11u);
    const auto render = [&](const Change& control, int32_t block, bool vst3, bool& slept)
    {
        RenderSpec spec = Spec();
        spec.input = &input;
        spec.block = block;
        spec.upFront = {control};
        slept = false;
        spec.beforeBlock = [&slept](int32_t, ZAudioPlugin& plugin) { slept = slept || plugin.IsAsleep(); };
        return vst3 ? RenderVst3(spec) : RenderVst2(spec);
    };
    for (const Change control : {Change{kModulation, 1.0}, Change{kPitch, 0.0}, Change{kShimmer, 1.0}})
    {
        SCOPED_TRACE("row " + std::to_string(control.row));
        // Kept awake, the engines run through the silence.
        bool slept = false;
        const Channels awake = [&]
        {
            const KeptAwake keep;
            return render(control, 256, false, slept);
        }();
        ASSERT_EQ(awake.size(), 2u);
        EXPECT_FALSE(slept);
        for (const auto& [block, vst3] : {std::pair{256, false}, std::pair{100, true}, std::pair{1000, false}})
        {
            const Channels out = render(control, block, vst3, slept);
            ASSERT_EQ(out.size(), 2u);
            EXPECT_TRUE(slept) << block;
            EXPECT_LT(SoundDifference(awake, out), -100.0) << block;
        }
    }
}

// A level control changed while the product sleeps, and a sound that wakes it during the glide: it sounds as kept
// awake, on a glide turn (VST 2 blocks of 64) and between turns (blocks under 64, a VST 3 change inside a block),
// where the level ramps take up the step part way along it. Out's gain follows its control in a straight line
// (exact); Dry's fader bends within a step, which the awake ramp crosses straight (about -100 dB at this rate).
// Such a wake once came 1 to 4 dB off (a VST 3 change taken at its block's start), then up to 0.2 dB (the ramps
// started at the step's end). What the engines read once per piece (Size) still takes the step's end when sound
// comes, settled at once as designed: standing where the glide is, it came 30 dB further off.
TEST_F(CustomPluginLiveChange, ASoundThatWakesItDuringAGlideTakesUpTheGlidesStep)
{
    const Channels input = BurstThenSound(5u);
    struct Case
    {
        int32_t row;
        double value;
        int32_t before, block;
        bool vst3;
        double bound;
    };
    const Case cases[] = {{kOut, 0.2, 24, 64, false, -140.0},   {kOut, 0.2, 24, 16, false, -140.0},
                          {kOut, 0.2, 24, 512, true, -140.0},   {kOut, 0.2, 1000, 32, false, -140.0},
                          {kDry, 0.2, 1440, 16, false, -90.0},  {kDry, 0.2, 24, 512, true, -90.0},
                          {kDry, 0.2, 3001, 100, false, -90.0}, {kSize, 0.8, 24, 16, false, -45.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", " + std::to_string(c.before) + " samples before, blocks of " +
                     std::to_string(c.block) + (c.vst3 ? ", VST 3" : ", VST 2"));
        const int32_t at = kSoundAt - c.before;
        bool slept = false;
        const auto render = [&]
        {
            RenderSpec spec = Spec();
            spec.input = &input;
            spec.block = c.block;
            spec.live = {{c.row, c.value, at / c.block, c.vst3 ? at % c.block : 0}};
            spec.beforeBlock = [&slept](int32_t, ZAudioPlugin& plugin) { slept = slept || plugin.IsAsleep(); };
            return c.vst3 ? RenderVst3(spec) : RenderVst2(spec);
        };
        const Channels awake = [&]
        {
            const KeptAwake keep;
            return render();
        }();
        ASSERT_EQ(awake.size(), 2u);
        EXPECT_FALSE(slept);
        const Channels out = render();
        ASSERT_EQ(out.size(), 2u);
        EXPECT_TRUE(slept);
        EXPECT_LT(SoundDifference(awake, out), c.bound);
        if (c.row == kSize)
            continue;
        // Sample by sample, the level.
        double largest = 0.0;
        for (size_t ch = 0; ch < 2; ++ch)
            for (int32_t i = kSoundAt; i < kSoundLength; ++i)
                if (std::fabs(awake[ch][size_t(i)]) > 1e-3f)
                    largest = std::max(largest, std::fabs(20.0 * std::log10(double(out[ch][size_t(i)]) /
                                                                            double(awake[ch][size_t(i)]))));
        EXPECT_LT(largest, 0.01);
    }
}

// Two changes made asleep shortly before a sound. The silent pieces follow a VST 3 point's ramp and the glides'
// turns as a processed block's do: the same control changed twice in 512-frame blocks came 20 dB off the awake
// render when the ramp was taken in one piece. A glide whose ramps another glide's turn has completed since keeps
// its origins at its step's end (Out beside Early/Late, Tilt beside Width).
TEST_F(CustomPluginLiveChange, TwoChangesAsleepBeforeASoundSoundAsKeptAwake)
{
    constexpr int32_t kIn = 3, kEarlyLate = 19, kTilt = 24, kWidth = 26;
    const Channels input = BurstThenSound(9u);
    struct Early
    {
        int32_t row;
        double value;
        int32_t before;  // samples before the sound
    };
    struct Case
    {
        Early first, second;
        int32_t block;
        bool vst3;
        double bound;
    };
    const Case cases[] = {{{kIn, 0.973, 976}, {kIn, 0.365, 121}, 512, true, -100.0},
                          {{kIn, 0.973, 976}, {kIn, 0.365, 0}, 512, true, -90.0},
                          {{kOut, 0.077, 162}, {kEarlyLate, 0.047, 61}, 33, false, -140.0},
                          {{kTilt, 0.922, 271}, {kWidth, 0.454, 121}, 16, false, -140.0},
                          {{kWidth, 0.252, 1809}, {kDry, 0.454, 1385}, 7, false, -100.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("rows " + std::to_string(c.first.row) + " and " + std::to_string(c.second.row) + ", blocks of " +
                     std::to_string(c.block));
        const auto render = [&]
        {
            RenderSpec spec = Spec();
            spec.input = &input;
            spec.block = c.block;
            for (const Early& change : {c.first, c.second})
            {
                const int32_t at = kSoundAt - change.before;
                spec.live.push_back({change.row, change.value, at / c.block, c.vst3 ? at % c.block : 0});
            }
            return c.vst3 ? RenderVst3(spec) : RenderVst2(spec);
        };
        const Channels awake = [&]
        {
            const KeptAwake keep;
            return render();
        }();
        const Channels out = render();
        ASSERT_EQ(out.size(), 2u);
        EXPECT_LT(SoundDifference(awake, out), c.bound);
    }
}

// Bypass through VST 3 while running: after its cross-fade the output is the input, noise included.
TEST_F(CustomPluginLiveChange, BypassWhileRunningPassesTheInput)
{
    Channels noisy = input_;
    uint32_t seed = 7;
    for (auto& channel : noisy)
        for (int32_t i = kImpulseAt; i < kTotal; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            channel[size_t(i)] += 0.25f * (float(seed >> 8) / float(1 << 24) - 0.5f);
        }
    RenderSpec spec = Spec();
    spec.input = &noisy;
    spec.live = {{kBypass, 1.0, kChangeBlock}};
    const Channels out = RenderVst3(spec);
    ASSERT_EQ(out.size(), 2u);
    const double in = Energy(noisy, kImpulseAt, kTotal);
    EXPECT_LT(Db(DifferenceEnergy(noisy, out, kImpulseAt, kTotal) / in), -100.0);
}
// A bypass lets the reverb's sound die away unheard. Switched off again seconds later, the output is the reverb as
// it would sound had it run all along (its tail, decayed since), not as it stood when the bypass came: that came
// back at its level, seconds after its time. Offline and in real time.
TEST_F(CustomPluginLiveChange, BypassEndsOnTheTailAsItDecayed)
{
    constexpr int32_t kBlocks = int32_t(3.0 * kRate) / kBlock;
    constexpr int32_t kOn = int32_t(0.2 * kRate) / kBlock;
    constexpr int32_t kOff = int32_t(2.0 * kRate) / kBlock;
    // Past the cross-fade back (50 ms).
    constexpr int32_t kFrom = kOff * kBlock + int32_t(0.05 * kRate);
    constexpr int32_t kTo = kBlocks * kBlock;
    Channels burst(2, std::vector<float>(size_t(kTo), 0.0f));
    uint32_t seed = 11;
    for (auto& channel : burst)
        for (int32_t i = 0; i < int32_t(0.1 * kRate); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            channel[size_t(i)] = 0.5f * (float(seed >> 8) / float(1 << 24) - 0.5f);
        }
    for (const bool realtime : {false, true})
    {
        SCOPED_TRACE(realtime ? "real time" : "offline");
        RenderSpec spec = Spec();
        spec.input = &burst;
        spec.realtime = realtime;
        const Channels reference = RenderVst3(spec);
        spec.live = {{kBypass, 1.0, kOn}, {kBypass, 0.0, kOff}};
        const Channels out = RenderVst3(spec);
        ASSERT_EQ(out.size(), 2u);
        const double tail = Energy(reference, kFrom, kTo);
        EXPECT_GT(Db(tail), -90.0) << "the tail still sounds there";
        EXPECT_LT(Db(DifferenceEnergy(reference, out, kFrom, kTo) / tail), -60.0);
    }
}
}  // namespace
