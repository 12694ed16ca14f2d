/*
 * Checks how modulator settings are written to and read from the plugin's stored state. A state
 * comes either from a configured rig or from an XML tree built by hand, goes into a rig through
 * the adapter's LoadState, and is then compared field by field or as a second save. The fixture
 * routes warning texts into one shared string, which serves as the failure message of loads and as
 * evidence that a rejected state was reported.
 */
#include "library/core/ZSystem.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/multiparams/modulators/ZLFO.h"
#include "tests/io/xml/ZXMLTextTestSupport.h"
#include "tests/multiparams/modulators/ZLFOTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using lfotest::ModRig;

namespace lfostoretest
{
// Holds the latest warning, since each call of the hook overwrites the text before it.
std::string lastWarning;
void RecordWarning(const ZString& text) { lastWarning = text.ToUTF8String(); }

// Copies the bytes out, because the buffer ends with this function. A failed save is recorded but
// does not stop the test, so callers may go on with whatever the buffer holds.
std::vector<uint8_t> Save(ModRig& rig)
{
    ZBuffer chunk;
    EXPECT_TRUE(rig.adapter.SaveState(chunk));
    return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
}

// Stores through the plugin itself instead of the adapter, which gives text that can be searched
// for element names. Both sides of a comparison get the same root name, so it never causes a
// difference.
std::string SaveText(ModRig& rig)
{
    ZXMLNode root("Test");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    rig.plugin.StoreLock(save);
    return xmltext::Save(root, false, true);
}

// Turns the tree into bytes first, so a state built by hand takes the same LoadState path as a
// saved one. Callers must name the root with GetStateRootName().
bool Load(ModRig& rig, ZXMLNode& root)
{
    ZMemoryStream stream;
    ZXMLDocument::Save(root, stream, true);
    return rig.adapter.LoadState(stream.GetData(), stream.GetSize());
}

// A state whose modulator 0 has one link to "Level" and the given settings element attributes.
ZXMLNode& StateWithLFO(ZXMLNode& root, ModRig& rig)
{
    // The returned reference points into the caller's tree, so root has to outlive it.
    ZXMLNode& lfo = root.SubItem(ZString("LFOs")).SubItem(ZString("LFO0"));
    lfo.SetAttribute(ZXMLKey("Enabled"), ZVariant(true));
    ZXMLNode& link = lfo.AppendChild(ZString("Parameter"));
    link.SetAttribute(ZXMLKey("ParameterName"), ZVariant(rig.plugin.GetParameterFullName(rig.LevelRow())));
    return lfo;
}

class ZLFOStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWarningBoxHook(&RecordWarning);
        // Text left by an earlier test could otherwise satisfy a search for a warning in this one.
        lastWarning.clear();
    }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};
}  // namespace lfostoretest

using lfostoretest::ZLFOStoreTest;

TEST_F(ZLFOStoreTest, ModulatorsWithoutEnabledLinksAreNotWritten)
{
    ModRig rig;
    const std::string text = lfostoretest::SaveText(rig);
    EXPECT_EQ(text.find("LFOs"), std::string::npos) << text;
}

// The second save can reveal a difference only in what the first one wrote. A setting that the
// store leaves out for some mode goes unnoticed here unless one of the direct checks reads it.
TEST_F(ZLFOStoreTest, EveryModeRoundTripsByteForByte)
{
    for (int32_t mode = 0; mode < ZLFO::kModeCount; ++mode)
    {
        ModRig rig;
        ZLFO& lfo = rig.plugin.mods.Get(2);
        // Without a link and the enabled state there may be nothing to compare: the test above
        // shows that an untouched modulator leaves no element.
        rig.Link(2, rig.TargetRow());
        lfo.Enabled.SetNormalized(1.0);
        lfo.mode = mode;
        lfo.Frequency.GetValue().Set(3.5);
        lfo.phaseSyncGroup = 2;
        lfo.restoreWhenDisabled = true;
        lfo.follower.Attack.GetValue().Set(0.2);
        lfo.follower.followerMode = 3;
        // Written to the stored block, which is the one that gets saved; the effective block is
        // for processing.
        lfo.envelope.adsr.stored[ZADSR::kDecay] = 0.7;
        lfo.envelope.actionOff = 5;
        lfo.envelope.noteMax = 100;
        lfo.randomizer.randomMode = 1;
        lfo.randomizer.eachTargetDifferent = true;
        lfo.pitch.FFTSize.GetValue().Set(10);
        lfo.pitch.DetectionMode.GetValue().Set(2);
        lfo.midiTrigger.triggerEnabled = true;
        lfo.midiTrigger.phase = 0.25;
        lfo.midiTrigger.singleShot = true;
        const auto first = lfostoretest::Save(rig);
        const std::string text = lfostoretest::SaveText(rig);
        EXPECT_NE(text.find("LFO2"), std::string::npos);

        ModRig other;
        ASSERT_TRUE(other.adapter.LoadState(first.data(), int64_t(first.size()))) << lfostoretest::lastWarning;
        ZLFO& copy = other.plugin.mods.Get(2);
        EXPECT_EQ(copy.mode, mode);
        EXPECT_TRUE(copy.Enabled.GetState());
        // Must stop the test on failure, since GetLink(0) below needs a link to exist.
        ASSERT_EQ(copy.GetLinkCount(), 1);
        EXPECT_EQ(copy.GetLink(0).targetIndex.load(), other.TargetRow());
        EXPECT_DOUBLE_EQ(copy.Frequency.GetCurrentValue(), 3.5);
        EXPECT_TRUE(copy.midiTrigger.singleShot);
        EXPECT_DOUBLE_EQ(copy.midiTrigger.phase, 0.25);
        EXPECT_EQ(lfostoretest::Save(other), first) << mode;
        EXPECT_EQ(lfostoretest::SaveText(other), text) << mode;
    }
}

// Modulator 1 is given a link, the enabled state and a speed before the load, while the loaded
// tree describes modulator 0 alone. Whatever modulator 1 still holds afterwards would be left over
// from the old state.
TEST_F(ZLFOStoreTest, MissingElementResetsAndSectionsOfOtherModesReset)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(1);
    rig.Link(1);
    lfo.Enabled.SetNormalized(1.0);
    lfo.randomizer.Speed.GetValue().Set(4);
    ZXMLNode root(rig.adapter.GetStateRootName());
    ZXMLNode& element = lfostoretest::StateWithLFO(root, rig);
    element.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString("envelope")));
    ASSERT_TRUE(lfostoretest::Load(rig, root)) << lfostoretest::lastWarning;
    // Modulator 1 had no element: reset, no links.
    EXPECT_EQ(lfo.GetLinkCount(), 0);
    EXPECT_FALSE(lfo.Enabled.GetState());
    EXPECT_DOUBLE_EQ(lfo.randomizer.Speed.GetCurrentValue(), 0);
    ZLFO& first = rig.plugin.mods.Get(0);
    EXPECT_EQ(first.mode, ZLFO::kEnvelope);
    // A missing "Frequency" loads 0.1, not the parameter's own default.
    EXPECT_DOUBLE_EQ(first.Frequency.GetCurrentValue(), 0.1);
    // A missing "ParameterRangesEnabled" reads on and stays on while a link is stored.
    EXPECT_TRUE(first.ParameterRangesEnabled);
}

TEST_F(ZLFOStoreTest, StoredNumbersAreHeldInsideTheirRanges)
{
    struct Case
    {
        const char* frequency;
        double expected;
    };
    // The range is 0.001 to 100, so 1000 loads as 100 and -5 as 0.001. Values that are not finite
    // have no nearest end and give 0.1, the same as a missing attribute.
    const Case cases[] = {{"1000", 100.0}, {"-5", 0.001}, {"nan", 0.1}, {"inf", 0.1}, {"2.5", 2.5}};
    for (const Case& c : cases)
    {
        ModRig rig;
        ZXMLNode root(rig.adapter.GetStateRootName());
        ZXMLNode& element = lfostoretest::StateWithLFO(root, rig);
        element.SetAttribute(ZXMLKey("Frequency"), ZVariant(ZString(c.frequency)));
        element.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString("Pitch")));
        // An invalid group is not moved to the nearest valid one: 9 becomes 0, which means no
        // group. The frame length differs, as 40 is held at the upper end, 14.
        element.SetAttribute(ZXMLKey("PhaseSyncGroup"), ZVariant(int32_t(9)));
        element.SubItem(ZString("Pitch")).SetAttribute(ZXMLKey("FFTSize"), ZVariant(int32_t(40)));
        ASSERT_TRUE(lfostoretest::Load(rig, root)) << lfostoretest::lastWarning;
        ZLFO& lfo = rig.plugin.mods.Get(0);
        EXPECT_DOUBLE_EQ(lfo.Frequency.GetCurrentValue(), c.expected) << c.frequency;
        // A load has to reach the effective value too, as that is what processing uses.
        EXPECT_DOUBLE_EQ(lfo.Frequency.GetEffectiveValue(), c.expected) << c.frequency;
        EXPECT_EQ(lfo.pitch.FFTSize.GetCurrentValue(), 14);
        EXPECT_EQ(lfo.phaseSyncGroup, 0);
    }
    // The lower end of the frame length: -3 loads as 8. The default is 12, so neither 8 nor 14 can
    // come from a mere reset.
    ModRig rig;
    ZXMLNode root(rig.adapter.GetStateRootName());
    lfostoretest::StateWithLFO(root, rig)
        .SubItem(ZString("Pitch"))
        .SetAttribute(ZXMLKey("FFTSize"), ZVariant(int32_t(-3)));
    root.SubItem(ZString("LFOs")).SubItem(ZString("LFO0")).SetAttribute(ZXMLKey("Mode"), ZVariant(ZString("Pitch")));
    ASSERT_TRUE(lfostoretest::Load(rig, root));
    EXPECT_EQ(rig.plugin.mods.Get(0).pitch.FFTSize.GetCurrentValue(), 8);
}

TEST_F(ZLFOStoreTest, CorruptModulatorLeavesThePreviousStateAndReports)
{
    ModRig rig;
    ZLFO& lfo = rig.plugin.mods.Get(0);
    rig.Link(0, rig.TargetRow());
    lfo.Enabled.SetNormalized(1.0);
    lfo.Frequency.GetValue().Set(7);
    lfo.mode = ZLFO::kRandom;
    const auto before = lfostoretest::Save(rig);

    ZXMLNode root(rig.adapter.GetStateRootName());
    ZXMLNode& element = lfostoretest::StateWithLFO(root, rig);
    // A valid value ahead of the broken part: if the load applied settings as it went, the
    // frequency would end at 2 instead of 7.
    element.SetAttribute(ZXMLKey("Frequency"), ZVariant(2.0));
    // A step value element without its required "value".
    element.SubItem(ZString("Signal")).SubItem(ZString("Step")).AppendChild(ZString("Item0"));
    EXPECT_FALSE(lfostoretest::Load(rig, root));
    EXPECT_NE(lfostoretest::lastWarning.find("Error loading plugin settings"), std::string::npos)
        << lfostoretest::lastWarning;
    EXPECT_DOUBLE_EQ(rig.plugin.mods.Get(0).Frequency.GetCurrentValue(), 7);
    EXPECT_EQ(rig.plugin.mods.Get(0).mode, ZLFO::kRandom);
    // Covers the settings not checked one by one, including the link.
    EXPECT_EQ(lfostoretest::Save(rig), before);
}

TEST_F(ZLFOStoreTest, WordsReadWithoutCaseAndUnknownWordsGiveTheFirst)
{
    ModRig rig;
    ZXMLNode root(rig.adapter.GetStateRootName());
    ZXMLNode& element = lfostoretest::StateWithLFO(root, rig);
    element.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString("midi envelope")));
    ZXMLNode& midi = element.SubItem(ZString("MIDIEnvelope"));
    midi.SetAttribute(ZXMLKey("ActionOff"), ZVariant(ZString("")));
    midi.SetAttribute(ZXMLKey("ActionOn"), ZVariant(ZString("start LEGATO")));
    // With an audio input a fresh modulator has trigger source 1, so the 0 expected below shows
    // that the unknown word was read and gave the first entry, not that the default stayed.
    element.SubItem(ZString("AudioEnvelope")).SetAttribute(ZXMLKey("Threshold"), ZVariant(ZString("bogus")));
    ASSERT_TRUE(lfostoretest::Load(rig, root));
    ZLFO& lfo = rig.plugin.mods.Get(0);
    EXPECT_EQ(lfo.mode, ZLFO::kMIDIEnvelope);
    EXPECT_EQ(lfo.envelope.actionOn, 3);
    EXPECT_EQ(lfo.envelope.actionOff, 0);  // present but empty: "Start single"
    EXPECT_EQ(lfo.envelope.triggerSource, 0);
}
