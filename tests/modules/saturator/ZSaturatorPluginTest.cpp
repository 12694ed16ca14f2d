/*
 * Drives the saturator as a stand-alone plugin, as a band whose role follows the type name of its
 * host, and inside the six-band plugin. The signal tests set parameters, let the plugin take them
 * in an update and compare its output with a value worked out in the test. Parameter changes ramp
 * in, so these tests either throw away a first pass or call ResetState before the update. One test
 * moves the parameters on a thread of its own and compares the compander left behind with one set
 * up directly. The state tests go through the adapter's save and load and compare whole chunks or
 * the values that must survive.
 */
#include "library/modules/saturator/ZSaturatorPlugin.h"

#include "library/modules/saturator/ZSaturatorMBPlugin.h"
#include "tests/modules/dynamics/ZDynamicsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// In the helpers' namespace: the test files of a batch share one translation unit.
namespace dyntest
{
namespace
{
using SatRig = ModuleRig<ZSaturatorPlugin>;

// cycles is counted per sample, not per second: the default 0.01 gives a period of 100 samples.
// Both channels carry the same samples, so a check of channel 0 stands for the pair.
Signal Sine(size_t n, double amplitude, double cycles = 0.01)
{
    Signal s(2, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
        s[0][i] = s[1][i] = float(amplitude * std::sin(2.0 * M_PI * cycles * double(i)));
    return s;
}

// Copies the bytes out because the buffer dies with the call. The check inside is an EXPECT, since
// an ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> SaveChunk(testsupport::TestAdapter& adapter)
{
    ZBuffer chunk;
    EXPECT_TRUE(adapter.SaveState(chunk));
    return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
}

// A multiband host of the given type name with saturator bands: the saturator's roles follow it.
class SaturatorHost : public ZAudioPluginMB
{
public:
    // The name goes straight to the base class, which lets one class pose as either kind of host.
    // The bands are added here, so they exist before Initialize runs.
    SaturatorHost(ZModule& module, const char* name) : ZAudioPluginMB(ZString(name))
    {
        // Both bands are built on the caller's module, so the tests declare the module before the
        // host and it is destroyed after it.
        for (int32_t b = 0; b < 2; ++b)
            AddBandPlugin(std::make_unique<ZSaturatorPlugin>(module));
    }
    // The unchecked cast holds because the constructor adds nothing but saturators; b must be 0 or
    // 1.
    ZSaturatorPlugin& Band(int32_t b) const { return static_cast<ZSaturatorPlugin&>(GetBandPlugin(b)); }
};

// Returns null when no listed parameter has the key. The band test relies on that to show that a
// role leaves a parameter out, not merely hides it.
const ZParameter* FindByKey(ZAudioPluginBase& p, const char* key)
{
    for (int32_t i = 0; i < p.GetParameterCount(); ++i)
        if (ZParameter* q = p.GetParameter(i))
            if (q->GetKey().ToString() == ZString(key))
                return q;
    return nullptr;
}
}  // namespace

// These values are the counterpart of the band roles in the next test: the same class, here
// without a multiband host.
TEST(ZSaturatorPlugin, AStandAloneSaturatorUsesTheNewKeysAndEveryPanel)
{
    SatRig rig;
    ZSaturatorPlugin& p = *rig.plugin;
    EXPECT_TRUE(p.StandAlone);
    EXPECT_TRUE(p.CurveDisplay);
    EXPECT_TRUE(p.ClipOptions);
    EXPECT_TRUE(p.CompanderAvailable);
    EXPECT_FALSE(p.CeilingMode);
    // Outside ceiling mode the reported ceiling is -1, which cannot be mistaken for a linear gain.
    EXPECT_EQ(p.GetOutputCeiling(), -1.0);
    // The key "Gain" belongs to the input gain here, but to the harmonics gain in a band of
    // "ZSaturatorMB", where the input gain is "GainIn". A key therefore means something only
    // together with the role.
    EXPECT_EQ(p.inputGain.GetKey().ToString(), ZString("Gain"));
    EXPECT_EQ(p.harmonicsGain.GetKey().ToString(), ZString("HGain"));
    EXPECT_EQ(p.clippingAtEnd.GetKey().ToString(), ZString("ClipAtEnd"));
    // The two clipping switches need different keys, or a stored state could not tell them apart.
    EXPECT_FALSE(p.clippingAtEnd.GetKey() == p.enableClipping.GetKey());
    EXPECT_NEAR(p.dryWet.GetEffectiveValue(), 1.0, 1e-12);
    EXPECT_NEAR(p.evenHarmonics.GetEffectiveValue(), 0.5, 1e-12);
    EXPECT_NEAR(p.companderThreshold.GetEffectiveValue(), 0.1, 1e-12);
    EXPECT_EQ(p.GetLatency(), 0);
}

TEST(ZSaturatorPlugin, BandRolesFollowTheirHost)
{
    // One module serves both hosts. Each host lives in its own block, so the first is
    // uninitialized and destroyed before the second is built.
    ZModule module;
    {
        SaturatorHost host(module, "ZSaturatorMB");
        host.Initialize();
        ZSaturatorPlugin& b = host.Band(0);
        EXPECT_TRUE(b.SatMB);
        EXPECT_FALSE(b.StandAlone);
        EXPECT_TRUE(b.CompanderAvailable);
        EXPECT_EQ(b.inputGain.GetKey().ToString(), ZString("GainIn"));
        EXPECT_EQ(b.harmonicsGain.GetKey().ToString(), ZString("Gain"));
        host.Uninitialize();
    }
    {
        SaturatorHost host(module, "ZLimiterMB");
        host.Initialize();
        ZSaturatorPlugin& b = host.Band(1);
        EXPECT_TRUE(b.LimiterBand);
        EXPECT_TRUE(b.CeilingMode);
        EXPECT_FALSE(b.CompanderAvailable);
        EXPECT_FALSE(b.ClipOptions);
        EXPECT_EQ(b.outputGain.GetName(false), ZString("Ceiling"));
        // In a limiter band the mix starts at 0.2, against 1 for the stand-alone plugin.
        EXPECT_NEAR(b.dryWet.GetEffectiveValue(), 0.2, 1e-12);
        // The compander and harmonics parameters are absent from this band's list, so the lookup
        // gives null.
        EXPECT_EQ(FindByKey(b, "EnableCompander"), nullptr);
        EXPECT_EQ(FindByKey(b, "H2"), nullptr);
        host.Uninitialize();
    }
}

// A band of a multiband limiter with its ceiling at −3 dB: the output scaled by it, the clip level reported.
TEST(ZSaturatorPlugin, ACeilingBandScalesItsOutputAndReportsTheClipLevel)
{
    ZModule module;
    SaturatorHost host(module, "ZLimiterMB");
    testsupport::TestAdapter adapter(host);
    host.Initialize();
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.SetMaxBlockSize(512);
    // Channel counts, rate and block size are given first; this call then applies them together.
    adapter.ApplyProcessingSetup(false);
    ZSaturatorPlugin& b = host.Band(0);
    Set(b.outputGain, -3.0);
    // With the mix fully dry the saturation curve drops out of the result, which leaves the
    // ceiling as the one gain to measure.
    Set(b.dryWet, 0.0);
    // The band is driven directly instead of through its host, so the test clears the pending flag
    // and runs the update itself.
    b.TakeProcessingUpdatePending();
    b.UpdateProcessing();
    Signal in = Sine(512, 0.5);
    Signal out = Constant(2, 512, 0.0f);
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    b.ProcessBasicPlugin(ip, op, 512);  // the ceiling ramps in
    b.ProcessBasicPlugin(ip, op, 512);
    // -3 dB is a factor of about 0.708, so the sine's peak of 0.5 comes out near 0.354.
    const double k = std::pow(10.0, -3.0 / 20.0);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR(out[0][i], in[0][i] * k, 1e-6) << i;
    EXPECT_NEAR(b.GetOutputCeiling(), k, 1e-12);
    host.Uninitialize();
}

TEST(ZSaturatorPlugin, DisabledModeLeavesTheHarmonicsAndTheOutputGain)
{
    SatRig rig;
    ZSaturatorPlugin& p = *rig.plugin;
    // In mode 9 the saturation step is out of the path, which is why the input gain and even
    // harmonics set below must not show in the result.
    Set(p.mode, 9);
    Set(p.harmonics, true);
    Set(p.second, 0.5);
    Set(p.third, -0.25);
    Set(p.harmonicsGain, 3.0);
    Set(p.outputGain, -6.0);
    // These act only inside the saturation step.
    Set(p.inputGain, 12.0);
    Set(p.evenHarmonics, 3.0);
    rig.Update();
    const Signal in = Sine(2048, 0.7);
    rig.Run(in, 256);  // ramps settle
    const Signal out = rig.Run(in, 256);
    // The expected signal comes from a separate shaper with the same coefficients: second feeds
    // c2, third feeds c3, and the harmonics gain of 3 dB (about 1.413) is the shaper's input gain.
    // The output gain of -6 dB (about 0.501) is applied afterwards.
    ZChebyshevShaper cheb;
    cheb.inputGain = std::pow(10.0, 3.0 / 20.0);
    cheb.c2 = 0.5;
    cheb.c3 = -0.25;
    std::vector<float> expected = in[0];
    cheb.Process(expected.data(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(out[0][i], expected[i] * std::pow(10.0, -6.0 / 20.0), 1e-5) << i;
}

TEST(ZSaturatorPlugin, TheClipFollowsTheMixAndItsSwitches)
{
    // A constant 2 through "Clip 1": s fully wet; half wet (2 + s) / 2 unless the clip after saturation acts.
    const auto run = [](double wet, bool clip, bool atEnd)
    {
        // A new rig for each call keeps the state of one setting from reaching the next.
        SatRig rig;
        ZSaturatorPlugin& p = *rig.plugin;
        Set(p.mode, 4);
        Set(p.evenHarmonics, 0.0);
        Set(p.dryWet, wet);
        Set(p.enableClipping, clip);
        Set(p.clippingAtEnd, atEnd);
        // Resetting after the parameters are set and before the update starts the run at the new
        // values, so one block of 256 is enough and its last sample is the settled level.
        p.ResetState();
        rig.Update();
        return double(rig.Run(Constant(2, 256, 2.0f), 256)[0].back());
    };
    // The bounds on s also place the half-wet mix: with s between 0.5 and 1, (2 + s) / 2 lies
    // between 1.25 and 1.5, so it exceeds 1 and a clip after the mix must show.
    const double s = run(1.0, true, false);
    EXPECT_LT(s, 1.0);
    EXPECT_GT(s, 0.5);
    // Exact equality is right here, because the clip replaces a mix above 1 by the limit itself.
    EXPECT_EQ(run(0.5, true, false), 1.0);
    // Without the clip the mix keeps its value above 1; the next line expects the same level with
    // both switches on.
    EXPECT_NEAR(run(0.5, false, false), (2.0 + s) / 2.0, 1e-6);
    EXPECT_NEAR(run(0.5, true, true), (2.0 + s) / 2.0, 1e-6);
}

TEST(ZSaturatorPlugin, TheCompanderAloneUndoesItself)
{
    SatRig rig;
    ZSaturatorPlugin& p = *rig.plugin;
    Set(p.mode, 9);
    Set(p.compander, true);
    // The compander's own output of 12 dB must not appear in the result: the expected factor k
    // holds only the plugin's output gain of 6 dB, about 1.995.
    Set(p.companderOutput, 12.0);
    Set(p.outputGain, 6.0);
    rig.Update();
    EXPECT_TRUE(p.CompanderActive);
    const Signal in = testsupport::Noise(2, 4096, 9);
    rig.Run(in, 512);
    const Signal out = rig.Run(in, 512);
    const double k = std::pow(10.0, 6.0 / 20.0);
    // The tolerance is absolute for samples up to 1 and grows in proportion above that.
    for (size_t i = 0; i < in[0].size(); ++i)
        ASSERT_NEAR(out[1][i], in[1][i] * k, 1e-5 * std::max(1.0, std::fabs(double(in[1][i])))) << i;
    // Silence stays silent and finite.
    const Signal quiet = rig.Run(Constant(2, 1024, 0.0f), 256);
    // Comparing with 0 also rejects NaN, which equals nothing.
    for (float v : quiet[0])
        ASSERT_EQ(v, 0.0f);
}

TEST(ZSaturatorPlugin, SaturationLimitsAndAddsEvenHarmonics)
{
    SatRig rig;
    rig.Update();
    // 4800 samples at 0.01 cycles per sample are 48 whole periods, so the input's own mean is 0
    // and an offset in the output must come from the curve. The amplitude of 1.5 drives the signal
    // past the limit of 1.
    const Signal in = Sine(4800, 1.5, 0.01);
    rig.Run(in, 480);
    const Signal out = rig.Run(in, 480);
    float peak = 0.0f;
    double mean = 0.0;
    for (float v : out[0])
    {
        peak = std::max(peak, std::fabs(v));
        mean += v;
    }
    EXPECT_LE(peak, 1.0f + 1e-6f);
    EXPECT_GT(peak, 0.5f);
    // Even harmonics (50 %) make the wave asymmetric: a mean away from 0.
    EXPECT_GT(std::fabs(mean / double(out[0].size())), 1e-3);
}

TEST(ZSaturatorPlugin, BlockSizesGiveIdenticalOutput)
{
    const Signal in = Sine(9000, 1.2, 0.003);
    const auto run = [&](int32_t block)
    {
        SatRig rig(4096);
        ZSaturatorPlugin& p = *rig.plugin;
        Set(p.compander, true);
        Set(p.harmonics, true);
        Set(p.third, 0.3);
        Set(p.antialiasing, true);
        Set(p.evenHarmonics, 0.0);
        Set(p.mode, 1);
        Set(p.threshold, 0.3);
        // Settled as after a set-up: no ramp from the defaults in the first block.
        p.ResetState();
        rig.Update();
        return rig.Run(in, block);
    };
    // The reference uses the longest block the rig allows. The other sizes include single samples,
    // both sides of 1024 and one below the maximum; 9000 samples also leave a short last block,
    // such as 808 after two blocks of 4096.
    const Signal reference = run(4096);
    for (int32_t block : {1, 5, 128, 1023, 1025, 4095})
    {
        const Signal out = run(block);
        // Equality is exact, so state carried from block to block must not depend on where the
        // signal is cut.
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < in[c].size(); ++i)
                ASSERT_EQ(out[c][i], reference[c][i]) << block << " " << c << " " << i;
    }
}

// On the audio thread, every parameter moved every block, the compander off and on: nothing allocates or blocks
// (the compander's curve compiles into room reserved at the set-up), and the compander in use is the one a
// set-up derives from the last values.
TEST(ZSaturatorPlugin, AutomatingEveryParameterEveryBlockStaysRealtimeSafe)
{
    for (bool companderOn : {false, true})
    {
        SCOPED_TRACE(companderOn);
        SatRig rig(256);
        ZSaturatorPlugin& p = *rig.plugin;
        Set(p.compander, companderOn);
        Set(p.harmonics, true);
        Signal in = Sine(256, 0.8);
        Signal out = Constant(2, 256, 0.0f);
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        // Does what a host does for a block: an update if one is pending, then the processing.
        // Both fall inside the measured call.
        const auto block = [&]
        {
            if (p.TakeProcessingUpdatePending())
                p.UpdateProcessing();
            p.ProcessBasicPlugin(ip, op, 256);
        };
        // What a set-up derives from the values the automation ends on.
        SatRig fresh(256);
        ZSaturatorPlugin& q = *fresh.plugin;
        for (int32_t m = 0; m < ZSaturatorPlugin::kParameterCount; ++m)
        {
            ZParameter& parameter = q.GetMember(m);
            // 0.7 is where the automation below ends: its last step is 0.2 + 0.1 * 5. The
            // compander switch is the exception, as the automation skips it.
            parameter.SetNormalized(&parameter == &q.compander ? (companderOn ? 1.0 : 0.0) : 0.7);
            if (auto* v = dynamic_cast<ZValueParameter*>(&parameter))
                v->CommitEffective();
        }
        // A set-up again: the compander is prepared in full, whichever thread this is.
        q.ResetState();
        q.UpdateProcessing();
        // Compares the transfer curve at five levels, then both gains and the attack coefficient.
        // It must run after the last block, when the final values have been taken.
        const auto matchesFresh = [&]
        {
            for (double x : {0.05, 0.2, 0.5, 0.9, 1.3})
                if (std::fabs(p.Compander.transferCurve.Evaluate(x) - q.Compander.transferCurve.Evaluate(x)) > 1e-12)
                    return false;
            return std::fabs(p.Compander.outputGain - q.Compander.outputGain) <= 1e-12 &&
                   std::fabs(p.Compander.wetGain - q.Compander.wetGain) <= 1e-12 &&
                   p.Compander.GetAttackCoefficient() == q.Compander.GetAttackCoefficient();
        };
        // Written on the audio thread and read after join, so it needs no lock.
        bool matching = false;
        std::thread audio(
            [&]
            {
                ZAudioPluginBase::MarkAudioThread();
                // The first update and block run outside the count, so the measurement starts from
                // a plugin that is already running.
                p.SetProcessingUpdatePending();
                block();
                for (int32_t m = 0; m < ZSaturatorPlugin::kParameterCount; ++m)
                {
                    ZParameter& parameter = p.GetMember(m);
                    // Switching the compander off would leave its values unheard.
                    if (&parameter == &p.compander)
                        continue;
                    SCOPED_TRACE(parameter.GetName(false).ToUTF8String());
                    // Each parameter steps from 0.2 to 0.7 and then stays there, so at the end the
                    // automated ones stand together at the values given to the fresh plugin.
                    for (int32_t b = 0; b < 6; ++b)
                    {
                        parameter.SetNormalized(0.2 + 0.1 * b);
                        if (auto* v = dynamic_cast<ZValueParameter*>(&parameter))
                            v->CommitEffective();
                        p.SetProcessingUpdatePending();
                        // Only the block is measured. Setting the parameter and marking the update
                        // happen before the count begins.
                        const auto counts = testsupport::CountRealtimeViolations(block);
                        EXPECT_TRUE(counts.Clean()) << counts << " block " << b;
                    }
                }
                matching = matchesFresh();
            });
        audio.join();
        EXPECT_TRUE(matching);
    }
}

TEST(ZSaturatorPlugin, AStateRoundTripsByteForByte)
{
    SatRig source;
    ZSaturatorPlugin& p = *source.plugin;
    Set(p.mode, 6);
    Set(p.threshold, 0.4);
    Set(p.compander, true);
    Set(p.companderRatio, 7.0);
    Set(p.harmonics, true);
    Set(p.fifth, -0.3);
    Set(p.clippingAtEnd, true);
    const auto chunk = SaveChunk(source.adapter);
    SatRig target;
    ASSERT_TRUE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
    // Saving the loaded plugin again must give the same bytes; the reads below show that the
    // values also reached the parameters.
    EXPECT_EQ(SaveChunk(target.adapter), chunk);
    EXPECT_EQ(target.plugin->mode.GetIndex(), 6);
    EXPECT_TRUE(target.plugin->clippingAtEnd.GetState());
    EXPECT_NEAR(target.plugin->companderRatio.GetEffectiveValue(), 7.0, 1e-12);
}

TEST(ZSaturatorPlugin, ADamagedStateLeavesTheModuleIntact)
{
    SatRig source;
    Set(source.plugin->fifth, -0.3);
    auto chunk = SaveChunk(source.adapter);
    SatRig target;
    Set(target.plugin->mode, 3);
    // Half a chunk is still long enough to hold some valid data, so the load has to fail without
    // applying the part it could read.
    chunk.resize(chunk.size() / 2);
    EXPECT_FALSE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
    EXPECT_EQ(target.plugin->mode.GetIndex(), 3);
    // The source had -0.3 here. Finding the default 0 shows that nothing was taken over before the
    // load was refused.
    EXPECT_NEAR(target.plugin->fifth.GetEffectiveValue(), 0.0, 1e-12);
}

TEST(ZSaturatorMBPlugin, OwnsSixSaturatorBands)
{
    ZModule module;
    ZSaturatorMBPlugin plugin(module);
    plugin.Initialize();
    EXPECT_EQ(plugin.GetName(), ZString("ZSaturatorMB"));
    EXPECT_EQ(plugin.GetCategory(), ZString("Distortion"));
    // An ASSERT, because the loop below indexes six bands.
    ASSERT_EQ(plugin.GetBandPluginCount(), 6);
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(plugin.GetBand(i).SatMB);
        // Compares addresses: each band must point back to this very plugin.
        EXPECT_EQ(plugin.GetBand(i).GetHostPlugin(), &plugin);
        EXPECT_TRUE(plugin.GetBand(i).IsLean());
    }
    plugin.Uninitialize();
}
}  // namespace dyntest
