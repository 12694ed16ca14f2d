// The modulation sections of the plug-in's store (multiparameters, modulators) in their places, and the compact
// form's multiparameter values.
#include "library/io/xml/ZStoreContext.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{
// Records the order of the section hooks, holds two modulators and three compact values.
class SectionsPlugin : public testsupport::GainPlugin
{
public:
    SectionsPlugin() { lfoRate[0] = lfoRate[1] = 0; }
    void StoreMultiParameterSettings(ZStoreContext&) override { calls.push_back("mp settings"); }
    void StoreMultiParameterLinks(ZStoreContext&) override { calls.push_back("mp links"); }
    void StoreModulation(ZStoreContext& context) override
    {
        calls.push_back("controllers");
        GainPlugin::StoreModulation(context);
    }
    int32_t GetLFOCount() const override { return 2; }
    void StoreLFO(int32_t index, ZStoreContext& context, bool parameters) override
    {
        calls.push_back(std::string(parameters ? "lfo links " : "lfo settings ") + std::to_string(index));
        if (parameters)
            return;
        if (context.IsSaving())
        {
            if (lfoRate[index] != 0)
                context.Node().SetAttribute("Rate", ZVariant(lfoRate[index]));
        }
        else
            lfoRate[index] = context.Node().HasAttribute("Rate") ? context.Node().GetCachedAttribute().ToInt32() : 0;
    }
    int32_t GetMultiParameterValueCount() override { return int32_t(values.size()); }
    double GetMultiParameterValue(int32_t i) override { return values[size_t(i)]; }
    void ApplyMultiParameterValues(const double* v, int32_t n, bool) override { values.assign(v, v + n); }

    std::vector<std::string> calls;
    int32_t lfoRate[2];
    std::vector<double> values = {0.25, 0.5, 0.75};
};
}  // namespace

TEST(ZAudioPluginStoreSections, MultiparametersAndModulatorsHaveTheirPlacesInTheStore)
{
    SectionsPlugin plugin;
    plugin.Initialize();
    ZXMLNode root(ZString("Test"));
    ZStoreContext save{ZStoreContext::kSaving, &root};
    plugin.StoreLock(save);
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"mp settings", "lfo settings 0", "lfo settings 1", "mp links",
                                                      "lfo links 0", "lfo links 1", "controllers"}));
    EXPECT_EQ(root.FindSubItem(ZString("LFOs")), nullptr) << "modulators at their defaults leave no element";

    // "Enabled" is written as 0 only when the modulators are off; a modulator with content gets its element.
    plugin.SetLFOsEnabled(false);
    plugin.lfoRate[1] = 7;
    ZXMLNode saved(ZString("Test"));
    ZStoreContext again{ZStoreContext::kSaving, &saved};
    plugin.StoreLock(again);
    ZXMLNode* lfos = saved.FindSubItem(ZString("LFOs"));
    ASSERT_NE(lfos, nullptr);
    EXPECT_EQ(lfos->GetAttributeText("Enabled", ZString()), ZString("0"));
    EXPECT_EQ(lfos->FindSubItem(ZString("LFO0")), nullptr);
    ASSERT_NE(lfos->FindSubItem(ZString("LFO1")), nullptr);

    SectionsPlugin other;
    other.Initialize();
    ZStoreContext load{0, &saved};
    other.StoreLock(load);
    EXPECT_FALSE(other.AreLFOsEnabled());
    EXPECT_EQ(other.lfoRate[1], 7);
    // An "LFOs" element without "Enabled" switches them on.
    lfos->RemoveAttribute("Enabled");
    ZStoreContext enable{0, &saved};
    other.StoreLock(enable);
    EXPECT_TRUE(other.AreLFOsEnabled());
}

TEST(ZAudioPluginStoreSections, TheCompactFormKeepsTheMultiparameterValuesInMP)
{
    SectionsPlugin plugin;
    plugin.GetClassSettings().settingsOnly = true;
    plugin.Initialize();
    ZXMLNode root(ZString("Test"));
    ZStoreContext save{ZStoreContext::kSaving, &root};
    plugin.StoreLock(save);
    ZXMLNode* mp = root.FindSubItem(ZString("MP"));
    ASSERT_NE(mp, nullptr);
    double stored[3] = {};
    ASSERT_EQ(mp->GetValueBytes(stored, 24, true, 1), 24);
    EXPECT_EQ(stored[0], 0.25);
    EXPECT_EQ(stored[2], 0.75);
    EXPECT_EQ(plugin.calls, std::vector<std::string>{}) << "the compact form stores no modulation";

    SectionsPlugin other;
    other.GetClassSettings().settingsOnly = true;
    other.values = {0.0, 0.0, 0.0};
    other.Initialize();
    ZStoreContext load{0, &root};
    other.StoreLock(load);
    EXPECT_EQ(other.values, (std::vector<double>{0.25, 0.5, 0.75}));

    // Fewer values than multiparameters: refused, nothing applied.
    ZXMLNode shorter(ZString("Test"));
    const double two[2] = {0.9, 0.9};
    shorter.SubItem(ZString("MP")).SetValueBytes(two, 16, true);
    ZStoreContext bad{0, &shorter};
    try
    {
        other.StoreLock(bad);
        ADD_FAILURE() << "a short MP value was accepted";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Value doesn't have correct format."));
    }
    EXPECT_EQ(other.values, (std::vector<double>{0.25, 0.5, 0.75}));
}

namespace storesectionstest
{
// Records the clearing query and the parameter-list events among the sections.
class ListPlugin : public SectionsPlugin
{
public:
    bool ClearParametersAndQuery() override
    {
        calls.push_back("clear");
        SectionsPlugin::ClearParametersAndQuery();
        tableWasEmptied = GetParameterCount() == 0;
        return partsChanged;
    }
    bool partsChanged = false;
    bool tableWasEmptied = false;
};

struct ListListener : ZWatchList
{
    ListListener(ListPlugin& p, const char* w) : plugin(p), what(w) {}
    ListPlugin& plugin;
    const char* what;
    void OnEvent(ZEvent24::PayloadType* payload)
    {
        plugin.calls.push_back(what);
        EXPECT_EQ(payload->sender, &plugin);
    }
};
}  // namespace storesectionstest

TEST(ZAudioPluginStoreSections, ALoadBuildsTheParameterTableAgainBetweenSettingsAndLinks)
{
    using storesectionstest::ListListener;
    using storesectionstest::ListPlugin;
    ListPlugin plugin;
    plugin.Initialize();
    ListListener changing(plugin, "list changing");
    ListListener changed(plugin, "list changed");
    plugin.GetParameterListChangingEvent().Connect(&changing, &ListListener::OnEvent);
    plugin.GetParameterListChangedEvent().Connect(&changed, &ListListener::OnEvent);
    const int32_t rows = plugin.GetParameterCount();
    ASSERT_GT(rows, 0);

    // A save only builds a table that is missing: neither clear nor events.
    ZXMLNode root(ZString("Test"));
    ZStoreContext save{ZStoreContext::kSaving, &root};
    plugin.Store(save);
    EXPECT_EQ(std::count(plugin.calls.begin(), plugin.calls.end(), "clear"), 0);
    EXPECT_EQ(std::count(plugin.calls.begin(), plugin.calls.end(), "list changed"), 0);

    // A load: the changing event only when a part's parameters changed, the changed event always.
    for (const bool partsChanged : {false, true})
    {
        plugin.calls.clear();
        plugin.partsChanged = partsChanged;
        ZStoreContext load{0, &root};
        plugin.Store(load);
        // (The saved modulators are at their defaults: no "LFOs" element, no modulator sections.)
        std::vector<std::string> expected = {"mp settings", "clear"};
        if (partsChanged)
            expected.push_back("list changing");
        for (const char* call : {"list changed", "mp links", "controllers"})
            expected.push_back(call);
        EXPECT_EQ(plugin.calls, expected) << partsChanged;
        EXPECT_TRUE(plugin.tableWasEmptied);
        EXPECT_EQ(plugin.GetParameterCount(), rows) << "built again";
    }

    // A save of a plug-in whose table was emptied builds it.
    plugin.ClearParameters();
    ZXMLNode again(ZString("Test"));
    ZStoreContext resave{ZStoreContext::kSaving, &again};
    plugin.Store(resave);
    EXPECT_EQ(plugin.GetParameterCount(), rows);
    plugin.GetParameterListChangingEvent().Disconnect(&changing);
    plugin.GetParameterListChangedEvent().Disconnect(&changed);
}

namespace storesectionstest
{
// Records the replacement logs it is handed.
class LogPlugin : public ListPlugin
{
public:
    void ShowReplacementLog(const ZString& text, bool force) override
    {
        calls.push_back(std::string(force ? "shown " : "kept ") + text.ToUTF8String());
    }
};
}  // namespace storesectionstest

TEST(ZAudioPluginStoreSections, AResetParameterListEmptiesTheTableBetweenItsEventsForTheNextUseToBuild)
{
    using storesectionstest::ListListener;
    using storesectionstest::LogPlugin;
    for (const bool showLog : {false, true})
    {
        LogPlugin plugin;
        plugin.Initialize();
        ListListener changing(plugin, "list changing");
        ListListener changed(plugin, "list changed");
        plugin.GetParameterListChangingEvent().Connect(&changing, &ListListener::OnEvent);
        plugin.GetParameterListChangedEvent().Connect(&changed, &ListListener::OnEvent);
        const int32_t rows = plugin.GetParameterCount();
        ASSERT_GT(rows, 0);
        plugin.GetReplacementLog() = ZString("Old   >>>>   Gain\n");
        EXPECT_EQ(plugin.ResetParameterList(showLog), 0);
        // With showLog the log is emptied before: nothing is left to show.
        const std::vector<std::string> expected = {"list changing", "clear", "list changed"};
        EXPECT_EQ(plugin.calls, expected) << showLog;
        EXPECT_EQ(plugin.GetParameterCount(), 0);
        EXPECT_EQ(plugin.GetReplacementLog().IsEmpty(), showLog);
        // The locks are free again, and the next save builds the table.
        EXPECT_TRUE(plugin.GetProcessingLock().Lock(kLockExclusive));
        plugin.GetProcessingLock().Unlock(kLockExclusive);
        ZXMLNode root(ZString("Test"));
        ZStoreContext save{ZStoreContext::kSaving, &root};
        plugin.Store(save);
        EXPECT_EQ(plugin.GetParameterCount(), rows);
        plugin.GetParameterListChangingEvent().Disconnect(&changing);
        plugin.GetParameterListChangedEvent().Disconnect(&changed);
    }
}

TEST(ZAudioPluginStoreSections, TheReplacementLogIsShownWithAGivenTextInFrontAndEmptied)
{
    storesectionstest::LogPlugin plugin;
    // An empty log shows nothing.
    plugin.ShowParameterReplacementLog(true);
    EXPECT_TRUE(plugin.calls.empty());
    plugin.GetReplacementLog() = ZString("B   >>>>   Gain\n");
    plugin.ShowParameterReplacementLog(true, ZString("A   >>>>   Wet\n"));
    plugin.GetReplacementLog() = ZString("C   >>>>   Gain\n");
    plugin.ShowParameterReplacementLog(false);
    EXPECT_EQ(plugin.calls,
              (std::vector<std::string>{"shown A   >>>>   Wet\nB   >>>>   Gain\n", "kept C   >>>>   Gain\n"}));
    EXPECT_TRUE(plugin.GetReplacementLog().IsEmpty());
}
