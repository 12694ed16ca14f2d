// The effect of every control of every effect module at the ends of its range: a sine and a drum-like signal
// through the module made by its registry factory, each control at its lowest and highest setting in turn (the
// others at their defaults), levels in dBFS over the last 0.1 s. The table is printed; the rows that the modules'
// formulas predict are asserted, every row stays finite, and the defaults sound the same after every control has
// been moved and put back.
#include "library/modular/ZMixer.h"
#include "library/modules/dynamics/ZDynamics.h"
#include "library/modules/dynamics/ZDynamicsMB.h"
#include "library/modules/limiter/ZDynamicsPlugin.h"
#include "library/modules/limiter/ZLimiterMBPlugin.h"
#include "library/modules/math/ZMath.h"
#include "library/modules/ratio/ZRatioMB.h"
#include "library/modules/saturator/ZSaturatorMBPlugin.h"
#include "library/modules/saturator/ZSaturatorPlugin.h"
#include "library/modules/thickbox/ZThickbox.h"
#include "library/modules/transient/ZTransient.h"
#include "library/modules/volpan/ZVolumePanoramaPlugin.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace moduleleveltable
{
namespace
{
using Signal = std::vector<std::vector<float>>;

constexpr size_t kCycle = 4800;  // 0.1 s at 48 kHz: one cycle of the drum pattern
constexpr size_t kFrom = 4800;  // levels are measured over the second cycle (after the module's latency)

// -12 dBFS at 1 kHz.
Signal LevelSine(size_t n)
{
    Signal s(2, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
        s[0][i] = s[1][i] = float(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
    return s;
}

// Decaying noise bursts of four levels 25 ms apart with a low thump under each, peaks near 0 dBFS.
Signal LevelDrums(size_t n)
{
    Signal s = testsupport::Noise(2, n, 41);
    for (auto& c : s)
        for (size_t i = 0; i < n; ++i)
        {
            const size_t hit = i % 1200;
            const double level = 0.25 + 0.75 * double((i / 1200) % 4) / 3.0;
            c[i] = float(level * std::exp(-double(hit) / 200.0) * (0.6 * c[i] + 0.4 * std::sin(double(hit) * 0.013)));
        }
    return s;
}

struct Levels
{
    double sineRms = 0.0, drumRms = 0.0, drumPeak = 0.0, sinePeak = 0.0;
    bool finite = true;
};

double LevelDb(double x) { return 20.0 * std::log10(std::max(x, 1e-15)); }

// Over the last cycle of the output.
void Measure(const Signal& out, double& rms, double& peak, bool& finite)
{
    double sum = 0.0;
    peak = 0.0;
    const size_t from = out[0].size() - kCycle;
    for (const auto& c : out)
        for (size_t i = 0; i < c.size(); ++i)
        {
            finite = finite && std::isfinite(c[i]);
            if (i < from)
                continue;
            sum += double(c[i]) * double(c[i]);
            peak = std::max(peak, double(std::fabs(c[i])));
        }
    rms = std::sqrt(sum / double(out.size() * kCycle));
}

struct ModuleCase
{
    const char* type;
    std::function<ZAudioPlugin*(ZModule&)> factory;
};

const ModuleCase kModules[] = {
    {"Transient", CreateTransientModule},
    {"VolPan", CreateVolumePanoramaModule},
    {"Mixer", [](ZModule& m) { return CreateMixerModule(&m); }},
    {"Limiter", CreateLimiterModule},
    {"Dynamics", CreateDynamicsModule},
    {"Saturator", CreateSaturatorModule},
    {"Math", CreateMathModule},
    {"Thickbox", CreateThickboxModule},
    {"TransientMB", CreateTransientMBModule},
    {"DynamicsMB", CreateDynamicsMBModule},
    {"SaturatorMB", CreateSaturatorMBModule},
    {"RatioMB", CreateRatioMBModule},
    {"LimiterMB", CreateLimiterMBModule},
};

// The controls of a module: its own parameters; a multiband form's own ones that its host table lists (the first
// band's gain, panorama, switches and limit stand for every band's; the crossover's kinds have their own tests)
// and its first band's parameters.
std::vector<ZParameter*> Controls(ZAudioPlugin& plugin)
{
    std::vector<ZParameter*> list;
    auto* mb = dynamic_cast<ZAudioPluginMB*>(&plugin);
    ZAudioPlugin& own = mb != nullptr ? mb->GetBandPlugin(0) : plugin;
    if (mb != nullptr)
    {
        ZParameter* const candidates[] = {&mb->dryWet,         &mb->dry,         &mb->inputGain,       &mb->outputGain,
                                          &mb->tempGain,       mb->BandGains[0], mb->BandPanoramas[0], mb->BandMutes[0],
                                          mb->BandBypasses[0], mb->BandLimits[0]};
        for (ZParameter* p : candidates)
            if (mb->IndexOfParameter(p) >= 0)
                list.push_back(p);
    }
    for (int32_t i = 0; i < own.GetDefinedCount(); ++i)
        list.push_back(&own.GetDefined(i));
    return list;
}

// One module set up at 48 kHz stereo; each control is moved for one measurement and put back.
struct LevelRig
{
    explicit LevelRig(const ModuleCase& c) : plugin(c.factory(module)), adapter(*plugin)
    {
        plugin->GetOptions().smartBypass = false;
        plugin->GetOptions().sleepOnSilence = false;
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000.0);
        adapter.SetMaxBlockSize(512);
        adapter.ApplyProcessingSetup(false);
        controls = Controls(*plugin);
    }
    ~LevelRig() { plugin->Uninitialize(); }

    // The levels with control (none: -1) at normalized, as a host moves it; its value text goes to value. A
    // silent block applies the settings; the signals then run long enough to leave the module's latency and the
    // previous measurement behind.
    Levels Run(int32_t control, double normalized, std::string* value)
    {
        double before = 0.0;
        if (control >= 0)
        {
            ZParameter& p = *controls[size_t(control)];
            before = p.GetNormalized();
            p.SetNormalized(normalized);
            p.SetEffectiveNormalized(normalized);
            if (value != nullptr)
                *value = p.GetValueText().ToUTF8String();
        }
        testsupport::RunInBlocks(adapter, Signal(2, std::vector<float>(512, 0.0f)), 512);
        const size_t n = kFrom + size_t(std::max(plugin->GetTotalLatency(), 0)) + kCycle;
        Levels l;
        Measure(testsupport::RunInBlocks(adapter, LevelSine(n), 512), l.sineRms, l.sinePeak, l.finite);
        Measure(testsupport::RunInBlocks(adapter, LevelDrums(n), 512), l.drumRms, l.drumPeak, l.finite);
        if (control >= 0)
        {
            controls[size_t(control)]->SetNormalized(before);
            controls[size_t(control)]->SetEffectiveNormalized(before);
        }
        return l;
    }

    ZModule module;
    std::unique_ptr<ZAudioPlugin> plugin;
    testsupport::TestAdapter adapter;
    std::vector<ZParameter*> controls;
};

// What a module's formulas say of the first control of a name at one end: the sine's level change in dB from the
// defaults, or its level in dBFS where the defaults are silent (when finite), and the highest peak any signal may
// reach, in dBFS (when finite).
struct Prediction
{
    const char* type;
    const char* control;
    int32_t end;  // 0: the lowest setting, 1: the highest
    double sineDb;
    double tolerance;
    double peakAtMostDb;
    bool absolute = false;
};

constexpr double kAny = NAN;
const Prediction kPredictions[] = {
    // Volume and panorama: the gains are plain decibels, volume 0 is silence.
    {"VolPan", "Gain", 0, -24.0, 0.01, kAny},
    {"VolPan", "Gain", 1, 24.0, 0.01, kAny},
    {"VolPan", "Volume", 0, -200.0, 1e9, -200.0},
    // One channel at -24 dB: the pair's power is (10^-2.4 + 1) / 2 of what it was.
    {"VolPan", "Gain left", 0, -2.99633, 0.01, kAny},
    // The widening of a centred signal: 2k with w = 1 + x and k = 0.5 / sqrt(0.5 + 0.5 w^2), so +3.01 dB at mono
    // (x = -1) and -6.99 dB at 200 % (x = 2).
    {"VolPan", "Widening", 0, 3.0103, 0.01, kAny},
    {"VolPan", "Widening", 1, -6.9897, 0.01, kAny},
    // The limiter's output never passes its ceiling, whatever the drive; with the input at +24 dB the -12 dBFS
    // sine is limited to the 0 dB threshold that the make-up gain puts at full scale.
    {"Limiter", "Ceiling", 0, kAny, 0.0, -24.0},
    {"Limiter", "Input gain", 1, kAny, 0.0, 0.0},
    // The dynamics module at its defaults (ratio 1: a linear stage) is a gain stage.
    {"Dynamics", "Output gain", 0, -24.0, 0.01, kAny},
    {"Dynamics", "Output gain", 1, 24.0, 0.01, kAny},
    {"Dynamics", "Input gain", 0, -24.0, 0.01, kAny},
    {"Limiter", "Output gain", 1, kAny, 0.0, 0.0},
    // The limiter's threshold at its lowest: the make-up gain lifts it to full scale and the ceiling holds.
    {"Limiter", "Threshold", 0, kAny, 0.0, 0.0},
    {"Transient", "Output gain", 0, -24.0, 0.01, kAny},
    {"Transient", "Output gain", 1, 24.0, 0.01, kAny},
    {"Saturator", "Output gain", 0, -24.0, 0.01, kAny},
    {"Saturator", "Output gain", 1, 24.0, 0.01, kAny},
    {"Mixer", "Gain", 0, -48.0, 0.01, kAny},
    {"Mixer", "Gain", 1, 48.0, 0.01, kAny},
    {"Mixer", "Volume", 0, -200.0, 1e9, -200.0},
    {"Thickbox", "Gain Out", 0, -24.0, 0.01, kAny},
    {"Thickbox", "Gain Out", 1, 24.0, 0.01, kAny},
    // The math unit sets its output to the constant, limited to the output limit of 1: a constant -1 or 1.
    {"Math", "Parameter", 0, 0.0, 0.01, 0.0, true},
    {"Math", "Parameter", 1, 0.0, 0.01, 0.0, true},
    // A limit of 0 leaves nothing.
    {"Math", "Output limit", 0, -200.0, 1e9, -200.0, true},
};

std::string ControlName(ZParameter& p) { return p.GetName(false).ToUTF8String(); }

// The plug-in base's oversampling choices, of the module or of a multiband form's first band.
bool IsOversampling(const ZParameter& p, ZAudioPlugin& plugin)
{
    auto* mb = dynamic_cast<ZAudioPluginMB*>(&plugin);
    for (ZAudioPlugin* owner : {&plugin, mb != nullptr ? &mb->GetBandPlugin(0) : &plugin})
        if (&p == &owner->GetOversamplingNormal() || &p == &owner->GetOversamplingOffline() ||
            &p == &owner->GetHQOversampling())
            return true;
    return false;
}
}  // namespace

TEST(ZModuleLevelTable, EveryControlAtBothEndsOfItsRange)
{
    std::map<std::string, int32_t> predicted;
    for (const ModuleCase& m : kModules)
    {
        SCOPED_TRACE(m.type);
        LevelRig rig(m);
        const Levels base = rig.Run(-1, 0.0, nullptr);
        ASSERT_TRUE(base.finite);
        std::printf("%-12s %-34s %-4s %-22s %9s %9s %9s\n", m.type, "control", "end", "value", "sine dB", "drum dB",
                    "drum pk");
        std::printf("%-12s %-34s %-4s %-22s %9.2f %9.2f %9.2f\n", m.type, "(defaults)", "", "", LevelDb(base.sineRms),
                    LevelDb(base.drumRms), LevelDb(base.drumPeak));
        std::map<std::string, int32_t> seen;
        for (int32_t i = 0; i < int32_t(rig.controls.size()); ++i)
        {
            ZParameter& control = *rig.controls[size_t(i)];
            // Panel headers only group their controls; oversampling belongs to the plug-in base, whose own tests
            // cover it.
            if (control.HasFlag(ZParameter::kFlagHeader) || IsOversampling(control, *rig.plugin))
                continue;
            const std::string name = ControlName(control);
            const bool first = seen[name]++ == 0;
            for (int32_t end : {0, 1})
            {
                std::string value;
                const Levels l = rig.Run(i, double(end), &value);
                const double sineChange = LevelDb(l.sineRms) - LevelDb(base.sineRms);
                std::printf("%-12s %-34s %-4s %-22s %9.2f %9.2f %9.2f\n", m.type, name.c_str(),
                            end != 0 ? "max" : "min", value.c_str(), LevelDb(l.sineRms), LevelDb(l.drumRms),
                            LevelDb(l.drumPeak));
                SCOPED_TRACE(name + (end != 0 ? " at its highest" : " at its lowest"));
                EXPECT_TRUE(l.finite);
                // No control drives a module's output into the host's clamp.
                EXPECT_LT(std::max(l.sinePeak, l.drumPeak), 100000.0);
                if (!first)
                    continue;
                for (const Prediction& p : kPredictions)
                {
                    if (std::string(p.type) != m.type || name != p.control || p.end != end)
                        continue;
                    ++predicted[std::string(p.type) + "/" + p.control + "/" + std::to_string(end)];
                    if (std::isfinite(p.sineDb))
                    {
                        const double measured = p.absolute ? LevelDb(l.sineRms) : sineChange;
                        EXPECT_NEAR(std::max(measured, -200.0), p.sineDb, p.tolerance);
                    }
                    if (std::isfinite(p.peakAtMostDb))
                    {
                        EXPECT_LE(LevelDb(std::max(l.sinePeak, l.drumPeak)), p.peakAtMostDb + 1e-5);
                    }
                }
            }
        }
        // Every control put back: the defaults sound as they did.
        const Levels after = rig.Run(-1, 0.0, nullptr);
        std::printf("%-12s %-34s %-4s %-22s %9.2f %9.2f %9.2f\n", m.type, "(defaults again)", "", "",
                    LevelDb(after.sineRms), LevelDb(after.drumRms), LevelDb(after.drumPeak));
        EXPECT_NEAR(LevelDb(after.sineRms), LevelDb(base.sineRms), 0.01);
        EXPECT_NEAR(LevelDb(after.drumRms), LevelDb(base.drumRms), 0.01);
        std::fflush(stdout);
    }
    // Every prediction met its control.
    for (const Prediction& p : kPredictions)
        EXPECT_EQ((predicted[std::string(p.type) + "/" + p.control + "/" + std::to_string(p.end)]), 1)
            << p.type << " " << p.control << " " << p.end;
}
// The compressor's own "Gain Out" (0 to 40 dB) raises the coloured signal, and the main dynamics stage answers it:
// in "Matching (no boost)" the gain is min(r / p, 1) with r and p the followed mean squares of the signal before
// and after the colouring stages, applied as an amplitude factor (no square root), so a coloured signal x dB above
// the reference comes out x dB below it. With the amplifier and the convolution off the coloured signal is still a
// sine, read by the followers as the reference is: the output is min(P, 2 R - P) in dB, with P the coloured level
// (heard with Dynamics at 0, where the gain is 1) and R the input's. At the defaults the amplifier's harmonics and
// the plate's tail read higher in the followers than their RMS, so the matching already cuts at 12 dB; raising the
// gain to 40 dB then lowers the output by as much as it raises the coloured level (about 12 dB).
TEST(ZModuleLevelTable, ThickboxCompressorGainOutIsAnsweredByTheMatchingGain)
{
    const ModuleCase* thickbox = nullptr;
    for (const ModuleCase& m : kModules)
        if (std::string(m.type) == "Thickbox")
            thickbox = &m;
    ASSERT_NE(thickbox, nullptr);
    const auto set = [](ZParameter& p, double normalized)
    {
        p.SetNormalized(normalized);
        p.SetEffectiveNormalized(normalized);
    };
    const double referenceDb = LevelDb(0.25 / std::sqrt(2.0));
    for (bool colouring : {false, true})
    {
        SCOPED_TRACE(colouring ? "amplifier and convolution on" : "compressor alone");
        LevelRig rig(*thickbox);
        auto& module = dynamic_cast<ZThickbox&>(*rig.plugin);
        if (!colouring)
        {
            set(module.enableAmp, 0.0);
            set(module.enableConvolution, 0.0);
        }
        double coloured[2] = {};
        double outputs[2] = {};
        const double defaultGain = module.compGainOut.GetNormalized();
        for (int32_t end : {0, 1})
        {
            // The default 12 dB, then the highest 40 dB.
            set(module.compGainOut, end == 0 ? defaultGain : 1.0);
            set(module.dynamics, 0.0);
            coloured[end] = LevelDb(rig.Run(-1, 0.0, nullptr).sineRms);
            set(module.dynamics, 1.0);
            outputs[end] = LevelDb(rig.Run(-1, 0.0, nullptr).sineRms);
            std::printf("Thickbox (%s), compressor gain %s: coloured %.2f dB, output %.2f dB, reference %.2f dB\n",
                        colouring ? "coloured" : "compressor alone", end == 0 ? "12 dB" : "40 dB", coloured[end],
                        outputs[end], referenceDb);
            if (!colouring)
            {
                EXPECT_NEAR(outputs[end], std::min(coloured[end], 2.0 * referenceDb - coloured[end]), 0.2) << end;
            }
        }
        if (colouring)
        {
            EXPECT_LT(outputs[0], coloured[0] - 1.0);
            EXPECT_NEAR(outputs[1] - outputs[0], -(coloured[1] - coloured[0]), 0.5);
            EXPECT_LT(outputs[1] - outputs[0], -6.0);
        }
    }
}
}  // namespace moduleleveltable
