/*
 * Checks what a multiparameter shows to the plug-in around it: names, help text, step counts,
 * choice lists, popup editors and its rows in the parameter table. Tests of a single
 * multiparameter use Rig, whose host is not registered anywhere. Registration tests use
 * NamingPlugin, where RebuildParameterList calls NameParameters and this hands the host's
 * parameters to the table. Names, numbering and exposure settings must therefore be set before the
 * rebuild, and rows are looked up after it.
 */
#include "library/core/threads/ZLock.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/plugin/config/ZPluginConfiguration.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "library/runtime/ZResourceRegistry.h"
#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::AddLink;
using testsupport::TargetPlugin;

namespace
{
std::string Utf8(const ZString& s) { return s.ToUTF8String(); }

// The host keeps to the plug-in it is given, so the plug-in is declared first: it is built before
// the host and destroyed after it.
struct Rig
{
    explicit Rig(int32_t count = 2, int32_t targets = 4) : plugin(targets), host(&plugin)
    {
        host.CreateMultiParameters(count);
    }
    ZMultiParameter& mp(int32_t i = 0) { return host.Get(i); }
    TargetPlugin plugin;
    ZMultiParameterHost host;
};

// Records which popup editor a value asked for.
class RecordingFactory : public ZPopupEditorFactory
{
public:
    // No editor is built. The null result is enough, since the tests only look at which call was
    // made last.
    ZParameterView* CreateTempoSyncEditor(ZParameterView*, ZBoundValue&) override
    {
        last = "sync";
        return nullptr;
    }
    ZParameterView* CreateNoteFrequencyEditor(ZParameterView*, ZBoundValue&, double minimumHz,
                                              double maximumHz) override
    {
        last = "note " + std::to_string(int(minimumHz)) + ".." + std::to_string(int(maximumHz));
        return nullptr;
    }
    ZParameterView* CreatePianoEditor(ZParameterView*, ZBoundValue&) override
    {
        last = "piano";
        return nullptr;
    }
    std::string last;
};

// A plug-in whose parameter table is filled by a multiparameter host.
class NamingPlugin : public TargetPlugin
{
public:
    NamingPlugin() : TargetPlugin(0), host(this) { host.CreateMultiParameters(2); }
    // The host is destroyed before the base class that owns the table, so its parameters are taken
    // out of the table while they still exist.
    ~NamingPlugin() override { ClearParameters(); }
    void NameParameters() override { host.RegisterParameters(*this); }
    ZMultiParameterHost host;
};

std::vector<std::string> RowNames(ZAudioPluginBase& plugin)
{
    std::vector<std::string> names;
    for (int32_t row = 0; row < plugin.GetParameterCount(); ++row)
        names.push_back(Utf8(plugin.GetParameterFullName(row)));
    return names;
}
}

TEST(ZMultiParameterInterface, DisplayNamesShortAndLong)
{
    Rig rig;
    ZMultiParameterValue& value = rig.mp().GetValueParameter();
    EXPECT_FALSE(value.HasCustomName());
    EXPECT_EQ(Utf8(value.GetDisplayName(true)), "");
    rig.mp().Name = "Drive";
    rig.mp().Group = "Amp";
    EXPECT_TRUE(value.HasCustomName());
    EXPECT_EQ(Utf8(value.GetDisplayName(true)), "Amp -> Drive");
    EXPECT_EQ(Utf8(value.GetDisplayName(false)), "Drive (Amp)");
    rig.mp().Group = "";
    EXPECT_EQ(Utf8(value.GetDisplayName(true)), "Drive");
    EXPECT_EQ(Utf8(value.GetDisplayName(false)), "Drive");
    // A leading '*' suppresses the short name, while the long one still shows the text unchanged.
    rig.mp().Name = "*Drive";
    EXPECT_EQ(Utf8(value.GetDisplayName(false)), "");
    EXPECT_EQ(Utf8(value.GetDisplayName(true)), "*Drive");
}

TEST(ZMultiParameterInterface, HostSeesTheDisplayNameOfANamedMultiParameter)
{
    NamingPlugin plugin;
    plugin.host.Get(1).Name = "Size";
    plugin.host.Get(1).Group = "Room";
    // The rebuild comes after the naming so that the table is filled with the names in place.
    plugin.RebuildParameterList(false);
    const int32_t first = plugin.IndexOfParameter(&plugin.host.Get(0).GetValueParameter());
    const int32_t second = plugin.IndexOfParameter(&plugin.host.Get(1).GetValueParameter());
    // A multiparameter without a name of its own falls back to its numbered name.
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(first, false)), "Param 1");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(second, false)), "Size (Room)");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(second, true)), "Room -> Size");
}

TEST(ZMultiParameterInterface, HelpTextFromInfo)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.Info = "First line\nSecond line";
    // Plain text gets its line breaks turned into paragraphs. Text that already has tags, as in
    // the next case, is passed on unchanged, line break included.
    EXPECT_EQ(Utf8(mp.GetValueParameter().GetHelpText()), "First line<p>Second line");
    mp.Info = "Has <b>tags</b>\nkept";
    EXPECT_EQ(Utf8(mp.GetHelpText()), "Has <b>tags</b>\nkept");
    mp.GUIEditorMode = 31;  // "Order": the item list comes before the first '<'
    mp.Info = "Low;Mid;High<p>Order of bands";
    EXPECT_EQ(Utf8(mp.GetHelpText()), "<p>Order of bands");
    mp.Info = "Low;Mid;High";
    // Without a '<' the whole text is the item list, and no help is left over.
    EXPECT_EQ(Utf8(mp.GetHelpText()), "");
}

TEST(ZMultiParameterInterface, HelpTextNamesATextResource)
{
    // The entries end with a null pair instead of a count. Being static, they stay valid for the
    // whole time the table is registered.
    static const ZStaticTextEntry texts[] = {
        {"drivehelp", "Drive {{{unit}}}\nmore"}, {"unit", "in dB"}, {nullptr, nullptr}};
    RegisterStaticTextTable(texts);
    ZLibraryGlobals& globals = ZLibraryGlobals::Get();
    {
        const ZLockGuard guard = ZLockGuard::Wait(globals.GetModuleLock());
        // The module lock is held for the start and again for the shutdown, but released while the
        // help text is read.
        globals.Start();
    }
    Rig rig;
    // '#' makes the rest a resource name. The entry found is "Drive {{{unit}}}" and a second line;
    // the braces are replaced by the entry "unit", and the line break then becomes a paragraph,
    // giving "Drive in dB<p>more".
    rig.mp().Info = "#drivehelp";
    // The text is copied before the shutdown and compared after the clean-up, so the comparison
    // needs neither the globals nor the table.
    const std::string help = Utf8(rig.mp().GetHelpText());
    {
        const ZLockGuard guard = ZLockGuard::Wait(globals.GetModuleLock());
        globals.Shutdown();
    }
    RegisterStaticTextTable(nullptr);
    EXPECT_EQ(help, "Drive in dB<p>more");
}

TEST(ZMultiParameterInterface, StepCountByModeAndEditor)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    ZMultiParameterValue& value = mp.GetValueParameter();
    struct Case
    {
        int32_t mode, editor, steps;
        bool cyclic, allowContinuous, steppedAsContinuous;
        int32_t expected;
        bool continuous;
    };
    // A result of 0 means no steps, which a normal multiparameter reports for a Step count of 1 or
    // 2. Five steps are dropped only if both its own flag and the host's are set. The last column
    // is separate: a stepped knob still counts as continuous. A cyclic selector over four banks
    // has five steps, because 0, 0.25, 0.5, 0.75 and 1 are all positions although 1 is bank 0
    // again.
    const Case cases[] = {
        {ZMultiParameter::kNormal, 0, 1, false, false, false, 0, true},
        {ZMultiParameter::kNormal, 0, 2, false, false, false, 0, true},
        {ZMultiParameter::kNormal, 0, 5, false, false, false, 5, true},
        {ZMultiParameter::kNormal, 0, 5, false, true, true, 0, true},
        {ZMultiParameter::kNormal, 0, 5, false, true, false, 5, true},
        {ZMultiParameter::kSwitch, 0, 5, false, false, false, 2, false},
        {ZMultiParameter::kTrigger, 0, 1, false, false, false, 2, false},
        {ZMultiParameter::kBanks, 14, 1, true, false, false, 5, false},  // selector, cyclic
        {ZMultiParameter::kBanks, 14, 1, false, false, false, 4, false},
        {ZMultiParameter::kBanks, 9, 1, false, true, true, 4, false},  // check-boxes ignore the flag
        {ZMultiParameter::kBanks, 0, 7, false, false, false, 7, true},  // a knob: the Step count
    };
    for (const Case& c : cases)
    {
        mp.SetMode(c.mode);
        mp.GUIEditorMode = c.editor;
        mp.StepCount.GetValue().Set(c.steps);
        mp.CyclicMode = c.cyclic;
        mp.GUIAllowSteppedContinous = c.allowContinuous;
        // This flag belongs to the host and is shared by its multiparameters, so each case sets it
        // anew.
        rig.host.SteppedAsContinuous = c.steppedAsContinuous;
        EXPECT_EQ(value.GetStepCount(), c.expected) << c.mode << " " << c.editor << " " << c.steps;
        EXPECT_EQ(mp.IsContinuous(), c.continuous) << c.mode << " " << c.editor;
    }
}

TEST(ZMultiParameterInterface, ChoiceItemsFromTheStepCount)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    // Five steps give items at 0, 0.25, 0.5, 0.75 and 1. The value 0.7 lies at 0.7 x 4 = 2.8 and
    // selects item 3; the default 0.25 is exactly item 1.
    mp.StepCount.GetValue().Set(5);
    mp.GetValueParameter().SetBoth(0.7);
    mp.DefaultValue = 0.25;
    ZMultiParameterChoice choice;
    ZCaptionListValue& binding = mp.BuildChoiceItems(choice);
    ASSERT_EQ(choice.items.size(), 5u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Utf8(choice.items[size_t(i)].text), Utf8(mp.ValueToText(i / 4.0))) << i;
    EXPECT_EQ(choice.index.load(), 3);  // 0.7 quantised to 0.75
    EXPECT_EQ(choice.defaultIndex, 1);
    EXPECT_EQ(binding.GetItemCount(), 5);
    EXPECT_EQ(Utf8(binding.GetText()), Utf8(mp.ValueToText(0.75)));
    EXPECT_EQ(Utf8(binding.GetKey().ToString()), "value");

    // A filled choice is left alone.
    mp.StepCount.GetValue().Set(2);
    // The second call returns the same binding and keeps five items although the Step count is now
    // 2. A changed count needs a fresh choice, as below.
    EXPECT_EQ(&mp.BuildChoiceItems(choice), &binding);
    EXPECT_EQ(choice.items.size(), 5u);

    ZMultiParameterChoice two;
    mp.BuildChoiceItems(two);
    ASSERT_EQ(two.items.size(), 2u);
    EXPECT_EQ(Utf8(two.items[0].text), Utf8(mp.ValueToText(0)));
    EXPECT_EQ(Utf8(two.items[1].text), Utf8(mp.ValueToText(1)));
    EXPECT_EQ(two.index.load(), 1);  // round(0.7)
}

TEST(ZMultiParameterInterface, ChoiceItemsFromTheBanks)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.SetMode(ZMultiParameter::kBanks);
    // An entry in BankNameCheck wins over BankName where it is not empty, so bank 1 reads "Small
    // room". A leading '~' is removed and marks the caption as rich text. A bank without any name
    // keeps its place with an empty caption, so item and bank indexes stay equal.
    mp.BankName = {"Hall", "Room", "~<b>Plate</b>", ""};
    mp.BankNameCheck = {"", "Small room", "", ""};
    mp.GetValueParameter().SetBoth(0.5);
    ZMultiParameterChoice choice;
    mp.BuildChoiceItems(choice);
    ASSERT_EQ(choice.items.size(), 4u);
    EXPECT_EQ(Utf8(choice.items[0].text), "Hall");
    EXPECT_EQ(Utf8(choice.items[1].text), "Small room");
    EXPECT_EQ(Utf8(choice.items[2].text), "<b>Plate</b>");
    EXPECT_EQ(choice.items[2].type, ZMultiParameterChoice::kRichTextCaption);
    EXPECT_EQ(Utf8(choice.items[3].text), "");
    EXPECT_EQ(choice.index.load(), 2);  // round(3 x 0.5), ties to even
    EXPECT_EQ(choice.defaultIndex, 2);

    // Cyclic: the value 1 wraps to bank 0; by bank number the items are numbers.
    mp.CyclicMode = true;
    mp.ValueMode = 7;
    mp.GetValueParameter().SetBoth(1.0);
    ZMultiParameterChoice cyclic;
    mp.BuildChoiceItems(cyclic);
    // There are still four items, one for each bank, although a cyclic selector counts five steps.
    ASSERT_EQ(cyclic.items.size(), 4u);
    EXPECT_EQ(Utf8(cyclic.items[0].text), "1");
    EXPECT_EQ(Utf8(cyclic.items[3].text), "4");
    EXPECT_EQ(cyclic.index.load(), 0);
}

TEST(ZMultiParameterInterface, PopupEditorByTheUnitOfTheText)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    RecordingFactory factory;
    // The factory is a global pointer to a local object, so it is reset at the end of the test.
    SetPopupEditorFactory(&factory);
    struct Case
    {
        const char* text;
        const char* editor;
    };
    // Times open the tempo editor. Frequencies open the note editor from 20 Hz up, with 1.2 kHz
    // counting as 1200 Hz, while 19 Hz stays below the limit. Other units and plain words open
    // nothing.
    const Case cases[] = {
        {"250 ms", "sync"}, {"5 ms", "sync"}, {"5 Hz", ""}, {"20 Hz", "note 20..20000"}, {"1.2 kHz", "note 20..20000"},
        {"19 Hz", ""},      {"Off", ""},      {"3 dB", ""},
    };
    mp.ValueMode = 9;  // "Expression": the text is the template
    for (const Case& c : cases)
    {
        mp.VMExpression = ZString(c.text);
        // Cleared for each case, so an empty string afterwards means that no editor was asked for.
        factory.last.clear();
        mp.GetValueParameter().GetValue().CreatePopupEditor(nullptr);
        EXPECT_EQ(factory.last, c.editor) << c.text << " -> " << Utf8(mp.GetValueParameter().GetValueText());
    }
    SetPopupEditorFactory(nullptr);
}

TEST(ZMultiParameterInterface, RegistrationNamesNumbersAndExposure)
{
    NamingPlugin plugin;
    plugin.RebuildParameterList(false);
    const std::vector<std::string> names = RowNames(plugin);
    // Each of the two multiparameters brings three rows: Value, Enabled and Visible.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "Param 1");  // the Value parameters are host-visible, so they come first
    EXPECT_EQ(names[1], "Param 2");
    for (const char* name : {"MultiParameters - Param 1 - Enabled", "MultiParameters - Param 1 - Visible",
                             "MultiParameters - Param 2 - Enabled", "MultiParameters - Param 2 - Visible"})
        EXPECT_NE(std::find(names.begin() + 2, names.end(), name), names.end()) << name;
    EXPECT_EQ(plugin.GetHostParameterCount(), 2);
    ZMultiParameter& mp = plugin.host.Get(0);
    EXPECT_EQ(mp.GetValueParameter().GetNameLengthLimit(), 0);
    EXPECT_EQ(mp.Enabled.GetNameLengthLimit(), 100500);
    EXPECT_FALSE(mp.Enabled.HasFlag(ZParameter::kFlagHostVisible));
}

TEST(ZMultiParameterInterface, RegistrationVersionNumbers)
{
    struct Case
    {
        int32_t limit;
        bool numbering, module;
        int32_t first, second;
    };
    // The limit is compared with the index: with a limit of 1 only the first multiparameter gets a
    // negative number, -2 in a plug-in of its own and -1 inside a parent. The second keeps 30 with
    // numbering on, or 0 with it off.
    const Case cases[] = {
        {0, false, false, 0, 0},
        {0, true, false, 30, 30},
        {1, true, false, -2, 30},
        {1, false, true, -1, 0},
    };
    for (const Case& c : cases)
    {
        NamingPlugin plugin;
        NamingPlugin parent;
        if (c.module)
            plugin.SetHostPlugin(&parent);
        plugin.host.NumberingLimit = c.limit;
        plugin.host.NumberMultiParameters = c.numbering;
        // The numbers are given during registration, so the three settings above must be in place
        // by now.
        plugin.RebuildParameterList(false);
        EXPECT_EQ(plugin.host.Get(0).GetValueParameter().GetNameLengthLimit(), c.first) << c.limit;
        EXPECT_EQ(plugin.host.Get(1).GetValueParameter().GetNameLengthLimit(), c.second) << c.limit;
        // The parent is declared after the plug-in and so is destroyed first; the link to it is
        // cut before that.
        plugin.SetHostPlugin(nullptr);
    }
}

TEST(ZMultiParameterInterface, ExposedSettingsAndRangeProxies)
{
    NamingPlugin plugin;
    plugin.host.ExposeSettingsAsParameters = true;
    plugin.host.NumberMultiParameters = true;
    ZMultiParameter& mp = plugin.host.Get(0);
    mp.ParameterRangesEnabled = true;
    // The proxies must exist before the rebuild, or there would be nothing to register for them.
    ASSERT_TRUE(mp.UpdateRangeParameters());
    plugin.RebuildParameterList(false);
    const std::vector<std::string> names = RowNames(plugin);
    // Multiparameter 1: Value, Enabled, Visible, 3 + 3 + 21 settings; multiparameter 2 has no proxies.
    ASSERT_EQ(names.size(), size_t(3 + 27 + 3 + 3));
    // Exposed settings get rows in the table but are not shown to the host, which still sees the
    // two Value parameters.
    EXPECT_EQ(plugin.GetHostParameterCount(), 2);
    const int32_t proxyRow = plugin.IndexOfParameter(mp.GetRangeProxy(0, 0));
    // Stops the test here if the proxy has no row, since the row is used as an index next.
    ASSERT_GE(proxyRow, 0);
    EXPECT_EQ(names[size_t(proxyRow)], "MultiParameters - Param 1 - Parameter 1 Value");
    EXPECT_EQ(mp.GetRangeProxy(0, 2)->GetNameLengthLimit(), 30);
    EXPECT_EQ(mp.SwitchTime.GetNameLengthLimit(), 30);
    EXPECT_EQ(mp.Speed.GetNameLengthLimit(), 80501);
    EXPECT_EQ(mp.StepCount.GetNameLengthLimit(), 100400);
    EXPECT_EQ(mp.GetRangeProxy(1, 0)->GetNameLengthLimit(), 71);
    EXPECT_EQ(mp.GetRangeProxy(7, 2)->GetNameLengthLimit(), 120000);  // kept: the larger number
    EXPECT_FALSE(mp.GetRangeProxy(0, 0)->HasFlag(ZParameter::kFlagHostVisible));
    EXPECT_EQ(plugin.IndexOfParameter(&plugin.host.Get(1).SwitchTime) >= 0, true);
}

TEST(ZMultiParameterInterface, AHostChangeOfARangeProxyRePropagates)
{
    Rig rig(1, 2);
    ZMultiParameter& mp = rig.mp();
    mp.ParameterRangesEnabled = true;
    mp.UpdateRangeParameters();
    AddLink(mp, 0, 4, 0, 1, 1);  // Value .. MaxValue
    mp.AttachLinks();
    // At the value 1 the target sits exactly at the link's MaxValue, so a change of that end shows
    // directly in the target.
    mp.GetValueParameter().SetBoth(1.0);
    mp.UpdateTargets(false, true);
    EXPECT_DOUBLE_EQ(rig.plugin.Target(0), 1.0);
    ZRangeProxyParameter* maxValue = mp.GetRangeProxy(0, 1);
    ASSERT_NE(maxValue, nullptr);
    ASSERT_TRUE(maxValue->SetNormalized(0.6));
    // There is no second call of UpdateTargets: setting the proxy's effective value reaches the
    // link's MaxValue and moves the target from 1.0 to 0.6 by itself.
    maxValue->SetEffectiveNormalized(0.6);
    EXPECT_DOUBLE_EQ(mp.GetLink(0).MaxValue.GetEffectiveValue(), 0.6);
    EXPECT_DOUBLE_EQ(rig.plugin.Target(0), 0.6);
}

TEST(ZMultiParameterInterface, OnlyThePublicMultiParametersAreHostParameters)
{
    NamingPlugin plugin;
    // The second multiparameter loses only its visibility to the host. It keeps a row in the
    // table, behind the public one.
    plugin.host.SetPublicCount(1);
    plugin.RebuildParameterList(false);
    EXPECT_EQ(plugin.GetHostParameterCount(), 1);
    EXPECT_EQ(plugin.IndexOfParameter(&plugin.host.Get(0).GetValueParameter()), 0);
    EXPECT_GE(plugin.IndexOfParameter(&plugin.host.Get(1).GetValueParameter()), 1);
}
