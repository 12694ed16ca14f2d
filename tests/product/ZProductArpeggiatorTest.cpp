// The product's arpeggiator as a host meets it: notes sent to the VST 2 and VST 3 entry points come back on the
// host's MIDI output as the arpeggiator's notes, at the same frames through both formats, whether the product
// processes or sleeps on silent input.
#include "library/io/xml/ZXMLNode.h"
#include "library/multiparams/arpeggiator/ZArp.h"
#include "tests/product/ZProductHostRender.h"

#include <gtest/gtest.h>

#include <vector>

namespace productarp
{
// Both runs are reduced to lists of events stamped with absolute frames, which the first test
// compares field by field with a computed pattern. ArpState makes the saved state that RunVst2 and
// RunVst3 load into new instances before feeding them the same input and the same two notes, block
// by block. The VST 2 side collects through a host callback writing to namespace globals, so its
// runs must not overlap, while the VST 3 side reads an output event list after each block. The
// second test leaves playing aside and checks what the default state stores for the arpeggiator.
struct Sent
{
    int64_t frame = 0;
    uint8_t status = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
    bool operator==(const Sent& o) const
    {
        return frame == o.frame && status == o.status && note == o.note && velocity == o.velocity;
    }
};

constexpr int32_t kArpBlock = 512;
// 94 blocks of 512 make 48128 frames, just enough for a step at frame 48000 to be heard.
constexpr int64_t kArpFrames = 94 * kArpBlock;  // about a second
constexpr int64_t kArpNoteFrame = 1000;  // the host's two notes, in block 1

// Global because the host callback is a plain function pointer with no room for a capture; RunVst2
// clears it at its start.
std::vector<Sent> vst2Sent;
int64_t vst2BlockStart = 0;

vst2::VstIntPtr ArpVst2Host(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
    case vst2::audioMasterVersion:
        return 2400;
    case vst2::audioMasterProcessEvents:
        if (const auto* events = static_cast<const vst2::VstEvents*>(ptr))
            for (int32_t i = 0; i < events->numEvents; ++i)
            {
                const auto* e = reinterpret_cast<const vst2::VstMidiEvent*>(events->events[i]);
                // deltaFrames counts from the start of the current block, so the block's own start
                // is added to give a frame comparable across blocks and formats.
                vst2Sent.push_back({vst2BlockStart + e->deltaFrames, uint8_t(e->midiData[0]), uint8_t(e->midiData[1]),
                                    uint8_t(e->midiData[2])});
            }
        return 1;
    default:
        return 0;
    }
}

// A state of the product with the arpeggiator on at "1/16x" (a state without "Rate" loads it).
hostrender::Bytes ArpState()
{
    hostrender::Vst3Plugin plugin;
    plugin.Initialize();
    auto* arp = dynamic_cast<ZArp*>(plugin.Adapter().GetPlugin().GetArpeggiator());
    // The empty result makes the test's ASSERT_FALSE on the state stop it before any run.
    if (arp == nullptr)
        return hostrender::Bytes();
    arp->Enabled.SetNormalized(1.0);
    arp->Rate.GetValue().Set(ZArp::kStoredRateDefault);
    return plugin.Save();
}

std::vector<float> ArpInput(bool silent, int32_t n)
{
    std::vector<float> x(size_t(n), 0.0f);
    // Alternating samples of plus and minus 0.001 are quiet but never zero, so this input cannot
    // count as digital silence.
    if (!silent)
        for (int32_t i = 0; i < n; ++i)
            x[size_t(i)] = (i & 1) != 0 ? 0.001f : -0.001f;
    return x;
}

std::vector<Sent> RunVst2(const hostrender::Bytes& state, bool silent)
{
    vst2Sent.clear();
    // Room is taken up front so that the callback's push_back does not allocate during processing
    // until 4096 events are reached.
    vst2Sent.reserve(4096);
    vst2::AEffect* effect =
        ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), &ArpVst2Host);
    EXPECT_NE(effect, nullptr);
    // A function that returns a value cannot use ASSERT, so the EXPECT records the failure and
    // this return avoids calling through null.
    if (effect == nullptr)
        return {};
    const auto dispatch =
        [effect](int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    { return effect->dispatcher(effect, opcode, index, value, ptr, opt); };
    char send[] = "sendVstEvents";
    EXPECT_EQ(dispatch(vst2::effCanDo, 0, 0, send), 1);
    dispatch(vst2::effOpen);
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(vst2::effSetBlockSize, 0, kArpBlock);
    // The state is const and the chunk call takes a plain void pointer, so the plug-in gets a copy
    // of its own.
    hostrender::Bytes copy = state;
    EXPECT_EQ(dispatch(vst2::effSetChunk, 0, vst2::VstIntPtr(copy.size()), copy.data()), 1);
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(vst2::effStartProcess);

    std::vector<float> in[2] = {ArpInput(silent, kArpBlock), ArpInput(silent, kArpBlock)};
    std::vector<float> out[2] = {std::vector<float>(kArpBlock), std::vector<float>(kArpBlock)};
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    for (int64_t at = 0; at < kArpFrames; at += kArpBlock)
    {
        // True for one block only: with at = 512, 512 <= 1000 < 1024, which puts the notes at
        // offset 488.
        if (at <= kArpNoteFrame && kArpNoteFrame < at + kArpBlock)
        {
            vst2::VstMidiEvent notes[2] = {};
            vst2::VstEvents list{};
            list.numEvents = 2;
            for (int32_t i = 0; i < 2; ++i)
            {
                notes[i].type = vst2::kVstMidiType;
                notes[i].byteSize = int32_t(sizeof(vst2::VstMidiEvent));
                notes[i].deltaFrames = int32_t(kArpNoteFrame - at);
                notes[i].midiData[0] = char(0x90);
                notes[i].midiData[1] = char(i == 0 ? 60 : 64);
                notes[i].midiData[2] = char(100);
                list.events[i] = reinterpret_cast<vst2::VstEvent*>(&notes[i]);
            }
            // The events live on this block's stack and are gone before processReplacing, so the
            // call is the only time they can be read.
            dispatch(vst2::effProcessEvents, 0, 0, &list);
        }
        // Must be set before processReplacing, since the callback runs inside it and adds this
        // value to each event's offset.
        vst2BlockStart = at;
        effect->processReplacing(effect, ip, op, kArpBlock);
    }
    dispatch(vst2::effStopProcess);
    dispatch(vst2::effMainsChanged, 0, 0);
    dispatch(vst2::effClose);
    // Returns a copy, so the next run's clear leaves the caller's list intact.
    return vst2Sent;
}

std::vector<Sent> RunVst3(const hostrender::Bytes& state, bool silent)
{
    using namespace platform::vst3;
    hostrender::Vst3Plugin plugin;
    plugin.Initialize();
    EXPECT_TRUE(plugin.Load(state));
    EXPECT_EQ(plugin.Setup(48000, kArpBlock, true), kResultOk);
    plugin.Activate();
    auto* component = static_cast<IComponent*>(&plugin.Adapter());
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 1);
    auto* processor = static_cast<IAudioProcessor*>(&plugin.Adapter());
    std::vector<float> in[2] = {ArpInput(silent, kArpBlock), ArpInput(silent, kArpBlock)};
    std::vector<float> out[2] = {std::vector<float>(kArpBlock), std::vector<float>(kArpBlock)};
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    std::vector<Sent> sent;
    for (int64_t at = 0; at < kArpFrames; at += kArpBlock)
    {
        // New lists for each block keep the notes from being sent again and the output from being
        // counted twice.
        EventList input;
        EventList output;
        if (at <= kArpNoteFrame && kArpNoteFrame < at + kArpBlock)
            for (int16 pitch : {int16(60), int16(64)})
            {
                Event e{};
                e.type = kNoteOnEvent;
                e.sampleOffset = int32(kArpNoteFrame - at);
                e.noteOn.pitch = pitch;
                // VST 3 velocities run from 0 to 1, so this equals the 100 sent through VST 2.
                e.noteOn.velocity = 100.0f / 127.0f;
                // In VST 3 an id of -1 means that the host gives the note none.
                e.noteOn.noteId = -1;
                input.events.push_back(e);
            }
        AudioBusBuffers inBus{};
        inBus.numChannels = 2;
        inBus.channelBuffers32 = ip;
        AudioBusBuffers outBus{};
        outBus.numChannels = 2;
        outBus.channelBuffers32 = op;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = kArpBlock;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputEvents = &input;
        data.outputEvents = &output;
        processor->process(data);
        for (const Event& e : output.events)
        {
            // Anything that is not a note-on is read as a note-off.
            const bool on = e.type == kNoteOnEvent;
            const int16 pitch = on ? e.noteOn.pitch : e.noteOff.pitch;
            const float velocity = on ? e.noteOn.velocity : e.noteOff.velocity;
            const int16 channel = on ? e.noteOn.channel : e.noteOff.channel;
            // Rebuilds the MIDI bytes VST 2 delivers: a note-on on channel 0 gives 0x90, and
            // velocity 1.0 gives 127.5, cut to 127.
            sent.push_back({at + e.sampleOffset, uint8_t((on ? 0x90 : 0x80) | channel), uint8_t(pitch),
                            uint8_t(velocity * 127.0f + 0.5f)});
        }
    }
    return sent;
}
}  // namespace productarp

TEST(ZProductArpeggiator, HostNotesComeBackArpeggiatedThroughBothFormats)
{
    const hostrender::Bytes state = productarp::ArpState();
    ASSERT_FALSE(state.empty());
    for (bool silent : {false, true})
    {
        const std::vector<productarp::Sent> vst2 = productarp::RunVst2(state, silent);
        const std::vector<productarp::Sent> vst3 = productarp::RunVst3(state, silent);
        // The arpeggiator's own grid (it starts at frame 0 after the set-up): the held notes restart the pattern at
        // the next step, frame 6000, then one note every 6000 frames, each note-off 5998 frames after its note-on.
        std::vector<productarp::Sent> expected;
        // 6000 frames are an eighth of a second at 48 kHz. Steps fall at 6000 to 48000, so there
        // are eight note-ons.
        for (int64_t frame = 6000, k = 0; frame < productarp::kArpFrames; frame += 6000, ++k)
        {
            const uint8_t note = k % 2 == 0 ? 60 : 64;
            // The expected velocity is 127 although the host plays 100, so the output does not
            // carry the held notes' velocity.
            expected.push_back({frame, 0x90, note, 127});
            // The last note starts at 48000 and would end at 53998, past the render, so it has no
            // note-off: 15 events in all.
            if (frame + 5998 < productarp::kArpFrames)
                expected.push_back({frame + 5998, 0x80, note, 127});
        }
        // The sizes must match before the loop below indexes all three lists by the same i.
        ASSERT_EQ(vst2.size(), expected.size()) << silent;
        ASSERT_EQ(vst3.size(), expected.size()) << silent;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_TRUE(vst2[i] == expected[i]) << silent << " " << i << ": " << vst2[i].frame << " "
                                                << int(vst2[i].status) << " " << int(vst2[i].note);
            EXPECT_TRUE(vst3[i] == expected[i]) << silent << " " << i << ": " << vst3[i].frame << " "
                                                << int(vst3[i].status) << " " << int(vst3[i].note);
        }
    }
}

TEST(ZProductArpeggiator, DefaultStateKeepsTheArpeggiatorOffAtItsEmbeddedRate)
{
    hostrender::Vst3Plugin plugin;
    plugin.Initialize();
    auto* arp = dynamic_cast<ZArp*>(plugin.Adapter().GetPlugin().GetArpeggiator());
    ASSERT_NE(arp, nullptr);
    EXPECT_FALSE(arp->Enabled.GetState());
    ZXMLNode root(ZString("Aurovanesettings"));
    ZStoreContext context{ZStoreContext::kSaving, &root};
    // Storing into a tree held here lets the test inspect single elements instead of the
    // serialized bytes.
    plugin.Adapter().GetPlugin().StoreLock(context);
    // The embedded default state holds the arpeggiator at "1/8x" (a state without "Rate" would load "1/16x"):
    // that is all the product's "Arp" element says.
    ZXMLNode* element = root.FindSubItem(ZString("Arp"));
    ASSERT_NE(element, nullptr);
    // One attribute and no children also shows that the switched-off Enabled value is not written.
    EXPECT_EQ(element->GetAttributeCount(), 1);
    EXPECT_EQ(element->GetChildCount(), 0);
    ASSERT_TRUE(element->HasAttribute(ZXMLKey(ZString("Rate"))));
    // GetCachedAttribute takes no key and depends on the HasAttribute lookup just before it, so
    // keep the two together.
    EXPECT_EQ(element->GetCachedAttribute().ToInt32(), 2);
    // A state saved at the defaults loads back byte for byte.
    const hostrender::Bytes saved = plugin.Save();
    hostrender::Vst3Plugin other;
    other.Initialize();
    ASSERT_TRUE(other.Load(saved));
    EXPECT_EQ(other.Save(), saved);
}
