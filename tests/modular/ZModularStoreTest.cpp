/*
 * Saves and loads the modular host's state as XML and checks what lands in the document, the grid
 * and the sound. Saving goes through the host's store lock into a node tree. Loading goes either
 * the same way back or as text through the adapter, after which the tests read cells, warnings and
 * the host's pending message. Module factories are looked up by type id, so a test that needs a
 * probe module installs it over "Transient" before it builds a rig. Many checks compare a rig
 * under test with a reference rig built another way, both fed the same noise.
 */
#include "library/io/xml/ZXMLDocument.h"
#include "tests/modular/ZModularTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
using testsupport::ModularRig;
using testsupport::WarningCatcher;

// GoogleTest builds a fresh fixture for each test, so the factories are in place before the body
// creates a rig and the static warning list starts empty. Rigs are locals of the body and are gone
// before the fixture's destructor removes the factories.
class ZModularStoreTest : public ::testing::Test
{
protected:
    // The host's whole state as a document.
    static void Save(ModularRig& rig, ZXMLNode& root)
    {
        root.SetName(ZString("Modracksettings"));
        ZStoreContext context{ZStoreContext::kSaving, &root};
        rig.host.StoreLock(context);
    }
    static bool Load(ModularRig& rig, const std::string& xml)
    {
        // Passes the bytes with their length, without the terminating zero. The result does not
        // tell whether the content was in order: the tests below expect true for states that raise
        // warnings as well.
        return rig.adapter.LoadState(reinterpret_cast<const uint8_t*>(xml.data()), int64_t(xml.size()));
    }
    // Flattens the tree to one string, so that two saves can be compared in a single check.
    static std::string Text(const ZXMLNode& root) { return ZXMLDocument::SaveToBinaryText(root).ToUTF8String(); }

    testsupport::TestModuleTypes types;
    WarningCatcher warnings;
};

TEST_F(ZModularStoreTest, BusOutputsAreWrittenOnlyWhenSwitchedOff)
{
    ModularRig rig;
    rig.Add("VolPan", 0, 0);
    ZXMLNode root;
    Save(rig, root);
    EXPECT_EQ(root.FindSubItem(ZString("Output0")), nullptr);
    rig.host.SetBusOutputEnabled(2, false);
    ZXMLNode again;
    Save(rig, again);
    ZXMLNode* output = again.FindSubItem(ZString("Output2"));
    ASSERT_NE(output, nullptr);
    // The lookup by name has to come right before GetCachedAttribute, which takes no name and
    // reads the attribute just found.
    ASSERT_TRUE(output->HasAttribute("Enabled"));
    EXPECT_EQ(output->GetCachedAttribute().ToInt32(), 0);
}

TEST_F(ZModularStoreTest, SlotsAreWrittenRowByRow)
{
    ModularRig rig;
    // Added first but in row 1, while the Saturator goes in later at column 5 of row 0. Writing in
    // order of insertion or by column would put VolPan first; by row, (5, 0) comes before (0, 1).
    rig.Add("VolPan", 0, 1);
    rig.Add("Saturator", 5, 0);
    ZXMLNode root;
    Save(rig, root);
    ZXMLNode* plugins = root.FindSubItem(ZString("Plugins"));
    ASSERT_NE(plugins, nullptr);
    ASSERT_EQ(plugins->GetChildCount(), 2);
    ZXMLNode* first = plugins->GetFirstChild();
    EXPECT_EQ(first->GetRequiredAttribute("X").ToInt32(), 5);
    EXPECT_EQ(first->GetRequiredAttribute("Y").ToInt32(), 0);
    EXPECT_EQ(first->GetRequiredAttribute("Name").ToString().ToUTF8String(), "Saturator");
    EXPECT_EQ(first->GetRequiredAttribute("FullName").ToString().ToUTF8String(), "Saturator 1");
    // Defaults are not written.
    EXPECT_FALSE(first->HasAttribute("Enabled"));
    EXPECT_FALSE(first->HasAttribute("BankCount"));
    EXPECT_FALSE(first->HasAttribute("TNoteOn"));
    EXPECT_EQ(first->GetNext()->GetRequiredAttribute("Y").ToInt32(), 1);
}

TEST_F(ZModularStoreTest, SaveLoadSaveIsIdenticalAndSoundsTheSame)
{
    ModularRig rig;
    rig.Add("Limiter", 0, 0);
    rig.Add("VolPan", 1, 0).inputIndex[0] = 0;
    ZModuleSlot& mixer = rig.Add("Mixer", 0, 1);
    mixer.maskIn = 3;
    mixer.maskSteal = 3;
    // This slot gets a value in many of its fields, since a field left at its default would not be
    // written and its round trip would prove nothing.
    ZModuleSlot& half = rig.Add("Saturator", 3, 2);
    half.inputIndex[0] = 0;
    half.bankCount = 3;
    // The banks must be resized to the new count before index 1 is touched in the next line; with
    // a count of 3 the valid indices are 0 to 2.
    half.ResizeBanks(true);
    half.GetBanks()[1]->SetAttribute("Marker", ZVariant(int32_t(7)));
    half.skipWhenBypassed.store(true);
    half.triggerSettings.noteOnPass = false;
    half.triggerSettings.velocitySource = ZModuleSlotTriggerSettings::kSourceLength;
    half.analyserChannel = 3;
    half.analyserGain = 0.25;
    half.bankUpdateList = ZString("2,3");
    rig.host.SetBusOutputEnabled(4, false);
    // The slots were edited directly, so the graph has to be rebuilt before this rig can serve as
    // the sound to compare with at the end.
    rig.Rebuild();
    ZXMLNode first;
    Save(rig, first);

    ModularRig other;
    ZXMLNode copy;
    // The load gets a copy, so the first document stays as saved for the text comparison whatever
    // loading does to its nodes.
    copy.Assign(first);
    ZStoreContext load{0, &copy};
    other.host.StoreLock(load);
    ZXMLNode second;
    Save(other, second);
    // Equal texts show that what was written is read back and written again. A field missing from
    // both saves would slip through, hence the direct checks of the loaded slot below.
    EXPECT_EQ(Text(second), Text(first));

    EXPECT_TRUE(warnings.Messages().empty());

    ZModuleSlot* loaded = other.host.GetCell(3, 2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->bankCount, 3);
    EXPECT_EQ(loaded->GetBanks()[1]->GetAttributeText("Marker", ZString()).ToUTF8String(), "7");
    EXPECT_EQ(loaded->triggerSettings.velocitySource, ZModuleSlotTriggerSettings::kSourceLength);
    // The 100 samples come from the Limiter at (0, 0), so the loaded graph has its latency worked
    // out without a separate rebuild.
    EXPECT_EQ(other.host.GetLatency(), 100);

    // 1500 samples in blocks of 256 are five whole blocks and 220 samples over, so the length is
    // not a multiple of the block size. The outputs must match exactly, without a tolerance.
    const auto input = testsupport::Noise(2, 1500, 21);
    EXPECT_EQ(other.Run(input, 256), rig.Run(input, 256));
}

TEST_F(ZModularStoreTest, ALoadSetsUpEveryModuleOnce)
{
    // The host's set-up at the end of a load sets up its modules; they do not set themselves up before it.
    ModularRig rig, reference;
    auto& first = static_cast<testsupport::GainPlugin&>(rig.Add("Limiter", 0, 0).GetModule());
    auto& second = static_cast<testsupport::GainPlugin&>(rig.Add("Saturator", 1, 0).GetModule());
    // The same two modules without the extra OnStateLoaded, as the measure for the sound.
    reference.Add("Limiter", 0, 0);
    reference.Add("Saturator", 1, 0);
    rig.Rebuild();
    reference.Rebuild();
    // Counted after the rebuild, so that set-ups done while building the rig do not enter the
    // difference. A module that also set itself up would show +2.
    const int32_t before[2] = {first.setups, second.setups};
    rig.host.OnStateLoaded();
    EXPECT_EQ(first.setups, before[0] + 1);
    EXPECT_EQ(second.setups, before[1] + 1);
    // Set up and sounding as before.
    EXPECT_EQ(rig.host.GetLatency(), 100);
    const auto input = testsupport::Noise(2, 600, 5);
    EXPECT_EQ(rig.Run(input, 256), reference.Run(input, 256));
}

TEST_F(ZModularStoreTest, AnUnknownTypeIsReportedAndTheRestLoads)
{
    ModularRig rig;
    ASSERT_TRUE(Load(rig, "<Modracksettings><Plugins>"
                          "<Plugin X=\"0\" Y=\"0\" Name=\"Nonexistent\" FullName=\"N 1\"/>"
                          "<Plugin X=\"1\" Y=\"0\" Name=\"VolPan\" FullName=\"Volume &amp; Panorama 1\"/>"
                          "</Plugins></Modracksettings>"));
    ASSERT_EQ(warnings.Messages().size(), 1u);
    EXPECT_EQ(warnings.Messages()[0], "Module not found: Nonexistent");
    // The unknown entry comes first in the document, so this also shows that the loop over the
    // plugins goes on after a failure.
    EXPECT_EQ(rig.host.GetSlotCount(), 1);
    EXPECT_NE(rig.host.GetCell(1, 0), nullptr);
}

TEST_F(ZModularStoreTest, DuplicateInstanceNamesAreRenamed)
{
    ModularRig rig;
    ASSERT_TRUE(Load(rig, "<Modracksettings><Plugins>"
                          "<Plugin X=\"0\" Y=\"0\" Name=\"Saturator\" FullName=\"Saturator 1\"/>"
                          "<Plugin X=\"0\" Y=\"1\" Name=\"Saturator\" FullName=\"Saturator 1\"/>"
                          "</Plugins></Modracksettings>"));
    EXPECT_EQ(rig.host.GetCell(0, 0)->GetInstanceName().ToUTF8String(), "Saturator 1");
    // The slot met first keeps its name; the second finds "Saturator 1" taken and gets the next
    // number.
    EXPECT_EQ(rig.host.GetCell(0, 1)->GetInstanceName().ToUTF8String(), "Saturator 2");
}

TEST_F(ZModularStoreTest, AGraphUnderTheFirstBandLoads)
{
    ModularRig rig;
    // The Plugins node sits one level down, inside band0, and must be found there without the
    // warning that a state lacking it gives.
    ASSERT_TRUE(Load(rig, "<Modracksettings><band0><Plugins>"
                          "<Plugin X=\"2\" Y=\"3\" Name=\"Saturator\" FullName=\"Saturator 1\"/>"
                          "</Plugins></band0></Modracksettings>"));
    EXPECT_NE(rig.host.GetCell(2, 3), nullptr);
    EXPECT_TRUE(warnings.Messages().empty());
}

TEST_F(ZModularStoreTest, AStateWithoutPluginsIsIncorrect)
{
    ModularRig rig;
    rig.Add("VolPan", 0, 0);
    // The rig starts with a module and a bus switched off, so the checks at the end can tell a
    // host put back to its defaults from one left alone.
    rig.host.SetBusOutputEnabled(1, false);
    ASSERT_TRUE(Load(rig, "<Modracksettings><Something/></Modracksettings>"));
    ASSERT_EQ(warnings.Messages().size(), 1u);
    EXPECT_EQ(warnings.Messages()[0], "Modular with incorrect settings.");
    EXPECT_EQ(rig.host.GetSlotCount(), 0);
    EXPECT_TRUE(rig.host.IsBusOutputEnabled(1));
}

TEST_F(ZModularStoreTest, ASingleModuleStateIsImported)
{
    ModularRig rig;
    ASSERT_TRUE(Load(rig, "<ZSaturatorMBsettings/>"));
    // The root is a single module's settings rather than a grid; the host makes a slot for it in
    // column 0, row 1, with the type taken from the root's name.
    ZModuleSlot* slot = rig.host.GetCell(0, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetTypeId().ToUTF8String(), "Saturator");
}

TEST_F(ZModularStoreTest, ADamagedStateLoadsWhatIsValidAndReportsTheRest)
{
    ModularRig rig;
    // With 6 buses the columns run from 0 to 5, and the rows from 0 to 15. The first four entries
    // fail on X=99, Y=16, a missing Y and X=-1; the other three have valid cells but values out of
    // range.
    ASSERT_TRUE(Load(rig, "<Modracksettings><Plugins>"
                          "<Plugin X=\"99\" Y=\"0\" Name=\"VolPan\"/>"
                          "<Plugin X=\"0\" Y=\"16\" Name=\"VolPan\"/>"
                          "<Plugin X=\"0\" Name=\"VolPan\"/>"
                          "<Plugin X=\"-1\" Y=\"2\" Name=\"VolPan\"/>"
                          "<Plugin X=\"1\" Y=\"0\" Name=\"Transient\" FullName=\"Transient 1\" InputIndex0=\"99\" "
                          "InputIndex1=\"-7\" FeedbackChannel=\"20\" BankCount=\"100\" MaskIn=\"-1\" "
                          "MaskOut=\"-1\" TVOBy=\"length\" MIDIChannel=\"40\" NoteMax=\"300\"/>"
                          "<Plugin X=\"2\" Y=\"0\" Name=\"VolPan\" FullName=\"V\" BankCount=\"0\" "
                          "CurrentBank=\"7\" FeedbackChannel=\"-5\" OutputIndex0=\"50\"/>"
                          "<Plugin X=\"3\" Y=\"0\" Name=\"VolPan\" FullName=\"W\" BankCount=\"3\" "
                          "CurrentBank=\"7\" BankUpdateRoot=\"1\"/>"
                          "</Plugins></Modracksettings>"));
    EXPECT_EQ(rig.host.GetSlotCount(), 3);
    ZString message;
    ZString title;
    // Rejected entries are collected in the host's pending message, with their cells as (X, Y).
    rig.host.TakePendingMessage(message, title);
    const std::string report = message.ToUTF8String();
    EXPECT_NE(report.find("(99, 0)"), std::string::npos) << report;
    EXPECT_NE(report.find("(0, 16)"), std::string::npos) << report;
    EXPECT_NE(report.find("(-1, 2)"), std::string::npos) << report;
    // The entry without Y has no full cell to name, so it is recognised by the text of the missing
    // attribute.
    EXPECT_NE(report.find("Could not find required attribute"), std::string::npos) << report;

    ZModuleSlot& t = *rig.host.GetCell(1, 0);
    // An index out of range becomes -1 whether it was too high (99) or too low (-7); it is not
    // moved to the nearest valid one.
    EXPECT_EQ(t.inputIndex[0], -1);
    EXPECT_EQ(t.inputIndex[1], -1);
    EXPECT_EQ(t.analyserChannel, -1);
    // Counts are limited instead: 100 banks become 64, and below, channel 40 becomes 16 and note
    // 300 becomes 127.
    EXPECT_EQ(t.bankCount, 64);
    // A mask of -1 has every bit set. 63 is binary 111111, one bit for each of the rig's 6 buses,
    // and no bit above those may survive.
    EXPECT_EQ(t.maskIn & ~uint64_t(63), 0u);
    EXPECT_EQ(t.triggerSettings.velocitySource, 2);
    EXPECT_EQ(t.midiChannel, 16);
    EXPECT_EQ(t.noteMax, 127);
    ZModuleSlot& v = *rig.host.GetCell(2, 0);
    // A count of 0 is raised to 1, which leaves 0 as the one valid bank, so the current bank of 7
    // falls to 0. With 3 banks, as in the last slot, the same 7 falls to 2.
    EXPECT_EQ(v.bankCount, 1);
    EXPECT_EQ(v.currentBank, 0);
    EXPECT_EQ(v.analyserChannel, -1);
    ZModuleSlot& w = *rig.host.GetCell(3, 0);
    EXPECT_EQ(w.currentBank, 2);
    EXPECT_EQ(w.bankUpdateLevel, ZModuleSlot::kRootLevel);

    // What loaded runs.
    const auto input = testsupport::Noise(2, 500, 22);
    // The output is not compared; the run must get through without an exception.
    rig.Run(input, 128);
}

TEST_F(ZModularStoreTest, AddingOnAnOccupiedCellReplacesTheSlotAndRecordsOneUndoStep)
{
    ModularRig rig;
    rig.Add("VolPan", 0, 0);
    // Taken after the first add, so that the replacing add is measured alone. It removes one slot
    // and puts in another, yet may add just one step.
    const int32_t steps = rig.host.GetUndoHistory().GetCount();
    ZModuleSlot& slot = rig.host.AddModule(0, 0, rig.Type("Saturator"), true);
    EXPECT_EQ(rig.host.GetSlotCount(), 1);
    EXPECT_EQ(rig.host.GetCell(0, 0), &slot);
    EXPECT_EQ(rig.host.GetUndoHistory().GetCount(), steps + 1);
    const auto input = testsupport::Noise(2, 300, 23);
    const auto output = rig.Run(input, 100);
    // Half the input shows that the Saturator sounds; the replaced VolPan would pass it at full
    // level. Sample 150 lies in the second block of 100.
    EXPECT_NEAR(output[0][150], 0.5f * input[0][150], 1e-6);
}

TEST_F(ZModularStoreTest, AddingOutsideTheGridThrows)
{
    ModularRig rig;
    // Column 6 and row 16 are the first ones past the grid's edges, which catches a limit that is
    // off by one.
    EXPECT_THROW(rig.host.AddModule(6, 0, rig.Type("VolPan"), false), ZException);
    EXPECT_THROW(rig.host.AddModule(0, 16, rig.Type("VolPan"), false), ZException);
    EXPECT_EQ(rig.host.GetSlotCount(), 0);
}
}  // namespace

namespace modularstoretest
{
// A gain module that notes the level its reset sees and whether its commits only store values.
class ResetProbe : public testsupport::GainPlugin
{
public:
    // The static flag is read while the factory constructs the probe, so a test has to set it
    // before adding the module.
    ResetProbe() : GainPlugin(ZString("Reset probe")) { SetCommitsPlain(plainCommits); }
    void ResetState() override
    {
        // Noted before the base class resets, so the value is the one the reset starts from.
        seenAtReset = level.GetEffectiveValue();
        GainPlugin::ResetState();
    }
    static inline bool plainCommits = false;
    // Differs from the 2.5 the test expects, so a reset that never ran fails the check.
    double seenAtReset = -1.0;
};

ZAudioPlugin* CreateResetProbe(ZModule*) { return new ResetProbe; }
}  // namespace modularstoretest

TEST_F(ZModularStoreTest, AModuleRowCommittedOnceByItsHostReachesTheModulesResetAndRamp)
{
    // Plain commits or not, a load's set-up commits the module's rows (once, by the host, when plain) before
    // the module's reset reads them, and leaves their ramps at rest on the new value.
    for (const bool plain : {false, true})
    {
        SCOPED_TRACE(plain ? "plain commits" : "commits with effects");
        modularstoretest::ResetProbe::plainCommits = plain;
        // Replaces the factory the fixture installed under this id; the fixture's destructor
        // clears the id afterwards.
        ZModuleType::InstallFactory(ZString("Transient"), modularstoretest::CreateResetProbe);
        ModularRig rig;
        auto& probe = static_cast<modularstoretest::ResetProbe&>(rig.Add("Transient", 0, 0).GetModule());
        rig.Rebuild();
        // Builds the host's table anew, so that the module's level gets a row in it. Without that
        // row the host would have nothing to commit for the module.
        rig.host.ClearParameters();
        rig.host.RebuildParameterList(true);
        ASSERT_EQ(probe.AreCommitsPlain(), plain);
        // The level is one of the module's defined parameters, and a row of the host's table.
        const auto& defined = probe.GetDefinedParameters();
        ASSERT_NE(std::find(defined.begin(), defined.end(), &probe.level), defined.end());
        bool hostRow = false;
        for (int32_t row = 0; row < rig.host.GetParameterCount(); ++row)
            hostRow = hostRow || rig.host.GetRecord(row).parameter == &probe.level;
        ASSERT_TRUE(hostRow);
        // A loaded value not yet committed, and a ramp origin elsewhere.
        probe.level.GetValue().Set(2.5);
        // If the load left this origin in place, the first block would ramp from 0.25 to 2.5 and
        // the comparison of the sound would fail.
        probe.level.SetPreviousEffective(0.25);
        // Makes sure that 2.5 is still uncommitted; otherwise the checks after the load would hold
        // without any commit.
        ASSERT_NE(probe.level.GetEffectiveValue(), 2.5);
        rig.host.OnStateLoaded();
        EXPECT_EQ(probe.seenAtReset, 2.5);
        EXPECT_EQ(probe.level.GetEffectiveValue(), 2.5);
        EXPECT_EQ(probe.level.GetPreviousEffective(), 2.5);
        // Sounding as a module that started at that level.
        ModularRig reference;
        auto& fresh = static_cast<modularstoretest::ResetProbe&>(reference.Add("Transient", 0, 0).GetModule());
        // The value is set before the first rebuild and no other ramp origin is planted, so this
        // module has nothing to ramp from elsewhere.
        fresh.level.GetValue().Set(2.5);
        reference.Rebuild();
        reference.host.ClearParameters();
        reference.host.RebuildParameterList(true);
        reference.host.OnStateLoaded();
        const auto input = testsupport::Noise(2, 600, 7);
        EXPECT_EQ(rig.Run(input, 256), reference.Run(input, 256));
    }
    // The flag is static and the loop's last pass leaves it true, so it is put back for probes
    // built later.
    modularstoretest::ResetProbe::plainCommits = false;
}

namespace modularstoretest
{
// A gain module that counts the namings of its rows; its load throws for a "Fail" attribute and skips the
// base store (and so the list) for a "Skip" one.
class NamingProbe : public testsupport::GainPlugin
{
public:
    NamingProbe() : GainPlugin(ZString("Naming probe")) {}
    void NameParameters() override
    {
        ++namings;
        GainPlugin::NameParameters();
    }
    void Store(ZStoreContext& context) override
    {
        // Both attributes are looked at before the base store runs, so neither a failed nor a
        // skipped load has read any parameters.
        if (context.IsLoading() && context.Node().FindAttribute("Fail") != nullptr)
            throw ZException(ZString("load failed"));
        if (context.IsLoading() && context.Node().FindAttribute("Skip") != nullptr)
            return;
        GainPlugin::Store(context);
    }
    int32_t namings = 0;
};

ZAudioPlugin* CreateNamingProbe(ZModule*) { return new NamingProbe; }
}  // namespace modularstoretest

TEST_F(ZModularStoreTest, AGridLoadNamesEachModulesRowsOnceAndConnectsThemAsAnAddDoes)
{
    ZModuleType::InstallFactory(ZString("Transient"), modularstoretest::CreateNamingProbe);
    ModularRig reference;
    auto& added = static_cast<modularstoretest::NamingProbe&>(reference.Add("Transient", 0, 0).GetModule());
    // With no rows the comparisons below would pass without checking anything, and a negative
    // owner row would mean the level is not connected to one.
    ASSERT_GT(added.GetParameterCount(), 0);
    ASSERT_GE(added.level.GetOwnerRow(), 0);
    // Whether the module's load names its rows, fails (and is rolled back) or stores no list, its rows are named
    // once and left as a module added alone has them.
    ModularRig rig;
    ASSERT_TRUE(Load(rig, "<Modracksettings><Plugins>"
                          "<Plugin X=\"0\" Y=\"0\" Name=\"Transient\"><PluginSettings/></Plugin>"
                          "<Plugin X=\"1\" Y=\"0\" Name=\"Transient\"><PluginSettings Fail=\"1\"/></Plugin>"
                          "<Plugin X=\"2\" Y=\"0\" Name=\"Transient\"><PluginSettings Skip=\"1\"/></Plugin>"
                          "</Plugins></Modracksettings>"));
    // The module whose load threw keeps its slot; what is rolled back is its settings.
    ASSERT_EQ(rig.host.GetSlotCount(), 3);
    for (int32_t x = 0; x < 3; ++x)
    {
        SCOPED_TRACE(x);
        auto& probe = static_cast<modularstoretest::NamingProbe&>(rig.host.GetCell(x, 0)->GetModule());
        // A rollback that named the rows again would give 2, and a skipped list that nobody made
        // up for would give 0.
        EXPECT_EQ(probe.namings, 1);
        ASSERT_EQ(probe.GetParameterCount(), added.GetParameterCount());
        for (int32_t row = 0; row < probe.GetParameterCount(); ++row)
            EXPECT_EQ(probe.GetParameterFullName(row).ToUTF8String(), added.GetParameterFullName(row).ToUTF8String());
        EXPECT_EQ(probe.level.GetOwnerRow(), added.level.GetOwnerRow());
        EXPECT_EQ(probe.GetNamesDigest().ToUTF8String(), added.GetNamesDigest().ToUTF8String());
    }
    ZString message;
    ZString title;
    rig.host.TakePendingMessage(message, title);
    // The exception does not leave LoadState; its text reaches the user through the pending
    // message.
    EXPECT_NE(message.ToUTF8String().find("load failed"), std::string::npos) << message.ToUTF8String();
}
