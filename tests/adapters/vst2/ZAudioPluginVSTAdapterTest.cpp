/*
 * Drives the VST 2 adapter as a host does, through the function pointers of its AEffect record,
 * and checks the answers, what the fake host recorded and the state of the adapter and the
 * plug-in. A test opens an instance with Open, usually calls Start to set it up and resume it, and
 * then dispatches opcodes or processes blocks. Expected audio follows from the test plug-in's
 * defaults: gain 1 and wet 0, so the output is the input 32 frames later. Settings of the fake
 * host that matter at creation have to be made before Open.
 */
#include "library/runtime/ZModule.h"
#include "platform/ZProcessor.h"
#include "tests/adapters/ZVst2TestHost.h"
#include "tests/support/ZRealtimeProbe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

using namespace vst2;
using vst2test::AdapterTest;
using vst2test::FakeHost;
using vst2test::Warnings;

namespace
{
// Stereo buffers for one block.
struct Block
{
    // Outputs start at -7, a value these tests never expect from processing, so an unwritten
    // sample can be told from silence. The pointer arrays refer to the vectors' own storage: a
    // copied Block would still point at the samples of the original.
    explicit Block(int32_t n, float value = 0.0f)
        : in(2, std::vector<float>(size_t(n), value)), out(2, std::vector<float>(size_t(n), -7.0f))
    {
        inputs[0] = in[0].data();
        inputs[1] = in[1].data();
        outputs[0] = out[0].data();
        outputs[1] = out[1].data();
    }
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    float* inputs[2];
    float* outputs[2];
};

// The record starts zeroed, so fields not set here are 0. Status 0x90 is a note-on on the first
// MIDI channel, and deltaFrames counts from the start of the block processed next.
VstMidiEvent NoteOn(int32_t offset, uint8_t note, uint8_t velocity)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = offset;
    event.midiData[0] = char(0x90);
    event.midiData[1] = char(note);
    event.midiData[2] = char(velocity);
    return event;
}
}

TEST_F(AdapterTest, ReportsTheIdentityOfThePluginDefinition)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(effect->magic, 0x56737450);
    // The identifier packs four ASCII characters into one integer, the first in the highest byte.
    EXPECT_EQ(effect->uniqueID, ('A' << 24) | ('u' << 16) | ('r' << 8) | 'v');
    EXPECT_EQ(Text(effGetEffectName, 0), "Aurovane");
    EXPECT_EQ(Text(effGetProductString, 0), "Aurovane");
    EXPECT_EQ(Text(effGetVendorString, 0), "Tallowby");
    EXPECT_EQ(Dispatch(effGetVendorVersion), 133120);
    EXPECT_EQ(Dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(Dispatch(effGetPlugCategory), kPlugCategRoomFx);
    // Compared for equality, not bit by bit, so an additional flag such as effFlagsIsSynth fails
    // the test too.
    EXPECT_EQ(effect->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numParams, 5);
    EXPECT_EQ(effect->initialDelay, ZTestReverbPlugin::kLatency);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_EQ(Adapter().GetFormatName(), ZString("VST"));
    EXPECT_EQ(Adapter().GetHostApplicationName(), ZString("Test Host"));
    // Opening an instance must not have shown the user any message.
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(AdapterTest, ParametersWithTextsAndShortenedNames)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    struct Row
    {
        const char* name;
        const char* display;
    };
    // The displays are the plug-in's default values. The fourth name has 33 characters in the
    // plug-in, "Late Reflections Diffusion Amount", and is expected with 24: the spaces go, and
    // two of the words lose their endings.
    const Row rows[] = {{"Gain", "1.0000"},
                        {"Wet", "0.0000"},
                        {"Decay Time", "1.0000"},
                        {"LateReflectDiffusiAmount", "50.0000"},
                        {"Freeze", "Off"}};
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Text(effGetParamName, i), rows[i].name) << i;
        EXPECT_EQ(Text(effGetParamDisplay, i), rows[i].display) << i;
        EXPECT_EQ(Text(effGetParamLabel, i), "") << i;
        EXPECT_EQ(Dispatch(effCanBeAutomated, i), 1) << i;
    }
    // The host sees values from 0 to 1. Gain runs from 0 to 2, so its default of 1 reads 0.5, and
    // a host value of 0.25 displays as 0.5000.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.5f);
    effect->setParameter(effect, 0, 0.25f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.25f);
    EXPECT_EQ(Text(effGetParamDisplay, 0), "0.5000");
    // Above 1 is clamped; NaN changes nothing.
    effect->setParameter(effect, 1, 1.5f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 1), 1.0f);
    // The value is at 1 from the clamped call before, so a NaN taken as 0 or stored as it is would
    // show.
    effect->setParameter(effect, 1, std::nanf(""));
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 1), 1.0f);
}

// A host's UI thread that reads while a change or a load holds the parameter lock waits for it, instead of
// answering 0 and an empty text for a value that is neither.
TEST_F(AdapterTest, ReadsOnTheHostsThreadWaitForABusyParameterLock)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    ZLock& lock = Plugin().GetParameterLock();
    std::atomic<bool> reading{false};
    float value = -1.0f;
    std::string display;
    // Held exclusively by this thread until the new gain is in place, which is what the reader has
    // to wait for.
    lock.Lock(kLockWait | kLockExclusive);
    std::thread reader(
        [&]
        {
            // Set before the call, because the reader cannot report anything while it waits. It
            // proves that the thread runs, not that it has reached the lock; the yields below give
            // it time for that.
            reading = true;
            value = effect->getParameter(effect, 0);
            display = Text(effGetParamDisplay, 0);
        });
    while (!reading)
        std::this_thread::yield();
    for (int32_t i = 0; i < 1000; ++i)  // time for the reader to reach the lock
        std::this_thread::yield();
    // Written with the lock still held. A reader that waits gets 0.75; one that answered early
    // would give 0 or the default 0.5. A reader that comes late also gets 0.75, so slow scheduling
    // cannot fail the test.
    Plugin().gain.SetNormalized(0.75);
    lock.Unlock(kLockExclusive);
    // value and display are plain variables written by the other thread; they may be read only
    // after the join.
    reader.join();
    EXPECT_FLOAT_EQ(value, 0.75f);
    EXPECT_FALSE(display.empty());
}

TEST_F(AdapterTest, OutOfRangeIndicesAnswerNothing)
{
    ASSERT_NE(Open(), nullptr);
    // The plug-in has parameters 0 to 4, so -1 and 5 are the nearest indices outside. The two
    // extreme values would show an index that is used in arithmetic before it is checked.
    for (const int32_t index : {-1, 5, 1 << 30, INT32_MIN})
    {
        EXPECT_EQ(effect->getParameter(effect, index), 0.0f) << index;
        // Has no result to compare: the call just has to return without touching memory outside
        // the parameter table.
        effect->setParameter(effect, index, 0.5f);
        for (const int32_t opcode : {effGetParamName, effGetParamDisplay, effGetParamLabel})
            EXPECT_EQ(Text(opcode, index), "") << opcode << " " << index;
        EXPECT_EQ(Dispatch(effCanBeAutomated, index), 0);
        VstPinProperties pin{};
        EXPECT_EQ(Dispatch(effGetInputProperties, index, 0, &pin), 0) << index;
        EXPECT_EQ(Dispatch(effGetOutputProperties, index, 0, &pin), 0) << index;
    }
}

TEST_F(AdapterTest, EveryDispatcherCallSurvivesNullPointersAndBadSizes)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    // A value other than the default of 0.5, so that a call below that resets or overwrites the
    // parameters is noticed at the end.
    effect->setParameter(effect, 0, 0.75f);
    // Opcodes that take a pointer, each called with null and with values that make no sense.
    for (int32_t opcode = -5; opcode <= 80; ++opcode)
    {
        // Closing ends the life of the instance, and the calls after it would reach a plug-in that
        // is gone.
        if (opcode == effClose)
            continue;
        // The loop also sends effSetBlockSize with 0, -1 and INT32_MIN, and effSetChunk with a
        // null pointer. The checks on block size and gain further down therefore cover these calls
        // as well.
        for (const VstIntPtr value : {VstIntPtr(0), VstIntPtr(-1), VstIntPtr(INT32_MIN)})
            EXPECT_NO_FATAL_FAILURE(Dispatch(opcode, -1, value, nullptr, 0.0f)) << opcode;
    }
    EXPECT_EQ(Dispatch(9999), 0);
    EXPECT_EQ(Dispatch(effGetChunk, 0, 0, nullptr), 0);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // Four real bytes with a size of 0, then with a negative size, then a null pointer with a size
    // of 4: each must be refused before anything is read.
    EXPECT_EQ(Dispatch(effSetChunk, 0, 0, const_cast<uint8_t*>(bytes)), 0);
    EXPECT_EQ(Dispatch(effSetChunk, 0, -4, const_cast<uint8_t*>(bytes)), 0);
    EXPECT_EQ(Dispatch(effSetChunk, 0, 4, nullptr), 0);
    // A missing event list is answered with 1, unlike the other null pointers here, which get 0.
    EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, nullptr), 1);
    EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, 0, nullptr), 0);
    // A negative block size is refused, the prepared one stays.
    EXPECT_EQ(Dispatch(effSetBlockSize, 0, -64), 0);
    // 512 is the block size that Start prepared.
    EXPECT_EQ(Adapter().GetStoredBlockSize(), 512);
    // None of it touched the state or the parameters.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.75f);
    // The dispatcher of a record that is not ours answers 0.
    AEffect stranger{};
    // The stranger is all zeros, so it carries neither the magic number nor an adapter behind it.
    // The calls after it repeat the check with a null record for each entry point the host can
    // call.
    EXPECT_EQ(effect->dispatcher(&stranger, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(nullptr, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect->getParameter(nullptr, 0), 0.0f);
    effect->setParameter(nullptr, 0, 1.0f);
    effect->processReplacing(nullptr, nullptr, nullptr, 64);
}

TEST_F(AdapterTest, CanDoAnswers)
{
    ASSERT_NE(Open(), nullptr);
    struct Case
    {
        const char* text;
        VstIntPtr answer;
    };
    // By the VST 2 convention 1 means yes, -1 means no and 0 means that the plug-in does not know.
    // Case matters: "bypass" is known and denied, while "BYPASS" counts as an unknown text, as the
    // empty one does.
    const Case cases[] = {{"bypass", -1},
                          {"BYPASS", 0},
                          {"receiveVstMidiEvent", 1},
                          {"receiveVstEvents", 1},
                          {"sendVstEvents", 1},
                          {"sendVstMidiEvent", 1},
                          {"midiProgramNames", 1},
                          {"canMono", 1},
                          {"receiveVstTimeInfo", 1},
                          {"plugAsChannelInsert", 1},
                          {"offline", 0},
                          {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
    EXPECT_EQ(Dispatch(effCanDo, 0, 0, nullptr), 0);
    // The flags change after Open and the answers follow, so they must come from the plug-in's
    // current flags and not from a copy made at creation.
    Plugin().SetMIDIFlags(0);
    EXPECT_EQ(Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), -1);
    EXPECT_EQ(Dispatch(effCanDo, 0, 0, const_cast<char*>("sendVstEvents")), -1);
    // Without MIDI input and not a synth, resuming does not ask the host for MIDI.
    Start();
    // Start has to come after the flags are cleared, since the request to the host is made on
    // resuming.
    EXPECT_EQ(host.wantMidi, 0);
}

TEST_F(AdapterTest, ResumeAsksForMidiWhenThePluginTakesIt)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    // One resume gives exactly one request.
    EXPECT_EQ(host.wantMidi, 1);
}

TEST_F(AdapterTest, AutomationSentByThePluginIsNotEchoedBack)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    effect->setParameter(effect, 2, 0.5f);
    // The value goes to the host's record alone. The parameter itself keeps the 0.5 set above,
    // which the last check of this test relies on.
    EXPECT_EQ(Adapter().SetParameterAutomated(2, 0.25), 1);
    ASSERT_EQ(host.automated.size(), 1u);
    EXPECT_EQ(host.automated[0].first, 2);
    EXPECT_FLOAT_EQ(host.automated[0].second, 0.25f);
    // The counter is above 0 while a value is being sent and must be back at 0 afterwards, or
    // later automation from the host would be ignored as well.
    EXPECT_EQ(Plugin().GetAutomationCounter().load(), 0);
    // While the plug-in is sending, a host value is its echo and is ignored.
    Plugin().GetAutomationCounter().store(1);
    effect->setParameter(effect, 2, 0.9f);
    Plugin().GetAutomationCounter().store(0);
    // Still 0.5: neither the 0.25 sent to the host nor the 0.9 that arrived during the sending was
    // stored.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 2), 0.5f);
}

// Saves a state, moves the parameters away from it, offers three damaged copies and then the good
// one. A refused chunk must change nothing, and the good one must bring back the saved values and
// then save to identical bytes.
TEST_F(AdapterTest, ChunkRoundTripsAndDamagedChunksLeaveTheStateIntact)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    effect->setParameter(effect, 0, 0.3f);
    effect->setParameter(effect, 2, 0.7f);
    effect->setParameter(effect, 4, 1.0f);
    void* data = nullptr;
    const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    ASSERT_NE(data, nullptr);
    // Copied at once, because the memory behind data belongs to the plug-in and a later
    // effGetChunk may reuse it.
    const std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

    // All three values differ from the saved ones, so a damaged chunk that was applied in part
    // would show in the comparison with before.
    effect->setParameter(effect, 0, 0.9f);
    effect->setParameter(effect, 2, 0.1f);
    effect->setParameter(effect, 4, 0.0f);
    const std::vector<float> before = {effect->getParameter(effect, 0), effect->getParameter(effect, 2),
                                       effect->getParameter(effect, 4)};

    std::vector<uint8_t> truncated(saved.begin(), saved.begin() + saved.size() / 2);
    std::vector<uint8_t> garbage(saved.size(), 0xA5);
    // Damage starts at byte 8 and hits every seventh byte from there. The first eight bytes stay
    // as saved, so the damage has to be found beyond the start of the data.
    std::vector<uint8_t> flipped = saved;
    for (size_t i = 8; i < flipped.size(); i += 7)
        flipped[i] ^= 0x5A;
    for (std::vector<uint8_t>* damaged : {&truncated, &garbage, &flipped})
    {
        // Cleared for each chunk, so the count below shows exactly one message per refusal.
        Warnings().clear();
        EXPECT_EQ(Dispatch(effSetChunk, 0, VstIntPtr(damaged->size()), damaged->data()), 0);
        EXPECT_EQ(Warnings().size(), 1u);
        EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), before[0]);
        EXPECT_FLOAT_EQ(effect->getParameter(effect, 2), before[1]);
        EXPECT_FLOAT_EQ(effect->getParameter(effect, 4), before[2]);
    }

    // The dispatcher takes a writable pointer, and saved must stay as it was for the byte
    // comparison at the end.
    std::vector<uint8_t> copy = saved;
    // By the VST 2 convention index 0 stands for the bank and 1 for the program. The chunk was
    // fetched with 0 and is loaded with 1, so the two forms must be interchangeable.
    EXPECT_EQ(Dispatch(effSetChunk, 1, VstIntPtr(copy.size()), copy.data()), 1);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.3f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 2), 0.7f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 4), 1.0f);
    // The same state saves to the same bytes.
    void* again = nullptr;
    const VstIntPtr againSize = Dispatch(effGetChunk, 1, 0, &again);
    // Stops the test on a different size, so that the comparison below cannot read past the end of
    // the shorter block.
    ASSERT_EQ(againSize, size);
    EXPECT_EQ(std::memcmp(again, saved.data(), saved.size()), 0);
}

// Changes two of the five parameters after saving, so that a load has exactly two values to
// report. Parameter 4 is left alone and must be neither reported nor changed.
TEST_F(AdapterTest, ALoadedChunkTellsTheHostEveryValueItChangedOnce)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    effect->setParameter(effect, 0, 0.3f);
    effect->setParameter(effect, 2, 0.7f);
    void* data = nullptr;
    const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    effect->setParameter(effect, 0, 0.9f);
    effect->setParameter(effect, 2, 0.1f);
    const float untouched = effect->getParameter(effect, 4);

    // Empties the record so that what follows comes from the load and not from the setParameter
    // calls above.
    host.automated.clear();
    host.opcodes.clear();
    ASSERT_EQ(Dispatch(effSetChunk, 0, VstIntPtr(saved.size()), saved.data()), 1);
    // The generic editor and automation recording see the loaded values: each changed row once.
    std::vector<std::pair<int32_t, float>> sent = host.automated;
    // Sorted by parameter index, so the test does not depend on the order in which the values are
    // reported. A parameter reported twice would still make the size wrong.
    std::sort(sent.begin(), sent.end());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 0);
    EXPECT_FLOAT_EQ(sent[0].second, 0.3f);
    EXPECT_EQ(sent[1].first, 2);
    EXPECT_FLOAT_EQ(sent[1].second, 0.7f);
    EXPECT_EQ(Adapter().GetGestureCount(), 0);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 4), untouched);
    // The host's echo of those values is not taken for an edit: loading the same chunk again sends nothing.
    host.automated.clear();
    // The parameters already hold the values of the chunk, so there is no change to report.
    ASSERT_EQ(Dispatch(effSetChunk, 0, VstIntPtr(saved.size()), saved.data()), 1);
    EXPECT_TRUE(host.automated.empty());
}

TEST_F(AdapterTest, ProcessReplacingWithBadArgumentsDoesNothingHarmful)
{
    ASSERT_NE(Open(), nullptr);
    Start(48000.0f, 256);
    Block block(256, 0.5f);
    // Zero, negative frames and null arrays: nothing written, nothing delivered.
    effect->processReplacing(effect, block.inputs, block.outputs, 0);
    effect->processReplacing(effect, block.inputs, block.outputs, -5);
    effect->processReplacing(effect, block.inputs, nullptr, 256);
    // Still the fill value, so none of the three calls before it wrote to the output.
    EXPECT_EQ(block.out[0][0], -7.0f);
    // No inputs at all: silence in, defined output.
    effect->processReplacing(effect, nullptr, block.outputs, 256);
    // The gain and comb paths carry nothing but silence here, so an exact 0 is expected in place
    // of the fill value.
    EXPECT_EQ(block.out[0][100], 0.0f);
    // A null channel inside the arrays.
    float* oneInput[2] = {block.in[0].data(), nullptr};
    float* oneOutput[2] = {nullptr, block.out[1].data()};
    // One call lacks the right input, the other the left output. There is no value to check: the
    // calls must get by without using the null pointer.
    effect->processReplacing(effect, oneInput, block.outputs, 256);
    effect->processReplacing(effect, block.inputs, oneOutput, 256);
    // A block longer than announced is processed in pieces.
    Block longer(3000, 0.25f);
    // With 256 frames prepared, 3000 frames need at least twelve pieces: eleven full ones make
    // 2816 and 184 remain. The last frame is checked because it is right only if the pieces follow
    // on without a gap up to the end.
    effect->processReplacing(effect, longer.inputs, longer.outputs, 3000);
    EXPECT_FLOAT_EQ(longer.out[1][2999], 0.25f);
    // An exception in the plug-in does not reach the host.
    Plugin().throwInProcess = true;
    // The plug-in writes one sample and then throws, so the adapter has to catch the exception
    // with the block partly written. The content of the output is left open here.
    Block failing(64, 0.5f);
    effect->processReplacing(effect, failing.inputs, failing.outputs, 64);
    Plugin().throwInProcess = false;
}

TEST_F(AdapterTest, MoreHostChannelsThanDeclaredAreRefused)
{
    ASSERT_NE(Open(), nullptr);
    VstSpeakerArrangement in{};
    VstSpeakerArrangement out{};
    in.numChannels = 6;
    // The output side is valid in both attempts, so the refusal must come from the input count:
    // first too many, then negative.
    out.numChannels = 2;
    EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 0);
    in.numChannels = -1;
    EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 0);
    // A refused arrangement leaves the previous layout in force, with both inputs.
    EXPECT_TRUE(Adapter().IsFullLayout());
    EXPECT_EQ(Adapter().GetHostInputChannels(), 2);
}

TEST_F(AdapterTest, MonoHostOnAStereoPlugin)
{
    ASSERT_NE(Open(), nullptr);
    VstSpeakerArrangement in{};
    VstSpeakerArrangement out{};
    in.numChannels = 1;
    out.numChannels = 2;
    // One input with two outputs is accepted, and the two sides are counted separately.
    EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    EXPECT_FALSE(Adapter().IsFullLayout());
    EXPECT_EQ(Adapter().GetHostInputCount(), 1);
    EXPECT_EQ(Adapter().GetHostOutputCount(), 2);

    out.numChannels = 1;
    // Replaces the layout accepted just before. This has to happen before Start, which sets the
    // plug-in up for the channels agreed by then.
    EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    Start(48000.0f, 128);
    std::vector<float> x(128, 0.5f);
    std::vector<float> y(128, -7.0f);
    // The arrays hold a single pointer each, so an adapter that still counted on two channels
    // would read past their end.
    float* inputs[1] = {x.data()};
    float* outputs[1] = {y.data()};
    effect->processReplacing(effect, inputs, outputs, 128);
    EXPECT_FLOAT_EQ(y[0], 0.0f);  // the latency
    // Frames 0 to 31 hold the latency; from frame 32 on the constant input comes through at gain
    // 1.
    EXPECT_FLOAT_EQ(y[127], 0.5f);
}

// Speakers changed without the host resuming again: every output the host asked for is written (the plug-in runs
// on with the channels of its last set-up until the next resume; the others hold silence).
TEST_F(AdapterTest, SpeakersChangedWithoutAResumeLeaveNoOutputUnwritten)
{
    struct Row
    {
        int32_t firstIn;
        int32_t firstOut;
        int32_t thenIn;
        int32_t thenOut;
    };
    // Each row gives inputs and outputs before and after the change. The rows cover channels added
    // on both sides, an output added alone, a start without outputs, and channels removed from
    // both sides or from the output alone.
    const Row rows[] = {{1, 1, 2, 2}, {1, 1, 1, 2}, {2, 0, 2, 2}, {2, 2, 1, 1}, {2, 2, 2, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.firstIn) + "/" + std::to_string(row.firstOut) + " then " +
                     std::to_string(row.thenIn) + "/" + std::to_string(row.thenOut));
        ASSERT_NE(Open(), nullptr);
        VstSpeakerArrangement in{};
        VstSpeakerArrangement out{};
        in.numChannels = row.firstIn;
        out.numChannels = row.firstOut;
        ASSERT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
        Start(48000.0f, 256);
        in.numChannels = row.thenIn;
        out.numChannels = row.thenOut;
        // Accepted while the plug-in is running; no resume follows, which is the situation under
        // test.
        ASSERT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
        std::vector<std::vector<float>> x(size_t(row.thenIn), std::vector<float>(256, 0.25f));
        // NaN marks the samples not yet written: the check for finite values fails on any that is
        // left, while silence passes.
        std::vector<std::vector<float>> y(size_t(row.thenOut),
                                          std::vector<float>(256, std::numeric_limits<float>::quiet_NaN()));
        std::vector<float*> inputs;
        std::vector<float*> outputs;
        for (auto& channel : x)
            inputs.push_back(channel.data());
        for (auto& channel : y)
            outputs.push_back(channel.data());
        effect->processReplacing(effect, inputs.data(), outputs.data(), 256);
        for (const auto& channel : y)
            for (const float sample : channel)
                ASSERT_TRUE(std::isfinite(sample));
        // Each row needs a new instance, since the layout and set-up of the last one would
        // otherwise carry over.
        Close();
    }
}

TEST_F(AdapterTest, PinProperties)
{
    ASSERT_NE(Open(), nullptr);
    const char* labels[2][2] = {{"In 1", "In 2"}, {"Out 1", "Out 2"}};
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t index = 0; index < 2; ++index)
        {
            VstPinProperties pin{};
            // Filled beforehand to show that the adapter leaves this field of the host's record as
            // it finds it.
            std::strcpy(pin.shortLabel, "keep");
            ASSERT_EQ(Dispatch(side == 0 ? effGetInputProperties : effGetOutputProperties, index, 0, &pin), 1);
            EXPECT_STREQ(pin.label, labels[side][index]);
            EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
            EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
            EXPECT_STREQ(pin.shortLabel, "keep");
        }
}

TEST_F(AdapterTest, MidiEventsReachThePluginAtTheirOffsetsAndComeBack)
{
    {
        // Heap memory written by earlier owners, for the adapter's uncleared queue rooms to come from.
        std::vector<std::unique_ptr<uint8_t[]>> earlier;
        for (int32_t i = 0; i < 8; ++i)
        {
            earlier.push_back(std::make_unique_for_overwrite<uint8_t[]>(sizeof(VstMidiEvent) * 4096));
            // The blocks are given back at the end of this scope, before Open, so that later
            // allocations may receive memory full of 0xA5 instead of zeros. A field that the
            // adapter forgets to set can then show up in the comparison below.
            std::memset(earlier.back().get(), 0xA5, sizeof(VstMidiEvent) * 4096);
        }
    }
    ASSERT_NE(Open(), nullptr);
    Start(48000.0f, 512);
    // Two notes and a system-exclusive message: only the notes are queued.
    VstMidiEvent first = NoteOn(100, 60, 127);
    VstMidiEvent second = NoteOn(333, 64, 64);
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(sysex);
    // Laid out like the SDK's event list, a count and a reserved word followed by event pointers,
    // with room for three. The system-exclusive message stands between the notes, so skipping it
    // must not end the walk through the list.
    struct
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } list{3,
           0,
           {reinterpret_cast<VstEvent*>(&first), reinterpret_cast<VstEvent*>(&sysex),
            reinterpret_cast<VstEvent*>(&second)}};
    EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, &list), 1);
    Block block(512, 0.0f);
    effect->processReplacing(effect, block.inputs, block.outputs, 512);

    ASSERT_EQ(Plugin().noteCount.load(), 2);
    EXPECT_EQ(Plugin().notes[0].note, 60);
    EXPECT_EQ(Plugin().notes[1].note, 64);
    // The plug-in adds its clicks straight to the output, so they are not delayed by the latency:
    // frame 100 holds 127/127 and frame 333 holds 64/127, about 0.504. With silent input the other
    // frames must be 0.
    for (int32_t i = 0; i < 512; ++i)
    {
        const float expected = i == 100 ? 1.0f : i == 333 ? float(64.0 / 127.0) : 0.0f;
        EXPECT_NEAR(block.out[0][size_t(i)], expected, 1e-3) << i;
    }
    ASSERT_EQ(host.midiOut.size(), 2u);
    EXPECT_EQ(host.midiOut[0].deltaFrames, 100);
    EXPECT_EQ(host.midiOut[0].midiData[1], 60);
    EXPECT_EQ(host.midiOut[1].deltaFrames, 333);
    // 32 is the full size of a VstMidiEvent, which the host needs to see in the record.
    EXPECT_EQ(host.midiOut[1].byteSize, 32);
    // The queues' rooms are not cleared beforehand: every record the host reads is whole, its other fields zero.
    for (size_t i = 0; i < host.midiOut.size(); ++i)
    {
        // Built from zeros with the offset and MIDI bytes taken from the received record. The byte
        // comparison thus tests what the checks above leave out: type, size and zeros everywhere
        // else.
        VstMidiEvent expected{};
        expected.type = kVstMidiType;
        expected.byteSize = int32_t(sizeof(VstMidiEvent));
        expected.deltaFrames = host.midiOut[i].deltaFrames;
        std::memcpy(expected.midiData, host.midiOut[i].midiData, sizeof(expected.midiData));
        EXPECT_EQ(std::memcmp(&host.midiOut[i], &expected, sizeof(expected)), 0) << i;
    }

    // The next block delivers and sends nothing.
    Block quiet(512, 0.0f);
    effect->processReplacing(effect, quiet.inputs, quiet.outputs, 512);
    // noteCount adds up over blocks, so an unchanged 2 means that the queue was emptied by the
    // first block.
    EXPECT_EQ(Plugin().noteCount.load(), 2);
    EXPECT_EQ(host.midiOut.size(), 2u);
}

// One row of the transport test: first what the fake host reports, then what the adapter must make
// of it. An expected -1 stands for a value that was not given.
struct TransportCase
{
    const char* name;
    VstInt32 level;
    VstInt32 flags;
    double samplePos;
    double ppqPos;
    double tempo;
    double barStart;
    VstInt32 numerator;
    VstInt32 denominator;
    double cycleStart;
    double cycleEnd;
    // expected
    int64_t samplePosition;
    double position;
    double expectedTempo;
    double expectedBarStart;
    double loopStart;
    bool playing;
};

// By its name: the bytes printer would read the padding.
void PrintTo(const TransportCase& c, std::ostream* out) { *out << c.name; }

class ZVST2Transport : public AdapterTest, public ::testing::WithParamInterface<TransportCase>
{
};

// Runs one block per case, since the adapter asks the host for the time while processing. The
// host's numbers are set after Start and before that block.
TEST_P(ZVST2Transport, PlaybackInformationFromTheHost)
{
    const TransportCase c = GetParam();
    ASSERT_NE(Open(), nullptr);
    Start(48000.0f, 64);
    host.processLevel = c.level;
    host.time = VstTimeInfo{};
    host.time.samplePos = c.samplePos;
    host.time.ppqPos = c.ppqPos;
    host.time.tempo = c.tempo;
    host.time.barStartPos = c.barStart;
    host.time.timeSigNumerator = c.numerator;
    host.time.timeSigDenominator = c.denominator;
    host.time.cycleStartPos = c.cycleStart;
    host.time.cycleEndPos = c.cycleEnd;
    host.time.flags = c.flags;
    Block block(64);
    effect->processReplacing(effect, block.inputs, block.outputs, 64);
    const ZPlaybackInfo& info = Adapter().GetPlaybackInfo();
    EXPECT_EQ(info.samplePosition, c.samplePosition) << c.name;
    EXPECT_DOUBLE_EQ(info.position, c.position) << c.name;
    EXPECT_DOUBLE_EQ(info.tempo, c.expectedTempo) << c.name;
    EXPECT_DOUBLE_EQ(info.barStart, c.expectedBarStart) << c.name;
    EXPECT_DOUBLE_EQ(info.loopStart, c.loopStart) << c.name;
    EXPECT_EQ((info.flags & ZPlaybackInfo::kPlaying) != 0, c.playing) << c.name;
}

// The flags of a host that gives tempo, position, bar start and time signature. Playing and cycle
// are left out, so a case that wants them has to add them.
constexpr VstInt32 kAll = kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;

// Offline at sample 0 counts as playing with no position. A sample position of 100.5 becomes 100.
// The bar start snaps to the beat of the time signature: 3.3 becomes 3.5 in 6/8, where a beat is
// half a quarter note, and 3.0 in 4/4. A cycle from 8 to 16 is taken even without its flag, while
// one from 8 to 8 is no loop.
INSTANTIATE_TEST_SUITE_P(Cases, ZVST2Transport,
                         ::testing::Values(TransportCase{"offline at zero", kVstProcessLevelOffline, kAll, 0, 0, 120, 0,
                                                         4, 4, 0, 0, -1, -1, 120, 0, -1, true},
                                           TransportCase{"tempo of 1 is none", kVstProcessLevelRealtime,
                                                         kAll | kVstTransportPlaying, 100.5, 2, 1.0, 0, 4, 4, 0, 0, 100,
                                                         2, -1, 0, -1, true},
                                           TransportCase{"tempo of 1.5 is taken", kVstProcessLevelRealtime, kAll, 7, 2,
                                                         1.5, 0, 4, 4, 0, 0, 7, 2, 1.5, 0, -1, false},
                                           TransportCase{"six-eight bar start", kVstProcessLevelRealtime, kAll, 0, 4,
                                                         90, 3.3, 6, 8, 0, 0, 0, 4, 90, 3.5, -1, false},
                                           TransportCase{"four-four bar start", kVstProcessLevelRealtime, kAll, 0, 4,
                                                         90, 3.3, 4, 4, 0, 0, 0, 4, 90, 3.0, -1, false},
                                           TransportCase{"equal cycle bounds", kVstProcessLevelRealtime, 0, 0, 0, 0, 0,
                                                         0, 0, 8, 8, 0, -1, -1, -1, -1, false},
                                           TransportCase{"cycle without its flag", kVstProcessLevelRealtime, 0, 0, 0, 0,
                                                         0, 0, 0, 8, 16, 0, -1, -1, -1, 8, false}),
                         [](const auto& info)
                         {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "tempo of 1.5 is taken" becomes "tempo_of_1_5_is_taken".
                             for (char& ch : name)
                                 if (ch == ' ' || ch == '-' || ch == '.')
                                     ch = '_';
                             return name;
                         });

// Numbers of the host's transport that no session has (not finite, or beyond any position a plug-in can count
// on from) reach the plug-in as not given; its own count in the following blocks stays in range.
TEST_F(AdapterTest, TransportNumbersNoSessionHasAreNotPassedOn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* name;
        double samplePos;
        double ppqPos;
        double tempo;
        double barStart;
        double cycleStart;
        double cycleEnd;
    };
    // The largest double below 2^63: a whole number of int64, which the next blocks would count beyond.
    const double last = 9223372036854774784.0;
    // The first row has a sample position that int64 can still hold, so a check of the conversion
    // alone would let it through; the following blocks would then overflow.
    const Row rows[] = {
        {"at the int64 end", last, 4, 120, 4, 0, 8},
        {"not finite", nan, nan, inf, nan, -inf, inf},
        {"beyond int64", 1e20, 1e300, 1e300, -1e300, -1e300, 1e300},
        {"infinite position", inf, -inf, 120, inf, 0, 8},
    };
    ASSERT_NE(Open(), nullptr);
    Start(48000.0f, 2048);
    for (const Row& row : rows)
    {
        // Switched on again for each row, because the block loop of the row before left it off.
        host.giveTime = true;
        host.time = VstTimeInfo{};
        host.time.flags = kAll | kVstTransportPlaying | kVstCyclePosValid;
        host.time.samplePos = row.samplePos;
        host.time.ppqPos = row.ppqPos;
        host.time.tempo = row.tempo;
        host.time.barStartPos = row.barStart;
        host.time.cycleStartPos = row.cycleStart;
        host.time.cycleEndPos = row.cycleEnd;
        host.time.timeSigNumerator = 4;
        host.time.timeSigDenominator = 4;
        // The block with the host's numbers, then blocks the plug-in counts on from it.
        for (int32_t b = 0; b < 4; ++b)
        {
            // The block is as long as the prepared size, so each round moves the plug-in's own
            // count on by 2048 frames.
            Block block(2048, 0.25f);
            effect->processReplacing(effect, block.inputs, block.outputs, 2048);
            for (const auto& channel : block.out)
                for (const float y : channel)
                    ASSERT_TRUE(std::isfinite(y)) << row.name;
            host.giveTime = false;
        }
        const ZPluginTransport& seen = Plugin().GetTransport();
        EXPECT_GE(seen.samplePosition, -1) << row.name;
        // The allowance of four blocks, 8192 frames, covers what the plug-in may have counted on
        // from the largest position it accepts.
        EXPECT_LE(seen.samplePosition, int64_t(ZPluginTransport::kLargest) + 4 * 2048) << row.name;
        EXPECT_TRUE(std::isfinite(seen.position) && std::fabs(seen.position) <= ZPluginTransport::kLargest) << row.name;
        EXPECT_TRUE(std::isfinite(seen.tempo) && seen.tempo < ZPluginTransport::kLargest) << row.name;
        EXPECT_TRUE(std::isfinite(seen.barStart)) << row.name;
        EXPECT_TRUE(std::isfinite(seen.loopStart) && std::isfinite(seen.loopEnd)) << row.name;
    }
}

TEST_F(AdapterTest, NoTimeInformationLeavesTheResetValues)
{
    ASSERT_NE(Open(), nullptr);
    Start(48000.0f, 64);
    host.giveTime = false;
    Block block(64);
    effect->processReplacing(effect, block.inputs, block.outputs, 64);
    const ZPlaybackInfo& info = Adapter().GetPlaybackInfo();
    // -1 marks position and tempo as not given, while the time signature falls back to four beats.
    EXPECT_EQ(info.samplePosition, -1);
    EXPECT_EQ(info.tempo, -1.0);
    EXPECT_EQ(info.numerator, 4);
}

TEST_F(AdapterTest, SampleRateRunsTheSetUpEachTimeAboveOneHundred)
{
    ASSERT_NE(Open(), nullptr);
    Start(48000.0f, 512);
    // Start has already caused reports, so the test counts from here. Each set-up shows as one
    // report to the host that its inputs, outputs or latency may have changed.
    const int32_t reports = host.ioChanged;
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    // The same rate again still runs a set-up; the adapter must not skip it as unchanged.
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    EXPECT_EQ(host.ioChanged, reports + 2);
    EXPECT_DOUBLE_EQ(Plugin().GetHostSampleRate(), 44100.0);
    // A rate of 50 is stored but runs no set-up, so the plug-in goes on with 44100.
    Dispatch(effSetSampleRate, 0, 0, nullptr, 50.0f);
    EXPECT_EQ(host.ioChanged, reports + 2);
    EXPECT_DOUBLE_EQ(Adapter().GetStoredSampleRate(), 50.0);
    EXPECT_DOUBLE_EQ(Plugin().GetHostSampleRate(), 44100.0);
    Dispatch(effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    EXPECT_DOUBLE_EQ(Plugin().GetHostSampleRate(), 44100.0);
}

// Suspended, a rate is recorded: the resume sets up once, with the block size it finds. Any other call first
// runs the recorded set-up with the block size the rate met, as an immediate set-up would have.
TEST_F(AdapterTest, SampleRateWhileSuspendedSetsUpOnceAtTheResume)
{
    ASSERT_NE(Open(), nullptr);
    // Open does not resume the plug-in, so it counts as suspended from here on.
    const int32_t reports = host.ioChanged;
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetBlockSize, 0, 64);
    EXPECT_EQ(host.ioChanged, reports);
    // Two rates and a block size have been recorded. The resume makes one set-up of them, with the
    // last rate, 48000, and the block size of 64 that came after it.
    Dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(host.ioChanged, reports + 1);
    EXPECT_DOUBLE_EQ(Plugin().GetHostSampleRate(), 48000.0);
    EXPECT_EQ(Plugin().GetPreparedHostChunk(), 64);
    EXPECT_EQ(effect->initialDelay, ZTestReverbPlugin::kLatency);
    // Nothing is left recorded: a query after the resume sets up nothing.
    (void)effect->getParameter(effect, 0);
    Dispatch(effGetChunk, 0, 0, nullptr);
    EXPECT_EQ(host.ioChanged, reports + 1);

    // Suspended again, a call between rate and resume finds the set-up done at the earlier block size.
    Dispatch(effMainsChanged, 0, 0);
    Dispatch(effSetBlockSize, 0, 256);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    // Arrives after the rate, so it does not belong to the recorded set-up: that one keeps the 256
    // in force when the rate came.
    Dispatch(effSetBlockSize, 0, 128);
    EXPECT_EQ(host.ioChanged, reports + 1);
    (void)effect->getParameter(effect, 0);
    EXPECT_EQ(host.ioChanged, reports + 2);
    EXPECT_DOUBLE_EQ(Plugin().GetHostSampleRate(), 44100.0);
    EXPECT_EQ(Plugin().GetPreparedHostChunk(), 256);
    // The query before has already run the recorded set-up, so this one finds nothing to do.
    Dispatch(effGetProgram);
    EXPECT_EQ(host.ioChanged, reports + 2);
    Dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(host.ioChanged, reports + 3);
    // The resume sets up once more, and now the later block size of 128 takes effect.
    EXPECT_EQ(Plugin().GetPreparedHostChunk(), 128);
}

TEST_F(AdapterTest, OfflineProcessLevelSwitchesThePluginOffline)
{
    ASSERT_NE(Open(), nullptr);
    Start();
    host.processLevel = kVstProcessLevelOffline;
    Block block(64);
    effect->processReplacing(effect, block.inputs, block.outputs, 64);
    EXPECT_TRUE(Plugin().IsOffline());
    // The level is looked at again in each block, so the plug-in must return from offline without
    // a new set-up.
    host.processLevel = kVstProcessLevelRealtime;
    effect->processReplacing(effect, block.inputs, block.outputs, 64);
    EXPECT_FALSE(Plugin().IsOffline());
}

TEST_F(AdapterTest, DreamTwoNeverSwitchesOffline)
{
    // The product name must be in place before Open, where the adapter can ask for it. The steps
    // are those of the test before, but the offline level must leave the plug-in as it is.
    host.product = "dREAM ii";
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(Adapter().IsOfflineDetectionAllowed());
    Start();
    host.processLevel = kVstProcessLevelOffline;
    Block block(64);
    effect->processReplacing(effect, block.inputs, block.outputs, 64);
    EXPECT_FALSE(Plugin().IsOffline());
}

TEST_F(AdapterTest, OldHostWithoutInputPortsStillSeesTwoInputs)
{
    host.version = 99;
    ZTestReverbPlugin::nextInputPorts = 0;
    Open();
    // Put back before the first assertion: the knob is static, and a test that stopped here would
    // leave the following ones with plug-ins that have no input.
    ZTestReverbPlugin::nextInputPorts = 1;
    ASSERT_NE(effect, nullptr);
    // The record shows the host two inputs, although the adapter itself counts none.
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(Adapter().GetHostInputChannels(), 0);
    // MIDI input and no input channel: an instrument.
    EXPECT_NE(effect->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(Dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST_F(AdapterTest, ProgramNameShowsThePartAfterTheLastTilde)
{
    ASSERT_NE(Open(), nullptr);
    Plugin().programName = ZString("Factory~Halls~Large Hall");
    EXPECT_EQ(Text(effGetProgramName, 0), "Large Hall");
    Plugin().programName = ZString("abcdefghijklmnopqrstuvwxyz0123");
    // The name has no tilde, so all of it is used, and its 30 characters are cut to 23. With the
    // terminating zero that fills a field of 24 bytes.
    EXPECT_EQ(Text(effGetProgramName, 0), "abcdefghijklmnopqrstuvw");
}

TEST_F(AdapterTest, ClosingReleasesTheModule)
{
    ASSERT_NE(Open(), nullptr);
    ZModule* module = FindModule(ZString("Aurovane"));
    ASSERT_NE(module, nullptr);
    // The open instance holds the one reference, so closing it must remove the module altogether.
    EXPECT_EQ(module->GetRefCount(), 1);
    Close();
    EXPECT_EQ(FindModule(ZString("Aurovane")), nullptr);
}

TEST_F(AdapterTest, ProcessingAllocatesNothingAndNeverWaits)
{
    ASSERT_NE(Open(), nullptr);
    Start(48000.0f, 512);
    Block block(512, 0.25f);
    // One block runs before the counting starts, so that work done only in the first block is not
    // held against the steady state.
    effect->processReplacing(effect, block.inputs, block.outputs, 512);
    VstMidiEvent note = NoteOn(10, 60, 100);
    struct
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[1];
    } list{1, 0, {reinterpret_cast<VstEvent*>(&note)}};
    Dispatch(effProcessEvents, 0, 0, &list);
    // The fake host appends to these vectors during the measured block. With the room reserved,
    // its own bookkeeping does not allocate and so cannot be mistaken for the adapter's.
    host.midiOut.reserve(16);
    host.opcodes.reserve(1024);
    const auto counts = testsupport::CountRealtimeViolations(
        [&] { effect->processReplacing(effect, block.inputs, block.outputs, 512); });
    EXPECT_TRUE(counts.Clean()) << counts;
    // Shows that the measured block did deliver the note and send its echo, so the MIDI path is
    // part of the measurement.
    EXPECT_EQ(host.midiOut.size(), 1u);
}

// The host's thread keeps its floating-point control word (rounding, masks, no flush-to-zero) across creation
// and processing; the plug-in processes with flush-to-zero all the same.
TEST_F(AdapterTest, HostCallsGiveTheHostItsFloatingPointControlBack)
{
    const unsigned original = platform::GetFloatingPointControl();
    // The lowest six bits of the SSE control word record exceptions that have occurred. Ordinary
    // arithmetic sets them, so they are left out of the comparison.
    constexpr unsigned kStatusFlags = 0x3F;
    // 0x1F80 masks the six exceptions and 0x6000 selects rounding toward zero, together 0x7F80.
    // Bit 15, flush-to-zero, and bit 6, denormals-are-zero, stay clear.
    const unsigned hostWord = 0x7F80;  // every exception masked, rounding toward zero, denormals kept
    platform::SetFloatingPointControl(hostWord);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(platform::GetFloatingPointControl() & ~kStatusFlags, hostWord);
    Start(48000.0f, 256);
    Block block(256, 0.25f);
    effect->processReplacing(effect, block.inputs, block.outputs, 256);
    EXPECT_EQ(platform::GetFloatingPointControl() & ~kStatusFlags, hostWord);
    // The plug-in notes the state inside its own block, which shows that the mode was switched on
    // for the call and not just left untouched throughout.
    EXPECT_TRUE(Plugin().flushToZeroInProcess.load());
    Close();
    // The control word belongs to the thread, and the tests that follow on it would otherwise
    // round toward zero.
    platform::SetFloatingPointControl(original);
}

// Processes without Start. The block is longer than the latency, so input passed through would
// show as 0.5 and an untouched output as -7.
TEST_F(AdapterTest, ProcessingBeforeTheSetUpGivesSilence)
{
    ASSERT_NE(Open(), nullptr);
    Block block(128, 0.5f);
    effect->processReplacing(effect, block.inputs, block.outputs, 128);
    for (const auto& channel : block.out)
        for (const float y : channel)
            ASSERT_EQ(y, 0.0f);
}

TEST_F(AdapterTest, HugeBlockSizesAreProcessedInPreparedPieces)
{
    ASSERT_NE(Open(), nullptr);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    // 2^40 does not fit the 32-bit block size. It is limited to INT32_MAX, whereas plain
    // truncation would give 0.
    Dispatch(effSetBlockSize, 0, VstIntPtr(1) << 40);
    Dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(Adapter().GetStoredBlockSize(), INT32_MAX);
    Block block(40000, 0.25f);
    effect->processReplacing(effect, block.inputs, block.outputs, 40000);
    // Preparing for the stored size would need buffers of about two thousand million frames. The
    // last of 40000 frames is right only if the pieces were run through to the end.
    EXPECT_FLOAT_EQ(block.out[0][39999], 0.25f);
}
