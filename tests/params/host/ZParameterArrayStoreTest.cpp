// The stores over the parameter array: the "#" marker, the whole store, one part, and the owner-update switch.
#include "library/params/host/ZParameterArrayStore.h"

#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZStepParameterBlock.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A panel with two values, a tab group with one, a second panel with one.
struct ArrayPlugin : testsupport::TestPlugin
{
    // Registration order fixes the array order: First, A, B, Tabs, C, Second, D. The tests that
    // store a single part depend on it, so moving or inserting a call here changes which keys
    // belong to which part.
    ArrayPlugin()
    {
        first.InitPanel(this, "First", "First", "", false);
        a.InitReal(this, "A", "A", "");
        b.InitReal(this, "B", "B", "");
        tabs.RegisterWithoutKey(this, "Tabs");
        c.InitReal(this, "C", "C", "");
        second.InitPanel(this, "Second", "Second", "", false);
        d.InitReal(this, "D", "D", "");
        // 0.75 differs from the default 0 and from the values the loads below supply, so a loaded,
        // a reset and an untouched parameter can be told apart.
        for (ZValueParameter* p : {&a, &b, &c, &d})
            p->SetNormalized(0.75);
    }
    ZPanelParameter first;
    ZValueParameter a{0, 1, 0};
    ZValueParameter b{0, 1, 0};
    ZTabParameter tabs;
    ZValueParameter c{0, 1, 0};
    ZPanelParameter second;
    ZValueParameter d{0, 1, 0};
};

// The context holds only the node's address, so the node has to outlive it.
ZStoreContext ArraySaving(ZXMLNode& node) { return ZStoreContext{ZStoreContext::kSaving, &node}; }
// Loading has no flag of its own: it is the absence of kSaving.
ZStoreContext ArrayLoading(ZXMLNode& node) { return ZStoreContext{0, &node}; }
}  // namespace

TEST(ZParameterArrayStoreTest, SavingWritesTheMarkerAndShortKeys)
{
    ArrayPlugin plugin;
    ZXMLNode node("s");
    ZStoreContext save = ArraySaving(node);
    plugin.Store(save);
    // A successful lookup also caches the attribute that the next check reads, so no other lookup
    // may come between the two.
    ASSERT_TRUE(node.HasAttribute(ZXMLKey("#")));
    EXPECT_TRUE(node.GetCachedAttribute().ToBool());
    EXPECT_TRUE(node.HasAttribute(ZXMLKey("#A")));
    EXPECT_FALSE(node.HasAttribute(ZXMLKey("parameterA")));
}

TEST(ZParameterArrayStoreTest, TheMarkerChoosesTheKeyFormOnLoad)
{
    struct Case
    {
        const char* marker;  // null: absent
        const char* key;
    };
    // An absent marker and "0" both select the long key; only "1" selects the short one.
    const Case cases[] = {{nullptr, "parameterA"}, {"0", "parameterA"}, {"1", "#A"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        ArrayPlugin plugin;
        ZXMLNode node("s");
        if (c.marker != nullptr)
            node.SetAttribute(ZXMLKey("#"), ZVariant(ZString(c.marker)));
        node.SetAttribute(ZXMLKey(c.key), ZVariant(0.25));
        // The other form is present too and must be ignored.
        node.SetAttribute(ZXMLKey(std::string(c.key) == "#A" ? "parameterA" : "#A"), ZVariant(0.5));
        ZStoreContext load = ArrayLoading(node);
        // The absent and "1" cases start with the flag opposite to the expected result, so they
        // pass only if the store sets or clears it from the marker.
        load.flags = c.marker == nullptr ? ZStoreContext::kShortKeys : 0;  // overwritten by the marker
        plugin.Store(load);
        // 0.5 here would mean the other key form was read, and 0.75 that nothing was loaded.
        EXPECT_DOUBLE_EQ(plugin.a.GetCurrentValue(), 0.25);
        EXPECT_EQ(load.UsesShortKeys(), std::string(c.key) == "#A");
    }
}

TEST(ZParameterArrayStoreTest, APartRunsToTheNextPanelOrTabHeader)
{
    struct Case
    {
        const char* head;
        std::vector<const char*> stored;
        std::vector<const char*> left;
    };
    ArrayPlugin plugin;
    const Case cases[] = {
        {"First", {"#A", "#B"}, {"#C", "#D"}},
        {"Tabs", {"#C"}, {"#A", "#D"}},
        {"Second", {"#D"}, {"#A", "#C"}},  // the last part runs to the end
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.head);
        // The casts give the branches a common pointer type, since panels and tab groups are
        // different classes.
        ZParameter* head = std::string(c.head) == "First"  ? static_cast<ZParameter*>(&plugin.first)
                           : std::string(c.head) == "Tabs" ? static_cast<ZParameter*>(&plugin.tabs)
                                                           : static_cast<ZParameter*>(&plugin.second);
        // A fresh node for each part keeps keys saved by the previous case from failing the checks
        // on absent keys.
        ZXMLNode node("s");
        ZStoreContext save = ArraySaving(node);
        EXPECT_TRUE(plugin.StoreParts(head, save));
        EXPECT_TRUE(node.HasAttribute(ZXMLKey("#")));
        for (const char* key : c.stored)
            EXPECT_TRUE(node.HasAttribute(ZXMLKey(key))) << key;
        for (const char* key : c.left)
            EXPECT_FALSE(node.HasAttribute(ZXMLKey(key))) << key;
    }
}

TEST(ZParameterArrayStoreTest, AHeaderThatIsNoBoundaryStaysInsideThePart)
{
    ArrayPlugin plugin;
    // Without the header flag Tabs no longer ends the first part, which now runs through A, B and
    // C and stops at Second.
    plugin.tabs.SetFlagBits(ZParameter::kFlagHeader, false);
    ZXMLNode node("s");
    ZStoreContext save = ArraySaving(node);
    EXPECT_TRUE(plugin.StoreParts(&plugin.first, save));
    EXPECT_TRUE(node.HasAttribute(ZXMLKey("#C")));
    EXPECT_FALSE(node.HasAttribute(ZXMLKey("#D")));
}

TEST(ZParameterArrayStoreTest, AStrangerOrAnEmptyArrayStoresNothingButTheMarker)
{
    ArrayPlugin plugin;
    // It is never registered with the plugin, so the search for a part's head cannot find it.
    ZValueParameter stranger(0, 1, 0);
    ZXMLNode node("s");
    ZStoreContext save = ArraySaving(node);
    // The result reports whether the head was found; the marker is written even when it was not.
    EXPECT_FALSE(plugin.StoreParts(&stranger, save));
    EXPECT_TRUE(node.HasAttribute(ZXMLKey("#")));
    EXPECT_FALSE(node.HasAttribute(ZXMLKey("#A")));

    testsupport::TestPlugin empty;
    ZXMLNode bare("s");
    ZStoreContext saveBare = ArraySaving(bare);
    empty.Store(saveBare);
    EXPECT_TRUE(bare.HasAttribute(ZXMLKey("#")));
    EXPECT_EQ(bare.GetAttributeCount(), 1);
    EXPECT_FALSE(empty.StoreParts(&stranger, saveBare));
}

TEST(ZParameterArrayStoreTest, LoadingAPartReadsOnlyItsParameters)
{
    ArrayPlugin plugin;
    ZXMLNode node("s");
    // Without the marker the load would look for long keys and miss both values below.
    node.SetAttribute(ZXMLKey("#"), ZVariant(true));
    node.SetAttribute(ZXMLKey("#A"), ZVariant(0.1));
    node.SetAttribute(ZXMLKey("#C"), ZVariant(0.2));
    ZStoreContext load = ArrayLoading(node);
    EXPECT_TRUE(plugin.StoreParts(&plugin.first, load));
    EXPECT_DOUBLE_EQ(plugin.a.GetCurrentValue(), 0.1);
    EXPECT_DOUBLE_EQ(plugin.b.GetCurrentValue(), 0.0);  // absent: its default
    EXPECT_DOUBLE_EQ(plugin.c.GetCurrentValue(), 0.75);  // another part: untouched
}

TEST(ZParameterArrayStoreTest, NotifyOwnerSwitchesEveryParameterAndNothingElse)
{
    ArrayPlugin plugin;
    const uint32_t before = plugin.a.GetFlags();
    // Starting and ending with false checks that the flag can be cleared from its initial state
    // and again after being set.
    for (bool on : {false, true, false})
    {
        SetNotifyOwnerOnChange(plugin, on);
        for (ZParameter* p : plugin.GetDefinedParameters())
            EXPECT_EQ(p->HasFlag(ZParameter::kFlagUpdatesProcessing), on);
        // Masking out the switched bit on both sides leaves the other flags, which must match
        // those read before the loop.
        EXPECT_EQ(plugin.a.GetFlags() & ~ZParameter::kFlagUpdatesProcessing,
                  before & ~ZParameter::kFlagUpdatesProcessing);
    }
}
