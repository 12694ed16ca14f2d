// Parameter definition and state storage: keys, defaults, old key forms, round trips of every kind.
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/parameters/ZStepParameterBlock.h"

#include "platform/ZProcessor.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

using testsupport::Utf8;

namespace
{
// The order gives the list indexes: "Hall" is 0, "Room" 1 and "Plate" 2.
const char* const kModes[] = {"Hall", "Room", "Plate"};

// The context keeps a pointer to the node, so the node must outlive it.
ZStoreContext Saving(ZXMLNode& node) { return ZStoreContext{ZStoreContext::kSaving, &node}; }
ZStoreContext Loading(ZXMLNode& node, bool shortKeys = true)
{
    // With short keys the attribute is looked up as "#Size"; without them as "parameterSize", the
    // form in older documents.
    return ZStoreContext{uint8_t(shortKeys ? ZStoreContext::kShortKeys : 0), &node};
}

std::string Attribute(ZXMLNode& node, const char* key)
{
    // The fallback text makes a missing attribute look different from one that is present but
    // empty.
    return Utf8(node.GetAttributeText(ZXMLKey(ZString(key)), "<none>"));
}

// The smallest modulation that can be stored. It writes nothing while its depth is 0 and goes back
// to 0 if the attribute is missing, which lets a test tell an untouched child element from a
// filled one.
struct RecordingModulation : ZParameterModulation
{
    void Store(ZStoreContext& context) override
    {
        if (context.IsSaving() && depth != 0)
            context.node->SetAttribute(ZXMLKey("Depth"), ZVariant(depth));
        else if (!context.IsSaving())
            depth = context.node->HasAttribute(ZXMLKey("Depth")) ? context.node->GetCachedAttribute().ToDouble() : 0;
    }
    double depth = 0;
};
}

TEST(ZParameterStore, StoreKeys)
{
    ZValueParameter gain(0, 1, 0);
    gain.SetNames(nullptr, "Gain", "Gain3", "");
    // The long form keeps the whole key "Gain3". The short common form below drops the last
    // character, the instance number, and gives "#Gain".
    EXPECT_EQ(Utf8(gain.GetStoreKey(false, false)), "parameterGain3");
    EXPECT_EQ(Utf8(gain.GetStoreKey(true, true)), "#Gain");
    ZValueParameter frequency(0, 1, 0);
    frequency.SetNames(nullptr, "Freq", "Freq1", "");
    EXPECT_EQ(Utf8(frequency.GetStoreKey(true, true)), "#Freq");
    // This flag is for keys whose last character belongs to the name, so "Freq1" stays whole even
    // when the common key is asked for.
    frequency.SetFlagBits(ZParameter::kFlagKeepLastChar);
    EXPECT_EQ(Utf8(frequency.GetStoreKey(true, true)), "#Freq1");
    // The keep flag is still set here, so both settings now speak for the full key.
    frequency.SetFlags2(uint8_t(frequency.GetFlags2() & ~ZParameter::kFlags2CommonKey));
    EXPECT_EQ(Utf8(frequency.GetStoreKey(true, true)), "#Freq1");
}

// The XML key made directly is the key of the stored text, in name and hash: keys borrowed, copied, wide, long,
// and with the instance number taken off.
TEST(ZParameterStore, XMLKeyIsTheStoreKeys)
{
    const std::string longKey(120, 'k');
    struct Case
    {
        ZString key;
        bool clearCommon;
        bool keepLast;
    };
    const Case cases[] = {
        {ZString("Gain3"), false, false},
        {ZString("Gain3"), true, false},
        {ZString::FromCString("Freq12"), false, true},
        {ZString::FromCString("Freq12"), true, false},
        {ZString(u"Caf\u00e9\u0100 2"), true, false},
        {ZString(u"Caf\u00e9\u0100 2"), false, false},
        {ZString("Ab"), true, false},
        {ZString::FromCString(longKey.c_str()), true, false},
        {ZString::FromCString((longKey.substr(0, 87)).c_str()), true, false},
        {ZString::FromCString((longKey.substr(0, 88)).c_str()), true, false},
    };
    for (const Case& c : cases)
    {
        // A new parameter for each case, because the flags set below would otherwise carry over to
        // the next key.
        ZValueParameter parameter(0, 1, 0);
        parameter.SetNames(nullptr, "Name", c.key, "");
        if (c.clearCommon)
            parameter.SetFlags2(uint8_t(parameter.GetFlags2() & ~ZParameter::kFlags2CommonKey));
        if (c.keepLast)
            parameter.SetFlagBits(ZParameter::kFlagKeepLastChar);
        // All four combinations are tried for each of the ten keys, forty comparisons in all.
        for (const bool shortForm : {true, false})
            for (const bool commonKey : {true, false})
            {
                const ZString text = parameter.GetStoreKey(shortForm, commonKey);
                const ZXMLKey made = parameter.GetStoreXMLKey(shortForm, commonKey);
                EXPECT_EQ(Utf8(made.GetName().ToString()), Utf8(text)) << Utf8(c.key);
                // Name and hash are checked separately: a key with the right text but a wrong hash
                // would pass the check above.
                EXPECT_EQ(made.GetHash(), ZXMLKey(text).GetHash()) << Utf8(c.key);
            }
    }
}

TEST(ZParameterStore, SetNamesWithEmptyOrNeverStoredKeys)
{
    testsupport::TestPlugin plugin;
    ZValueParameter byName(0, 1, 0);
    // An empty key falls back to the name, so the parameter can still be stored.
    byName.SetNames(&plugin, "Size", "", "");
    EXPECT_EQ(Utf8(byName.GetKey().ToString()), "Size");
    EXPECT_EQ(byName.GetOwner(), &plugin);
    EXPECT_EQ(plugin.GetDefinedCount(), 1);
    ZValueParameter never(0, 1, 0);
    // The key "~" marks a parameter that is never stored, and SetNames clears the stored flag for
    // it.
    never.SetNames(nullptr, "", "~", "");
    EXPECT_FALSE(never.HasFlag(ZParameter::kFlagStored));
    never.SetNormalized(0.5);
    ZXMLNode node("s");
    ZStoreContext save = Saving(node);
    // Even a forced save writes nothing for such a parameter.
    never.LoadStoreState(save, true);
    EXPECT_EQ(node.GetAttributeCount(), 0);
    // A value under the bare "#" must not be mistaken for this parameter's: it keeps its 0.5
    // instead of taking 0.9.
    node.SetAttribute(ZXMLKey("#"), ZVariant(0.9));
    ZStoreContext load = Loading(node);
    never.LoadStoreState(load, false);
    EXPECT_EQ(never.GetCurrentValue(), 0.5);
}

TEST(ZParameterStore, ValueParameterWritesOnlyAwayFromTheDefault)
{
    // Range 0 to 10 with default 2; the checks below depend on these numbers.
    ZValueParameter size(0, 10, 2);
    size.InitReal(nullptr, "Size", "Size", "");
    ZXMLNode node("s");
    ZStoreContext save = Saving(node);
    size.LoadStoreState(save, false);
    EXPECT_EQ(node.GetAttributeCount(), 0);
    // The second argument forces writing, so the default 2 appears although it would normally be
    // left out.
    size.LoadStoreState(save, true);
    EXPECT_EQ(Attribute(node, "#Size"), "2");

    // A document without the attribute resets to the default; a value below the range loads as the minimum.
    size.SetNormalized(0.9);
    ZXMLNode empty("s");
    ZStoreContext load = Loading(empty);
    size.LoadStoreState(load, false);
    EXPECT_EQ(size.GetCurrentValue(), 2);
    // The current and the effective value are checked after each of these loads, since a load has
    // to set both.
    EXPECT_EQ(size.GetEffectiveValue(), 2);
    ZXMLNode low("s");
    low.SetAttribute(ZXMLKey("#Size"), ZVariant(-5.0));
    ZStoreContext loadLow = Loading(low);
    size.LoadStoreState(loadLow, false);
    EXPECT_EQ(size.GetCurrentValue(), 0);
    EXPECT_EQ(size.GetEffectiveValue(), 0);
    // Older documents use the long key form.
    ZXMLNode old("s");
    old.SetAttribute(ZXMLKey("parameterSize"), ZVariant(7.5));
    ZStoreContext loadOld = Loading(old, false);
    size.LoadStoreState(loadOld, false);
    EXPECT_EQ(size.GetCurrentValue(), 7.5);
}

TEST(ZParameterStore, StoredValuesThatAreNotNumbersLoadTheDefault)
{
    enum Expected
    {
        kDefault,
        kMinimum,
        kMaximum
    };
    // NaN has no place in the range and gives the default, whether it comes as a number or as
    // text. The infinities are ordered, so they end at the nearest limit.
    const std::pair<ZVariant, Expected> cases[] = {{ZVariant(std::numeric_limits<double>::quiet_NaN()), kDefault},
                                                   {ZVariant(ZString("nan")), kDefault},
                                                   {ZVariant(std::numeric_limits<double>::infinity()), kMaximum},
                                                   {ZVariant(-std::numeric_limits<double>::infinity()), kMinimum}};
    for (const auto& [stored, expected] : cases)
    {
        const std::string text = Utf8(stored.ToString());
        ZValueParameter value(-1, 1, 0.25);
        value.InitReal(nullptr, "Value", "Value", "");
        // Both parameters start away from their defaults; otherwise a load that skipped the
        // attribute would look like a correct one.
        value.SetNormalized(0.9);
        ZFloatPercentParameter floats;
        floats.SetNames(nullptr, "Float", "Float", "");
        floats.SetNormalized(0.9);
        ZXMLNode node("s");
        node.SetAttribute(ZXMLKey("#Value"), stored);
        node.SetAttribute(ZXMLKey("#Float"), stored);
        ZStoreContext load = Loading(node);
        value.LoadStoreState(load, false);
        floats.LoadStoreState(load, false);
        const ZBoundDouble& v = value.GetValue();
        const double wanted = expected == kDefault ? 0.25 : expected == kMinimum ? v.GetMinimum() : v.GetMaximum();
        EXPECT_EQ(value.GetCurrentValue(), wanted) << text;
        EXPECT_EQ(value.GetEffectiveValue(), wanted) << text;
        const auto& f = floats.GetValue();
        // The float parameter was built without arguments, so the expected numbers come from its
        // own bounds and not from constants in the test.
        const float wantedFloat = expected == kDefault   ? f.GetDefault()
                                  : expected == kMinimum ? f.GetMinimum()
                                                         : f.GetMaximum();
        EXPECT_EQ(f.Get(), wantedFloat) << text;
    }
}

// A load writes the number it reads, bit for bit, whatever the number held: under the denormals-are-zero mode a
// host's thread may run in, a subnormal compares equal to 0, and -0 does anywhere; the state saved next must
// carry the 0 that was loaded.
TEST(ZParameterStore, ALoadReplacesNumbersThatOnlyCompareEqual)
{
    // 10000 times the smallest subnormal is still subnormal: about 4.9e-320 as a double and
    // 1.4e-41 as a float. Both held pairs compare equal to 0 in some mode, though their bits
    // differ from those of 0.
    const std::pair<double, float> held[] = {
        {std::numeric_limits<double>::denorm_min() * 1e4, std::numeric_limits<float>::denorm_min() * 1e4f},
        {-0.0, -0.0f}};
    for (const bool flushing : {false, true})
        for (const auto& [before, beforeFloat] : held)
        {
            ZValueParameter value(-1, 1, 0.25);
            value.InitReal(nullptr, "Value", "Value", "");
            // Set on the value directly, since a position between 0 and 1 would have to be
            // converted and could miss these exact bits.
            value.GetValue().Set(before);
            ZFloatPercentParameter floats;
            floats.SetNames(nullptr, "Float", "Float", "");
            floats.GetValue().Set(beforeFloat);
            ZXMLNode node("s");
            node.SetAttribute(ZXMLKey("#Value"), ZVariant(0.0));
            node.SetAttribute(ZXMLKey("#Float"), ZVariant(0.0));
            {
                // The optional makes the scope conditional. The block ends before the checks, so
                // the mode affects the load and neither the comparisons nor the printing.
                std::optional<platform::ZFlushToZeroScope> scope;
                if (flushing)
                    scope.emplace();
                ZStoreContext load = Loading(node);
                value.LoadStoreState(load, false);
                floats.LoadStoreState(load, false);
            }
            // Compared as integers because -0.0 == 0.0 holds for floating point. Only +0 has all
            // bits clear.
            EXPECT_EQ(std::bit_cast<uint64_t>(value.GetCurrentValue()), 0u) << before << " " << flushing;
            EXPECT_EQ(std::bit_cast<uint32_t>(floats.GetValue().Get()), 0u) << before << " " << flushing;
        }
}

TEST(ZParameterStore, PresetTreesSkipParametersOutsidePresets)
{
    ZValueParameter size(0, 10, 2);
    size.InitReal(nullptr, "Size", "Size", "");
    size.SetFlagBits(ZParameter::kFlagInPresets, false);
    ZXMLNode preset("Undo");
    // The mark is set on the root while the load gets a child, so the parameter has to recognise a
    // preset from further up the tree.
    SetPresetTree(preset, true);
    ZXMLNode& child = preset.SubItem("Module");
    child.SetAttribute(ZXMLKey("#Size"), ZVariant(9.0));
    ZStoreContext load = Loading(child);
    size.LoadStoreState(load, false);
    // The stored 9 is passed over. The same node is read again below once the mark is gone, and
    // then it counts.
    EXPECT_EQ(size.GetCurrentValue(), 2);
    SetPresetTree(preset, false);
    size.LoadStoreState(load, false);
    EXPECT_EQ(size.GetCurrentValue(), 9);
}

TEST(ZParameterStore, ModulationLivesInAChildElementAndLeavesNoEmptyOne)
{
    ZValueParameter size(0, 10, 2);
    size.InitReal(nullptr, "Size", "Size", "");
    auto modulation = std::make_unique<RecordingModulation>();
    // The parameter takes ownership on the next line, so this raw pointer is valid as long as the
    // parameter lives.
    RecordingModulation* settings = modulation.get();
    size.AttachModulation(std::move(modulation));
    EXPECT_TRUE(size.HasFlag(ZParameter::kFlagModulatable));
    ZXMLNode node("s");
    ZStoreContext save = Saving(node);
    size.LoadStoreState(save, false);
    // The modulation had nothing to write, so no empty "MOD#Size" element may be left behind.
    EXPECT_EQ(node.GetChildCount(), 0);
    settings->depth = 0.5;
    size.LoadStoreState(save, false);
    ASSERT_NE(node.FindSubItem("MOD#Size"), nullptr);
    // Cleared, so that 0.5 can only come back from the node.
    settings->depth = 0;
    ZStoreContext load = Loading(node);
    size.LoadStoreState(load, false);
    EXPECT_EQ(settings->depth, 0.5);
}

TEST(ZParameterStore, ListsStoreTheirItemTextAndReadOlderForms)
{
    ZListParameter mode(kModes, 3, 0);
    // The default is index 1, "Room", so the first save writes nothing.
    mode.InitChoice(nullptr, "Mode", "Mode", "", 1);
    ZXMLNode node("s");
    ZStoreContext save = Saving(node);
    mode.LoadStoreState(save, false);
    EXPECT_EQ(node.GetAttributeCount(), 0);
    // Position 1.0 selects the last of the three items, and its text is stored instead of its
    // index.
    mode.SetNormalized(1.0);
    mode.LoadStoreState(save, false);
    EXPECT_EQ(Attribute(node, "#Mode"), "Plate");

    ZXMLNode old("s");
    // An older document may hold the text under the long key with "Enum" appended; "room" matches
    // "Room" despite the case.
    old.SetAttribute(ZXMLKey("parameterModeEnum"), ZVariant("room"));
    ZStoreContext loadOld = Loading(old, false);
    mode.LoadStoreState(loadOld, false);
    EXPECT_EQ(mode.GetIndex(), 1);
    ZXMLNode oldIndex("s");
    // It may also hold the index as a number under the plain long key.
    oldIndex.SetAttribute(ZXMLKey("parameterMode"), ZVariant(2));
    ZStoreContext loadIndex = Loading(oldIndex, false);
    mode.LoadStoreState(loadIndex, false);
    EXPECT_EQ(mode.GetIndex(), 2);
    ZXMLNode unknown("s");
    // A text that matches no item selects index 0, not the default index 1.
    unknown.SetAttribute(ZXMLKey("#Mode"), ZVariant("Cathedral"));
    ZStoreContext loadUnknown = Loading(unknown);
    mode.LoadStoreState(loadUnknown, false);
    EXPECT_EQ(mode.GetIndex(), 0);
}

TEST(ZParameterStore, InitChoiceKeepsTheUnclampedDefaultIndex)
{
    ZListParameter mode(kModes, 3, 0);
    // Index 7 is past the three items: the selected index is held at 2, but the default keeps the
    // 7 it was given.
    mode.InitChoice(nullptr, "Mode", "Mode", "", 7);
    EXPECT_EQ(mode.GetIndex(), 2);
    EXPECT_EQ(mode.GetValue().GetDefault(), 7);
    EXPECT_TRUE(mode.HasFlag(ZParameter::kFlagImmediate));
    EXPECT_TRUE(mode.GetValue().StoresByText());
}

TEST(ZParameterStore, EveryKindRoundTrips)
{
    // Two sets are built alike, one to save and one to load, so whatever the second ends up with
    // beyond its defaults came from the document.
    struct Set
    {
        Set()
        {
            value.InitReal(nullptr, "Value", "Value", "");
            time.InitTime(nullptr, "Time", "Time", "");
            frequency.InitLogFrequency(nullptr, "Frequency", "Freq", "");
            gain.InitReal(nullptr, "Gain", "Gain", "");
            integer.SetNames(nullptr, "Integer", "Int", "");
            power.SetNames(nullptr, "Power", "Pow", "");
            list.InitChoice(nullptr, "List", "List", "", 0);
            toggle.InitSwitch(nullptr, "Switch", "Switch", "", false, 0, false);
            panel.InitPanelSwitch(nullptr, "Panel", "Panel", "", false, false);
            tab.SetNames(nullptr, "Tab", "Tab", "");
            floats.SetNames(nullptr, "Float", "Float", "");
        }
        void StoreAll(ZStoreContext& context)
        {
            // One list serves both directions, so a parameter added here is both saved and loaded.
            // The attribute count below then has to grow as well.
            for (ZParameter* p : std::initializer_list<ZParameter*>{&value, &time, &frequency, &gain, &integer, &power,
                                                                    &list, &toggle, &panel, &tab, &floats})
                p->LoadStoreState(context, false);
        }
        ZValueParameter value{-1, 1, 0};
        ZTimeOffParameter time;
        ZFrequencyParameter frequency{std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(1000.0), 20, 20000),
                                      true};
        ZGainParameter gain{std::make_unique<ZBoundGain>(ZValueBinding<double>(1.0), 0, 2)};
        ZIntegerParameter integer{std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(0), -5, 5)};
        ZPowerOfTwoParameter power{std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(5), 5, 15)};
        ZListParameter list{kModes, 3, 0};
        ZSwitchParameter toggle;
        ZPanelParameter panel;
        ZTabParameter tab;
        ZFloatPercentParameter floats;
    };
    Set a;
    // Each parameter leaves its default here; one left at the default would write no attribute and
    // its round trip would go untested.
    a.value.SetNormalized(0.123456789);
    a.time.SetNormalized(0.3);
    a.frequency.SetNormalized(0.77);
    a.gain.SetNormalized(0.9);
    a.integer.SetNormalized(0.2);
    a.power.SetNormalized(1);
    a.list.SetNormalized(1);
    a.toggle.SetNormalized(1);
    a.panel.SetNormalized(1);
    a.tab.SetSelectedTab(3);
    a.floats.SetNormalized(0.1);
    ZXMLNode node("s");
    ZStoreContext save = Saving(node);
    a.StoreAll(save);
    // Eleven parameters with one attribute each.
    EXPECT_EQ(node.GetAttributeCount(), 11);
    // A tab group appends "Tab" to its key, so the key "Tab" becomes "#TabTab".
    EXPECT_EQ(Attribute(node, "#TabTab"), "3");

    Set b;
    ZStoreContext load = Loading(node);
    b.StoreAll(load);
    EXPECT_EQ(b.value.GetCurrentValue(), a.value.GetCurrentValue());
    // The effective value must follow the load as well, so it is compared with the saved current
    // value.
    EXPECT_EQ(b.value.GetEffectiveValue(), a.value.GetCurrentValue());
    EXPECT_EQ(b.time.GetCurrentValue(), a.time.GetCurrentValue());
    // The logarithmic frequency is allowed a tiny rounding error; the other kinds must come back
    // exactly.
    EXPECT_NEAR(b.frequency.GetCurrentValue(), a.frequency.GetCurrentValue(), 1e-9);
    EXPECT_EQ(b.gain.GetCurrentValue(), a.gain.GetCurrentValue());
    EXPECT_EQ(b.integer.GetCurrentValue(), a.integer.GetCurrentValue());
    // Position 1 is the top of the range 5 to 15.
    EXPECT_EQ(b.power.GetCurrentValue(), 15);
    EXPECT_EQ(b.list.GetIndex(), 2);
    EXPECT_TRUE(b.toggle.GetState());
    EXPECT_TRUE(b.panel.GetState());
    EXPECT_EQ(b.tab.GetSelectedTab(), 3);
    EXPECT_EQ(b.floats.GetValue().Get(), 0.1f);

    // Saving the loaded set gives the same document.
    ZXMLNode again("s");
    ZStoreContext saveAgain = Saving(again);
    b.StoreAll(saveAgain);
    // Compares whole documents, so a value that shifted on the way, or an attribute lost or added,
    // would show here.
    EXPECT_EQ(again.Compare(node), 0);
}

TEST(ZParameterStore, PanelsStoreTheirCollapsedState)
{
    ZPanelParameter panel;
    panel.InitPanel(nullptr, "Early", "Early", "", false);
    EXPECT_TRUE(panel.HasFlag(ZParameter::kFlagHeader));
    EXPECT_EQ(panel.displayStyle, 2);
    // The collapsible bit is added to the style bits already there; assigning it alone would drop
    // what InitPanel set.
    panel.SetPanelStyle(uint8_t(panel.GetPanelStyle() | ZPanelParameter::kStyleCollapsible));
    panel.SetCollapsed(true);
    ZXMLNode node("s");
    ZStoreContext save = Saving(node);
    panel.LoadStoreState(save, false);
    // The collapsed state has its own attribute, the panel's key with "Collapsed" appended.
    EXPECT_EQ(Attribute(node, "#EarlyCollapsed"), "1");
    // Opened again, so the collapsed state at the end must come from the node.
    panel.SetCollapsed(false);
    ZStoreContext load = Loading(node);
    panel.LoadStoreState(load, false);
    EXPECT_TRUE(panel.IsCollapsed());
}

TEST(ZParameterStore, TabGroupsWithoutKeyAreNeverStored)
{
    ZTabParameter tabs;
    tabs.RegisterWithoutKey(nullptr, "Tabs");
    // The mask compares the lower six bits and leaves the top two out of the check.
    EXPECT_EQ(tabs.GetTabStyle() & 0x3F, 0x3A);
    EXPECT_EQ(tabs.GetOption(), 4);
    tabs.SetSelectedTab(2);
    ZXMLNode node("s");
    ZStoreContext save = Saving(node);
    // The selection is 2 and the save is forced, two reasons to write, yet nothing appears without
    // a key.
    tabs.LoadStoreState(save, true);
    EXPECT_EQ(node.GetAttributeCount(), 0);
    ZTabParameter keyed;
    keyed.SetNames(nullptr, "Pages", "Pages", "");
    // With a key, tab 0 counts as the default: it is left out of an ordinary save and written by
    // the forced one below.
    keyed.LoadStoreState(save, false);
    EXPECT_EQ(node.GetAttributeCount(), 0);
    keyed.LoadStoreState(save, true);
    EXPECT_EQ(Attribute(node, "#PagesTab"), "0");
}

TEST(ZParameterStore, RootStoreWritesTheShortKeyMarker)
{
    testsupport::TestPlugin plugin;
    ZValueParameter size(0, 10, 2);
    size.InitReal(&plugin, "Size", "Size", "");
    ZValueParameter hidden(0, 10, 2);
    hidden.InitReal(&plugin, "Hidden", "~", "");
    size.SetNormalized(0.5);
    ZXMLNode node("Test");
    ZStoreContext save = Saving(node);
    plugin.Store(save);
    // The marker tells a later load that the keys in this document have the short form.
    EXPECT_EQ(Attribute(node, "#"), "1");
    EXPECT_EQ(Attribute(node, "#Size"), "5");
    // The marker and "#Size" are all there is; the parameter with key "~" adds nothing.
    EXPECT_EQ(node.GetAttributeCount(), 2);
    size.SetNormalized(0);
    // The context carries no flag for short keys, so "#Size" is found because the store reads the
    // marker from the node.
    ZStoreContext load{0, &node};
    plugin.Store(load);
    EXPECT_EQ(size.GetCurrentValue(), 5);
}

TEST(ZParameterStore, ASwitchStoresItsStateOnlyWhereItDiffersOrIsForced)
{
    ZSwitchParameter toggle;
    toggle.InitSwitch(nullptr, "Switch", "Switch", "", false, 0, false);
    ZXMLNode plain("s");
    ZStoreContext save = Saving(plain);
    toggle.LoadStoreState(save, false);
    EXPECT_EQ(plain.GetAttributeCount(), 0);  // the default
    // The forced save writes the default state as "0".
    toggle.LoadStoreState(save, true);
    EXPECT_EQ(Attribute(plain, "#Switch"), "0");
    toggle.SetNormalized(1);
    ZXMLNode on("s");
    ZStoreContext saveOn = Saving(on);
    toggle.LoadStoreState(saveOn, false);
    EXPECT_EQ(Attribute(on, "#Switch"), "1");

    // A node without the attribute loads the default.
    ZSwitchParameter loaded;
    loaded.InitSwitch(nullptr, "Switch", "Switch", "", true, 0, false);
    // The default is on, so the switch is turned off first to make the reset visible.
    loaded.SetNormalized(0);
    ZXMLNode empty("s");
    ZStoreContext loadEmpty = Loading(empty);
    loaded.LoadStoreState(loadEmpty, false);
    EXPECT_TRUE(loaded.GetState());
    // A load that alters the state also marks the switch as changed.
    EXPECT_TRUE(loaded.HasChanged());

    // Older documents: the long key, and the short one is not read then.
    ZXMLNode old("s");
    // The long form is in force, so this 1 is ignored. The attribute counts as missing, and the
    // switch, on until now, falls back to off.
    old.SetAttribute(ZXMLKey("#Switch"), ZVariant(int32_t(1)));
    ZStoreContext loadOld = Loading(old, false);
    toggle.LoadStoreState(loadOld, false);
    EXPECT_FALSE(toggle.GetState());
    // Both forms are now present, and the long one is read.
    old.SetAttribute(ZXMLKey("parameterSwitch"), ZVariant(int32_t(1)));
    toggle.LoadStoreState(loadOld, false);
    EXPECT_TRUE(toggle.GetState());

    // Outside presets: a preset tree is neither read nor written, an ordinary state tree is.
    loaded.SetFlagBits(ZParameter::kFlagInPresets, false);
    ZXMLNode preset("Preset");
    SetPresetTree(preset, true);
    ZXMLNode& child = preset.SubItem("Module");
    // The child holds 0 while the switch is on, so reading it would turn the switch off.
    child.SetAttribute(ZXMLKey("#Switch"), ZVariant(int32_t(0)));
    ZStoreContext loadPreset = Loading(child);
    loaded.LoadStoreState(loadPreset, false);
    EXPECT_TRUE(loaded.GetState());
    ZStoreContext savePreset = Saving(child);
    // Even a forced save leaves the preset alone: writing would have replaced the 0 with a 1.
    loaded.LoadStoreState(savePreset, true);
    EXPECT_EQ(Attribute(child, "#Switch"), "0");
    // With the mark removed, the same context and node are read as an ordinary state, and the 0
    // takes effect.
    SetPresetTree(preset, false);
    loaded.LoadStoreState(loadPreset, false);
    EXPECT_FALSE(loaded.GetState());
}
