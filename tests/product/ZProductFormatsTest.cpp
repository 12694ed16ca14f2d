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
#include <vector>

namespace
{
vst2::VstIntPtr FormatsHost(vst2::AEffect*, int32_t opcode, int32_t, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

std::string Narrow(const platform::vst3::char16* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += char(*text);
    return out;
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

// A control automated as Ardour automates it sounds the same through both formats. Ardour hands a VST 2 plug-in the
// automation's value at each block's start; a VST 3 plug-in gets that value at offset 0 and the value the block ends
// on at offset numSamples, one past its last sample (the end of the block's ramp, which the next block starts on
// again). Size is the one that showed it: its moves stretch the reverb's lines from the sample they land on, so a
// value taken one sample early was heard 25 dB above the noise floor of the other control's comparisons.
TEST(ZProductFormats, AControlRampedAsArdourAutomatesItSoundsTheSameThroughBothFormats)
{
    constexpr int32_t kBlock = 1024;
    constexpr int32_t kBlocks = 120;
    hostrender::Channels input(2, std::vector<float>(size_t(kBlock * kBlocks)));
    uint32_t seed = 12345;
    for (auto& channel : input)
        for (float& x : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
        }
    struct Case
    {
        const char* control;
        int32_t row;
        double from, to;
    };
    const Case cases[] = {{"Size", 16, 0.5, 0.9}, {"Time", 15, 0.4, 0.8}, {"Predelay", 21, 0.5, 0.2}};
    for (const Case& c : cases)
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
        const hostrender::Channels a = hostrender::RenderVst2(vst2);
        const hostrender::Channels b = hostrender::RenderVst3(vst3);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        const int32_t frames = kBlock * kBlocks;
        const double level = hostrender::Energy(a, 0, frames);
        ASSERT_GT(level, 0.0);
        EXPECT_LT(hostrender::Db(hostrender::DifferenceEnergy(a, b, 0, frames) / level), -100.0);
    }
}
