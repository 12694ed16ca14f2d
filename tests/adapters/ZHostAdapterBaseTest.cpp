/*
 * Exercises the adapter base through real instances: the AdapterTest fixture plays the VST 2 host,
 * opens an instance and hands over the adapter, the plug-in and the effect record for the checks.
 * The last test goes around the fixture, listing the symbols of the built modules and opening the
 * test module as a host would. Failure switches, the timer factory and the Bitwig answer are
 * static, so a test that changes one puts it back before the next instance or test relies on it.
 */
#include "library/runtime/ZModule.h"
#include "platform/ZDynamicLibrary.h"
#include "tests/adapters/ZVst2TestHost.h"
#include "tests/support/ZRunTool.h"

#include <functional>
#include <set>
#include <sstream>
#include <string>

using namespace vst2;
using vst2test::AdapterTest;
using vst2test::Warnings;

TEST_F(AdapterTest, BitwigHostDetection)
{
    struct Case
    {
        const char* product;
        bool bitwig;
    };
    // Letter case does not matter and text may follow, but the six letters must all be there:
    // "bitwig 5" matches, while "Bitw" and "Bitwin Studio" do not.
    const Case cases[] = {{"Bitwig Studio", true}, {"BITWIG", true}, {"bitwig 5", true},
                          {"Bitw", false},         {"", false},      {"Bitwin Studio", false}};
    for (const Case& c : cases)
    {
        // The answer belongs to the class, not to an instance, so it is cleared before each
        // product name; otherwise one case could see the answer of the case before.
        ZHostAdapterBase::ResetBitwigHostForTesting();
        host.product = c.product;
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(ZHostAdapterBase::IsBitwigHost(), c.bitwig) << c.product;
        Close();
    }
    ZHostAdapterBase::ResetBitwigHostForTesting();
}

TEST_F(AdapterTest, HostSettingsAnswerWhetherTheyChanged)
{
    ASSERT_NE(Open(), nullptr);
    Start(48000.0f);
    ZHostAdapterBase& base = Adapter();
    EXPECT_FALSE(base.SetSampleRate(48000.0));
    // Near 48000 neighbouring doubles lie about 7.3e-12 apart, so adding 1e-11 does give a
    // different number, yet it counts as the same rate. Adding 1e-9 counts as a change, which puts
    // the tolerance between the two.
    EXPECT_FALSE(base.SetSampleRate(48000.0 + 1e-11));
    EXPECT_TRUE(base.SetSampleRate(48000.0 + 1e-9));
    EXPECT_DOUBLE_EQ(Plugin().GetHostSampleRate(), 48000.0 + 1e-9);
    EXPECT_FALSE(base.SetChannelCounts(2, 2));
    EXPECT_TRUE(base.SetChannelCounts(1, 2));
    EXPECT_FALSE(base.SetOffline(false));
    EXPECT_TRUE(base.SetOffline(true));
    EXPECT_TRUE(Plugin().IsOffline());
}

TEST_F(AdapterTest, ProcessingSetUpReportsTheLatency)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    // Counted from here because opening and starting may already have reported; only the
    // difference matters.
    const int32_t reports = host.ioChanged;
    Adapter().ApplyProcessingSetup(true);
    EXPECT_EQ(host.ioChanged, reports);
    Adapter().ApplyProcessingSetup(false);
    EXPECT_EQ(host.ioChanged, reports + 1);
    EXPECT_EQ(effect->initialDelay, ZTestReverbPlugin::kLatency);
    // With latency reporting off the host is told 0.
    Plugin().SetLatencyReporting(false);
    Adapter().ApplyProcessingSetup(false);
    EXPECT_EQ(effect->initialDelay, 0);
}

TEST_F(AdapterTest, PlaybackInformationReset)
{
    // The fields set here start away from their reset values, so a field the reset skipped would
    // show.
    ZPlaybackInfo info;
    info.tempo = 120;
    info.position = 3;
    info.samplePosition = 99;
    info.numerator = 7;
    info.loopEnd = 4;
    info.flags = 0xFF;
    ZHostAdapterBase::ResetPlaybackInfo(info);
    EXPECT_EQ(info.tempo, -1.0);
    EXPECT_EQ(info.position, -1.0);
    EXPECT_EQ(info.barStart, -1.0);
    EXPECT_EQ(info.samplePosition, -1);
    EXPECT_EQ(info.numerator, 4);
    EXPECT_EQ(info.denominator, 4);
    EXPECT_EQ(info.loopStart, -1.0);
    EXPECT_EQ(info.loopEnd, -1.0);
    // Only the low three flag bits are cleared: 0xFF becomes 0xF8, and the upper five stay as they
    // were.
    EXPECT_EQ(info.flags, 0xF8);
}

TEST_F(AdapterTest, FailedInitialisationIsShownAndTheInstanceStaysUsable)
{
    ZTestReverbPlugin::failInitialize = true;
    Open();
    // Lowered before the first assertion, since a failing ASSERT leaves the test and would keep
    // the static switch up for later tests.
    ZTestReverbPlugin::failInitialize = false;
    ASSERT_NE(effect, nullptr);
    ASSERT_FALSE(Warnings().empty());
    EXPECT_EQ(Warnings()[0], "initialise failed");
    EXPECT_EQ(Dispatch(effGetVendorVersion), 133120);
}

TEST_F(AdapterTest, FailedCreationGivesNoInstance)
{
    ZTestReverbPlugin::failConstruction = true;
    Open();
    ZTestReverbPlugin::failConstruction = false;
    EXPECT_EQ(effect, nullptr);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "Could not create plugin Aurovane.\n\nError: construction failed");
    // The module made for the attempt is gone again.
    EXPECT_EQ(FindModule(ZString("Aurovane")), nullptr);
}

namespace
{
// The adapter owns the timer it gets from the factory, so the record is kept in static members
// that the test can still read after the timer is gone.
struct RecordingTimer : ZInterfaceTimer
{
    static inline std::function<void()> tick;
    static inline int32_t period = 0;
    static inline int32_t alive = 0;
    RecordingTimer() { ++alive; }
    ~RecordingTimer() override
    {
        --alive;
        // Dropping the callback with the timer keeps the test from ticking into a closed adapter.
        tick = nullptr;
    }
};

std::unique_ptr<ZInterfaceTimer> MakeRecordingTimer(std::function<void()> tick, int32_t periodMs)
{
    RecordingTimer::tick = std::move(tick);
    RecordingTimer::period = periodMs;
    return std::make_unique<RecordingTimer>();
}
}

TEST_F(AdapterTest, InterfaceTimerRunsThroughTheInstalledFactory)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(Adapter().HasInterfaceTimer());
    Close();
    SetInterfaceTimerFactory(&MakeRecordingTimer);
    ASSERT_NE(Open(), nullptr);
    // The factory is needed only while the instance opens; the timer already made goes on without
    // it, and later tests open without a timer.
    SetInterfaceTimerFactory(nullptr);
    EXPECT_TRUE(Adapter().HasInterfaceTimer());
    EXPECT_EQ(RecordingTimer::period, 100);
    EXPECT_EQ(RecordingTimer::alive, 1);
    // The tick is the base's service (a fresh gesture stays open: it is not stale yet).
    Start();
    Adapter().BeginGesture(1);
    // Called by hand in place of a clock, so the test does not wait out the 100 ms period.
    RecordingTimer::tick();
    EXPECT_EQ(Adapter().GetGestureCount(), 1);
    Close();
    EXPECT_EQ(RecordingTimer::alive, 0);
}

namespace
{
// Answers 0 to the version question too, for which the entry point must return no effect.
VstIntPtr NoVersionHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
VstIntPtr PlainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
}

namespace
{
// The dynamic symbols a module defines, as the binary tools list them.
std::set<std::string> DefinedDynamicSymbols(const char* path)
{
    // The posix format puts the name first on each line, so cutting at the first space leaves the
    // bare symbol. A failed run is only recorded, and the empty set then fails the comparison as
    // well.
    const testsupport::ToolRun run = testsupport::RunTool({"nm", "-D", "--defined-only", "--format=posix", path});
    EXPECT_TRUE(testsupport::Succeeded(run));
    std::set<std::string> names;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.insert(line.substr(0, line.find(' ')));
    return names;
}
}

TEST(ZPluginModule, ExportsOnlyTheEntryPoints)
{
    // Hosts see the format entry points and nothing else: the dispatchers behind them stay inside (the AAX
    // library reaches its procedures through the pointers the registration gives), both in the test module and
    // in the product's.
    const std::set<std::string> entries = {"GetPluginFactory",   "MAIN",
                                           "ModuleEntry",        "ModuleExit",
                                           "VSTPluginMain",      "main",
                                           "ACFRegisterPlugin",  "ACFRegisterComponent",
                                           "ACFGetClassFactory", "ACFCanUnloadNow",
                                           "ACFStartup",         "ACFShutdown",
                                           "ACFGetSDKVersion"};
    // The sets are compared whole, so a missing entry point fails just as an extra symbol does.
    EXPECT_EQ(DefinedDynamicSymbols(AUROVANE_PRODUCT_PLUGIN), entries);
    // The test module adds the one knob its host tests turn.
    std::set<std::string> testEntries = entries;
    testEntries.insert("AurovaneTestSetInputPorts");
    EXPECT_EQ(DefinedDynamicSymbols(AUROVANE_TEST_PLUGIN), testEntries);

    platform::ZDynamicLibrary module;
    ASSERT_TRUE(module.Open(AUROVANE_TEST_PLUGIN, true)) << module.GetError();
    for (const char* name : {"VSTPluginMain", "main", "MAIN", "GetPluginFactory", "ModuleEntry", "ModuleExit"})
        EXPECT_NE(module.FindSymbol(name), nullptr) << name;
    for (const char* name : {"ZVST2DispatchCreateInstance", "ZVST3DispatchCreateInstance", "ZAAXDispatchCreateInstance",
                             "ZAAXDispatchCreateGUI", "ZAAXProcessCallback", "ZAAXDispatchGetPluginInformation"})
        EXPECT_EQ(module.FindSymbol(name), nullptr) << name;
    // The library inside stays private: neither the factory nor a library class is visible.
    for (const char* name :
         {"_Z19CreateProductPluginRK17ZPluginCreateInfo", "_ZN7ZStringC2EPKc", "_ZN12ZAudioPlugin5SetupEv"})
        EXPECT_EQ(module.FindSymbol(name), nullptr) << name;

    const auto entry = reinterpret_cast<EntryProc>(module.FindSymbol("VSTPluginMain"));
    EXPECT_EQ(entry(&NoVersionHost), nullptr);
    EXPECT_EQ(entry(nullptr), nullptr);
    // The three names are alternative spellings of one entry; each must make a complete effect,
    // which is closed again through its own dispatcher before the next is made.
    for (const char* name : {"VSTPluginMain", "main", "MAIN"})
    {
        AEffect* effect = reinterpret_cast<EntryProc>(module.FindSymbol(name))(&PlainHost);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_EQ(effect->magic, kEffectMagic);
        EXPECT_EQ(effect->uniqueID, FourCharCode('A', 'u', 'r', 'v'));
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}
