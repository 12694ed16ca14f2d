// The automatic gain control module: its level law, the window Speed sets, the range limits, the capture of the
// compensation, side-chain listen, block-split invariance, realtime safety and the stored state.
#include "library/modules/agc/ZAGC.h"
#include "library/dsp/common/ZLargePageArena.h"

#include "library/core/threads/ZWatchList.h"
#include "tests/modules/ratio/ZRatioTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace moduletest;

namespace
{
using AGCRig = ModuleRig<ZAGC>;

Signal Sine(double amplitude, double hz, int32_t n, double rate = 48000)
{
    Signal s(2, std::vector<float>(size_t(n)));
    for (int32_t i = 0; i < n; ++i)
        s[0][size_t(i)] = s[1][size_t(i)] = float(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return s;
}

double RmsDb(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += double(x[i]) * x[i];
    return 10.0 * std::log10(e / double(to - from));
}

double Db(double amplitude) { return 20.0 * std::log10(amplitude); }
}  // namespace

TEST(ZAGCTest, IdentityAndDefaults)
{
    AGCRig rig(CreateAGCModule);
    ZAGC& a = *rig.module;
    EXPECT_EQ(a.GetName(), ZString("ZAGC"));
    EXPECT_EQ(a.GetCategory(), ZString("Dynamics"));
    EXPECT_EQ(a.GetInputPortCount(), 2);
    EXPECT_DOUBLE_EQ(a.range.GetCurrentValue(), 40.0);
    EXPECT_DOUBLE_EQ(a.speed.GetCurrentValue(), 0.3);
    EXPECT_FALSE(a.prefilter.GetState());
    EXPECT_EQ(a.WindowLength(), 14400);
}

TEST(ZAGCTest, BringsMinus20ToTheSideChainsMinus10WithinItsSpeed)
{
    // Measured: after one window of Speed seconds the output sits at the side-chain's level.
    for (bool weighted : {false, true})
    {
        SCOPED_TRACE(weighted);
        AGCRig rig(CreateAGCModule);
        ZAGC& a = *rig.module;
        Jump(a.speed, 0.1);
        Switch(a.prefilter, weighted);
        rig.module->SetProcessingUpdatePending();
        const int32_t n = 48000;
        const Signal main = Sine(std::pow(10.0, -20.0 / 20.0) * std::sqrt(2.0), 1000, n);
        const Signal side = Sine(std::pow(10.0, -10.0 / 20.0) * std::sqrt(2.0), 1000, n);
        // Side-chain at -20 dBFS for half a second, then at -10 dBFS: the output follows within one window.
        Signal steps = side;
        for (auto& c : steps)
            for (int32_t i = 0; i < n / 2; ++i)
                c[size_t(i)] *= float(std::pow(10.0, -0.5));
        const Signal out = rig.Run(Ports(main, steps), 512);
        EXPECT_NEAR(RmsDb(out[0], 12000, 24000), -20.0, 0.1);
        // Half a window after the step the gain has moved only part of the way.
        const double half = RmsDb(out[0], 24000 + 2400 - 240, 24000 + 2400 + 240);
        EXPECT_GT(half, -19.0);
        EXPECT_LT(half, -11.0);
        EXPECT_NEAR(RmsDb(out[0], 24000 + 4800, 24000 + 9600), -10.0, 0.1);
        EXPECT_NEAR(RmsDb(out[1], 30000, 48000), -10.0, 0.05);
    }
}

TEST(ZAGCTest, RangeLimitsTheGainAndZeroRangeIsUnity)
{
    struct Case
    {
        double range;
        float main;
        float side;
        double expectedDb;
    };
    const Case cases[] = {
        {40.0, 0.1f, 0.2f, Db(2.0)},  // +6 dB
        {40.0, 0.1f, 0.0f, -40.0},  // silent side-chain: lower limit
        {40.0, 0.0f, 0.1f, 40.0},  // silent main: upper limit
        {3.0, 0.1f, 0.2f, 3.0},      {0.0, 0.1f, 0.9f, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        AGCRig rig(CreateAGCModule);
        Jump(rig.module->range, c.range);
        Jump(rig.module->speed, 0.001);
        rig.module->SetProcessingUpdatePending();
        const Signal main(2, std::vector<float>(2048, c.main));
        const Signal side(2, std::vector<float>(2048, c.side));
        rig.Run(Ports(main, side), 256);
        EXPECT_NEAR(Db(rig.module->GetLastGain()), c.expectedDb, 1e-3);
    }
}

TEST(ZAGCTest, WindowFollowsSpeedAndTheRate)
{
    for (const auto& [rate, seconds, length] :
         {std::tuple{48000.0, 0.001, 48}, {48000.0, 10.0, 480000}, {44100.0, 0.3, 13230}, {48000.0, 0.00001, 48}})
    {
        AGCRig rig(CreateAGCModule, rate);
        Jump(rig.module->speed, seconds);
        rig.module->UpdateProcessing();
        EXPECT_EQ(rig.module->GetMainWindow().GetLength(), length);
        EXPECT_EQ(rig.module->GetSideWindow().GetLength(), length);
        EXPECT_GE(rig.module->GetMainWindow().GetCapacity(), 480000 * rate / 48000);
    }
}

// A host's scan opens and closes an instance without a rate: its close resets the state, which must not make
// the megabyte windows then (they come with the first set-up).
TEST(ZAGCTest, AnInstanceClosedBeforeAnySetUpMakesNoWindows)
{
    ZModule moduleObject;
    std::unique_ptr<ZAGC> module(dynamic_cast<ZAGC*>(CreateAGCModule(moduleObject)));
    module->Initialize();
    module->Uninitialize();
    EXPECT_EQ(module->GetMainWindow().GetCapacity(), 0);
    EXPECT_EQ(module->GetSideWindow().GetCapacity(), 0);

    AGCRig rig(CreateAGCModule);
    EXPECT_GE(rig.module->GetMainWindow().GetCapacity(), 480000);
    EXPECT_GE(rig.module->GetSideWindow().GetCapacity(), 480000);
}

TEST(ZAGCTest, SetCapturesTheCompensationHoldsAndReleases)
{
    AGCRig rig(CreateAGCModule);
    ZAGC& a = *rig.module;
    Jump(a.speed, 0.01);
    rig.module->SetProcessingUpdatePending();
    const Signal main(2, std::vector<float>(4096, 0.1f));
    const Signal side(2, std::vector<float>(4096, 0.1f * float(std::pow(10.0, 3.0 / 20.0))));
    rig.Run(Ports(main, side), 512);
    Switch(a.setOutputGain, true);
    rig.Run(Ports(main, side), 512);
    EXPECT_NEAR(a.gainOut.GetCurrentValue(), 3.0, 1e-3);
    // Held: output = input x Gain Out, whatever the side-chain does.
    const Signal quiet(2, std::vector<float>(512, 0.0f));
    const Signal held = rig.Run(Ports(main, quiet), 512);
    EXPECT_NEAR(held[0][100], 0.1 * std::pow(10.0, 3.0 / 20.0), 1e-5);
    Switch(a.setOutputGain, false);
    rig.Run(Ports(main, side), 512);
    EXPECT_DOUBLE_EQ(a.gainOut.GetCurrentValue(), 0.0);
    // Beyond 24 dB the capture is stored as +24 dB.
    const Signal loud(2, std::vector<float>(4096, 0.1f * 100.0f));
    rig.Run(Ports(main, loud), 512);
    Switch(a.setOutputGain, true);
    rig.Run(Ports(main, loud), 512);
    EXPECT_DOUBLE_EQ(a.gainOut.GetCurrentValue(), 24.0);
}

// With "Hold in pauses" on, a side-chain that stops (or falls far under the level it had) leaves the gain where it
// stood while the main input rings on, where without it the gain falls to the lower limit once the window holds
// only the silence. A quieter passage that lasts is measured again, and the gain glides to it.
TEST(ZAGCTest, HoldInPausesKeepsTheGainWhileTheSideChainPauses)
{
    const double rate = 48000.0;
    const int32_t n = 48000 * 4;
    // Main: a steady tone at -20 dBFS throughout. Side-chain: -14 dBFS for a second, silent for a second, then
    // -34 dBFS (20 dB under its first level, the gain to match it -14 dB) for two seconds.
    const Signal main = Sine(0.1 * std::sqrt(2.0), 1000, n);
    Signal side = Sine(0.2 * std::sqrt(2.0), 1000, n);
    for (auto& c : side)
        for (int32_t i = 48000; i < n; ++i)
            c[size_t(i)] = i < 96000 ? 0.0f : c[size_t(i)] * 0.1f;
    for (bool hold : {false, true})
    {
        SCOPED_TRACE(hold);
        AGCRig rig(CreateAGCModule);
        ZAGC& a = *rig.module;
        EXPECT_FALSE(a.holdInPauses.GetState());
        Jump(a.speed, 0.1);
        Switch(a.holdInPauses, hold);
        rig.module->SetProcessingUpdatePending();
        const Signal out = rig.Run(Ports(main, side), 512);
        const auto gainDb = [&](double from, double to)
        { return RmsDb(out[0], size_t(from * rate), size_t(to * rate)) - (-20.0); };
        EXPECT_NEAR(gainDb(0.5, 1.0), 6.0, 0.1);
        if (hold)
        {
            // The pause: the gain holds at its last value (the window's last 10 dB took a little of it).
            EXPECT_NEAR(gainDb(1.2, 2.0), 6.0, 1.0);
            // The quieter passage, once it has lasted: 20 dB under the held level, its gain glides to -14 dB.
            EXPECT_NEAR(gainDb(3.5, 4.0), -14.0, 0.1);
        }
        else
        {
            EXPECT_NEAR(gainDb(1.2, 2.0), -40.0, 0.5);
            EXPECT_NEAR(gainDb(3.5, 4.0), -14.0, 0.1);
        }
    }
}

TEST(ZAGCTest, SideChainListenReplacesTheOutputAlsoWhileHeld)
{
    AGCRig rig(CreateAGCModule);
    ZAGC& a = *rig.module;
    const Signal main = testsupport::Noise(2, 2048, 3);
    const Signal side = testsupport::Noise(2, 2048, 4);
    Switch(a.sideChainListen, true);
    for (bool held : {false, true})
    {
        Switch(a.setOutputGain, held);
        rig.Run(Ports(main, side), 256);
        const Signal out = rig.Run(Ports(main, side), 256);
        EXPECT_EQ(out[0], side[0]);
        EXPECT_EQ(out[1], side[1]);
    }
}

TEST(ZAGCTest, AWindowResetAfterABlockForgetsItAndOneBeforeAnyBlockStaysSilent)
{
    ZAGCWindow window;
    window.Prepare(8);
    window.SetLength(4);
    std::vector<float> ones(8, 1.0f), out(8, -1.0f);
    const float zero = 0.0f;
    // Reset before any block: the mean of silence.
    window.Reset();
    window.Process(&zero, out.data(), 1);
    EXPECT_EQ(out[0], 0.0f);
    for (int32_t round = 0; round < 2; ++round)
    {
        window.Process(ones.data(), out.data(), 8);
        EXPECT_FLOAT_EQ(out[7], 1.0f);
        if (round == 0)
            window.Reset();
        else
            window.Prepare(8);
        // A new length sums the newest values of the ring: all zero after the reset.
        window.SetLength(3);
        window.Process(&zero, out.data(), 1);
        EXPECT_EQ(out[0], 0.0f) << round;
        window.SetLength(4);
    }
}

// A window gives its ring back as zero only when it is: the next window, which takes the same memory, reads
// silence before its first block whether the last one ended after a block, after a reset or before any block.
TEST(ZAGCTest, AWindowAfterAnotherStartsFromSilence)
{
    constexpr int32_t kSize = 1 << 19;  // one large page of floats: the memory goes to the next window whole
    const std::vector<float> ones(size_t(kSize), 1.0f);
    std::vector<float> out(static_cast<size_t>(kSize));
    struct Case
    {
        bool block, reset;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}})
    {
        ZLargePageArena::ReleaseKept();
        {
            ZAGCWindow last;
            last.Prepare(kSize);
            if (c.block)
                last.Process(ones.data(), out.data(), kSize);
            if (c.reset)
                last.Reset();
        }
        ZAGCWindow next;
        next.Prepare(kSize);
        next.SetLength(kSize);
        // The mean over the whole ring after i + 1 ones: older values would lower it.
        next.Process(ones.data(), out.data(), kSize);
        int32_t wrong = 0;
        for (int32_t i = 0; i < kSize; ++i)
            wrong += out[size_t(i)] != float(double(i + 1) / double(kSize));
        EXPECT_EQ(wrong, 0) << c.block << c.reset;
    }
    ZLargePageArena::ReleaseKept();
}

// A new length on a ring that holds values sums its newest ones; on one zeroed since (a reset, a new capacity) or
// never written it is the mean of silence.
TEST(ZAGCTest, ANewLengthSumsTheNewestValuesOfAWrittenRingOnly)
{
    std::vector<float> ramp(16);
    for (int32_t i = 0; i < 16; ++i)
        ramp[size_t(i)] = float(i + 1);
    const float zero = 0.0f;
    const struct
    {
        int32_t length;
        float mean;  // after one zero enters: the newest length - 1 values of the ramp over length
    } cases[] = {{1, 0.0f}, {2, 8.0f}, {3, 31.0f / 3.0f}, {5, 58.0f / 5.0f}, {16, 135.0f / 16.0f}};
    for (const auto& row : cases)
    {
        ZAGCWindow window;
        window.Prepare(16);
        window.SetLength(row.length);
        float out = -1.0f;
        window.Process(&zero, &out, 1);
        EXPECT_EQ(out, 0.0f) << "fresh " << row.length;
        window.SetLength(1);
        std::vector<float> sink(16);
        window.Process(ramp.data(), sink.data(), 16);
        window.SetLength(row.length);
        window.Process(&zero, &out, 1);
        EXPECT_FLOAT_EQ(out, row.mean) << "written " << row.length;
        window.Reset();
        window.SetLength(row.length == 1 ? 2 : 1);
        window.Process(&zero, &out, 1);
        EXPECT_EQ(out, 0.0f) << "reset " << row.length;
    }
}

TEST(ZAGCTest, OneChannelIsNotDivided)
{
    AGCRig rig(CreateAGCModule);
    // The mono module: the mean square of a single channel against a stereo-averaged one would differ by 3 dB.
    rig.module->SetChannelCount(1);
    rig.module->ResetState();
    Jump(rig.module->speed, 0.001);
    rig.module->UpdateProcessing();
    std::vector<float> m(1024, 0.1f), s(1024, 0.2f), y(1024);
    float* in[2] = {m.data(), s.data()};
    float* out[1] = {y.data()};
    rig.module->ProcessBasicPlugin(in, out, 1024);
    EXPECT_NEAR(y[1000], 0.2f, 1e-5);
}

// Bypassed at a real-time set-up (the product's default) the AGC holds none of its megabyte windows; offline it
// keeps them, so that a render switching it on sounds as before. Switched on while audio runs, it passes its input
// until a worker has made them, allocating nothing itself, and then levels as one set up with them.
TEST(ZAGCTest, BypassedInRealTimeItHoldsNoWindowsUntilSwitchedOn)
{
    AGCRig rig(CreateAGCModule);
    ZAGC& a = *rig.module;
    Jump(a.speed, 0.1);
    a.SetBypass(true);
    for (const bool offline : {true, false, true, false})
    {
        SCOPED_TRACE(offline);
        a.SetOffline(offline);
        a.ResetState();
        EXPECT_EQ(a.GetMainWindow().GetCapacity() > 0, offline);
        EXPECT_EQ(a.GetSideWindow().GetCapacity() > 0, offline);
    }

    const int32_t n = 48000, block = 64;
    const Signal main = Sine(std::pow(10.0, -20.0 / 20.0) * std::sqrt(2.0), 1000, n);
    const Signal side = Sine(std::pow(10.0, -10.0 / 20.0) * std::sqrt(2.0), 1000, n);
    Signal in = Ports(main, side);
    std::vector<float> y0(48000), y1(48000);
    a.SetBypass(false);
    // The first block again until the worker has made the windows (it runs beside this thread).
    for (int32_t b = 0; b < 1000000 && a.GetMainWindow().GetCapacity() == 0; ++b)
    {
        float* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
        float* out[2] = {y0.data(), y1.data()};
        EXPECT_REALTIME_SAFE(a.ProcessBlock(ins, out, block, rig.transport));
        if (a.GetMainWindow().GetCapacity() == 0)
        {
            for (int32_t i = 0; i < block; ++i)
                ASSERT_NEAR(y0[size_t(i)], main[0][size_t(i)], 1e-6f) << i;
        }
        std::this_thread::yield();
    }
    ASSERT_GE(a.GetMainWindow().GetCapacity(), 480000);
    EXPECT_GE(a.GetSideWindow().GetCapacity(), 480000);
    EXPECT_EQ(a.GetMainWindow().GetLength(), 4800);
    for (int32_t done = 0; done + block <= n; done += block)
    {
        float* ins[4] = {in[0].data() + done, in[1].data() + done, in[2].data() + done, in[3].data() + done};
        float* out[2] = {y0.data() + done, y1.data() + done};
        EXPECT_REALTIME_SAFE(a.ProcessBlock(ins, out, block, rig.transport));
    }
    EXPECT_NEAR(RmsDb(y0, size_t(n) / 2, size_t(n)), -10.0, 0.1);
}

TEST(ZAGCTest, OutputIsTheSameForEveryBlockSize)
{
    const Signal in = Ports(testsupport::Noise(2, 12000, 5), Scaled(testsupport::Noise(2, 12000, 6), 0.3f));
    Signal reference;
    for (int32_t block : {1, 2, 5, 64, 999, 1024, 4096})
    {
        AGCRig rig(CreateAGCModule);
        Jump(rig.module->speed, 0.05);
        Jump(rig.module->gainIn, 2.5);
        Jump(rig.module->gainOut, -1.5);
        Switch(rig.module->prefilter, true);
        rig.module->SetProcessingUpdatePending();
        const Signal out = rig.Run(in, block);
        if (reference.empty())
            reference = out;
        else
            ASSERT_EQ(out, reference) << "block " << block;
    }
}

TEST(ZAGCTest, AutomatingEveryParameterEveryBlockIsRealtimeSafe)
{
    AGCRig rig(CreateAGCModule);
    ZAGC& a = *rig.module;
    Signal in = Ports(testsupport::Noise(2, 4096, 1), testsupport::Noise(2, 4096, 2));
    float* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    std::vector<float> y0(4096), y1(4096);
    float* out[2] = {y0.data(), y1.data()};
    auto automate = [&](int32_t block)
    {
        const double t = double((block * 37) % 101) / 100.0;
        Automate(a.gainIn, -24.0 + 48.0 * t);
        Automate(a.gainOut, 24.0 - 48.0 * t);
        Automate(a.range, 60.0 * t);
        Automate(a.speed, 0.001 + 9.999 * t);
        Switch(a.prefilter, block % 2 == 0);
        Switch(a.sideChainListen, block % 3 == 0);
    };
    rig.module->ProcessBlock(ins, out, 512, rig.transport);
    int32_t index = 0;
    for (int32_t block : {1, 17, 512, 1500, 4096})
        for (int32_t b = 0; b < 3; ++b)
        {
            automate(index++);
            EXPECT_REALTIME_SAFE(rig.module->ProcessBlock(ins, out, block, rig.transport));
        }
    // A capture allocates nothing either (its notification is queued once per switch).
    for (int32_t b = 0; b < 6; ++b)
    {
        Switch(a.setOutputGain, b % 2 == 0);
        ZGlobalEventDispatcher().ReleaseAll();  // the GUI tick delivers the previous notification
        const auto counts =
            testsupport::CountRealtimeViolations([&] { rig.module->ProcessBlock(ins, out, 256, rig.transport); });
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.frees, 0);
    }
}

TEST(ZAGCTest, StateRoundTripsByteForByte)
{
    AGCRig rig(CreateAGCModule);
    ZAGC& a = *rig.module;
    Jump(a.gainIn, 1.25);
    Jump(a.gainOut, -3.5);
    Jump(a.range, 0.0);
    Jump(a.speed, 10.0);
    Switch(a.prefilter, true);
    const ZString bytes = rig.SavedBytes();
    ZXMLNode saved(ZString("PluginSettings"));
    rig.Save(saved);
    EXPECT_TRUE(saved.HasAttribute(ZXMLKey(ZString("#PsychoAcousticPrefiltering"))));
    AGCRig other(CreateAGCModule);
    other.Load(saved);
    EXPECT_EQ(other.SavedBytes(), bytes);
    EXPECT_DOUBLE_EQ(other.module->speed.GetCurrentValue(), 10.0);
    EXPECT_TRUE(other.module->prefilter.GetState());
}
