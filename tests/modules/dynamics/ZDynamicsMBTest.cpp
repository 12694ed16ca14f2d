#include "library/modules/dynamics/ZDynamicsMB.h"

#include "library/modules/dynamics/ZDynamics.h"
#include "tests/modules/dynamics/ZDynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// In the helpers' namespace: the test files of a batch share one translation unit.
namespace dyntest
{
namespace
{
using MBRig = ModuleRig<ZDynamicsMB>;

double Rms(const std::vector<float>& v, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(v.size() - from));
}
}  // namespace

TEST(ZDynamicsMB, SixDynamicsBandsWithTheModuleAsParent)
{
    MBRig rig;
    ZDynamicsMB& p = *rig.plugin;
    EXPECT_EQ(p.GetName(), ZString("ZDynamicsMB"));
    EXPECT_EQ(p.GetCategory(), ZString("Dynamics"));
    ASSERT_EQ(p.GetBandPluginCount(), 6);
    for (int32_t b = 0; b < 6; ++b)
    {
        EXPECT_EQ(p.GetBand(b).GetHostPlugin(), &p);
        EXPECT_TRUE(p.GetBand(b).IsLean());
        EXPECT_EQ(p.GetBand(b).GetInputPortCount(), 1);
    }
    ZModule large;
    large.SetName(ZString("ZDynamicsMBLarge"));
    ZDynamicsMB named(large);
    EXPECT_EQ(named.GetName(), ZString("ZDynamicsMBLarge"));
}

TEST(ZDynamicsMB, TemporaryGainIsGivenBackByTheBandsMeanRatio)
{
    struct Case
    {
        double temp;
        bool processors;
        double ratios[3];
        double factor;
    };
    const Case cases[] = {
        {6.0, true, {2.0, 4.0, 6.0}, 0.25},
        {6.0, false, {2.0, 4.0, 6.0}, 1.0},
        {-6.0, true, {2.0, 4.0, 6.0}, 1.0},
        {6.0, true, {0.0, -1.0, 1.5}, 1.0},  // a mean below 1
        {6.0, true, {20.0, 1.0, 1.0}, 1.0 / (22.0 / 3.0)},  // 20 counts as 20
    };
    for (const Case& c : cases)
    {
        MBRig rig;
        ZDynamicsMB& p = *rig.plugin;
        p.SetBandCount(3);
        Set(p.tempGain, c.temp);
        for (int32_t b = 0; b < 6; ++b)
        {
            // Bands beyond the active ones do not count.
            Set(p.GetBand(b).ratio1, b < 3 ? c.ratios[b] : 20.0);
            Set(p.GetBand(b).processor1, c.processors);
        }
        EXPECT_NEAR(p.ComputeCompensationFactor(), c.factor, 1e-12) << c.temp << " " << c.ratios[0];
    }
}

// +6 dB in; out −6 / 4 dB: a quiet signal (below every threshold) rises by 4.5 dB.
TEST(ZDynamicsMB, TheCompensatedTemporaryGainShowsInTheOutput)
{
    MBRig rig;
    ZDynamicsMB& p = *rig.plugin;
    p.SetBandCount(3);
    p.Features = uint8_t(p.Features | ZAudioPluginMB::kFeatureTempGain);
    Set(p.tempGain, 6.0);
    const double ratios[3] = {2.0, 4.0, 6.0};
    for (int32_t b = 0; b < 3; ++b)
        Set(p.GetBand(b).ratio1, ratios[b]);
    Signal in = testsupport::Noise(2, 24000, 3);
    for (auto& c : in)
        for (float& v : c)
            v *= 0.01f;
    const Signal out = rig.Run(in, 512);
    EXPECT_NEAR(Db(Rms(out[0], 4800) / Rms(in[0], 4800)), 4.5, 0.1);
}
TEST(ZDynamicsMB, AStateWithItsBandsRoundTripsByteForByte)
{
    const auto save = [](MBRig& rig)
    {
        ZBuffer chunk;
        EXPECT_TRUE(rig.adapter.SaveState(chunk));
        return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    };
    MBRig source;
    ZDynamicsMB& p = *source.plugin;
    p.SetBandCount(4);
    Set(p.tempGain, 3.0);
    Set(p.GetBand(1).ratio1, 6.0);
    Set(p.GetBand(2).gate, true);
    p.GetBand(3).Expander1 = true;
    p.GetBand(3).SetProcessingUpdatePending();
    // A block applies the settings (silence would let the module sleep): the bands' graphs then show their
    // curves, as in any state a host saves.
    source.Run(testsupport::Noise(2, 512, 1), 512);
    const auto chunk = save(source);
    MBRig target;
    ASSERT_TRUE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
    target.Run(testsupport::Noise(2, 512, 1), 512);
    EXPECT_EQ(save(target), chunk);
    EXPECT_EQ(target.plugin->GetBandCount(), 4);
    EXPECT_NEAR(target.plugin->GetBand(1).ratio1.GetEffectiveValue(), 6.0, 1e-12);
    EXPECT_TRUE(target.plugin->GetBand(2).gate.GetState());
    EXPECT_TRUE(target.plugin->GetBand(3).Expander1);
}
}  // namespace dyntest

namespace dyntest
{
namespace
{
size_t PeakIndex(const std::vector<float>& v)
{
    size_t peak = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[peak]))
            peak = i;
    return peak;
}
}  // namespace

// The bands' look-ahead delays the whole output by the reported latency beyond the crossover's own, and a
// look-ahead moved live (no set-up in between, sound playing) lands where a set-up puts it.
TEST(ZDynamicsMB, ReportedLatencyIsTheMeasuredImpulseDelay)
{
    Signal in(2, std::vector<float>(24000, 0.0f));
    for (auto& c : in)
        c[12000] = 0.25f;
    MBRig plain;
    const size_t base = PeakIndex(plain.Run(in, 256)[0]);
    const int32_t baseLatency = plain.plugin->GetLatency();
    for (bool live : {false, true})
    {
        SCOPED_TRACE(live);
        MBRig rig;
        if (live)
        {
            Signal quiet = testsupport::Noise(2, 4800, 7);
            for (auto& c : quiet)
                for (float& v : c)
                    v *= 0.001f;
            rig.Run(quiet, 256);
        }
        for (int32_t b = 0; b < 6; ++b)
            Set(rig.plugin->GetBand(b).lookAhead, 0.004);
        if (!live)
            rig.Update();
        const Signal out = rig.Run(in, 256);
        EXPECT_EQ(rig.plugin->GetLatency() - baseLatency, 192);
        EXPECT_EQ(int32_t(PeakIndex(out[0])) - int32_t(base), 192);
    }
}

// Every band parameter moved every block on the audio thread, look-ahead and detector included: nothing
// allocates or blocks (the bands' windows and the alignment delays were sized for the largest settings).
TEST(ZDynamicsMB, AutomatingEveryBandParameterOnTheAudioThreadStaysRealtimeSafe)
{
    MBRig rig(256);
    ZDynamicsMB& p = *rig.plugin;
    Signal in = testsupport::Noise(2, 256, 9);
    Signal out = Constant(2, 256, 0.0f);
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            rig.adapter.ProcessAudio(ip, op, 256);
            for (int32_t step = 0; step < 40; ++step)
            {
                for (int32_t b = 0; b < 6; ++b)
                    for (int32_t m = 0; m < ZDynamics::kParameterCount; ++m)
                    {
                        ZParameter& parameter = p.GetBand(b).GetMember(m);
                        const double x = std::fmod(0.37 * double(step) + 0.11 * double(m + 3 * b), 1.0);
                        parameter.SetNormalized(x);
                        parameter.SetEffectiveNormalized(x);
                    }
                const auto counts = testsupport::CountRealtimeViolations(
                    [&] { rig.adapter.ProcessAudio(ip, op, 1 + (step * 37) % 256); });
                EXPECT_TRUE(counts.Clean()) << counts << " step " << step;
            }
        });
    audio.join();
}
}  // namespace dyntest
