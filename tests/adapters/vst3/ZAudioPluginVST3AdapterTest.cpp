/*
 * Drives the VST3 adapter through its COM-style interfaces as a host does, and checks the return
 * codes, the events sent out and the state of the plug-in behind it. Each adapter test works on an
 * Instance from the support header, which holds the adapter, its interface pointers and a
 * recording host and handler. Audio goes in through Instance::Process or through HostBlock, which
 * lays out the buses by hand; parameters and state go in through one interface and are read back
 * through another or from the plug-in itself. Order matters: initialize, setupProcessing,
 * setActive, setProcessing to open, and the last two switched off again before a set-up is
 * changed. Some tests run further threads against the blocks or the parameter lock.
 */
#include "tests/adapters/vst3/ZVST3TestSupport.h"

#include "library/plugin/ZAudioPlugin.h"

#include "platform/ZProcessor.h"
#include "platform/ZThreadInfo.h"
#include "tests/support/ZRealtimeProbe.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>

using namespace vst3test;

namespace
{
// The limit handed on is the full length of a String128, 128 UTF-16 units, so reading is bounded
// by the array even if a text fills it.
std::u16string Text(const String128 text) { return ReadText16(text, 128); }

// A note on at offset in the block, middle C at full velocity.
Event NoteOn(int32 offset)
{
    // The braces zero the event, so the channel and the bus index are 0 and the tests set just the
    // fields they care about.
    Event note{};
    note.type = kNoteOnEvent;
    note.sampleOffset = offset;
    note.noteOn.pitch = 60;
    note.noteOn.velocity = 1.0f;
    return note;
}

TEST(VST3Factory, OneFactoryOneClassWithTheProductsDescription)
{
    IPluginFactory* first = TestFactory();
    ASSERT_NE(first, nullptr);
    IPluginFactory* second = TestFactory();
    EXPECT_EQ(first, second);
    // The factory is shared and each TestFactory call hands out one reference, so two calls leave
    // the count at 2. This also needs earlier tests to have returned theirs.
    EXPECT_EQ(static_cast<PluginFactory*>(first)->GetReferenceCount(), 2u);
    EXPECT_EQ(first->countClasses(), 1);
    void* f2 = nullptr;
    // A successful queryInterface adds a reference of its own, which is given back separately at
    // the end of the test.
    ASSERT_EQ(first->queryInterface(kIID_IPluginFactory2.bytes, &f2), kResultOk);
    PClassInfo2 info{};
    EXPECT_EQ(static_cast<IPluginFactory2*>(f2)->getClassInfo2(0, &info), kResultOk);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.subCategories, "Fx|Reverb");
    EXPECT_STREQ(info.sdkVersion, "VST 3.6.5");
    EXPECT_STREQ(info.name, "Test Reverb");
    EXPECT_STREQ(info.version, "2.8");
    // Hosts that list classes show the maker from the class record.
    EXPECT_STREQ(info.vendor, "Tallowby");
    EXPECT_EQ(info.cardinality, kManyInstances);
    // The class id is 16 raw bytes without a terminator, so it is compared with memcmp; a string
    // comparison could read past its end.
    EXPECT_EQ(std::memcmp(info.cid, kTestDescription.classId, 16), 0);
    // The factory has one class, so index 0 is the last valid one and 1 is the first that must be
    // refused.
    EXPECT_EQ(static_cast<IPluginFactory2*>(f2)->getClassInfo2(1, &info), kInvalidArgument);
    PFactoryInfo factoryInfo{};
    EXPECT_EQ(first->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Tallowby");
    // The addresses of the description the factory was made for.
    EXPECT_STREQ(factoryInfo.url, kTestDescription.url);
    EXPECT_STREQ(factoryInfo.email, kTestDescription.email);
    EXPECT_EQ(factoryInfo.flags, kFactoryUnicode);
    // Three references are open here, two from TestFactory and one from queryInterface. Each goes
    // back once, or the shared factory would carry a wrong count into the next test.
    static_cast<IPluginFactory2*>(f2)->release();
    second->release();
    first->release();
}

TEST(VST3Factory, TheProductsClassIdIsItsFourCharacterCodes)
{
    const ZVST3ClassDescription& product = ZVST3ProductDescription();
    // The four codes lie end to end as 16 bytes, and the literal's terminator is left out of the
    // comparison. Hosts find the plug-in of a saved project by this id, so changing a byte makes
    // existing projects lose it.
    EXPECT_EQ(std::memcmp(product.classId, "BWLTpaorAurvAurv", 16), 0);
    EXPECT_STREQ(product.className, "Aurovane");
    EXPECT_STREQ(product.subCategories, "Fx|Reverb");
    EXPECT_STREQ(product.version, "2.8");
    EXPECT_STREQ(product.vendor, "Tallowby");
    // The project's own addresses, never another company's.
    EXPECT_STREQ(product.url, "https://c-seed-1fe83d00.example/");
    EXPECT_STREQ(product.email, "maintainers@users.noreply.c-seed-1fe83d00.example");
}

TEST(VST3Factory, ModuleExitAnswersFalseBeyondItsEntries)
{
    // Entries are counted: two entries pay for two exits, and the third exit finds nothing left
    // and answers false. The test relies on a count of zero when it starts, since an entry left
    // open elsewhere would let the third exit succeed.
    EXPECT_TRUE(ZVST3ModuleEntry());
    EXPECT_TRUE(ZVST3ModuleEntry());
    EXPECT_TRUE(ZVST3ModuleExit());
    EXPECT_TRUE(ZVST3ModuleExit());
    EXPECT_FALSE(ZVST3ModuleExit());
}

TEST(VST3Adapter, OneObjectPlaysEveryRoleAndCountsReferencesOnce)
{
    Instance instance;
    void* controller = nullptr;
    ASSERT_EQ(instance.component->queryInterface(kIID_IEditController.bytes, &controller), kResultOk);
    // The void pointer is turned back into IEditController first, because that is the base it was
    // made from. With several base classes the bases lie at different addresses, and a direct cast
    // from void to the adapter would skip that adjustment.
    EXPECT_EQ(static_cast<ZAudioPluginVST3Adapter*>(static_cast<IEditController*>(controller)), instance.adapter);
    // Starting from a non-null value lets the null check below prove that a refused queryInterface
    // clears the pointer, rather than leaving it as the caller had it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(instance.component->queryInterface(kIID_IConnectionPoint.bytes, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(instance.component->queryInterface(kIID_IPlugView.bytes, &none), kNoInterface);
    EXPECT_EQ(instance.component->queryInterface(nullptr, &none), kInvalidArgument);
    EXPECT_EQ(instance.component->queryInterface(kIID_IComponent.bytes, nullptr), kInvalidArgument);
    // Creator's reference + the five interfaces the fixture holds + this one.
    EXPECT_EQ(instance.adapter->GetReferenceCount(), 6u);
    static_cast<IEditController*>(controller)->release();
    EXPECT_EQ(instance.adapter->GetReferenceCount(), 5u);
    void* unknown = nullptr;
    // COM identity: asking for FUnknown through the processor must give the same address as the
    // component's FUnknown, because hosts compare these pointers to tell whether two interfaces
    // belong to one object.
    ASSERT_EQ(instance.processor->queryInterface(kIID_FUnknown.bytes, &unknown), kResultOk);
    EXPECT_EQ(unknown, static_cast<FUnknown*>(instance.component));
    static_cast<FUnknown*>(unknown)->release();
}

TEST(VST3Adapter, InitialiseTwiceBuildsOnceAndAgainAfterTerminate)
{
    Instance instance;
    // Component and controller are one object here, so a host that initialises both reaches the
    // same code twice. The second call must succeed without adding a second set of parameters or
    // buses, which the counts below would show.
    ASSERT_EQ(instance.component->initialize(&instance.host), kResultOk);
    ASSERT_EQ(instance.controller->initialize(&instance.host), kResultOk);
    const int32 n = instance.Plugin().GetHostParameterCount();
    // The list is the plug-in's n parameters, one bypass parameter and 130 controller proxies:
    // controllers 0 to 127, aftertouch as 128 and pitch bend as 129.
    EXPECT_EQ(instance.controller->getParameterCount(), n + 1 + 130);
    EXPECT_EQ(instance.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(instance.component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(instance.component->getBusCount(kEvent, kOutput), 1);
    EXPECT_EQ(instance.adapter->GetHostApplicationName(), ZString("Test Host"));
    // A host may terminate and initialise the same component again.
    EXPECT_EQ(instance.component->terminate(), kResultOk);
    // One terminate is enough to empty the list although initialize was called twice, once for
    // each role.
    EXPECT_EQ(instance.controller->getParameterCount(), 0);
    ASSERT_EQ(instance.component->initialize(&instance.host), kResultOk);
    EXPECT_EQ(instance.controller->getParameterCount(), n + 1 + 130);
    EXPECT_EQ(instance.component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(instance.component->terminate(), kResultOk);
    // The adapter holds a reference to the host while initialised; zero shows that terminate gave
    // back what both rounds of initialize took.
    EXPECT_EQ(instance.host.references.load(), 0);
}

TEST(VST3Adapter, ParameterListPutsBypassAndControllerProxiesAfterThePlugins)
{
    Instance instance;
    instance.Initialize();
    // Rows and ids part ways after the plug-in's own parameters. Row n is bypass with id 32767,
    // and row n + 1 + c is the proxy of controller c with id 10000 + c. So row n + 129 has id
    // 10128 and row n + 130, the last, has id 10129.
    const int32 n = instance.Plugin().GetHostParameterCount();
    ASSERT_GT(n, 0);
    ParameterInfo info{};
    ASSERT_EQ(instance.controller->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(ZString(Text(info.title).c_str()), instance.Plugin().GetParameterDisplayName(0, true));
    EXPECT_EQ(info.flags, kCanAutomate);
    ASSERT_EQ(instance.controller->getParameterInfo(n, info), kResultOk);
    EXPECT_EQ(info.id, 32767u);
    EXPECT_EQ(Text(info.title), u"Bypass");
    // Bit 0 says that the parameter can be automated, and 0x10000 is the bit VST3 uses to mark the
    // bypass parameter, which lets a host connect its own bypass button to it.
    EXPECT_EQ(info.flags, 0x10001);
    EXPECT_EQ(info.stepCount, 1);
    ASSERT_EQ(instance.controller->getParameterInfo(n + 1, info), kResultOk);
    EXPECT_EQ(info.id, 10000u);
    EXPECT_EQ(Text(info.title), u"MIDI CC 0");
    // The proxies only serve the MIDI mapping: hidden from the host's lists and never automated.
    for (int32 i = n + 1; i <= n + 130; ++i)
    {
        ASSERT_EQ(instance.controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.flags, kIsHidden) << i;
    }
    ASSERT_EQ(instance.controller->getParameterInfo(n + 130, info), kResultOk);
    EXPECT_EQ(info.id, 10129u);
    EXPECT_EQ(Text(info.title), u"MIDI Pitch-bend");
    ASSERT_EQ(instance.controller->getParameterInfo(n + 129, info), kResultOk);
    EXPECT_EQ(info.id, 10128u);
    EXPECT_EQ(Text(info.title), u"MIDI Aftertouch");
    // Row n + 130 is the last one, so n + 131 is the first index past the end. A refused index
    // answers kResultFalse, on either side of the range.
    EXPECT_EQ(instance.controller->getParameterInfo(n + 131, info), kResultFalse);
    EXPECT_EQ(instance.controller->getParameterInfo(-1, info), kResultFalse);
    // Step counts follow the parameters' value counts.
    for (int32 i = 0; i < n; ++i)
    {
        ASSERT_EQ(instance.controller->getParameterInfo(i, info), kResultOk);
        const int32 values = instance.Plugin().GetParameter(i)->GetStepCount();
        // VST3 counts the steps between values, not the values, and 0 stands for a continuous
        // parameter. Four values give 3, two give 1, and a plug-in count of 0 or 1 gives 0.
        EXPECT_EQ(info.stepCount, values >= 2 ? values - 1 : 0) << i;
    }
}

// The host's thread keeps its floating-point control word across creation and processing; the plug-in
// processes with flush-to-zero all the same.
TEST(VST3Adapter, HostCallsGiveTheHostItsFloatingPointControlBack)
{
    const unsigned original = platform::GetFloatingPointControl();
    // The low six bits of the SSE control word are status flags that arithmetic raises by itself.
    // They are masked out of each comparison, since they may differ without anyone having changed
    // the host's settings.
    constexpr unsigned kStatusFlags = 0x3F;
    // This is 0x1F80, the usual default, with the rounding bits 0x6000 added. An adapter that put
    // back the default instead of the word it found would therefore be noticed.
    const unsigned hostWord = 0x7F80;  // every exception masked, rounding toward zero, denormals kept
    platform::SetFloatingPointControl(hostWord);
    {
        // The instance lives in a scope of its own so that its destruction, too, happens before
        // the last comparison.
        Instance instance;
        EXPECT_EQ(platform::GetFloatingPointControl() & ~kStatusFlags, hostWord);
        instance.Initialize();
        std::vector<float> left(256, 0.25f), right(256, 0.25f), outLeft(256), outRight(256);
        instance.Process(left, right, outLeft, outRight);
        EXPECT_EQ(platform::GetFloatingPointControl() & ~kStatusFlags, hostWord);
        // Without this the test would also pass for an adapter that never touched the control
        // word: the plug-in must have seen flush-to-zero inside the block although the host's word
        // leaves it off.
        EXPECT_TRUE(instance.Plugin().flushToZeroInProcess.load());
        // Closing runs in the reverse order of opening, and inside the scope, so that these calls
        // are covered by the comparison after it.
        instance.processor->setProcessing(0);
        instance.component->setActive(0);
        instance.controller->terminate();
        instance.component->terminate();
    }
    EXPECT_EQ(platform::GetFloatingPointControl() & ~kStatusFlags, hostWord);
    // The control word belongs to the thread, and later tests run on this one; left as it is, they
    // would compute with rounding toward zero.
    platform::SetFloatingPointControl(original);
}

TEST(VST3Adapter, MidiMappingOfAnEffectUsesChannelOneProxies)
{
    Instance instance;
    instance.Initialize();
    ParamID id = 0;
    // The arguments are bus, MIDI channel, controller and the id to fill in. The channel does not
    // enter the id: channel 2 with controller 7 gives 10007, the same as channel 0 would, and not
    // 10000 + 2 * 130 + 7 = 10267.
    EXPECT_EQ(instance.mapping->getMidiControllerAssignment(0, 2, 7, id), kResultOk);
    EXPECT_EQ(id, 10007u);
    EXPECT_EQ(instance.mapping->getMidiControllerAssignment(0, 15, 129, id), kResultOk);
    EXPECT_EQ(id, 10129u);
    // Controllers run from 0 to 129, with pitch bend last, so 130 and -1 are the nearest numbers
    // outside on each side.
    EXPECT_EQ(instance.mapping->getMidiControllerAssignment(0, 0, 130, id), kResultFalse);
    EXPECT_EQ(instance.mapping->getMidiControllerAssignment(0, 0, -1, id), kResultFalse);
}

TEST(VST3Adapter, UnitsAndTheProgramList)
{
    Instance instance;
    instance.Initialize();
    EXPECT_EQ(instance.units->getUnitCount(), 1);
    UnitInfo unit{};
    ASSERT_EQ(instance.units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    // In VST3 a parent of -1 means that the unit has none, which makes unit 0 the root.
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(Text(unit.name), u"Root");
    // The unit refers to its program list by id, so this number and the id reported by
    // getProgramListInfo must stay equal or a host cannot connect the two.
    EXPECT_EQ(unit.programListId, 32766);
    EXPECT_EQ(instance.units->getUnitInfo(1, unit), kResultFalse);
    ProgramListInfo list{};
    ASSERT_EQ(instance.units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 32766);
    EXPECT_EQ(Text(list.name), u"Presets");
    EXPECT_EQ(list.programCount, 128);
    EXPECT_EQ(instance.units->getProgramListInfo(1, list), kResultFalse);
    String128 name{};
    EXPECT_EQ(instance.units->getProgramName(5, 0, name), kResultFalse);
    // Index 200 lies beyond the 128 programs the list reports. It is not refused but answered with
    // its number as text, while an unknown list id such as 5 is refused.
    EXPECT_EQ(instance.units->getProgramName(32766, 200, name), kResultOk);
    EXPECT_EQ(Text(name), u"200");
    EXPECT_EQ(instance.units->getProgramName(32766, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(instance.units->hasProgramPitchNames(32766, 0), kResultFalse);
    EXPECT_EQ(instance.units->getSelectedUnit(), 0);
}

// One setBusArrangements call, with one entry for each bus, and the answer it must give. The
// vectors stand for the host's arrays, so a value of 0 is a bus that exists but has no channels,
// which differs from an empty vector.
struct ArrangementCase
{
    std::vector<SpeakerArrangement> inputs;
    std::vector<SpeakerArrangement> outputs;
    tresult result;
};

TEST(VST3Adapter, BusArrangementsWithinTheChannelLimitAreAccepted)
{
    const ArrangementCase cases[] = {
        {{kSpeakerMono}, {kSpeakerStereo}, kResultOk}, {{kSpeakerStereo}, {kSpeakerStereo}, kResultOk},
        {{kSpeakerStereo}, {0x3F}, kResultFalse},  // 5.1 is wider than the plug-in
        {{0}, {kSpeakerStereo}, kResultFalse},  // an empty input bus for a plug-in with inputs
        {{kSpeakerStereo}, {0}, kResultFalse},
    };
    for (const ArrangementCase& c : cases)
    {
        // A new instance for each case starts from the stereo buses, so a refused case can be
        // checked against an arrangement that no earlier case has touched.
        Instance instance;
        instance.Initialize();
        // The call takes pointers to non-const arrays and the cases are const, so it works on
        // copies.
        std::vector<SpeakerArrangement> in = c.inputs;
        std::vector<SpeakerArrangement> out = c.outputs;
        EXPECT_EQ(instance.processor->setBusArrangements(in.data(), int32(in.size()), out.data(), int32(out.size())),
                  c.result);
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(instance.processor->getBusArrangement(kInput, 0, arrangement), kResultOk);
        // An accepted request shows up on the bus, mono for the first case; a refused one leaves
        // the stereo it had. The two cases with a bad output must leave the input bus alone as
        // well.
        EXPECT_EQ(arrangement, c.result == kResultOk ? in[0] : kSpeakerStereo);
        BusInfo bus{};
        ASSERT_EQ(instance.component->getBusInfo(kAudio, kInput, 0, bus), kResultOk);
        EXPECT_EQ(bus.channelCount, CountSpeakers(arrangement));
        EXPECT_FALSE(Text(bus.name).empty());
    }
    Instance instance;
    instance.Initialize();
    // The null list claims one bus, so it must be refused before it is read.
    EXPECT_EQ(instance.processor->setBusArrangements(nullptr, 1, nullptr, 0), kInvalidArgument);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(instance.processor->getBusArrangement(kInput, 1, arrangement), kResultFalse);
    // An index outside the buses answers kResultFalse, while 7, which is no direction at all,
    // answers kInvalidArgument.
    EXPECT_EQ(instance.processor->getBusArrangement(7, 0, arrangement), kInvalidArgument);
    BusInfo bus{};
    EXPECT_EQ(instance.component->getBusInfo(kAudio, kOutput, 3, bus), kResultFalse);
    EXPECT_EQ(instance.component->getBusInfo(5, kOutput, 0, bus), kResultFalse);
    EXPECT_EQ(instance.component->activateBus(kAudio, kInput, 0, 0), kResultOk);
    EXPECT_EQ(instance.component->activateBus(kAudio, kInput, 9, 1), kResultFalse);
}

TEST(VST3Adapter, SetupProcessingAcceptsOnly32BitSamplesAndRealRates)
{
    Instance instance;
    instance.Initialize(48000, 512);
    // The fields are mode, sample size, largest block and rate. Only the sample size is
    // unacceptable here, and the rate of 96000 lets the next check see whether a refused set-up
    // was stored all the same.
    ProcessSetup doubles{kRealtime, kSample64, 256, 96000};
    EXPECT_EQ(instance.processor->setupProcessing(doubles), kResultFalse);
    EXPECT_EQ(instance.adapter->GetProcessSetup().sampleRate, 48000);
    ProcessSetup slow{kOffline, kSample32, 256, 100};
    EXPECT_EQ(instance.processor->setupProcessing(slow), kResultOk);
    // The adapter keeps the set-up as the host gave it, 100 Hz included, while the plug-in stays
    // at the 48000 it could run at. Code that needs the rate in use has to ask the plug-in, not
    // the stored set-up.
    EXPECT_EQ(instance.adapter->GetProcessSetup().sampleRate, 100);
    EXPECT_EQ(instance.Plugin().GetHostSampleRate(), 48000);
    // The mode of the same set-up does reach the plug-in, so a rate that is not applied does not
    // discard the rest.
    EXPECT_TRUE(instance.Plugin().IsOffline());
    EXPECT_EQ(instance.processor->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(instance.processor->getTailSamples(), kInfiniteTail);  // the gain plug-in reports an endless tail
}

TEST(VST3Adapter, StateRoundTripsThroughPiecesAndADamagedStreamChangesNothing)
{
    Instance instance;
    instance.Initialize();
    ZTestReverbPlugin& plugin = instance.Plugin();
    plugin.gain.SetNormalized(0.75);
    MemoryStream saved;
    ASSERT_EQ(instance.component->getState(&saved), kResultOk);
    ASSERT_GT(saved.bytes.size(), 10u);
    // The value is moved away from the saved 0.75, so that finding 0.75 again can only come from
    // the load.
    plugin.gain.SetNormalized(0.1);

    // Read back in 4096-byte pieces through the controller's entry.
    MemoryStream pieces;
    pieces.bytes = saved.bytes;
    // Each read gives back at most this many bytes. The adapter has to go on reading until the
    // stream is at its end instead of taking the first piece for the whole state.
    pieces.readLimit = 4096;
    ASSERT_EQ(instance.controller->setState(&pieces), kResultOk);
    EXPECT_NEAR(plugin.gain.GetNormalized(), 0.75, 1e-9);

    // A damaged chunk answers an error and leaves the state as it was.
    MemoryStream damaged;
    // Cutting the stream at half its length gives a state that begins correctly and then stops, so
    // the error shows up after part of it has been read. Nothing of that part may have been
    // applied.
    damaged.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + long(saved.bytes.size() / 2));
    EXPECT_EQ(instance.component->setState(&damaged), kInternalError);
    EXPECT_NEAR(plugin.gain.GetNormalized(), 0.75, 1e-9);
    MemoryStream garbage;
    garbage.bytes = {'<', 'x', 0x01, 0xFF};
    EXPECT_EQ(instance.component->setState(&garbage), kInternalError);
    EXPECT_NEAR(plugin.gain.GetNormalized(), 0.75, 1e-9);
    // A stream that never ends is refused.
    struct Endless final : HostObject<IBStream>
    {
        Endless() : HostObject(kIID_IBStream) {}
        tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // Each read fills the whole buffer and reports success, so a reader that waits for a
            // short read or an error would never stop. To pass, the adapter has to give up at some
            // size.
            std::memset(buffer, '<', size_t(numBytes));
            *numBytesRead = numBytes;
            return kResultOk;
        }
        tresult write(void*, int32, int32*) override { return kResultFalse; }
        // Seeking and telling fail, so the length cannot be asked for before reading starts.
        tresult seek(int64, int32, int64*) override { return kResultFalse; }
        tresult tell(int64*) override { return kResultFalse; }
    } endless;
    EXPECT_EQ(instance.component->setState(&endless), kInternalError);
    EXPECT_NEAR(plugin.gain.GetNormalized(), 0.75, 1e-9);
    EXPECT_EQ(instance.component->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(instance.component->getState(nullptr), kInvalidArgument);
}

TEST(VST3Adapter, ALoadedStateTellsTheHostEveryValueItChanged)
{
    Instance instance;
    instance.Initialize();
    ZTestReverbPlugin& plugin = instance.Plugin();
    // The plug-in's parameters use their index as VST3 id, so the index found here can be compared
    // directly with the ids the handler records.
    const ParamID gain = ParamID(plugin.IndexOfParameter(&plugin.gain));
    const ParamID wet = ParamID(plugin.IndexOfParameter(&plugin.wet));
    plugin.gain.SetNormalized(0.75);
    plugin.wet.SetNormalized(0.25);
    MemoryStream saved;
    ASSERT_EQ(instance.component->getState(&saved), kResultOk);
    // Both values are moved away from the saved ones before loading. A parameter that already had
    // its loaded value would not count as changed.
    plugin.gain.SetNormalized(0.1);
    plugin.wet.SetNormalized(0.9);

    // Opening the instance has already sent the handler a latency restart; clearing leaves just
    // the calls made by the load.
    instance.handler.calls.clear();
    MemoryStream state;
    state.bytes = saved.bytes;
    ASSERT_EQ(instance.component->setState(&state), kResultOk);
    // Each changed value as an edit of its own (begin, perform, end), and a restart that has the host read
    // every value again.
    std::map<ParamID, std::string> kinds;
    std::map<ParamID, ParamValue> values;
    int32_t valueRestarts = 0;
    for (const ComponentHandler::Call& call : instance.handler.calls)
    {
        if (call.kind == 'r')
        {
            // For a restart call the handler keeps the flags in id, so they are tested as bits
            // here and must not be taken for a parameter.
            valueRestarts += (call.id & kParamValuesChanged) != 0 ? 1 : 0;
            continue;
        }
        // Letters are appended in order of arrival for each parameter. One proper edit reads
        // "bpe"; a missing end would read "bp" and a doubled edit "bpebpe".
        kinds[call.id] += call.kind;
        if (call.kind == 'p')
            values[call.id] = call.value;
    }
    // Exactly the two changed parameters were announced; parameters whose loaded value equals
    // their current one stay quiet.
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[gain], "bpe");
    EXPECT_EQ(kinds[wet], "bpe");
    EXPECT_NEAR(values[gain], 0.75, 1e-9);
    EXPECT_NEAR(values[wet], 0.25, 1e-9);
    EXPECT_EQ(valueRestarts, 1);
    EXPECT_NEAR(instance.controller->getParamNormalized(gain), 0.75, 1e-9);
    // While this counter is above zero, host points for plug-in parameters are not applied. One
    // left raised after a load would shut out the host's automation.
    EXPECT_EQ(plugin.GetAutomationCounter().load(), 0);
}

TEST(VST3Adapter, HostValuesReadBackUntilTheNextBlock)
{
    Instance instance;
    instance.Initialize();
    // Setting a value on the controller keeps it just for reading back. The change itself is
    // expected in the parameter changes of a block, which is how VST3 delivers it to the
    // processor.
    EXPECT_EQ(instance.controller->setParamNormalized(0, 0.25), kResultOk);
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(0), 0.25);
    // Bypass reads back the value just set, before any processing.
    EXPECT_EQ(instance.controller->setParamNormalized(32767, 1.0), kResultOk);
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(32767), 1.0);
    EXPECT_EQ(instance.controller->setParamNormalized(4711, 0.5), kResultFalse);
    // Two ids are waiting, parameter 0 and bypass; the refused id 4711 left nothing behind.
    EXPECT_EQ(instance.adapter->GetPendingValueCount(), 2);
    std::vector<float> a(64, 0.0f), b(64, 0.0f), c(64), d(64);
    instance.Process(a, b, c, d);
    EXPECT_EQ(instance.adapter->GetPendingValueCount(), 0);
    // No change reached the plug-in through process, so its own values answer.
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(0), instance.Plugin().GetParameter(0)->GetNormalized());
    // The 1.0 set above is gone, because the block brought no bypass point and the plug-in was
    // never bypassed.
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(32767), 0.0);
    // Controller proxies have no value of their own in the plug-in, so without a waiting value
    // they read as 0.
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(10005), 0.0);
}

TEST(VST3Adapter, ParameterTextsAndParsing)
{
    Instance instance;
    instance.Initialize();
    String128 text{};
    EXPECT_EQ(instance.controller->getParamStringByValue(32767, 1.0, text), kResultOk);
    EXPECT_EQ(Text(text), u"On");
    EXPECT_EQ(instance.controller->getParamStringByValue(32767, 0.0, text), kResultOk);
    EXPECT_EQ(Text(text), u"Off");
    EXPECT_EQ(instance.controller->getParamStringByValue(10003, 0.25, text), kResultOk);
    // A proxy has no unit or scale, so its text is the plain normalised value with four decimals.
    EXPECT_EQ(Text(text), u"0.2500");
    const int32 row = instance.Plugin().IndexOfParameter(&instance.Plugin().gain);
    ASSERT_GE(row, 0);
    EXPECT_EQ(instance.controller->getParamStringByValue(ParamID(row), 0.5, text), kResultOk);
    const ZString expected = instance.Plugin().gain.NormalizedToText(0.5);
    EXPECT_EQ(ZString(Text(text).c_str()), expected);
    ParamValue value = -1;
    std::u16string typed(ZVST3ToUtf16(expected));
    EXPECT_EQ(instance.controller->getParamValueByString(ParamID(row), typed.data(), value), kResultOk);
    // The value has been through text and back, which can cost digits, so it is compared to 1e-6
    // instead of the 1e-9 used for values that stay numbers.
    EXPECT_NEAR(value, 0.5, 1e-6);
    std::u16string on = u"On";
    EXPECT_EQ(instance.controller->getParamValueByString(32767, on.data(), value), kResultOk);
    // The variable still held about 0.5 from the parse before, so the 0.0 was written by this
    // call. For bypass, the text "On" gives success together with 0.0.
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(instance.controller->getParamStringByValue(0, 0.5, nullptr), kInvalidArgument);
    EXPECT_EQ(instance.controller->getParamValueByString(0, nullptr, value), kInvalidArgument);
    // The thread that holds the table reads it at once (the lock is recursive); another thread waits for it.
    ZLock& lock = instance.Plugin().GetParameterLock();
    std::thread holder(
        [&]
        {
            lock.Lock(kLockWait | kLockExclusive);
            // Spoils the text left by the earlier call, so that the comparison below cannot pass
            // on an old result if the call writes nothing.
            text[0] = u'x';
            EXPECT_EQ(instance.controller->getParamStringByValue(ParamID(row), 0.5, text), kResultOk);
            EXPECT_EQ(ZString(Text(text).c_str()), expected);
            std::atomic<bool> reading{false};
            ParamValue read = -1;
            std::thread reader(
                [&]
                {
                    // Raised just before the call, because the reader cannot report once it waits
                    // inside it. The holder therefore still yields for a while after seeing the
                    // flag.
                    reading = true;
                    read = instance.controller->getParamNormalized(ParamID(row));
                });
            while (!reading)
                std::this_thread::yield();
            for (int32_t i = 0; i < 1000; ++i)  // time for the reader to reach the lock
                std::this_thread::yield();
            // The value changes while the lock is held. A reader that waits can see only 0.75,
            // while one that ignored the lock would most likely have fetched the old value by now.
            // If the reader is merely late it also finds 0.75, so slow scheduling cannot fail the
            // test.
            instance.Plugin().gain.SetNormalized(0.75);
            lock.Unlock(kLockExclusive);
            // The join has to come after the unlock: the reader cannot finish before the lock is
            // free, and joining earlier would leave both threads waiting for each other.
            reader.join();
            EXPECT_NEAR(read, 0.75, 1e-9);
        });
    holder.join();
}

TEST(VST3Adapter, ProcessRoutesPointsBypassAndControllerProxies)
{
    Instance instance;
    instance.Initialize();
    ZTestReverbPlugin& plugin = instance.Plugin();
    plugin.GetMIDIProcessor().SetEnabled(true);
    ParameterChanges changes;
    // Exactly 0.5 still counts as off; the later block with 0.51 switches bypass on. The threshold
    // itself belongs to the off side.
    changes.Add(32767, 0, 0.5);
    // A proxy id is 10000 + 130 * channel + controller, so this is controller 7 on channel 0. The
    // value 1.0 becomes data byte 127.
    changes.Add(10000 + 130 * 0 + 7, 3, 1.0);
    // Pitch bend has 14 bits and 0.5 is its centre, 8192. The low seven bits go first as 0x00,
    // then the high seven as 0x40, since 0x40 * 128 = 8192.
    changes.Add(10000 + 129, 5, 0.5);
    changes.Add(10000 + 128, 63, 1.0);  // the last sample stays the last sample
    EventList events;
    Event note{};
    note.type = kNoteOnEvent;
    note.sampleOffset = 9;
    note.noteOn.channel = 2;
    note.noteOn.pitch = 60;
    // By MIDI convention a note-on with velocity 0 ends the note, and it is expected in the queue
    // as the note-off status 0x82. The same note with velocity 1.0 arrives as 0x92 with 127.
    note.noteOn.velocity = 0.0f;
    events.events.push_back(note);
    note.noteOn.velocity = 1.0f;
    events.events.push_back(note);
    // A block without buses delivers parameters and events only; the MIDI queue keeps them for inspection.
    ProcessData data{};
    data.numSamples = 64;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    ASSERT_EQ(instance.processor->process(data), kResultOk);
    EXPECT_FALSE(plugin.IsBypassed());
    ZMIDIEventQueue& queue = plugin.GetMIDIQueue();
    // Three proxy points and two notes. The bypass point is a parameter change and puts nothing
    // into the MIDI queue.
    ASSERT_EQ(queue.GetCount(), 5);
    struct Expected
    {
        int32_t offset;
        uint8_t bytes[4];
    };
    // The queue is in order of delivery, not of time: the proxy points come first and the events
    // after them, so the aftertouch at 63 stands before the notes at 9.
    const Expected expected[] = {
        {3, {0xB0, 7, 127, 1}}, {5, {0xE0, 0x00, 0x40, 1}}, {63, {0xD0, 127, 0, 1}},
        {9, {0x82, 60, 0, 1}},  {9, {0x92, 60, 127, 1}},
    };
    for (int32_t i = 0; i < 5; ++i)
    {
        // The queue stores positions in its own scale, the host's offset times a factor plus a
        // compensation, so the expected offsets are converted the same way before comparing.
        EXPECT_EQ(queue.At(i).offset, expected[i].offset * queue.GetOffsetFactor() + queue.GetOffsetCompensation())
            << i;
        EXPECT_EQ(std::memcmp(queue.At(i).bytes, expected[i].bytes, 4), 0) << i;
    }
    queue.Clear();
    changes.Clear();
    // The block data still points to this list and to the event list, so refilling them is enough
    // for the next process call to see the new content.
    changes.Add(32767, 0, 0.51);
    events.events.clear();
    ASSERT_EQ(instance.processor->process(data), kResultOk);
    EXPECT_TRUE(plugin.IsBypassed());
    // numSamples 0 is how hosts flush changes: they are applied, no audio runs.
    changes.Clear();
    changes.Add(32767, 0, 0.0);
    data.numSamples = 0;
    ASSERT_EQ(instance.processor->process(data), kResultOk);
    EXPECT_FALSE(plugin.IsBypassed());
}

TEST(VST3Adapter, HostPointsOfPluginParametersWaitWhileThePluginAutomates)
{
    Instance instance;
    instance.Initialize();
    ZTestReverbPlugin& plugin = instance.Plugin();
    const int32 row = plugin.IndexOfParameter(&plugin.gain);
    ParameterChanges changes;
    changes.Add(ParamID(row), 0, 0.9);
    changes.Add(32767, 0, 1.0);
    std::vector<float> a(64, 0.0f), b(64, 0.0f), c(64), d(64);
    const double before = plugin.gain.GetNormalized();
    // Stands in for a plug-in in the middle of sending its own edit. A host point applied now
    // could overwrite the value the plug-in is just setting.
    plugin.GetAutomationCounter().store(1);
    instance.Process(a, b, c, d, &changes);
    plugin.GetAutomationCounter().store(0);
    EXPECT_DOUBLE_EQ(plugin.gain.GetNormalized(), before);
    // Bypass is not one of the plug-in's own parameters, so its point from the same list is
    // applied even while the counter is raised.
    EXPECT_TRUE(plugin.IsBypassed());
    // The same changes are handed over again with the counter back at zero, and now the gain point
    // takes effect.
    instance.Process(a, b, c, d, &changes);
    EXPECT_NEAR(plugin.gain.GetNormalized(), 0.9, 1e-9);
}

TEST(VST3Adapter, MidiOutputBecomesHostEventsAfterTheBlock)
{
    Instance instance;
    instance.Initialize();
    // The four messages stand for the different ways out: a controller and a pitch bend become
    // legacy controller events, a program change becomes a data event and a note becomes a note
    // event.
    const uint8_t cc[4] = {0xB1, 7, 100, 0};
    const uint8_t bend[4] = {0xE2, 0x11, 0x22, 0};
    const uint8_t program[4] = {0xC3, 0x05, 0, 0};
    const uint8_t noteOn[4] = {0x90, 64, 127, 0};
    instance.adapter->GenerateMIDIEvent(3, cc);
    instance.adapter->GenerateMIDIEvent(4, bend);
    instance.adapter->GenerateMIDIEvent(5, program);
    instance.adapter->GenerateMIDIEvent(6, noteOn);
    std::vector<float> a(64, 0.0f), b(64, 0.0f), c(64), d(64);
    instance.Process(a, b, c, d);  // no output list: the events wait
    EventList out;
    instance.Process(a, b, c, d, nullptr, nullptr, &out);
    ASSERT_EQ(out.events.size(), 4u);
    EXPECT_EQ(out.events[0].type, kLegacyMIDICCOutEvent);
    EXPECT_EQ(out.events[0].sampleOffset, 3);
    EXPECT_EQ(out.events[0].midiCCOut.controlNumber, 7);
    EXPECT_EQ(out.events[0].midiCCOut.channel, 1);
    EXPECT_EQ(out.events[0].midiCCOut.value, 100);
    // VST3 numbers pitch bend as controller 129, after the 128 controllers and aftertouch. The two
    // data bytes pass unchanged, the low seven bits in value and the high seven in value2.
    EXPECT_EQ(out.events[1].midiCCOut.controlNumber, 129);
    EXPECT_EQ(out.events[1].midiCCOut.value, 0x11);
    EXPECT_EQ(out.events[1].midiCCOut.value2, 0x22);
    EXPECT_EQ(out.events[2].type, kDataEvent);
    // The whole four-byte message goes out although a program change uses only two of the bytes.
    EXPECT_EQ(out.events[2].data.size, 4u);
    ASSERT_NE(out.events[2].data.bytes, nullptr);
    EXPECT_EQ(out.events[2].data.bytes[0], 0xC3);
    EXPECT_EQ(out.events[2].data.bytes[1], 0x05);
    EXPECT_EQ(out.events[3].type, kNoteOnEvent);
    // Velocity is scaled by 127, so 127 gives exactly 1.0. The id of -1 below means that the note
    // has none, as a MIDI message does not carry one.
    EXPECT_FLOAT_EQ(out.events[3].noteOn.velocity, 1.0f);
    EXPECT_EQ(out.events[3].noteOn.noteId, -1);
    EventList again;
    instance.Process(a, b, c, d, nullptr, nullptr, &again);
    // A block with a list takes the waiting events out, so a second one must not repeat them.
    EXPECT_TRUE(again.events.empty());
}

TEST(VST3Adapter, RestartsFromOtherThreadsWaitForTheTimer)
{
    Instance instance;
    RunLoop loop;
    // The run loop has to be in place before Initialize, because that is when the adapter looks
    // for one and registers its timer.
    instance.host.runLoop = &loop;
    instance.Initialize();
    EXPECT_EQ(loop.GetTimerCount(), 1);
    instance.handler.calls.clear();
    // A host expects restart calls on its UI thread. This thread stands for the audio side, so the
    // report must be kept and not passed on at once.
    std::thread audio([&] { instance.adapter->ReportLatency(64); });
    audio.join();
    EXPECT_TRUE(instance.handler.calls.empty());
    // The tick runs on the test's thread, which plays the UI thread, and this is the moment the
    // kept restart goes out. The recorded thread id below confirms it.
    loop.Tick();
    ASSERT_GE(instance.handler.calls.size(), 1u);
    for (const ComponentHandler::Call& call : instance.handler.calls)
    {
        EXPECT_EQ(call.kind, 'r');
        EXPECT_EQ(call.id, ParamID(kLatencyChanged));
    }
    EXPECT_EQ(instance.handler.restartThread, platform::CurrentThreadId());
    instance.handler.calls.clear();
    // Called on the UI thread, the restart goes out immediately and needs no tick. Name changes
    // carry the value flag as well as the title flag.
    instance.adapter->UpdateParameterNames();
    ASSERT_EQ(instance.handler.calls.size(), 1u);
    EXPECT_EQ(instance.handler.calls[0].id, ParamID(kParamValuesChanged | kParamTitlesChanged));
    // The loop was declared after the instance and so is destroyed before it. Terminating here
    // removes the timer while the loop still exists, and also gives back the handler reference.
    instance.component->terminate();
    EXPECT_EQ(loop.GetTimerCount(), 0);
    EXPECT_EQ(instance.handler.references.load(), 0);
}

TEST(VST3Adapter, BypassAutomationShieldsOnlyPluginParameters)
{
    Instance instance;
    instance.Initialize();
    // Removes the restart that opening the instance sent, since the number of calls is checked
    // exactly.
    instance.handler.calls.clear();
    instance.Plugin().SetBypass(true);
    instance.adapter->SendBypassAutomation();
    // One whole edit: begin, the value, end.
    ASSERT_EQ(instance.handler.calls.size(), 3u);
    EXPECT_EQ(instance.handler.calls[0].kind, 'b');
    EXPECT_EQ(instance.handler.calls[1].kind, 'p');
    EXPECT_EQ(instance.handler.calls[2].kind, 'e');
    for (const auto& call : instance.handler.calls)
        EXPECT_EQ(call.id, 32767u);
    EXPECT_EQ(instance.handler.calls[1].value, 1.0);
    EXPECT_EQ(instance.Plugin().GetAutomationCounter().load(), 0);
}

TEST(VST3Adapter, ChannelContextNotifiesOnlyOnChange)
{
    Instance instance;
    instance.Initialize();
    void* p = nullptr;
    // The listener is reached through queryInterface and brings a reference with it, which is
    // returned at the end of the test.
    ASSERT_EQ(instance.component->queryInterface(kIID_IInfoListener.bytes, &p), kResultOk);
    auto* listener = static_cast<IInfoListener*>(p);
    AttributeList list;
    list.setString("channel name", u"Vocals");
    list.setInt("channel color", 0xFF112233);
    EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
    EXPECT_EQ(instance.adapter->GetChannelContextNotifications(), 1);
    // The same list again holds the same name and colour, so the count stays at 1. Changing just
    // the colour afterwards is enough to raise it to 2.
    EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
    EXPECT_EQ(instance.adapter->GetChannelContextNotifications(), 1);
    list.setInt("channel color", 0xFF000000);
    EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
    EXPECT_EQ(instance.adapter->GetChannelContextNotifications(), 2);
    // The colour has its top bit set, so as a signed 32-bit number it is negative; the cast gives
    // the expected value the same form.
    EXPECT_EQ(instance.adapter->GetChannelColor(), int32_t(0xFF000000));
    EXPECT_EQ(instance.adapter->GetChannelName(), ZString("Vocals"));
    EXPECT_EQ(listener->setChannelContextInfos(nullptr), kResultFalse);
    listener->release();
}

// Calls a table slot the way a host written in C does, with a null where a reference is declared.
template <class... Args>
tresult CallSlot(void* object, int slot, Args... args)
{
    using Fn = tresult (*)(void*, Args...);
    // An object with virtual functions begins with a pointer to its function table, and the object
    // itself goes in as the first argument. The function type is built from the arguments passed,
    // so callers must give them the exact declared widths, such as int16 for a channel. Slots 0 to
    // 2 are queryInterface, addRef and release.
    return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[slot])(object, args...);
}

TEST(VST3Adapter, NullArgumentsAreRefused)
{
    Instance instance;
    instance.Initialize();
    // Slots follow the declaration order of the interface. In the controller 3 and 4 are
    // initialize and terminate, 5 to 8 the state calls and the parameter count, and 9 is
    // getParameterInfo. A method added or moved in an interface would make these numbers call
    // something else.
    EXPECT_EQ(CallSlot(instance.controller, 9, int32(0), static_cast<void*>(nullptr)), kInvalidArgument);
    EXPECT_EQ(CallSlot(instance.component, 8, kAudio, kInput, int32(0), static_cast<void*>(nullptr)), kInvalidArgument);
    EXPECT_EQ(CallSlot(instance.processor, 7, static_cast<void*>(nullptr)), kInvalidArgument);
    // Slot 9 of the processor is process. Missing block data is accepted as nothing to do, whereas
    // setupProcessing in slot 7 refuses a null.
    EXPECT_EQ(CallSlot(instance.processor, 9, static_cast<void*>(nullptr)), kResultOk);
    EXPECT_EQ(CallSlot(instance.units, 4, int32(0), static_cast<void*>(nullptr)), kInvalidArgument);
    EXPECT_EQ(CallSlot(instance.mapping, 3, int32(0), int16(0), int16(7), static_cast<void*>(nullptr)),
              kInvalidArgument);
    EXPECT_EQ(instance.controller->createView("editor"), nullptr);
    EXPECT_EQ(instance.controller->createView(nullptr), nullptr);
}
}

namespace
{
TEST(VST3Adapter, ABlockAllocatesNothingAndNeverWaits)
{
    Instance instance;
    instance.Initialize();
    ZTestReverbPlugin& plugin = instance.Plugin();
    const ParamID wet = ParamID(plugin.IndexOfParameter(&plugin.wet));
    std::vector<float> inL(512, 0.1f), inR(512, 0.1f), outL(512), outR(512);
    ParameterChanges changes;
    // The three points cover the different routes through a block: a plug-in parameter, bypass and
    // a controller proxy.
    changes.Add(wet, 10, 0.4);
    changes.Add(32767, 0, 0.0);
    changes.Add(10007, 20, 0.5);
    EventList events;
    Event note{};
    note.type = kNoteOnEvent;
    note.sampleOffset = 30;
    note.noteOn.pitch = 60;
    note.noteOn.velocity = 0.8f;
    events.events.push_back(note);
    EventList output;
    // The list belongs to the test, and its growth would be counted as an allocation of the block.
    // Clearing it later keeps this capacity.
    output.events.reserve(64);
    ProcessContext context{};
    context.state = kTempoValid | kPlaying | kProjectTimeMusicValid;
    context.tempo = 120;
    // The first block may still set things up once; it runs outside the measurement so that only
    // the steady state is counted.
    instance.Process(inL, inR, outL, outR, &changes, &events, &output, &context);  // warm-up
    output.events.clear();
    // Leaves a value waiting, so that the measured block also runs the code that takes such values
    // away, where a lock shared with the UI thread comes in.
    instance.controller->setParamNormalized(wet, 0.4);  // a host edit pending for the block
    const testsupport::RealtimeCounts counts = testsupport::CountRealtimeViolations(
        [&] { instance.Process(inL, inR, outL, outR, &changes, &events, &output, &context); });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_EQ(output.events.size(), 1u);  // the plug-in's echo of the note
}

TEST(VST3Adapter, DamagedStatesNeverChangeThePlugin)
{
    Instance instance;
    instance.Initialize();
    ZTestReverbPlugin& plugin = instance.Plugin();
    plugin.wet.SetNormalized(0.6);
    MemoryStream saved;
    ASSERT_EQ(instance.component->getState(&saved), kResultOk);
    // The fixed seed gives the same 200 damaged streams on each run, so a failing round number can
    // be reproduced.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round)
    {
        MemoryStream damaged;
        damaged.bytes = saved.bytes;
        // Between 1 and 8 bytes are changed. The value combined with each lies between 1 and 255
        // and is never 0, so a single step cannot leave its byte as it was.
        const int flips = 1 + int(random() % 8);
        for (int f = 0; f < flips; ++f)
            damaged.bytes[random() % damaged.bytes.size()] ^= uint8_t(1 + random() % 255);
        if (round % 3 == 0)
            damaged.bytes.resize(random() % damaged.bytes.size());
        const tresult result = instance.component->setState(&damaged);
        EXPECT_TRUE(result == kResultOk || result == kInternalError);
        // Some damage still reads as a valid state, for example a changed digit, and may then
        // alter the value. So the old value is demanded only when the load was refused.
        if (result != kResultOk)
        {
            EXPECT_NEAR(plugin.wet.GetNormalized(), 0.6, 1e-9) << round;
        }
        // An accepted load may have moved the value, so it is put back for the next round's
        // comparison.
        plugin.wet.SetNormalized(0.6);
    }
}
}

namespace
{
// The host's UI thread sets and reads values and the plug-in sends MIDI from a second thread while the audio
// thread runs blocks: every value set reads back until a block takes it, and every event sent reaches the host
// exactly once.
TEST(VST3Adapter, RaceValuesAndMidiOutputAgainstBlocks)
{
    Instance instance;
    instance.Initialize();
    ZTestReverbPlugin& plugin = instance.Plugin();
    const ParamID wet = ParamID(plugin.IndexOfParameter(&plugin.wet));
    constexpr int32_t kEdits = 2000;
    constexpr int32_t kSent = 2000;
    std::atomic<bool> done{false};
    std::atomic<int32_t> delivered{0};
    std::thread audio(
        [&]
        {
            std::vector<float> inL(64, 0.0f), inR(64, 0.0f), outL(64), outR(64);
            EventList output;
            while (!done.load())
            {
                output.events.clear();
                instance.Process(inL, inR, outL, outR, nullptr, nullptr, &output);
                // Counts only the message the sender thread uses, a program change on channel 1,
                // so other output of the plug-in could not disturb the total.
                for (const Event& e : output.events)
                    if (e.type == kDataEvent && e.data.bytes != nullptr && e.data.bytes[0] == 0xC1)
                        delivered.fetch_add(1);
            }
        });
    std::thread sender(
        [&]
        {
            const uint8_t program[4] = {0xC1, 0x02, 0, 0};
            for (int32_t i = 0; i < kSent; ++i)
                instance.adapter->GenerateMIDIEvent(0, program);
        });
    for (int32_t i = 0; i < kEdits; ++i)
    {
        // Cycles through 0.00 to 0.99, so neighbouring edits differ and an old value is not
        // mistaken for the one just set.
        const double value = (i % 100) / 100.0;
        // The blocks in this test bring no parameter changes, so the plug-in's own value stays put
        // and a read has just two possible answers.
        ASSERT_EQ(instance.controller->setParamNormalized(wet, value), kResultOk);
        const double read = instance.controller->getParamNormalized(wet);
        // Either the value just set, or (after a block took it) the plug-in's own.
        EXPECT_TRUE(read == value || read == plugin.wet.GetNormalized()) << i;
    }
    // The sender is joined first, so that nothing new can arrive while the rest is handed over.
    // Stopping the audio thread earlier would leave events in the queue.
    sender.join();
    // Let the audio thread hand over what is left, then stop it.
    while (delivered.load() < kSent)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    // The wait above ends once 2000 have arrived; the exact comparison after the join catches
    // events delivered more than once.
    EXPECT_EQ(delivered.load(), kSent);
}
}

namespace
{
// One block of n samples through the buses as the host lays them out: an impulse on a stereo input, outputs of
// outChannels channels that start as NaN. Answers the outputs.
std::vector<std::vector<float>> HostBlock(Instance& instance, int32 n, int32 outChannels,
                                          ProcessContext* context = nullptr, IEventList* inEvents = nullptr,
                                          IEventList* outEvents = nullptr)
{
    // The impulse sits on the first sample of both channels, so a delayed response shows at an
    // index equal to the delay. The block therefore needs at least one sample.
    std::vector<std::vector<float>> in(2, std::vector<float>(size_t(n), 0.0f));
    in[0][0] = in[1][0] = 1.0f;
    std::vector<std::vector<float>> out(size_t(outChannels),
                                        std::vector<float>(size_t(n), std::numeric_limits<float>::quiet_NaN()));
    float* inPointers[2] = {in[0].data(), in[1].data()};
    // The pointers are collected after the channels have their final size, and refer to buffers
    // that must stay where they are until process returns.
    std::vector<float*> outPointers;
    for (auto& channel : out)
        outPointers.push_back(channel.data());
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inPointers;
    AudioBusBuffers outBus{};
    outBus.numChannels = outChannels;
    outBus.channelBuffers32 = outPointers.data();
    ProcessData data{};
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = context;
    data.inputEvents = inEvents;
    data.outputEvents = outEvents;
    // A fatal assertion cannot be used in a function that returns a value, so a failed block is
    // reported and the outputs are still returned.
    EXPECT_EQ(instance.processor->process(data), kResultOk);
    return out;
}

bool AllFinite(const std::vector<std::vector<float>>& channels)
{
    // Outputs start as NaN, so one sample the adapter did not write is enough to answer false.
    // With no channels the answer is true.
    for (const auto& channel : channels)
        for (const float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

// Rates no plug-in runs at are not applied, and a block size no host passes sizes no buffer beyond the largest
// prepared block (a set-up for 2^31 samples used to spin for ever growing its buffers); blocks still sound.
TEST(VST3Adapter, OddSetupsKeepARateAndBuffersThePluginCanRunWith)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        int32 block;
        double rate;
        double applied;
    };
    // The first four rows vary the block size with rates that are applied. In the others the rate
    // is infinite, far too high, NaN or negative, and the 48000 from the first opening must
    // remain.
    const Row rows[] = {
        {INT32_MAX, 48000, 48000}, {1 << 28, 44100, 44100}, {65536, 96000, 96000}, {0, 22050, 22050},
        {512, inf, 48000},         {512, 1e300, 48000},     {512, 1e9, 48000},     {512, 1e7, 48000},
        {512, nan, 48000},         {-1, -48000, 48000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.block) + " samples at " + std::to_string(row.rate));
        Instance instance;
        instance.Initialize(48000, 512);
        // In VST3 the processing is set up while the component is inactive, so the running
        // instance is stopped first.
        instance.processor->setProcessing(0);
        instance.component->setActive(0);
        ProcessSetup setup{kRealtime, kSample32, row.block, row.rate};
        // Odd numbers are not refused: the call succeeds in each row, and the limits show only in
        // what the plug-in ends up with.
        EXPECT_EQ(instance.processor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(instance.Plugin().GetHostSampleRate(), row.applied);
        // For INT32_MAX this is the limit that counts: the buffers stop at the largest block, and
        // longer host blocks have to run in pieces.
        EXPECT_LE(instance.Plugin().GetPreparedHostChunk(), ZAudioPluginAdapter::kLargestBlock);
        // Initialised again, the adapter takes its stored set-up: still no rate it cannot run at.
        instance.component->terminate();
        ASSERT_EQ(instance.component->initialize(&instance.host), kResultOk);
        EXPECT_EQ(instance.Plugin().GetHostSampleRate(), row.applied);
        instance.component->setActive(1);
        instance.processor->setProcessing(1);
        // The block is longer than what some rows announce, 512, 0 or -1 samples, so it also shows
        // that sound continues when the announced size was too small.
        const auto out = HostBlock(instance, 2048, 2);
        EXPECT_TRUE(AllFinite(out));
    }
}

namespace
{
// The state the component saves.
std::vector<uint8_t> SaveStateOf(Instance& instance)
{
    MemoryStream saved;
    EXPECT_EQ(instance.component->getState(&saved), kResultOk);
    return saved.bytes;
}
}

// A host's opening (initialize, setupProcessing, setActive, setProcessing) sets the plug-in up once: initialize
// records its set-up, setupProcessing runs one and setProcessing finds the plug-in as that one left it. The host
// hears the same restart and reads the same latency as before. Started again after blocks, or after anything that
// reaches the plug-in, processing sets up again.
TEST(VST3Adapter, OpeningSetsUpOnceAndProcessingAfterChangesSetsUpAgain)
{
    Instance instance;
    // The plug-in exists as soon as the instance does, before initialize, so its count of resets
    // can be read from the start.
    std::atomic<int32_t>& resets = instance.Plugin().resetCount;
    const int32_t before = resets.load();
    instance.Initialize(48000, 512);
    EXPECT_EQ(resets.load() - before, 1);
    ASSERT_EQ(instance.handler.calls.size(), 1u);
    EXPECT_EQ(instance.handler.calls[0].kind, 'r');
    EXPECT_EQ(instance.handler.calls[0].id, ParamID(kLatencyChanged));
    EXPECT_EQ(instance.processor->getLatencySamples(), uint32(ZTestReverbPlugin::kLatency));
    EXPECT_EQ(instance.Plugin().GetPreparedHostChunk(), 512);
    EXPECT_DOUBLE_EQ(instance.Plugin().GetHostSampleRate(), 48000.0);

    struct Row
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // instance as its argument.
        void (*between)(Instance&);
        int32_t resets;  // by the call between and the processing start
    };
    // Merely asking for the latency or saving the state counts as reaching the plug-in, so both
    // rows expect a new set-up although they change no setting. Only a start that directly follows
    // the set-up is spared one.
    const Row rows[] = {
        {"nothing", [](Instance&) {}, 0},
        {"blocks", [](Instance& i) { (void)HostBlock(i, 64, 2); }, 1},
        {"latency query", [](Instance& i) { (void)i.processor->getLatencySamples(); }, 1},
        {"bus arrangements",
         [](Instance& i)
         {
             SpeakerArrangement stereo = kSpeakerStereo;
             i.processor->setBusArrangements(&stereo, 1, &stereo, 1);
         },
         1},
        {"state saved", [](Instance& i) { (void)SaveStateOf(i); }, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        instance.processor->setProcessing(0);
        instance.component->setActive(0);
        ProcessSetup setup{kRealtime, kSample32, 256, 44100};
        ASSERT_EQ(instance.processor->setupProcessing(setup), kResultOk);
        instance.component->setActive(1);
        // Read after setupProcessing and setActive, so the set-up made by those calls is left out
        // and just the step between and the start are counted.
        const int32_t set = resets.load();
        row.between(instance);
        instance.processor->setProcessing(1);
        EXPECT_EQ(resets.load() - set, row.resets);
        // The new set-up has to use the 256 samples announced last, not the 512 of the first
        // opening.
        EXPECT_EQ(instance.Plugin().GetPreparedHostChunk(), 256);
    }
}

// Whatever reaches the plug-in between initialize and setupProcessing finds the set-up initialize recorded done,
// with the block size initialize met and without a latency restart (initialize had no handler to send one to);
// it runs once. A host that processes straight after initialize hears its blocks.
TEST(VST3Adapter, CallsBeforeSetupProcessingFindTheRecordedSetUpDone)
{
    struct Row
    {
        const char* name;
        void (*call)(Instance&);
    };
    const Row rows[] = {
        {"latency",
         [](Instance& i) { EXPECT_EQ(i.processor->getLatencySamples(), uint32(ZTestReverbPlugin::kLatency)); }},
        {"tail", [](Instance& i) { (void)i.processor->getTailSamples(); }},
        {"parameter", [](Instance& i) { (void)i.controller->getParamNormalized(0); }},
        {"state", [](Instance& i) { (void)SaveStateOf(i); }},
        {"block",
         [](Instance& i)
         {
             // The impulse at sample 0 comes out kLatency samples later, so a block of twice that
             // length is long enough to contain it.
             const auto out = HostBlock(i, 2 * ZTestReverbPlugin::kLatency, 2);
             EXPECT_TRUE(AllFinite(out));
             EXPECT_NE(out[0][ZTestReverbPlugin::kLatency], 0.0f);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Instance instance;
        std::atomic<int32_t>& resets = instance.Plugin().resetCount;
        // The opening is written out here instead of calling the fixture's Initialize, which would
        // go on to setupProcessing and leave nothing recorded to be caught up with.
        ASSERT_EQ(instance.component->initialize(&instance.host), kResultOk);
        ASSERT_EQ(instance.controller->initialize(&instance.host), kResultOk);
        instance.controller->setComponentHandler(&instance.handler);
        const int32_t recorded = resets.load();
        row.call(instance);
        // The count is read after initialize, so the one reset belongs to the call under test.
        // Making the same call again below must not add another.
        EXPECT_EQ(resets.load() - recorded, 1);
        EXPECT_EQ(instance.Plugin().GetPreparedHostChunk(), instance.adapter->GetProcessSetup().maxSamplesPerBlock);
        EXPECT_TRUE(instance.handler.calls.empty());
        row.call(instance);
        EXPECT_EQ(resets.load() - recorded, 1);
    }
}

// Numbers of the host's transport that no session has (not finite, or beyond any position a plug-in can count
// on from) reach the plug-in as not given; its own count in the following blocks stays in range.
TEST(VST3Adapter, TransportNumbersNoSessionHasAreNotPassedOn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* name;
        int64 samples;
        double music;
        double tempo;
        double bar;
        double cycleStart;
        double cycleEnd;
    };
    // The first row would overflow a 64-bit position as soon as one block is added, and the third
    // after 100 samples. The other two cover numbers that are not finite, and positions, tempo and
    // cycle that are negative or reversed.
    const Row rows[] = {
        {"at the int64 end", INT64_MAX, 4, 120, 4, 0, 8},
        {"not finite", 0, nan, inf, nan, -inf, inf},
        {"beyond any session", INT64_MAX - 100, 1e300, 1e300, -1e300, -1e300, 1e300},
        {"negative", INT64_MIN, -1e18, -5, -3, 8, 4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Instance instance;
        instance.Initialize(48000, 2048);
        ProcessContext context{};
        // The host declares its numbers valid, so the adapter has to judge them by their size and
        // cannot rely on the flags to leave them out.
        context.state =
            kPlaying | kTempoValid | kProjectTimeMusicValid | kBarPositionValid | kCycleActive | kTimeSigValid;
        context.sampleRate = 48000;
        context.projectTimeSamples = row.samples;
        context.projectTimeMusic = row.music;
        context.tempo = row.tempo;
        context.barPositionMusic = row.bar;
        context.cycleStartMusic = row.cycleStart;
        context.cycleEndMusic = row.cycleEnd;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        // The block with the host's numbers, then blocks the plug-in counts on from it.
        EXPECT_TRUE(AllFinite(HostBlock(instance, 2048, 2, &context)));
        // These blocks carry no context, so the plug-in counts on by itself from what the first
        // block left. A bad number let through there would show up here.
        for (int32_t b = 0; b < 3; ++b)
            EXPECT_TRUE(AllFinite(HostBlock(instance, 2048, 2)));
        const ZPluginTransport& seen = instance.Plugin().GetTransport();
        EXPECT_GE(seen.samplePosition, -1);
        // Four blocks of 2048 samples are counted in all, so the position may pass the largest
        // accepted one by at most 8192.
        EXPECT_LE(seen.samplePosition, int64_t(ZPluginTransport::kLargest) + 4 * 2048);
        EXPECT_TRUE(std::isfinite(seen.position) && std::fabs(seen.position) <= ZPluginTransport::kLargest);
        EXPECT_TRUE(std::isfinite(seen.tempo) && seen.tempo < ZPluginTransport::kLargest);
        EXPECT_TRUE(std::isfinite(seen.barStart));
        EXPECT_TRUE(std::isfinite(seen.loopStart) && std::isfinite(seen.loopEnd));
    }
}

// An arrangement for more buses than the plug-in has is refused; one for fewer (or none) leaves the other buses
// as they were, and every channel of the output bus is written.
TEST(VST3Adapter, ArrangementsForMoreBusesAreRefusedAndFewerKeepTheOthers)
{
    struct Row
    {
        const char* name;
        std::vector<SpeakerArrangement> inputs;
        std::vector<SpeakerArrangement> outputs;
        tresult result;
        int32 outChannels;  // what the output bus reports afterwards
    };
    // An empty list leaves that side as it was: with only a mono input given, the output still
    // reports two channels. The refused rows must leave the output at stereo too, even where its
    // own entry would have been acceptable.
    const Row rows[] = {
        {"stereo", {kSpeakerStereo}, {kSpeakerStereo}, kResultOk, 2},
        {"mono", {kSpeakerMono}, {kSpeakerMono}, kResultOk, 1},
        {"nothing", {}, {}, kResultOk, 2},
        {"input only", {kSpeakerMono}, {}, kResultOk, 2},
        {"output only", {}, {kSpeakerMono}, kResultOk, 1},
        {"two inputs", {kSpeakerStereo, kSpeakerStereo}, {kSpeakerStereo}, kResultFalse, 2},
        {"two outputs", {kSpeakerStereo}, {kSpeakerStereo, kSpeakerMono}, kResultFalse, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Instance instance;
        instance.Initialize();
        instance.processor->setProcessing(0);
        instance.component->setActive(0);
        std::vector<SpeakerArrangement> ins = row.inputs;
        std::vector<SpeakerArrangement> outs = row.outputs;
        EXPECT_EQ(
            instance.processor->setBusArrangements(ins.data(), int32(ins.size()), outs.data(), int32(outs.size())),
            row.result);
        instance.component->setActive(1);
        instance.processor->setProcessing(1);
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(instance.processor->getBusArrangement(kOutput, 0, arrangement), kResultOk);
        EXPECT_EQ(CountSpeakers(arrangement), row.outChannels);
        // The output width follows what the bus now reports, while the input handed over stays
        // stereo in each row, including those that ask for a mono input.
        const auto out = HostBlock(instance, 256, row.outChannels);
        EXPECT_TRUE(AllFinite(out));
    }
}

// MIDI output waits for a block whose host passes a list, and then lies inside that block; a host that never
// passes one does not make the queue grow without end.
TEST(VST3Adapter, MidiOutputThatWaitedLandsInsideTheBlockAndDoesNotPileUp)
{
    struct Row
    {
        int32 waitingBlock;  // the block without a list, with a note at noteAt
        int32 noteAt;
        int32 blocksWithout;  // further blocks without a list, each with a note
        int32 deliveringBlock;  // the block with a list
    };
    // In the first row the note waits at 400 and the block that delivers it has 64 samples, so the
    // old offset lies outside and must be brought into 0 to 63. The second row leaves a single
    // valid offset, 0. The last row lets 2001 notes wait, which is what the limit on the queue is
    // for.
    const Row rows[] = {
        {512, 400, 0, 64},
        {512, 511, 0, 1},
        {2048, 2000, 0, 2048},
        {64, 10, 2000, 64},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.noteAt) + " of " + std::to_string(row.waitingBlock) + ", then " +
                     std::to_string(row.blocksWithout) + " blocks, then " + std::to_string(row.deliveringBlock));
        Instance instance;
        instance.Initialize(48000, 2048);
        EventList notes;
        notes.events.push_back(NoteOn(row.noteAt));
        HostBlock(instance, row.waitingBlock, 2, nullptr, &notes);
        // The first note keeps its late offset, and the further ones sit at 0, so both kinds wait
        // together in the last row.
        notes.events[0].sampleOffset = 0;
        for (int32_t b = 0; b < row.blocksWithout; ++b)
            HostBlock(instance, row.waitingBlock, 2, nullptr, &notes);
        EventList out;
        HostBlock(instance, row.deliveringBlock, 2, nullptr, nullptr, &out);
        ASSERT_FALSE(out.events.empty());
        // The number delivered is bounded by the reserve and not by how long the host went without
        // a list.
        EXPECT_LE(int32(out.events.size()), ZAudioPluginVST3Adapter::kOutputEventReserve + 1);
        for (const Event& e : out.events)
            EXPECT_TRUE(e.sampleOffset >= 0 && e.sampleOffset < row.deliveringBlock) << e.sampleOffset;
    }
}

// A host block longer than announced runs in pieces; the plug-in's MIDI output still carries the host's offsets
// (it used to count from the start of its piece).
TEST(VST3Adapter, MidiOutputOfLongBlocksKeepsTheHostsOffsets)
{
    struct Row
    {
        int32 announced;
        int32 block;
        int32 noteAt;
    };
    // With 512 announced and a note at 600, the note is sample 88 of the second piece, and 600 has
    // to come back. The row with 1 announced makes each sample its own piece, and 999 of 1000 is
    // the last sample of a block that does not divide evenly.
    const Row rows[] = {{512, 4096, 100}, {512, 4096, 600}, {512, 4096, 3000}, {64, 1000, 999}, {1, 7, 6}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.noteAt) + " of " + std::to_string(row.block) + ", announced " +
                     std::to_string(row.announced));
        Instance instance;
        instance.Initialize(48000, row.announced);
        EventList notes;
        notes.events.push_back(NoteOn(row.noteAt));
        EventList out;
        HostBlock(instance, row.block, 2, nullptr, &notes, &out);
        // Exactly one event shows that the note is handed to a single piece and not repeated in
        // the others.
        ASSERT_EQ(out.events.size(), 1u);
        EXPECT_EQ(out.events[0].sampleOffset, row.noteAt);
    }
}

// Buses changed while the processing runs (the host did not deactivate first): every output channel the bus now
// has is written, the ones beyond the last set-up with silence.
TEST(VST3Adapter, BusesChangedWhileActiveLeaveNoOutputUnwritten)
{
    struct Row
    {
        SpeakerArrangement first;
        SpeakerArrangement then;
    };
    const Row rows[] = {{kSpeakerMono, kSpeakerStereo}, {kSpeakerStereo, kSpeakerMono}, {kSpeakerMono, kSpeakerMono}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(CountSpeakers(row.first)) + " then " + std::to_string(CountSpeakers(row.then)));
        Instance instance;
        instance.Initialize();
        instance.processor->setProcessing(0);
        instance.component->setActive(0);
        // One array serves both sides: the first entry is the input bus and the second, passed as
        // first + 1, the output bus.
        SpeakerArrangement first[2] = {row.first, row.first};
        ASSERT_EQ(instance.processor->setBusArrangements(first, 1, first + 1, 1), kResultOk);
        instance.component->setActive(1);
        instance.processor->setProcessing(1);
        SpeakerArrangement then[2] = {row.then, row.then};
        // Nothing is stopped before this call, so the plug-in may still be prepared for the
        // earlier width when the block arrives. From mono to stereo, the second output channel is
        // the one that could stay NaN.
        ASSERT_EQ(instance.processor->setBusArrangements(then, 1, then + 1, 1), kResultOk);
        EXPECT_TRUE(AllFinite(HostBlock(instance, 256, CountSpeakers(row.then))));
    }
}
}  // namespace

namespace
{
// The host's UI thread sets and reads values as fast as it can while the audio thread runs blocks: no block waits
// for the values' lock or allocates, and what the UI thread set reads back until a block has started after it.
TEST(VST3Adapter, RaceControllerEditsNeverStallTheAudioThread)
{
    Instance instance;
    instance.Initialize();
    ZTestReverbPlugin& plugin = instance.Plugin();
    const ParamID wet = ParamID(plugin.IndexOfParameter(&plugin.wet));
    constexpr int32_t kBlocks = 3000;
    std::atomic<bool> done{false};
    std::atomic<int64_t> edits{0};
    std::thread editor(
        [&]
        {
            for (int32_t i = 0; !done.load(std::memory_order_relaxed); ++i)
            {
                // Wet and bypass are both edited, so the blocks meet more than one waiting value,
                // and the read that follows uses the same lock from the UI side.
                instance.controller->setParamNormalized(wet, (i % 100) / 100.0);
                instance.controller->setParamNormalized(ZAudioPluginVST3Adapter::kBypassId, (i & 1) != 0 ? 1.0 : 0.0);
                instance.controller->getParamNormalized(wet);
                edits.fetch_add(1, std::memory_order_relaxed);
            }
        });
    // Waits for the first edit, so that the editing has begun before the first block is measured.
    // Otherwise the blocks could be over before the other thread starts.
    while (edits.load() == 0)
        std::this_thread::yield();
    std::vector<float> inL(16, 0.1f), inR(16, 0.1f), outL(16), outR(16);
    instance.Process(inL, inR, outL, outR);  // warm-up
    testsupport::RealtimeCounts total;
    for (int32_t b = 0; b < kBlocks; ++b)
    {
        // Each block is measured on its own and the counts are added up, which keeps the loop's
        // own work out of the total.
        const testsupport::RealtimeCounts counts =
            testsupport::CountRealtimeViolations([&] { instance.Process(inL, inR, outL, outR); });
        total.allocations += counts.allocations;
        total.frees += counts.frees;
        total.blockingLocks += counts.blockingLocks;
    }
    done.store(true);
    // After the join nobody else sets values, which is what allows the exact comparisons below.
    editor.join();
    EXPECT_TRUE(total.Clean()) << total << " over " << kBlocks << " blocks against " << edits.load() << " edits";
    // Once the editing stops, a value set reads back until the next block, then the plug-in's own.
    ASSERT_EQ(instance.controller->setParamNormalized(wet, 0.42), kResultOk);
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(wet), 0.42);
    instance.Process(inL, inR, outL, outR);
    // The editor may have left values for both ids behind. With no one competing for them any
    // more, one block is enough to take them all.
    EXPECT_EQ(instance.adapter->GetPendingValueCount(), 0);
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(wet), plugin.wet.GetNormalized());
}
}
