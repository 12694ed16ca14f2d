// The product definition object, its two settings and the feature options it fills.
#include "library/plugin/definition/ZPluginDefinition.h"
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginFeatureOptions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Writes the text into a memory stream, without its terminating zero, and lets the XML loader fill
// a node the caller already owns. The root may be a plain node or the definition object itself,
// because the tests below pass either one.
void LoadText(ZXMLNode& root, const char* text)
{
    ZMemoryStream stream;
    stream.Write(text, int64_t(std::strlen(text)));
    // Writing leaves the stream position behind the last byte, so the stream is rewound before the
    // loader reads it.
    stream.Seek(0, 0);
    ZXMLDocument::Load(root, stream);
}

// Shared by the whole test program and never reset by the feed object, so a test that reads it has
// to set it to 0 first.
int32_t Counter = 0;
struct CountedFeed : ZEditorFeedObject
{
    ~CountedFeed() override { ++Counter; }
};
}  // namespace

TEST(ZPluginDefinitionTest, NewDefinitionHasTheMainPresetID)
{
    ZPluginDefinition d;
    EXPECT_EQ(d.GetName(), ZString("plugin"));
    ASSERT_EQ(d.GetPresetIDCount(), 1);
    EXPECT_EQ(d.GetPresetIDName(0), ZString());
    EXPECT_EQ(d.GetPresetByID(ZString()), 0);
    // Both slots keep their own folder and name lists, parallel to the preset IDs. Entry 0 belongs
    // to the main ID, which is the empty string.
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ(d.GetPresetFolders(slot)[0], ZString());
        EXPECT_EQ(d.GetPresetNames(slot)[0], ZString("INIT"));
    }
    EXPECT_EQ(d.GetActiveSlot(), 0);
    EXPECT_FALSE(d.IsOtherSlotInitialized());
    EXPECT_EQ(d.GetOversampling().Get(), 0);
    EXPECT_EQ(d.GetOversampling().GetMaximum(), 3);
    EXPECT_FALSE(d.GetSwitchA().Get());
    EXPECT_EQ(d.GetSwitchA().GetMaxInc(), 10);
}

TEST(ZPluginDefinitionTest, PresetIDsMatchIgnoringCaseAndUnknownThrows)
{
    ZPluginDefinition d;
    // The main ID already holds index 0, so the added one gets index 1, and the lists of both
    // slots grow along with it.
    d.AddPresetID(ZString("Reverb"));
    EXPECT_EQ(d.GetPresetByID(ZString("reverb")), 1);
    EXPECT_EQ(d.GetPresetNames(1)[1], ZString("INIT"));
    EXPECT_EQ(d.GetPresetFolders(0).GetCount(), 2);
    // "Rev" is the beginning of a known ID, so a lookup that accepted prefixes would return 1
    // here. FAIL() ends the test if nothing is thrown.
    try
    {
        d.GetPresetByID(ZString("Rev"));
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Unknown preset ID."));
    }
}

TEST(ZPluginDefinitionTest, AttributesReadWithTheirDefaults)
{
    ZPluginDefinition d;
    EXPECT_EQ(d.GetPublicMultiCount(), 0);
    EXPECT_EQ(d.GetPresetFolders(), 1);
    // Both settings get values that differ from their defaults of 0 and 1, so an attribute that
    // was not read would show. GetName still gives the element's tag and not the name attribute.
    LoadText(d, "<plugin name=\"Aurovane\" publicmulti=\"41\" presetfolders=\"0\"/>");
    EXPECT_EQ(d.GetName(), ZString("plugin"));
    EXPECT_EQ(d.GetPublicMultiCount(), 41);
    EXPECT_EQ(d.GetPresetFolders(), 0);
    // The run-time state survives a load into the element.
    EXPECT_EQ(d.GetPresetIDCount(), 1);
}

TEST(ZPluginDefinitionTest, FeedObjectsAreDeletedOnReplaceAndDestruction)
{
    Counter = 0;
    {
        ZPluginDefinition d;
        d.SetAnalyzer(3, std::make_unique<CountedFeed>());
        d.SetTuner(15, std::make_unique<CountedFeed>());
        // Replacing the analyzer at index 3 destroys the first of the three objects, giving 1.
        // Leaving the scope destroys the second analyzer and the tuner, giving 3.
        d.SetAnalyzer(3, std::make_unique<CountedFeed>());
        EXPECT_EQ(Counter, 1);
    }
    EXPECT_EQ(Counter, 3);
}

// The exponent is rounded down: 6 and 7 lie between 4 and 8 and give 2. Zero, negative numbers and
// text that is not a number give 0.
TEST(ZBoundPowerOfTwoTest, ParsesAndShowsPowersOfTwo)
{
    const std::pair<const char*, int32_t> cases[] = {{"8", 3}, {"6", 2}, {"1", 0}, {"0", 0},  {"2", 1},
                                                     {"3", 1}, {"4", 2}, {"7", 2}, {"-4", 0}, {"x", 0}};
    for (const auto& [text, e] : cases)
        EXPECT_EQ(ZBoundPowerOfTwo::ExponentOf(ZString(text)), e) << text;
    ZBoundPowerOfTwo v;
    EXPECT_TRUE(v.ParseValue(ZString("8")));
    EXPECT_EQ(v.Get(), 3);
    EXPECT_EQ(v.FormatValue(), ZString("8"));
    // Positions run linearly over the exponents 0 to 3, not over the shown numbers: 1/3 is
    // exponent 1, shown as "2", and "4" is exponent 2, at position 2/3.
    EXPECT_EQ(v.FormatPosition(1.0 / 3.0), ZString("2"));
    EXPECT_DOUBLE_EQ(v.ParsePosition(ZString("4")), 2.0 / 3.0);
    // Above the maximum: clamped to 2^3.
    v.ParseValue(ZString("64"));
    EXPECT_EQ(v.Get(), 3);
}

TEST(ZBoundBoolTest, ParsesByTheFirstCharacter)
{
    const std::pair<const char*, bool> cases[] = {{"0", false}, {"00", false}, {"x", true}, {"", false}, {"1", true}};
    for (const auto& [text, expected] : cases)
    {
        ZBoundBool b;
        // Starts from the opposite value, so a parse that leaves the setting untouched fails the
        // check.
        b.Set(!expected);
        b.ParseValue(ZString(text));
        EXPECT_EQ(b.Get(), expected) << text;
        ZBoundBool c;
        c.SetText(ZString(text));
        EXPECT_EQ(c.Get(), expected) << text;
    }
    ZBoundBool b;
    EXPECT_TRUE(b.SetPosition(0.7));
    EXPECT_TRUE(b.Get());
    EXPECT_EQ(b.FormatValue(), ZString("1"));
    EXPECT_EQ(b.GetStepCount(), 2);
    // Five steps up from 1 stay at 1. Wrapping around over the two values would end at 0.
    b.StepBy(5, 0);
    EXPECT_EQ(b.GetRaw(), 1);
    EXPECT_TRUE(b.ResetToDefault());
    EXPECT_FALSE(b.Get());
}

TEST(ZPluginFeatureOptionsTest, AbsentKeysGiveZeroAndModularExModsOne)
{
    ZPluginFeatureOptions o;
    EXPECT_EQ(o.modularExMods, 4);
    EXPECT_EQ(o.modularExMPs, 32);
    EXPECT_EQ(o.deepverbAutomateTaps, 1);
    ZXMLNode d;
    // The constructor's values do not survive for absent keys: modularExMods goes from 4 to 1 and
    // modularExMPs from 32 to 0. "-3x" is read up to the first character that is not part of the
    // number, and 257 ends up as 1.
    LoadText(d, "<plugin DeepverbAutomateTaps=\"1\" QuillonModulators=\"-3x\" TransientAutomateShapes=\"257\"/>");
    o.LoadFromDefinition(d);
    EXPECT_EQ(o.deepverbAutomateTaps, 1);
    EXPECT_EQ(o.modularExMods, 1);
    EXPECT_EQ(o.modularExMPs, 0);
    EXPECT_EQ(o.quillonModulators, -3);
    EXPECT_EQ(o.deepverbModulators, 0);
    EXPECT_EQ(o.transientAutomateShapes, 1);
    EXPECT_EQ(o.oscAutomateStepSequencer, 0);
    EXPECT_EQ(o.transformerAutomateShapes, 0);
}

TEST(ZPluginFeatureOptionsTest, AttachedModulesShareTheHostRecord)
{
    ZAudioPlugin host(ZString("Host"));
    ZAudioPlugin child(ZString("Child"));
    host.AttachChild(child);
    // Written through the host's reference after attaching, and read back through the child. Once
    // detached, the child shows the value 8 again, so the 77 was never copied into it.
    host.GetFeatureOptions().quillonModulators = 77;
    EXPECT_EQ(child.GetFeatureOptions().quillonModulators, 77);
    host.DetachChild(child);
    EXPECT_EQ(child.GetFeatureOptions().quillonModulators, 8);
}

TEST(ZPluginDefinitionTest, ThePluginOwnsItsDefinition)
{
    ZAudioPlugin plugin(ZString("Host"));
    EXPECT_EQ(plugin.GetDefinition(), nullptr);
    auto d = std::make_unique<ZPluginDefinition>();
    ZPluginDefinition* raw = d.get();
    plugin.SetDefinition(std::move(d));
    // The raw pointer is compared only while the first definition is installed. The next call
    // replaces that definition, so afterwards the test checks just for a non-null pointer.
    EXPECT_EQ(plugin.GetDefinition(), raw);
    plugin.SetDefinition(std::make_unique<ZPluginDefinition>());
    EXPECT_NE(plugin.GetDefinition(), nullptr);
}
