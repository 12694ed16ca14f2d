#include "tests/modular/ZModularTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testsupport::ModularRig;

class ZModuleSlotTest : public ::testing::Test
{
protected:
    testsupport::TestModuleTypes types;
    ModularRig rig;
};

TEST_F(ZModuleSlotTest, ANewSlotStartsWithDefaultRouting)
{
    ZModuleSlot& slot = rig.Add("Transient", 3, 0);
    EXPECT_EQ(slot.inputCount, 2);
    EXPECT_EQ(slot.inputIndex[0], -1);
    EXPECT_EQ(slot.inputIndex[1], -1);
    EXPECT_EQ(slot.maskIn, 0u);
    EXPECT_EQ(slot.GetInstanceName().ToUTF8String(), "Transient 1");
    slot.UpdateRouting(3);
    EXPECT_EQ(slot.maskIn, 8u);
    EXPECT_EQ(slot.maskOut, 8u);
}

TEST_F(ZModuleSlotTest, AModuleIsResetOncePerHostSetUpAndOnceAtTheHostsTeardown)
{
    int32_t resets = 0;
    auto& module = static_cast<testsupport::GainPlugin&>(rig.Add("VolPan", 0, 0).GetModule());
    module.resetCounter = &resets;
    rig.Rebuild();  // sets the new module up
    resets = 0;
    const int32_t setups = module.setups;
    rig.adapter.ApplyProcessingSetup(false);
    EXPECT_EQ(module.setups - setups, 1);
    EXPECT_EQ(resets, 1);
    // The reset still clears what processing left.
    std::fill(module.history[0].begin(), module.history[0].end(), 1.0f);
    rig.adapter.ApplyProcessingSetup(false);
    EXPECT_EQ(resets, 2);
    ASSERT_FALSE(module.history[0].empty());
    for (float x : module.history[0])
        EXPECT_EQ(x, 0.0f);
    // Teardown resets it once, in its own Uninitialize (the host's reset leaves it to that).
    resets = 0;
    rig.host.Uninitialize();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(rig.host.GetSlotCount(), 0);
}

TEST_F(ZModuleSlotTest, RoutingOfFixedAndVariableInputs)
{
    struct Case
    {
        int32_t index0, index1, bus;
        uint64_t maskIn;
    };
    // Pin 1 at -1 follows pin 0; any other negative index is the slot's own bus; indexes outside the grid too.
    const Case cases[] = {{1, -1, 4, 2}, {1, -2, 4, 18}, {-1, -1, 2, 4}, {0, 5, 1, 33}, {9, 2, 1, 6}};
    for (const Case& c : cases)
    {
        ZModuleSlot& slot = rig.Add("Transient", c.bus, 0);
        slot.inputIndex[0] = c.index0;
        slot.inputIndex[1] = c.index1;
        slot.UpdateRouting(c.bus);
        EXPECT_EQ(slot.maskIn, c.maskIn) << c.index0 << " " << c.index1;
    }

    ZModuleSlot& mixer = rig.Add("Mixer", 0, 1);
    mixer.maskIn = 5;
    mixer.maskSteal = 4;
    mixer.UpdateRouting(0);
    EXPECT_EQ(mixer.inputCount, 2);
    EXPECT_EQ(mixer.inputIndex[0], 0);
    EXPECT_EQ(mixer.inputIndex[1], 2);
    EXPECT_EQ(mixer.inputSteal[0], 0);
    EXPECT_EQ(mixer.inputSteal[1], 1);
}

TEST_F(ZModuleSlotTest, OutputsWrapAroundTheBuses)
{
    ZModuleSlot& cross = rig.Add("Crossover", 5, 0);
    cross.UpdateRouting(5);
    EXPECT_EQ(cross.outputIndex[0], 5);
    EXPECT_EQ(cross.outputIndex[1], 0);
    EXPECT_EQ(cross.maskOut, 33u);
    EXPECT_EQ(cross.GetModule().GetOutputPortCount(), 2);
}

TEST_F(ZModuleSlotTest, BankSwitchingLoadsTheBankIntoTheModule)
{
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    auto& module = dynamic_cast<testsupport::GainPlugin&>(slot.GetModule());
    slot.bankCount = 3;
    slot.ResizeBanks(false);
    ASSERT_EQ(slot.GetBanks().size(), 3u);
    // Bank 2 holds a module state with Level 3.
    module.level.GetValue().Set(3.0);
    ZStoreContext save{ZStoreContext::kSaving, slot.GetBanks()[2]};
    rig.host.StoreChild(module, save);
    module.level.GetValue().Set(1.0);

    slot.GetBankParameter().SetBank(2);
    EXPECT_EQ(slot.currentBank, 2);
    EXPECT_DOUBLE_EQ(module.level.GetCurrentValue(), 3.0);

    // Fewer banks clamp the current one.
    slot.bankCount = 5;
    slot.currentBank = 4;
    slot.bankCount = 2;
    slot.ResizeBanks(true);
    EXPECT_EQ(slot.currentBank, 1);
    EXPECT_EQ(slot.GetBanks().size(), 2u);
}

TEST_F(ZModuleSlotTest, WithOneBankSwitchingDoesNothing)
{
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    slot.ResizeBanks(false);
    slot.currentBank = 0;
    slot.GetBankParameter().SetBank(1);
    EXPECT_EQ(slot.currentBank, 0);
}

TEST_F(ZModuleSlotTest, BankTextsAreOneBased)
{
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    slot.bankCount = 4;
    slot.ResizeBanks(false);
    ZBankParameter& bank = slot.GetBankParameter();
    EXPECT_EQ(bank.GetValueText().ToUTF8String(), "1");
    const double x = bank.TextToNormalized(ZString("3"));
    bank.SetNormalized(x);
    EXPECT_EQ(bank.GetBank(), 2);
    EXPECT_EQ(bank.NormalizedToText(1.0).ToUTF8String(), "4");
}

TEST(ZModuleSlotText, SplitToIntegers)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> values;
    };
    const Case cases[] = {{"3,,5", {3, -7, 5}}, {",1", {-7, 1}}, {"1,", {1}}, {"2,x,40", {2, 0, 40}},
                          {"2, 3", {2, 0}},     {"", {}},        {"-4", {-4}}};
    for (const Case& c : cases)
        EXPECT_EQ(SplitToIntegers(ZString(c.text), u',', -7), c.values) << c.text;
}

// Triggers: a module whose processor records what reaches its handlers.
class TriggerTest : public ZModuleSlotTest
{
protected:
    struct Clock : ZMillisecondClock
    {
        uint64_t NowMilliseconds() const override { return now; }
        uint64_t now = 1000;
    };

    void SetUp() override
    {
        slot = &rig.Add("Saturator", 0, 0);
        rig.Rebuild();
        slot->GetModule().SetClock(clock);
        triggers = &slot->GetTriggers();
    }
    ZMIDINoteMessage Note(uint8_t kind, uint8_t note, double velocity)
    {
        ZMIDINoteMessage m;
        m.kind = kind;
        m.note = note;
        m.value = velocity;
        return m;
    }

    Clock clock;
    ZModuleSlot* slot = nullptr;
    ZModuleSlotTriggers* triggers = nullptr;
};

TEST_F(TriggerTest, NoteOnPassAndNoteOffTrigger)
{
    ZModuleSlotTriggerSettings& t = slot->triggerSettings;
    EXPECT_TRUE(triggers->FilterNote(Note(ZMIDINoteMessage::kNoteOn, 60, 0.5)));
    t.noteOnPass = false;
    EXPECT_FALSE(triggers->FilterNote(Note(ZMIDINoteMessage::kNoteOn, 60, 0.5)));
    EXPECT_TRUE(triggers->FilterNote(Note(ZMIDINoteMessage::kNoteOff, 60, 0.5)));

    t.noteOffTrigger = true;
    ZMIDIProcessor& midi = slot->GetModule().GetMIDIProcessor();
    EXPECT_FALSE(triggers->FilterNote(Note(ZMIDINoteMessage::kNoteOff, 64, 0.5)));
    EXPECT_EQ(midi.GetHeld(0, 64), 1);
    EXPECT_EQ(slot->GetModule().GetMIDIQueue().GetCount(), 1);
}

TEST_F(TriggerTest, VelocityFromTheHeldLength)
{
    struct Case
    {
        double rate;
        uint64_t heldMs;
        double velocity;
    };
    const Case cases[] = {{-0.1, 2000, 0.8}, {0.25, 2000, 0.5}, {1.0, 3000, 1.0}};
    ZModuleSlotTriggerSettings& t = slot->triggerSettings;
    t.noteOffTrigger = true;
    t.velocityOverride = true;
    t.velocitySource = ZModuleSlotTriggerSettings::kSourceLength;
    int32_t note = 40;
    for (const Case& c : cases)
    {
        t.velocityRatePerSecond = c.rate;
        clock.now = 10000;
        triggers->FilterNote(Note(ZMIDINoteMessage::kNoteOn, uint8_t(note), 0.3));
        clock.now += c.heldMs;
        ZMIDIEventQueue& queue = slot->GetModule().GetMIDIQueue();
        queue.Clear();
        triggers->FilterNote(Note(ZMIDINoteMessage::kNoteOff, uint8_t(note), 0.3));
        // The note-off scheduled a second later carries the velocity of the performed note-on.
        ASSERT_EQ(queue.GetCount(), 1);
        EXPECT_EQ(queue.At(0).bytes[0], 0x80);
        EXPECT_EQ(queue.At(0).bytes[1], note);
        EXPECT_EQ(queue.At(0).bytes[2], std::lrint(c.velocity * 127)) << c.rate;
        ++note;
    }
}

TEST_F(TriggerTest, SustainAndControllerTriggersPlayNoteSixty)
{
    ZModuleSlotTriggerSettings& t = slot->triggerSettings;
    ZMIDIProcessor& midi = slot->GetModule().GetMIDIProcessor();
    t.sustainDownTrigger = true;
    EXPECT_TRUE(triggers->FilterSustain(0, 0, 0, true));
    EXPECT_EQ(midi.GetHeld(0, 60), 1);
    EXPECT_TRUE(triggers->FilterSustain(0, 0, 0, true));
    EXPECT_EQ(midi.GetHeld(0, 60), 1);
    triggers->FilterSustain(0, 0, 0, false);
    EXPECT_EQ(midi.GetHeld(0, 60), 0);

    t.controllerUpTrigger = true;
    EXPECT_TRUE(triggers->FilterController(0, 0, 0, 66, 0.7));
    EXPECT_EQ(midi.GetHeld(0, 60), 1);
    EXPECT_TRUE(triggers->FilterController(0, 0, 0, 1, 0.0));
    EXPECT_EQ(midi.GetHeld(0, 60), 1);
    triggers->FilterController(0, 0, 0, 66, 0.2);
    EXPECT_EQ(midi.GetHeld(0, 60), 0);
}

TEST_F(TriggerTest, ProbabilityWithholdsAboutHalfOfTheNotes)
{
    slot->triggerSettings.probability = 0.5;
    ZModuleSlotTriggers::SeedRandom(12345);
    int32_t passed = 0;
    for (int32_t i = 0; i < 2000; ++i)
        passed += triggers->FilterNote(Note(ZMIDINoteMessage::kNoteOff, 60, 0.5)) ? 1 : 0;
    EXPECT_GT(passed, 850);
    EXPECT_LT(passed, 1150);
}

TEST(ZModuleSlotTriggers, DrawsStayBelowOne)
{
    ZModuleSlotTriggers::SeedRandom(1);
    for (int32_t i = 0; i < 10000; ++i)
    {
        const double r = ZModuleSlotTriggers::Draw();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
}

TEST_F(ZModuleSlotTest, HostAcceptsNotesByChannelRangeVelocityAndBypass)
{
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    ZMIDINoteMessage m;
    m.kind = ZMIDINoteMessage::kNoteOn;
    m.note = 60;
    m.channel = 2;
    m.value = 0.5;
    EXPECT_TRUE(rig.host.AcceptsMIDIEvent(0, m));
    slot.midiChannel = 2;
    EXPECT_FALSE(rig.host.AcceptsMIDIEvent(0, m));
    slot.midiChannel = 3;
    EXPECT_TRUE(rig.host.AcceptsMIDIEvent(0, m));
    slot.noteMax = 59;
    EXPECT_FALSE(rig.host.AcceptsMIDIEvent(0, m));
    slot.noteMax = 127;
    slot.triggerSettings.velocityMin = 70;
    EXPECT_FALSE(rig.host.AcceptsMIDIEvent(0, m));
    slot.triggerSettings.velocityMin = 0;
    slot.GetModule().SetBypass(true);
    EXPECT_FALSE(rig.host.AcceptsMIDIEvent(0, m));
    EXPECT_FALSE(rig.host.AcceptsMIDIEvent(5, m));
}

TEST_F(ZModuleSlotTest, MetersAreRegisteredOnlyWithSlotMetering)
{
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.host.ClearParameters();
    rig.host.RebuildParameterList(true);
    EXPECT_GE(rig.host.FindParameterIndex(ZString("Saturator 1 - Meters - In")), 0);
    EXPECT_GE(rig.host.FindParameterIndex(ZString("Saturator 1 - Enabled")), 0);
    EXPECT_GE(rig.host.FindParameterIndex(ZString("Saturator 1 - Bank")), 0);
    (void)slot;
}

TEST_F(ZModuleSlotTest, MeterFeedsOfTheModuleReachItsSlot)
{
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    float gain[4] = {1.0f, 0.5f, 0.9f, 1.0f};
    const float* buffers[1] = {gain};
    rig.host.UpdateGainReductionMeter(slot.GetModule(), buffers, 4, 1);
    EXPECT_NEAR(slot.meterReduction.GetCurrentValue(), 20 * std::log10(0.5), 1e-6);
    slot.meterLevel.GetValue().Set(0.0);
    float level[3] = {0.1f, -0.7f, 0.2f};
    const float* levels[1] = {level};
    rig.host.UpdateLevelMeter(slot.GetModule(), levels, 3, 1);
    EXPECT_NEAR(slot.meterLevel.GetCurrentValue(), 0.7, 1e-6);
}
}  // namespace
