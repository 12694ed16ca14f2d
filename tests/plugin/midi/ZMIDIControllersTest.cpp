/*
 * Drives the controller set of a test plug-in with raw MIDI bytes and reads the result from one
 * parameter, the level. The fixture links a controller to that parameter, and CC() hands messages
 * straight to the MIDI processor, so the effect can be read right after the call. Two tests take
 * the longer way through the event queue and a processed block, where timing and allocation
 * matter. Others evaluate note controllers directly or move the whole set through an XML node into
 * a second plug-in.
 */
#include "library/plugin/midi/ZMIDIControllers.h"

#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using testsupport::Rig;

namespace
{
class ZMIDIControllersTest : public ::testing::Test
{
protected:
    ZMIDIControllersTest()
    {
        set = rig.plugin.GetControllers();
        set->controllersEnabled = true;
        levelRow = rig.plugin.IndexOfParameter(&rig.plugin.level);
    }

    // Switches a controller on and ties it to the level parameter. The target is given by its full
    // name, and Relink() then turns the name into a parameter, so it has to follow the assignment
    // of targetName. With interpolation off, Level() shows the final value right after a message.
    ZMIDIController& Assign(int32_t index, int32_t source)
    {
        ZMIDIController& c = set->Controller(index);
        c.enabled.SetNormalized(1);
        c.source.GetValue().Set(source);
        c.targetName = rig.plugin.GetParameterFullName(levelRow);
        c.Relink();
        c.interpolated = false;
        return c;
    }

    void CC(uint8_t number, uint8_t value, uint8_t channel = 0)
    {
        // The channel, 0 to 15, goes into the low four bits of the status byte. Channel 5 gives
        // 0xB5.
        const uint8_t bytes[4] = {uint8_t(0xB0 | channel), number, value, 1};
        rig.plugin.GetMIDIProcessor().ProcessMIDIEvent(0, bytes);
    }

    double Level() const { return rig.plugin.level.GetNormalized(); }

    Rig rig;
    ZMIDIControllerSet* set = nullptr;
    int32_t levelRow = -1;
};

TEST_F(ZMIDIControllersTest, SourceNames)
{
    // The table is indexed by source number and continues past the 128 controller numbers. Numbers
    // without a name of their own still get a group and three digits.
    const char* const* names = ZMIDIController::SourceNames();
    EXPECT_STREQ(names[0], "Global 000 Bank select");
    EXPECT_STREQ(names[3], "Global 003");
    EXPECT_STREQ(names[16], "User 016 Knob 1");
    EXPECT_STREQ(names[31], "User 031 Ctrl 10");
    EXPECT_STREQ(names[40], "X 040");
    EXPECT_STREQ(names[75], "Synth 075 Control 1");
    EXPECT_STREQ(names[90], "Synth 090 Tone 11");
    EXPECT_STREQ(names[123], "Action 123 All notes off");
    EXPECT_STREQ(names[134], "Special Note index (on)");
    EXPECT_STREQ(names[150], "Main 16");
}

TEST_F(ZMIDIControllersTest, RangeModeFourMapsTheWheel)
{
    ASSERT_GE(levelRow, 0);
    ZMIDIController& c = Assign(0, 1);
    c.value.GetValue().Set(0.2);
    c.maxValue.GetValue().Set(0.8);
    struct Case
    {
        uint8_t cc;
        double level;
    };
    // The value is mapped as (v - 1) / 126, with 0 treated like 1, so that 64 lands exactly in the
    // middle: 63 / 126 = 0.5, and 0.2 + 0.5 x 0.6 = 0.5.
    for (const Case& k : {Case{0, 0.2}, Case{1, 0.2}, Case{64, 0.5}, Case{127, 0.8}})
    {
        CC(1, k.cc);
        EXPECT_NEAR(Level(), k.level, 1e-9) << int(k.cc);
    }
    c.invert.SetNormalized(1);
    // Inverting swaps the two ends: 127 now gives the lower bound and 0 the upper one.
    CC(1, 127);
    EXPECT_NEAR(Level(), 0.2, 1e-9);
    CC(1, 0);
    EXPECT_NEAR(Level(), 0.8, 1e-9);
}

TEST_F(ZMIDIControllersTest, RangeModeZeroIsLimitedByTheNearerEnd)
{
    ZMIDIController& c = Assign(0, 1);
    c.rangeMode = 0;
    // Here the value is the centre of the range. It lies 0.1 from the upper end, so the wheel
    // moves it by 0.1 either way, from 0.8 to 1.0.
    c.value.GetValue().Set(0.9);
    CC(1, 0);
    EXPECT_NEAR(Level(), 0.8, 1e-9);
    CC(1, 127);
    EXPECT_NEAR(Level(), 1.0, 1e-9);
}

TEST_F(ZMIDIControllersTest, ToggleActsOnRisingEdges)
{
    ZMIDIController& c = Assign(0, 20);
    c.toggle = true;
    rig.plugin.level.SetNormalized(0);
    CC(20, 100);
    EXPECT_EQ(Level(), 1.0);
    // The source is still high, so 110 is no new edge and the level stays. It has to fall to 0
    // before the next 100 can toggle the level back.
    CC(20, 110);
    EXPECT_EQ(Level(), 1.0);
    CC(20, 0);
    CC(20, 100);
    EXPECT_EQ(Level(), 0.0);
}

TEST_F(ZMIDIControllersTest, TriggerQueuesItsRelease)
{
    ZMIDIController& c = Assign(0, 20);
    c.trigger = true;
    c.value.GetValue().Set(0.1);
    c.maxValue.GetValue().Set(0.9);
    // The press sets the upper value at once and puts its own release into the MIDI queue at
    // offset 1024. Running 2048 silent samples passes that point and brings the level down to 0.1.
    CC(20, 127);
    EXPECT_NEAR(Level(), 0.9, 1e-9);
    ASSERT_EQ(rig.plugin.GetMIDIQueue().GetCount(), 1);
    EXPECT_EQ(rig.plugin.GetMIDIQueue().At(0).offset, 1024);
    std::vector<std::vector<float>> silence(2, std::vector<float>(2048, 0.0f));
    rig.Run(silence, 2048);
    EXPECT_NEAR(Level(), 0.1, 1e-9);
}

TEST_F(ZMIDIControllersTest, SingleChannelFollowsTheLastNoteOn)
{
    ZMIDIController& c = Assign(0, 1);
    // Before the first note-on, a message on channel 5 is accepted. The note-on with status 0x92
    // then ties the controller to channel 2, so channel 5 is ignored and channel 2 obeyed.
    CC(1, 127, 5);
    EXPECT_NEAR(Level(), 1.0, 1e-9);
    const uint8_t on[4] = {0x92, 60, 100, 1};
    rig.plugin.GetMIDIProcessor().ProcessMIDIEvent(0, on);
    CC(1, 0, 5);
    EXPECT_NEAR(Level(), 1.0, 1e-9);
    CC(1, 0, 2);
    EXPECT_NEAR(Level(), 0.0, 1e-9);
    (void)c;
}

TEST_F(ZMIDIControllersTest, NoteControllerLogarithmicAndEqualBounds)
{
    ZMIDINoteController& n = set->NoteController(0);
    n.enabled.SetNormalized(1);
    double result = 0;
    ASSERT_TRUE(n.Evaluate(69, 0, result));
    // Key 69 is 440 Hz, placed on a logarithmic scale that starts at 20 Hz and spans three
    // decades: (2.643 - 1.301) / 3 is about 0.447.
    EXPECT_NEAR(result, (std::log10(440.0) - std::log10(20.0)) / 3, 1e-9);
    // Key mode with NoteMin equal to NoteMax: no division by zero.
    n.mode = 0;
    n.lowestKey = n.highestKey = 60;
    n.followOutside = true;
    ASSERT_TRUE(n.Evaluate(60, 0, result));
    EXPECT_TRUE(std::isfinite(result));
    // Key 30 lies below the range of one key. With followOutside set it is still evaluated, and
    // gives the lower end.
    ASSERT_TRUE(n.Evaluate(30, 0, result));
    EXPECT_EQ(result, 0.0);
    n.mode = 3;
    ASSERT_TRUE(n.Evaluate(61, 0, result));
    EXPECT_TRUE(std::isfinite(result));
}

TEST_F(ZMIDIControllersTest, StoreRoundTripAndDefaults)
{
    ZMIDIController& c = Assign(0, 7);
    c.value.GetValue().Set(0.25);
    c.channel = 3;
    c.trigger = true;
    ZMIDINoteController& n = set->NoteController(1);
    n.targetName = c.targetName;
    n.mode = 8;
    n.key = 50;
    ZXMLNode root("Test");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    rig.plugin.StoreLock(save);
    ASSERT_NE(root.FindSubItem(ZString("Controllers")), nullptr);
    ZXMLNode* noteList = root.FindSubItem(ZString("NoteControllers"));
    ASSERT_NE(noteList, nullptr);
    ZXMLNode* note = noteList->FindSubItem(ZString("NoteController1"));
    ASSERT_NE(note, nullptr);
    // GetCachedAttribute returns what the preceding HasAttribute call found, so the two have to
    // stay together and in this order. The mode is saved as text, not as the number 8.
    ASSERT_TRUE(note->HasAttribute("Mode"));
    EXPECT_EQ(note->GetCachedAttribute().ToString(), ZString("Velocity"));

    Rig other;
    ZStoreContext load{0, &root};
    other.plugin.StoreLock(load);
    ZMIDIController& d = other.plugin.GetControllers()->Controller(0);
    // The index is compared with the second plug-in's own parameter, because the link is rebuilt
    // from the saved name.
    EXPECT_EQ(d.targetIndex, other.plugin.IndexOfParameter(&other.plugin.level));
    EXPECT_EQ(d.value.GetCurrentValue(), 0.25);
    EXPECT_EQ(d.channel, 3);
    EXPECT_TRUE(d.trigger);
    EXPECT_EQ(d.source.GetIndex(), 7);
    EXPECT_EQ(other.plugin.GetControllers()->NoteController(1).mode, 8);
    EXPECT_EQ(other.plugin.GetControllers()->NoteController(1).key, 50);

    // Without "ControllersEnabled" the controllers are on; a missing child resets its controller.
    ZXMLNode empty("Test");
    ZStoreContext loadEmpty{0, &empty};
    other.plugin.StoreLock(loadEmpty);
    EXPECT_TRUE(other.plugin.GetControllers()->controllersEnabled);
    EXPECT_EQ(other.plugin.GetControllers()->Controller(0).targetIndex, -1);

    ZXMLNode modes("Test");
    // A node built by hand holds just a target and a mode, the mode in lower-case letters.
    modes.SubItem(ZString("NoteControllers"))
        .AppendChild(ZString("NoteController0"))
        .SetAttribute("ParameterName", ZVariant(c.targetName));
    modes.FindSubItem(ZString("NoteControllers"))
        ->FindSubItem(ZString("NoteController0"))
        ->SetAttribute("Mode", ZVariant(ZString("logarithmic")));
    ZStoreContext loadModes{0, &modes};
    other.plugin.StoreLock(loadModes);
    EXPECT_EQ(other.plugin.GetControllers()->NoteController(0).mode, 3);
}

TEST_F(ZMIDIControllersTest, ControllerChangesOnTheAudioPathAllocateNothing)
{
    ZMIDIController& c = Assign(0, 1);
    c.interpolated = true;
    std::vector<std::vector<float>> input(2, std::vector<float>(512, 0.1f));
    // One block runs before the measurement, so work done only on the first block is not counted.
    rig.Run(input, 512);
    std::vector<std::vector<float>> out(2, std::vector<float>(512));
    float* ip[2] = {input[0].data(), input[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    const uint8_t cc[4] = {0xB0, 1, 90, 1};
    // Offset 100 lies inside the measured block of 512, so the event is taken from the queue and
    // applied while violations are counted. The value 90 maps to 89 / 126, about 0.71.
    rig.plugin.ScheduleMIDIEvent(100, cc);
    const auto counts = testsupport::CountRealtimeViolations([&] { rig.adapter.ProcessAudio(ip, op, 512); });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_GT(Level(), 0.5);
    // The host hears of it from the interface timer.
    rig.adapter.automatedRows.clear();
    // The list was emptied just before, so a row found in it below comes from this call.
    rig.adapter.ReleaseStaleGestures();
    EXPECT_NE(std::find(rig.adapter.automatedRows.begin(), rig.adapter.automatedRows.end(), levelRow),
              rig.adapter.automatedRows.end());
}
}  // namespace
