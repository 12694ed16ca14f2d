// Every module type, made by its registry factory and set up as a host would: the latency it reports is the
// delay an impulse takes through it, with settings that give it none and settings that give it some.
#include "library/modules/dynamics/ZDynamicsMB.h"
#include "library/modules/limiter/ZLimiterMBPlugin.h"
#include "library/modules/math/ZMath.h"
#include "library/modules/ratio/ZRatioMB.h"
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "library/modules/saturator/ZSaturatorMBPlugin.h"
#include "library/modules/saturator/ZSaturatorPlugin.h"
#include "library/modules/transient/ZTransient.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace modulelatency
{
namespace
{
using Signal = std::vector<std::vector<float>>;

void SetNow(ZValueParameter& p, double value) { ZReverbSetup::SetValueNow(p, value); }
void SetNow(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}

// A multiband form with three bands split by a linear-phase crossover (24 dB/oct): the bands sum to the input
// delayed by the crossover's latency.
void LinearPhase(ZAudioPlugin& plugin)
{
    auto& mb = static_cast<ZAudioPluginMB&>(plugin);
    mb.SetBandCount(3);
    mb.crossoverMode.GetValue().Set(3);
    mb.crossoverType.GetValue().Set(2);
}

struct LatencyCase
{
    const char* what;
    ZAudioPlugin* (*factory)(ZModule& module);
    void (*configure)(ZAudioPlugin& plugin);
    // The latency of the module's own stages (a multiband form's crossover adds its own).
    int32_t latency;
    // Whether a crossover of its own latency splits the bands.
    bool delayingCrossover;
};

const LatencyCase kLatencyCases[] = {
    {"Math multiply", CreateMathModule,
     [](ZAudioPlugin& p)
     {
         auto& m = static_cast<ZMath&>(p);
         SetNow(m.mode, 3);
         SetNow(m.parameter, -2.0);
     },
     0, false},
    {"Math derivative", CreateMathModule, [](ZAudioPlugin& p) { SetNow(static_cast<ZMath&>(p).mode, 11); }, 0, false},
    {"Saturator", CreateSaturatorModule, [](ZAudioPlugin&) {}, 0, false},
    {"SaturatorMB analog", CreateSaturatorMBModule, [](ZAudioPlugin&) {}, 0, false},
    {"SaturatorMB linear-phase", CreateSaturatorMBModule, LinearPhase, 0, true},
    {"TransientMB analog", CreateTransientMBModule, [](ZAudioPlugin&) {}, 0, false},
    {"TransientMB linear-phase", CreateTransientMBModule, LinearPhase, 0, true},
    {"RatioMB analog", CreateRatioMBModule, [](ZAudioPlugin&) {}, 0, false},
    {"RatioMB linear-phase", CreateRatioMBModule, LinearPhase, 0, true},
    {"DynamicsMB look-ahead, linear-phase", CreateDynamicsMBModule,
     [](ZAudioPlugin& p)
     {
         LinearPhase(p);
         for (int32_t b = 0; b < ZDynamicsMB::kBands; ++b)
             SetNow(static_cast<ZDynamicsMB&>(p).GetBand(b).lookAhead, 0.001 * double(b + 1));
     },
     144, true},
    {"LimiterMB look-ahead", CreateLimiterMBModule,
     [](ZAudioPlugin& p)
     {
         for (int32_t b = 0; b < 6; ++b)
         {
             ZDynamicsPlugin& band = static_cast<ZLimiterMBPlugin&>(p).GetLimiterBand(b);
             SetNow(band.attack, 0.002);
             SetNow(band.lookAhead, 0.5 * double(b + 1));
         }
     },
     144, false},
};

size_t PeakOf(const std::vector<float>& v)
{
    size_t peak = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[peak]))
            peak = i;
    return peak;
}
}  // namespace

TEST(ZModuleLatency, ReportedLatencyIsTheMeasuredImpulseDelay)
{
    constexpr size_t kAt = 12000;
    for (const LatencyCase& c : kLatencyCases)
    {
        SCOPED_TRACE(c.what);
        ZModule module;
        std::unique_ptr<ZAudioPlugin> plugin(c.factory(module));
        plugin->GetOptions().smartBypass = false;
        plugin->Initialize();
        c.configure(*plugin);
        testsupport::TestAdapter adapter(*plugin);
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000.0);
        adapter.SetMaxBlockSize(4096);
        adapter.ApplyProcessingSetup(false);
        // A quiet impulse: no stage of any module reshapes it enough to move its peak.
        Signal in(2, std::vector<float>(kAt * 2, 0.0f));
        for (auto& channel : in)
            channel[kAt] = 0.25f;
        const Signal out = testsupport::RunInBlocks(adapter, in, 256);
        const int32_t reported = plugin->GetTotalLatency();
        const auto* mb = dynamic_cast<const ZAudioPluginMB*>(plugin.get());
        const int32_t crossover = mb != nullptr ? mb->GetCrossoverLatency() : 0;
        EXPECT_EQ(crossover > 0, c.delayingCrossover);
        EXPECT_EQ(reported, c.latency + crossover);
        ASSERT_FALSE(adapter.latencies.empty());
        EXPECT_EQ(adapter.latencies.back(), reported);
        for (const auto& channel : out)
            EXPECT_EQ(int32_t(PeakOf(channel)) - int32_t(kAt), reported);
        plugin->Uninitialize();
    }
}
}  // namespace modulelatency
