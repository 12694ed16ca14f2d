// The modulation settings in their "MOD" element: sparse keys, slots and sources by modulator name, per-source
// transformation switches, counts held in range, byte-for-byte round trips, and damaged documents.
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/parameters/ZModulationSettings.h"
#include "library/params/parameters/ZModulationSourceBank.h"
#include "tests/io/xml/ZXMLTextTestSupport.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace modstoretest
{
// A modulator with nothing to render. The store tests need an object behind each name in the bank
// but look at names and indexes alone, so one instance can stand behind all four names.
class Constant : public ZModulator
{
public:
    bool IsConstantForBlock(ZProcessContext&, void*, int32_t) override { return true; }
    double GetBlockValue(ZProcessContext&, void*, const ZParameter*, int32_t, bool) override { return 0.5; }
    void RenderBlock(ZProcessContext&, void*, const ZParameter*, float*, int32_t) override {}
};

// Points as attributes: a stand-in for the graph editors' curve store.
void StoreCurve(ZEnvelope& envelope, const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        // Saving writes the number of points as "n" and their heights as "y0", "y1" and so on. The
        // horizontal positions are not written, so a curve survives the trip only if its points
        // are evenly spaced from 0 to 1.
        node.SetAttribute(ZXMLKey("n"), ZVariant(envelope.GetPointCount()));
        for (int32_t i = 0; i < envelope.GetPointCount(); ++i)
            node.SetAttribute(ZXMLKey(ZString("y") + ZString::FromInteger(i)), ZVariant(envelope.GetPoint(i).y));
        return;
    }
    // A missing "n" counts as 0 and any other number is held in 0..8, so a damaged document cannot
    // drive the loop below. GetCachedAttribute reads what the HasAttribute call just before it
    // found, so the two must stay in this order.
    const int32_t n = node.HasAttribute(ZXMLKey("n")) ? std::clamp(node.GetCachedAttribute().ToInt32(), 0, 8) : 0;
    envelope.ClearPoints();
    for (int32_t i = 0; i < n; ++i)
    {
        // Positions are rebuilt evenly: n = 3 gives 0, 0.5 and 1. A single point sits at 0, which
        // also avoids dividing by n - 1 = 0.
        auto* p = new ZEnvelopePoint(n > 1 ? double(i) / (n - 1) : 0.0, 0.0, 0.0);
        if (node.HasAttribute(ZXMLKey(ZString("y") + ZString::FromInteger(i))))
            p->y = node.GetCachedAttribute().ToDouble();
        envelope.AddPoint(p);
    }
    envelope.AdvanceChangeCounter();
}

// The node is made before parsing, so a returned pointer is never null. An exception from the
// parser passes through to the caller and frees the node on its way.
std::unique_ptr<ZXMLNode> ParseText(const std::string& text)
{
    auto node = std::make_unique<ZXMLNode>();
    xmltext::Parse(*node, text);
    return node;
}

// One parameter "Gain" with its settings and a bank of four names. The order of the names fixes
// the source indexes used throughout the tests: "LFO 1" is 0, "Env 1" is 1, "Pitch" is 2 and
// "Velocity" is 3.
struct Rig
{
    Rig()
    {
        gain.InitReal(&plugin, "Gain", "Gain", "");
        for (const char* name : {"LFO 1", "Env 1", "Pitch", "Velocity"})
            bank.Add(&constant, ZString(name));
        // The curve store is one static hook for all settings objects. It has to be set before the
        // first save or load with a curve, and the destructor clears it again, so two rigs must
        // not overlap in time.
        ZModulationSettings::envelopeStore = &StoreCurve;
    }
    ~Rig() { ZModulationSettings::envelopeStore = nullptr; }
    // Ensure creates the settings on the first call and returns the same object afterwards, so a
    // reference a test took earlier still shows what a later Load changed.
    ZModulationSettings& Settings() { return EnsureModulatorOutput(gain, &bank); }
    std::string Save()
    {
        // Each save starts from a new element, so attributes of an earlier save cannot linger in
        // the text.
        ZXMLNode node("MOD");
        ZStoreContext save{ZStoreContext::kSaving, &node};
        Settings().Store(save);
        return xmltext::Save(node, false, true);
    }
    void Load(const std::string& text)
    {
        std::unique_ptr<ZXMLNode> node = ParseText(text);
        // A failed ASSERT leaves this function alone, not the calling test, which then goes on
        // with unchanged settings.
        ASSERT_NE(node, nullptr);
        ZStoreContext load{0, node.get()};
        Settings().Store(load);
    }

    // Members are destroyed in reverse order: the bank goes before the modulator it was given, and
    // the parameter before the plugin it was defined with.
    testsupport::TestPlugin plugin;
    ZValueParameter gain{0, 1, 0.5};
    Constant constant;
    ZModulationSourceBank bank;
};

std::string Body(const std::string& text)
{
    // Drops whatever precedes the element, so exact comparisons cover the settings alone. Text
    // without the element comes back whole and shows up in the failure message.
    const size_t from = text.find("<MOD");
    return from == std::string::npos ? text : text.substr(from);
}
}  // namespace modstoretest

using StoreRig = modstoretest::Rig;

TEST(ZModulationSettingsStore, FreshObjectWritesAnEmptyElementAndLoadsBack)
{
    StoreRig rig;
    EXPECT_EQ(modstoretest::Body(rig.Save()), "<MOD/>\n");
    ZModulationSettings& s = rig.Settings();
    // Three fields leave their defaults and exactly three attributes appear. The domain is written
    // by name, not as its number 1.
    s.enabled = false;
    s.circular = true;
    s.domain = 1;
    EXPECT_EQ(modstoretest::Body(rig.Save()), "<MOD Enabled=\"0\" Circular=\"1\" Domain=\"Linear frequency\"/>\n");
    // An attribute that is absent sets its field back to the default; it does not leave the
    // current value standing.
    rig.Load("<MOD/>");
    EXPECT_TRUE(s.enabled);
    EXPECT_FALSE(s.circular);
    EXPECT_EQ(s.domain, 0);
    // Domain names match without regard to case. Depth 7 lies above its range and becomes 1,
    // Analog -3 lies below and becomes 0.
    rig.Load("<MOD Domain=\"LINEAR FREQUENCY\" Depth=\"7\" Analog=\"-3\"/>");
    EXPECT_EQ(s.domain, 1);
    EXPECT_DOUBLE_EQ(s.GetParameters().depth.GetEffectiveValue(), 1.0);
    EXPECT_DOUBLE_EQ(s.GetParameters().analogDrift.GetEffectiveValue(), 0.0);
}

TEST(ZModulationSettingsStore, SlotSourcesAreWrittenSparselyAndReadByName)
{
    StoreRig rig;
    ZModulationSettings& s = rig.Settings();
    // The count says how many slots are in use, slotCounts how many sources each of them uses.
    // Both have to be set, or the sources below would lie outside the stored part.
    s.count = 1;
    s.slotCounts[0] = 2;
    ZModulationSlot& slot = s.GetParameters().slots[0];
    slot.sources[0].sourceIndex = 0;
    slot.sources[1].sourceIndex = 2;
    slot.sources[1].operation = 3;
    slot.sources[1].invert = true;
    slot.sources[1].amount.GetValue().Set(0.5);
    const std::string text = rig.Save();
    // Attribute names end in the index of the source. Source 0 has default amount, operation and
    // inversion, so its name alone is written; source 1 differs in all three, and its operation 3
    // is written as "Max".
    EXPECT_NE(text.find("<R0 Count=\"2\" src0=\"LFO 1\" src1=\"Pitch\" x1=\"0.5\" op1=\"Max\" invert1=\"1\"/>"),
              std::string::npos)
        << text;
    // Loading back into a changed object gives the same bytes.
    slot.sources[1].operation = 0;
    slot.sources[0].sourceIndex = 3;
    rig.Load(text);
    EXPECT_EQ(rig.Save(), text);
    struct Case
    {
        const char* attributes;
        int32_t index;
        int32_t operation;
    };
    // Names match without regard to case, and "Note velocity" and "Note pitch" are taken as
    // "Velocity" and "Pitch". An unknown operation such as "Divide" becomes 0, even though the
    // case before it left 4 in the same source.
    const Case cases[] = {
        {"src0=\"pitch\" op0=\"MAX\"", 2, 3},
        {"src0=\"Note velocity\" op0=\"min\"", 3, 4},
        {"src0=\"Note pitch\" op0=\"Divide\"", 2, 0},
        {"op0=\"Sub\"", 1, 2},  // no name: "Env 1"
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        rig.Load(std::string("<MOD Count=\"1\"><R0 Count=\"1\" ") + c.attributes + "/></MOD>");
        EXPECT_EQ(slot.sources[0].sourceIndex, c.index);
        EXPECT_EQ(slot.sources[0].operation, c.operation);
    }
}

TEST(ZModulationSettingsStore, UnknownSourceNameIsNoSourceAndIsReported)
{
    StoreRig rig;
    ZModulationSettings& s = rig.Settings();
    // Emptied first, so that whatever is found below was reported by this load.
    rig.plugin.GetReplacementLog() = ZString();
    rig.Load("<MOD Count=\"1\"><R0 Count=\"2\" src0=\"Nothing here\" src1=\"LFO 1\"/></MOD>");
    // -1 means no source. One unknown name does not stop the rest: "LFO 1" beside it still
    // resolves to index 0.
    EXPECT_EQ(s.GetParameters().slots[0].sources[0].sourceIndex, -1);
    EXPECT_EQ(s.GetParameters().slots[0].sources[1].sourceIndex, 0);
    const std::string log = rig.plugin.GetReplacementLog().ToUTF8String();
    EXPECT_NE(log.find("Nothing here"), std::string::npos) << log;
    EXPECT_NE(log.find("Gain"), std::string::npos) << log;
    // Without a modulator named "Env 1", a source without a name is none too (and nothing is reported).
    ZModulationSourceBank empty;
    testsupport::TestPlugin plugin;
    ZValueParameter other{0, 1, 0.5};
    other.InitReal(&plugin, "Other", "Other", "");
    ZModulationSettings& t = EnsureModulatorOutput(other, &empty);
    std::unique_ptr<ZXMLNode> node = modstoretest::ParseText("<MOD Count=\"1\"><R0 Count=\"1\"/></MOD>");
    ZStoreContext load{0, node.get()};
    t.Store(load);
    EXPECT_EQ(t.GetParameters().slots[0].sources[0].sourceIndex, -1);
    EXPECT_TRUE(plugin.GetReplacementLog().IsEmpty());
}

TEST(ZModulationSettingsStore, EachSourceKeepsItsTransformationSwitch)
{
    StoreRig rig;
    ZModulationSettings& s = rig.Settings();
    s.count = 1;
    s.slotCounts[0] = 3;
    ZModulationSlot& slot = s.GetParameters().slots[0];
    // The three sources cover the possible cases: a curve switched on, a curve switched off, and
    // no curve.
    for (int32_t j = 0; j < 3; ++j)
        slot.sources[j].sourceIndex = j;
    slot.sources[0].EnsureTransformation();
    slot.sources[1].EnsureTransformation();
    slot.sources[0].transformationEnabled = true;
    slot.sources[1].transformationEnabled = false;
    slot.sources[0].transformation->GetPoint(1).y = -0.5;
    const std::string text = rig.Save();
    // Source 0 uses the plain name "Enabled"; from source 1 on the index is appended.
    EXPECT_NE(text.find("Enabled=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("Enabled1=\"0\""), std::string::npos) << text;
    // Both switches are turned round and one curve is removed, so the load has to restore the
    // switches and create the curve anew.
    slot.sources[0].transformationEnabled = false;
    slot.sources[1].transformationEnabled = true;
    slot.sources[1].transformation.reset();
    rig.Load(text);
    EXPECT_TRUE(slot.sources[0].transformationEnabled);
    EXPECT_FALSE(slot.sources[1].transformationEnabled);
    ASSERT_NE(slot.sources[1].transformation, nullptr);
    EXPECT_DOUBLE_EQ(slot.sources[0].transformation->GetPoint(1).y, -0.5);
    EXPECT_EQ(slot.sources[2].transformation, nullptr);
    EXPECT_EQ(rig.Save(), text);
    // A state with the slot's switch alone (as older ones are) turns on every source with a curve.
    rig.Load("<MOD Count=\"1\"><R0 Count=\"2\" Enabled=\"true\"><Transformation0 n=\"2\" y1=\"1\"/>"
             "<Transformation1 n=\"2\" y1=\"1\"/></R0></MOD>");
    EXPECT_TRUE(slot.sources[0].transformationEnabled);
    EXPECT_TRUE(slot.sources[1].transformationEnabled);
    // A curve with its switch off, alone in the slot, writes no switch and loads off.
    rig.Load("<MOD Count=\"1\"><R0 Count=\"1\"><Transformation0 n=\"2\" y1=\"1\"/></R0></MOD>");
    EXPECT_FALSE(slot.sources[0].transformationEnabled);
    // The search would also hit "Enabled1" and "TransformationEnabled", so none of these switches
    // may be in the text.
    EXPECT_EQ(rig.Save().find("Enabled"), std::string::npos);
}

TEST(ZModulationSettingsStore, StoredCountsAreHeldInRangeAndEmptySourcesReset)
{
    StoreRig rig;
    ZModulationSettings& s = rig.Settings();
    s.count = 2;
    for (int32_t i = 0; i < 2; ++i)
    {
        s.slotCounts[i] = 4;
        // All four sources of both slots are filled, so anything the load fails to reset stays
        // visible.
        for (ZModulationSource& source : s.GetParameters().slots[i].sources)
        {
            source.sourceIndex = 1;
            source.amount.GetValue().Set(0.25);
            source.EnsureTransformation();
        }
    }
    // Counts are held in 0..4: 9 becomes 4, -3 becomes 0 and 40 becomes 4.
    rig.Load("<MOD Count=\"9\"><R0 Count=\"-3\"/><R1 Count=\"1\" src0=\"LFO 1\"/><R2 Count=\"40\"/></MOD>");
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.slotCounts[0], 0);
    EXPECT_EQ(s.slotCounts[1], 1);
    EXPECT_EQ(s.slotCounts[2], 4);
    // Sources past the slot's count of 1 go back to no source, amount 1 and no curve. Inside the
    // count, a source without a name would have become "Env 1" instead.
    for (int32_t j = 1; j < 4; ++j)
    {
        const ZModulationSource& source = s.GetParameters().slots[1].sources[j];
        EXPECT_EQ(source.sourceIndex, -1);
        EXPECT_DOUBLE_EQ(source.amount.GetValue().Get(), 1.0);
        EXPECT_EQ(source.transformation, nullptr);
    }
    // Every count the state can hold round-trips.
    const std::string text = rig.Save();
    rig.Load(text);
    EXPECT_EQ(rig.Save(), text);
    // Without "TransformationEnabled" the output transformation is the straight line and off.
    s.transformationEnabled = true;
    s.GetTransformation().GetPoint(1).y = 0.2;
    rig.Load("<MOD/>");
    EXPECT_FALSE(s.transformationEnabled);
    ASSERT_EQ(s.GetTransformation().GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(s.GetTransformation().GetPoint(1).y, 1.0);
}

TEST(ZModulationSettingsStore, DamagedDocumentsLoadOrFailWithoutHarm)
{
    StoreRig rig;
    ZModulationSettings& s = rig.Settings();
    s.count = 2;
    s.slotCounts[0] = 2;
    s.slotCounts[1] = 1;
    s.GetParameters().slots[0].sources[0].sourceIndex = 0;
    s.GetParameters().slots[0].sources[1].sourceIndex = 3;
    s.GetParameters().slots[1].sources[0].sourceIndex = 2;
    s.GetParameters().slots[0].sources[1].EnsureTransformation();
    s.transformationEnabled = true;
    s.GetParameters().depth.GetValue().Set(0.5);
    const std::string text = modstoretest::Body(rig.Save());
    // The fixed seed makes each run damage the text in the same way, so a failure can be repeated.
    std::mt19937 random(7);
    for (size_t k = 0; k < 400; ++k)
    {
        // While k is below the text length, the document is cut after k characters, starting with
        // an empty one. After that, one character is replaced by a code from 32 to 121. Damage is
        // always done to the intact text and does not add up.
        std::string damaged = k < text.size() ? text.substr(0, k) : text;
        if (k >= text.size())
            damaged[random() % damaged.size()] = char(32 + random() % 90);
        // Taken anew in each round, because earlier rounds that did load have changed the
        // settings.
        const std::string before = rig.Save();
        std::unique_ptr<ZXMLNode> node;
        try
        {
            node = modstoretest::ParseText(damaged);
        }
        catch (const ZException& e)
        {
            // The document itself is refused with its reason: nothing reaches the settings.
            EXPECT_FALSE(e.GetMessage().IsEmpty());
            EXPECT_EQ(rig.Save(), before);
            continue;
        }
        if (node == nullptr)
            continue;
        ZStoreContext load{0, node.get()};
        s.Store(load);
        // Whatever loaded lies inside the object's bounds and saves and loads to the same bytes.
        EXPECT_GE(s.count, 0);
        EXPECT_LE(s.count, 4);
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_GE(s.slotCounts[i], 0);
            EXPECT_LE(s.slotCounts[i], 4);
        }
        // The loaded state need not match the damaged text, so the check is between two saves:
        // what the settings write must load and be written again unchanged.
        const std::string again = rig.Save();
        rig.Load(modstoretest::Body(again));
        EXPECT_EQ(rig.Save(), again) << damaged;
    }
}

TEST(ZModulationSettingsStore, TravelsWithItsParametersState)
{
    StoreRig rig;
    rig.plugin.AddParameter(&rig.gain, ZString());
    ZModulationSettings& s = rig.Settings();
    s.count = 1;
    s.slotCounts[0] = 1;
    s.GetParameters().slots[0].sources[0].sourceIndex = 2;
    ZXMLNode root("State");
    ZStoreContext save{ZStoreContext::kSaving, &root};
    rig.gain.LoadStoreState(save, false);
    // "MOD" and the parameter's store key; the element goes through the XML text form and back.
    ASSERT_NE(root.FindSubItem(ZString("MOD#Gain")), nullptr) << xmltext::Save(root, false, true);
    const std::string text = xmltext::Save(root, false, true);
    // Cleared after saving, so the values expected at the end can come from the parsed text alone.
    s.count = 0;
    s.GetParameters().slots[0].sources[0].sourceIndex = -1;
    std::unique_ptr<ZXMLNode> parsed = modstoretest::ParseText(text);
    // No flag for short keys is given, yet the element is expected to be found under its short
    // name "MOD#Gain".
    ZStoreContext load{0, parsed.get()};
    rig.gain.LoadStoreState(load, false);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.GetParameters().slots[0].sources[0].sourceIndex, 2);
}
