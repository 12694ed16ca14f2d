// What the product's two formats tell a host about it: its version and maker, that it takes and sends MIDI (VST 2
// answers receiveVstEvents and sendVstEvents, VST 3 offers an event input and an event output bus: the
// arpeggiator's notes) and the names of the MIDI proxies a host can feed.
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/adapters/vst2/ZVST2Dispatch.h"
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "platform/ZProcessor.h"
#include "platform/vst2/ZVst2Interface.h"
#include "platform/vst3/ZVst3HostObjects.h"
#include "product/CustomPlugin.h"
#include "tests/product/ZProductHostRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

using hostrender::Narrow;

namespace
{
vst2::VstIntPtr FormatsHost(vst2::AEffect*, int32_t opcode, int32_t, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}
}  // namespace

TEST(ZProductFormats, Vst2ReportsTheVersionAndTakesAndSendsMidi)
{
    vst2::AEffect* effect =
        ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), &FormatsHost);
    ASSERT_NE(effect, nullptr);
    const auto dispatch = [effect](int32_t opcode, void* ptr = nullptr)
    { return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f); };
    // 2.8.0, the same number as the vendor version.
    EXPECT_EQ(effect->version, 133120);
    EXPECT_EQ(dispatch(vst2::effGetVendorVersion), 133120);
    char receive[] = "receiveVstEvents";
    char send[] = "sendVstEvents";
    EXPECT_EQ(dispatch(vst2::effCanDo, receive), 1);
    EXPECT_EQ(dispatch(vst2::effCanDo, send), 1);
    // An effect with inputs, not an instrument, although it takes MIDI.
    EXPECT_EQ(effect->flags & vst2::effFlagsIsSynth, 0);
    EXPECT_EQ(dispatch(vst2::effGetPlugCategory), vst2::kPlugCategRoomFx);
    dispatch(vst2::effClose);
}

TEST(ZProductFormats, Vst3OffersEventBusesAndNamesTheMidiProxies)
{
    using namespace platform::vst3;
    const ZVST3ClassDescription& product = ZVST3ProductDescription();
    IPluginFactory* factory = ZVST3GetPluginFactory(product);
    ASSERT_NE(factory, nullptr);
    void* out = nullptr;
    ASSERT_EQ(factory->createInstance(product.classId, kIID_IComponent.bytes, &out), kResultOk);
    factory->release();
    auto* component = static_cast<IComponent*>(out);
    HostApplication host{u"Formats Host"};
    ASSERT_EQ(component->initialize(&host), kResultOk);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 1);
    BusInfo bus{};
    EXPECT_EQ(component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
    EXPECT_EQ(Narrow(bus.name), "Midi In");
    EXPECT_EQ(bus.channelCount, 16);

    auto* controller = static_cast<IEditController*>(static_cast<ZAudioPluginVST3Adapter*>(component));
    std::map<ParamID, std::string> titles;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        titles[info.id] = Narrow(info.title);
    }
    const ParamID base = ZAudioPluginVST3Adapter::kControllerProxyBase;
    EXPECT_EQ(titles[base + 0], "MIDI CC 0");
    EXPECT_EQ(titles[base + 127], "MIDI CC 127");
    // The two proxies past the controllers carry channel pressure and pitch bend.
    EXPECT_EQ(titles[base + 128], "MIDI Aftertouch");
    EXPECT_EQ(titles[base + 129], "MIDI Pitch-bend");
    component->terminate();
    component->release();
}

namespace
{
// A host thread that rounds toward zero, or masks other exceptions than ours, hears what any other host hears: every
// entry point computes in the library's floating-point mode (the set-up too, and what a process computes once for
// all its instances there), and hands the host's word back.
TEST(ZProductFormats, TheHostsFloatingPointModeChangesNothingHeard)
{
    hostrender::Channels input(2, std::vector<float>(12000, 0.0f));
    for (size_t i = 0; i < input[0].size(); ++i)
        input[0][i] = input[1][i] = float(std::sin(0.05 * double(i))) * (i < 3000 ? 0.5f : 0.0f);
    hostrender::RenderSpec spec;
    spec.rate = 24000.0;
    spec.input = &input;
    // Form, Shimmer and Pitch at their tops besides: new late trees and the pitch shifters at the set-up.
    for (int32_t row : {30, 31, 32})
        spec.upFront.push_back({row, 1.0, 0});
    const unsigned original = platform::GetFloatingPointControl();
    constexpr unsigned kStatusFlags = 0x3F;
    for (const bool vst3 : {false, true})
    {
        const hostrender::Channels nearest = vst3 ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
        const unsigned towardZero = 0x7F80;
        platform::SetFloatingPointControl(towardZero);
        const hostrender::Channels truncating = vst3 ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
        const unsigned after = platform::GetFloatingPointControl() & ~kStatusFlags;
        platform::SetFloatingPointControl(original);
        EXPECT_EQ(after, towardZero) << (vst3 ? "VST 3" : "VST 2");
        ASSERT_EQ(nearest.size(), 2u);
        EXPECT_TRUE(nearest == truncating) << (vst3 ? "VST 3" : "VST 2");
    }
}
}  // namespace

// What hosts read instead of texts, through both formats: the nine switches as switches, Mode as four named steps,
// every other control continuous, and the unit of each value that has one.
TEST(ZProductFormats, HostsReadSwitchesStepsAndUnitsFromFlags)
{
    using namespace platform::vst3;
    const std::map<int32_t, const char*> switches = {{1, "Link D/W"}, {4, "Link I/O"}, {6, "Auto"},
                                                     {7, "One"},      {8, "Three"},    {9, "Five"},
                                                     {20, "Par/Ser"}, {39, "Limiter"}, {40, "Eco"}};
    constexpr int32_t kMode = 10;
    const std::map<int32_t, std::string> units = {
        {0, "dB"}, {2, "dB"}, {3, "dB"},  {5, "dB"},  {11, "%"},  {12, "%"},         {13, "%"},         {14, "%"},
        {15, "s"}, {16, "%"}, {17, "Hz"}, {19, "%"},  {21, "ms"}, {22, "Hz"},        {23, "%"},         {24, "%"},
        {25, "%"}, {26, "%"}, {27, "%"},  {28, "ms"}, {30, "%"},  {31, "semitones"}, {32, "semitones"}, {33, "%"},
        {34, "%"}, {35, "%"}, {36, "%"},  {37, "%"},  {38, "%"}};

    vst2::AEffect* effect =
        ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), &FormatsHost);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->numParams, 41);
    for (int32_t i = 0; i < effect->numParams; ++i)
    {
        SCOPED_TRACE("VST 2 row " + std::to_string(i));
        vst2::VstParameterProperties p{};
        ASSERT_EQ(effect->dispatcher(effect, vst2::effGetParameterProperties, i, 0, &p, 0.0f), 1);
        char name[64] = {};
        effect->dispatcher(effect, vst2::effGetParamName, i, 0, name, 0.0f);
        // Hosts show the label as the parameter's name.
        EXPECT_STREQ(p.label, name);
        EXPECT_EQ(p.flags & vst2::kVstParameterUsesIntegerMinMax, 0);  // values stay normalised
        if (switches.count(i))
        {
            EXPECT_EQ(std::string(name), switches.at(i));
            EXPECT_EQ(p.flags, vst2::kVstParameterIsSwitch);
        }
        else if (i == kMode)
        {
            EXPECT_EQ(p.flags, vst2::kVstParameterUsesFloatStep);
            EXPECT_FLOAT_EQ(p.stepFloat, 1.0f / 3.0f);
            EXPECT_FLOAT_EQ(p.largeStepFloat, 1.0f / 3.0f);
        }
        else
            EXPECT_EQ(p.flags, 0);
    }
    vst2::VstParameterProperties p{};
    EXPECT_EQ(effect->dispatcher(effect, vst2::effGetParameterProperties, 41, 0, &p, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effect, vst2::effGetParameterProperties, -1, 0, &p, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effect, vst2::effGetParameterProperties, 0, 0, nullptr, 0.0f), 0);
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);

    hostrender::Vst3Plugin plugin;
    ASSERT_TRUE(plugin.Valid());
    plugin.Initialize();
    IEditController& controller = plugin.Controller();
    for (int32_t i = 0; i < 41; ++i)
    {
        SCOPED_TRACE("VST 3 row " + std::to_string(i));
        ParameterInfo info{};
        ASSERT_EQ(controller.getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(Narrow(info.units), units.count(i) ? units.at(i) : std::string());
        if (switches.count(i))
        {
            EXPECT_EQ(info.stepCount, 1);
            EXPECT_EQ(info.flags, kCanAutomate);
        }
        else if (i == kMode)
        {
            EXPECT_EQ(info.stepCount, 3);
            EXPECT_EQ(info.flags, kCanAutomate | kIsList);
            String128 text{};
            ASSERT_EQ(controller.getParamStringByValue(ParamID(i), 1.0, text), kResultOk);
            EXPECT_FALSE(Narrow(text).empty());
        }
        else
        {
            EXPECT_EQ(info.stepCount, 0);
            EXPECT_EQ(info.flags, kCanAutomate);
        }
    }
}

namespace
{
// Full-band noise, the same on every run, half of full scale at most.
hostrender::Channels StereoNoise(int32_t frames)
{
    hostrender::Channels input(2, std::vector<float>(size_t(frames)));
    uint32_t seed = 12345;
    for (auto& channel : input)
        for (float& x : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
        }
    return input;
}

// The controls Ardour's automation is tried on: the two that stretch or delay the lines, and one gain. Size and
// Time step on the sample a host's value lands; Predelay ramps from point to point (a VST 3 point inside a block
// ends a ramp, where a VST 2 value steps and glides).
struct RampedControl
{
    const char* control;
    int32_t row;
    double from, to;
    bool steps;
};
// Two renders of one automation through the two formats: the same but for rounding.
void ExpectAlike(const hostrender::Channels& a, const hostrender::Channels& b, int32_t frames)
{
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    const double level = hostrender::Energy(a, 0, frames);
    ASSERT_GT(level, 0.0);
    EXPECT_LT(hostrender::Db(hostrender::DifferenceEnergy(a, b, 0, frames) / level), -100.0);
}

constexpr RampedControl kRampedControls[] = {
    {"Size", 16, 0.5, 0.9, true}, {"Time", 15, 0.4, 0.8, true}, {"Predelay", 21, 0.5, 0.2, false}};
}  // namespace

// A control automated as Ardour automates it sounds the same through both formats. Ardour hands a VST 2 plug-in the
// automation's value at each block's start; a VST 3 plug-in gets that value at offset 0 and the value the block ends
// on at offset numSamples, one past its last sample (the end of the block's ramp, which the next block starts on
// again). Size is the one that showed it: its moves stretch the reverb's lines from the sample they land on, so a
// value taken one sample early was heard 25 dB above the noise floor of the other control's comparisons.
TEST(ZProductFormats, AControlRampedAsArdourAutomatesItSoundsTheSameThroughBothFormats)
{
    constexpr int32_t kBlock = 1024;
    constexpr int32_t kBlocks = 120;
    const hostrender::Channels input = StereoNoise(kBlock * kBlocks);
    for (const RampedControl& c : kRampedControls)
    {
        SCOPED_TRACE(c.control);
        // Up from block 10 to block 60 (about a second), then held.
        const auto value = [&c](int32_t block)
        { return c.from + (c.to - c.from) * std::clamp((block - 10) / 50.0, 0.0, 1.0); };
        hostrender::RenderSpec vst2;
        vst2.block = kBlock;
        vst2.input = &input;
        vst2.upFront = {{c.row, c.from, 0, 0}};
        hostrender::RenderSpec vst3 = vst2;
        for (int32_t b = 0; b < kBlocks; ++b)
        {
            vst2.live.push_back({c.row, value(b), b, 0});
            vst3.live.push_back({c.row, value(b), b, 0});
            vst3.live.push_back({c.row, value(b + 1), b, kBlock});
        }
        ExpectAlike(hostrender::RenderVst2(vst2), hostrender::RenderVst3(vst3), kBlock * kBlocks);
    }
}

namespace
{
// A host's automation line: breakpoints (sample, value) joined linearly, held before the first and after the last.
struct Breakpoint
{
    int64_t at;
    double value;
};

float LineAt(const std::vector<Breakpoint>& line, int64_t t)
{
    if (t <= line.front().at)
        return float(line.front().value);
    for (size_t i = 1; i < line.size(); ++i)
        if (t < line[i].at)
            return float(line[i - 1].value + (line[i].value - line[i - 1].value) * double(t - line[i - 1].at) /
                                                 double(line[i].at - line[i - 1].at));
    return float(line.back().value);
}

// Ardour's process threads take turns: every cycle comes on a thread of its own here.
template <class Cycle>
void OnAnotherThread(Cycle&& cycle)
{
    std::thread(std::forward<Cycle>(cycle)).join();
}

// Ardour's VST 2 cycles: before each piece, the line's value at the piece's start unless the plug-in already shows
// it; the cycle is cut at the breakpoints inside it (cut false: whole, as Ardour runs a plug-in with a MIDI input).
hostrender::Channels ArdourVst2(const hostrender::Channels& input, int32_t block, int32_t row,
                                const std::vector<Breakpoint>& line, bool cut)
{
    hostrender::Vst2Plugin plugin;
    plugin.Open(48000.0, block);
    plugin.Resume();
    hostrender::Channels in = input;
    hostrender::Channels out(2, std::vector<float>(in[0].size()));
    const int64_t frames = int64_t(in[0].size());
    for (int64_t start = 0; start < frames; start += block)
        OnAnotherThread(
            [&, start]
            {
                const int64_t end = std::min(start + block, frames);
                for (int64_t at = start; at < end;)
                {
                    int64_t next = end;
                    for (const Breakpoint& point : line)
                        if (cut && point.at > at && point.at < end)
                        {
                            next = point.at;
                            break;
                        }
                    const float value = LineAt(line, at);
                    if (plugin.Get(row) != value)
                        plugin.Set(row, value);
                    float* ip[2] = {in[0].data() + at, in[1].data() + at};
                    float* op[2] = {out[0].data() + at, out[1].data() + at};
                    plugin.Process(ip, op, int32_t(next - at));
                    at = next;
                }
            });
    return out;
}

// Ardour's VST 3 cycles: the line's value at the cycle's start at offset 0, every breakpoint inside it on its own
// sample (inside false: none), and the value at the cycle's end at numSamples.
hostrender::Channels ArdourVst3(const hostrender::Channels& input, int32_t block, int32_t row,
                                const std::vector<Breakpoint>& line, bool inside)
{
    hostrender::Vst3Plugin plugin;
    plugin.Initialize();
    EXPECT_EQ(plugin.Setup(48000.0, block, false), platform::vst3::kResultOk);
    plugin.Activate();
    hostrender::Channels in = input;
    hostrender::Channels out(2, std::vector<float>(in[0].size()));
    const int64_t frames = int64_t(in[0].size());
    const auto id = platform::vst3::ParamID(row);
    platform::vst3::ParameterChanges changes;
    for (int64_t start = 0; start < frames; start += block)
        OnAnotherThread(
            [&, start]
            {
                const int64_t end = std::min(start + block, frames);
                changes.Clear();
                changes.Add(id, 0, LineAt(line, start));
                for (const Breakpoint& point : line)
                    if (inside && point.at > start && point.at < end)
                        changes.Add(id, int32_t(point.at - start), LineAt(line, point.at));
                changes.Add(id, int32_t(end - start), LineAt(line, end));
                float* ip[2] = {in[0].data() + start, in[1].data() + start};
                float* op[2] = {out[0].data() + start, out[1].data() + start};
                plugin.Process(ip, op, int32_t(end - start), &changes);
            });
    return out;
}
}  // namespace

// An automation line exported by Ardour reaches the two formats differently, and each adapter hears what it is
// given. Ardour hands a VST 3 plug-in a breakpoint inside a cycle on its own sample; a VST 2 plug-in hears the line
// at the start of each piece of a cycle, and Ardour cuts cycles at breakpoints only for a plug-in without a MIDI
// input (this one takes MIDI, so a breakpoint inside a cycle reaches its VST 2 form at the next cycle's start).
// Given the same timing the formats sound the same, whichever of the host's threads each cycle comes on. Size shows
// the host's difference: its lines stretch on the sample its value lands, so the ramp's end heard 256 samples
// later puts Ardour's two exports about 35 dB below the signal apart, where Time's and Predelay's agree. Predelay
// ramps between a VST 3 block's points: only its whole cycles compare.
TEST(ZProductFormats, ArdoursTwoAutomationPatternsSoundAlikeWhereTheyCarryTheSameTiming)
{
    constexpr int32_t kBlock = 1024;
    constexpr int32_t kBlocks = 48;
    const hostrender::Channels input = StereoNoise(kBlock * kBlocks);
    for (const RampedControl& c : kRampedControls)
    {
        // A ramp over half a second that ends three quarters into a cycle, then a step inside another.
        const std::vector<Breakpoint> line = {
            {4 * kBlock, c.from}, {28 * kBlock + 768, c.to}, {36 * kBlock + 300, c.to}, {36 * kBlock + 301, c.from}};
        for (const bool onTheirSamples : {true, false})
        {
            if (onTheirSamples && !c.steps)
                continue;
            SCOPED_TRACE(std::string(c.control) + (onTheirSamples ? ", cut cycles" : ", whole cycles"));
            ExpectAlike(ArdourVst2(input, kBlock, c.row, line, onTheirSamples),
                        ArdourVst3(input, kBlock, c.row, line, onTheirSamples), kBlock * kBlocks);
        }
    }
}
