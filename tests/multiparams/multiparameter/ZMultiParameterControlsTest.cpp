/*
 * Checks how a multiparameter drives the editor controls linked to it, using fakes that record
 * what they are told instead of drawing. A test links a fake through AddLinkedControl, changes the
 * multiparameter or its host, and then either calls UpdateLinkedControls or lets the global
 * dispatcher deliver queued events before it reads the fake. The returned attachment must be kept,
 * because its destruction unlinks the control. Selector, order list and group tests cover the
 * mapping from indexes, texts and names to parameters.
 */
#include "library/core/threads/ZEvent.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/plugin/ZAudioPlugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The host has four multiparameters, indexes 0 to 3, which is the list that the one-based numbers
// in order texts refer to. Relayout requests are only counted.
class EditorPlugin : public ZAudioPlugin
{
public:
    EditorPlugin() : ZAudioPlugin(ZString("Editor test")), host(this) { host.CreateMultiParameters(4); }
    void RelayoutEditor() override { ++relayouts; }
    ZMultiParameterHost host;
    int32_t relayouts = 0;
};

class FakeControl : public ZParameterView
{
public:
    void SetEnabled(bool on) override { enabled = on; }
    // Returns 1 only when the visibility really flips, so repeating the same state reports no
    // change.
    int32_t SetVisible(bool on) override
    {
        const int32_t changed = on != visible ? 1 : 0;
        visible = on;
        return changed;
    }
    void SetOnState(bool) override {}
    void SetEnabledBit(bool) override {}
    bool enabled = false, visible = true;
};

class FakeSelector : public ZLinkedSelector
{
public:
    int32_t GetSelectedIndex() const override { return index; }
    // Counting the writes lets a test tell an index that was written again from one that was left
    // alone.
    void SetSelectedIndex(int32_t i) override
    {
        index = i;
        ++writes;
    }
    void UpdateSelector() override { ++updates; }
    int32_t index = 0, writes = 0, updates = 0;
};

class FakeOrder : public ZOrderControl
{
public:
    struct Item
    {
        std::string caption;
        uint32_t argb;
    };
    // Starting a new list drops the recorded items and parameter entries, while the watched
    // parameters, help text and order count stay.
    void SetItemCount(int32_t n) override
    {
        count = n;
        items.clear();
        parameters.clear();
    }
    void AddItem(const ZString& caption, ZColor color) override
    {
        items.push_back({caption.ToUTF8String(), color.GetARGB()});
    }
    void AddItemParameter(ZParameter* p) override { parameters.push_back(p); }
    void RepaintOnChange(ZParameter& p) override { watched.push_back(&p); }
    void SetHelp(const ZString& text) override { help = text.ToUTF8String(); }
    void TakeOrderFromParameter() override { ++orders; }
    int32_t count = 0, orders = 0;
    std::vector<Item> items;
    std::vector<ZParameter*> parameters, watched;
    std::string help;
};
}

// A control that goes (its handle with it) leaves the list; a moved handle detaches once; a handle outliving
// ClearLinkedControls finds nothing to remove.
TEST(ZMultiParameterControls, AttachmentsRemoveTheirControl)
{
    EditorPlugin plugin;
    ZMultiParameter& mp = plugin.host.Get(0);
    FakeControl first, second;
    // The controls are declared before their handles, so each handle is destroyed while its
    // control still exists.
    ZControlAttachment firstLink = mp.AddLinkedControl(first);
    {
        const ZControlAttachment secondLink = mp.AddLinkedControl(second);
        EXPECT_EQ(mp.GetLinkedControls(), (std::vector<ZParameterView*>{&first, &second}));
    }
    // The inner scope has ended, and destroying secondLink took only its own control out of the
    // list.
    EXPECT_EQ(mp.GetLinkedControls(), std::vector<ZParameterView*>{&first});
    ZControlAttachment moved = std::move(firstLink);
    EXPECT_FALSE(firstLink.IsAttached());
    EXPECT_TRUE(moved.IsAttached());
    // Detaching the moved-from handle must do nothing; the control now belongs to the other handle
    // and stays linked.
    firstLink.Detach();
    EXPECT_EQ(mp.GetLinkedControls().size(), 1u);
    moved.Detach();
    EXPECT_TRUE(mp.GetLinkedControls().empty());

    const ZControlAttachment late = mp.AddLinkedControl(first);
    mp.ClearLinkedControls();
    EXPECT_TRUE(mp.GetLinkedControls().empty());
}

TEST(ZMultiParameterControls, EnabledAdvancedAndBypassState)
{
    EditorPlugin plugin;
    ZMultiParameter& mp = plugin.host.Get(0);
    FakeControl knob, label;
    const ZControlAttachment knobLink = mp.AddLinkedControl(knob);
    const ZControlAttachment labelLink = mp.AddLinkedControl(label);
    EXPECT_TRUE(knob.enabled);
    EXPECT_TRUE(label.visible);

    mp.Enabled.SetNormalized(0);  // disabled but still shown
    mp.UpdateLinkedControls();
    EXPECT_FALSE(knob.enabled);
    EXPECT_TRUE(knob.visible);
    mp.Enabled.SetNormalized(1);

    // An advanced multiparameter is both disabled and hidden as long as the host's ShowAdvanced is
    // off.
    mp.GUIAdvanced = true;
    mp.UpdateLinkedControls();
    EXPECT_FALSE(knob.enabled);
    EXPECT_FALSE(knob.visible);
    // Knob and label vanish in the same update, yet the editor is laid out once, not once per
    // control. The earlier change of Enabled altered no visibility and so asked for no layout.
    EXPECT_EQ(plugin.relayouts, 1);
    plugin.host.ShowAdvanced = true;
    plugin.host.UpdateAllLinkedControls();
    EXPECT_TRUE(knob.enabled);
    EXPECT_TRUE(label.visible);
    EXPECT_EQ(plugin.relayouts, 2);

    // Bypass works differently from the advanced state: it hides the control but leaves it
    // enabled.
    mp.HideOnBypass = true;
    plugin.SetBypass(true);
    mp.UpdateLinkedControls();
    EXPECT_FALSE(knob.visible);
    EXPECT_TRUE(knob.enabled);
    plugin.SetBypass(false);
    mp.UpdateLinkedControls();
    EXPECT_TRUE(knob.visible);

    // The queued events of Enabled follow while controls are linked, and stop once they are cleared. The changes
    // come from a thread that runs no blocks: this one may have run some in an earlier test, which marks it as an
    // audio thread for good, and the audio thread queues nothing (the editor's tick does it for it).
    const auto fromAnotherThread = [](const std::function<void()>& change) { std::thread(change).join(); };
    fromAnotherThread([&] { mp.Enabled.SetNormalized(0); });
    // ReleaseAll delivers the queued change, so the knob follows here without a call of
    // UpdateLinkedControls.
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_FALSE(knob.enabled);
    mp.ClearLinkedControls();
    EXPECT_TRUE(mp.GetLinkedControls().empty());
    EXPECT_FALSE(mp.Enabled.GetRefreshEvent().HasListeners());
    fromAnotherThread([&] { mp.Enabled.SetNormalized(1); });
    ZGlobalEventDispatcher().ReleaseAll();
    // Enabled is 1 again, but the unlinked knob keeps the last state it was given.
    EXPECT_FALSE(knob.enabled);
}

TEST(ZMultiParameterControls, SelectorFollowsTheBanksBothWays)
{
    EditorPlugin plugin;
    ZMultiParameter& mp = plugin.host.Get(0);
    // Without CyclicMode the four banks span the whole range, so bank i sits at i / 3 and the last
    // bank at 1.
    mp.SetMode(ZMultiParameter::kBanks);
    FakeControl control;
    FakeSelector selector;
    mp.LinkedSelector = &selector;
    mp.GetValueParameter().SetBoth(0.5);
    const ZControlAttachment link = mp.AddLinkedControl(control);
    EXPECT_EQ(selector.index, 2);  // round(1.5) ties to even
    EXPECT_GE(selector.updates, 1);

    const double expected[] = {0, 1.0 / 3, 2.0 / 3, 1};
    for (int32_t i = 0; i < 4; ++i)
    {
        selector.index = i;
        mp.OnSelectorChanged();
        EXPECT_DOUBLE_EQ(mp.GetValueParameter().GetCurrentValue(), expected[i]) << i;
        // An index that fits no bank forces the update to work the bank out from the value and
        // write it back.
        selector.index = -1;
        mp.UpdateLinkedControls();
        EXPECT_EQ(selector.index, i);
    }
    // Cyclic banks are spaced by 1/4, because the value 1 is the same place as 0. Bank 3 therefore
    // sits at 0.75, and the value 1 further down gives 4, which wraps to index 0.
    mp.CyclicMode = true;
    for (int32_t i = 0; i < 4; ++i)
    {
        selector.index = i;
        mp.OnSelectorChanged();
        EXPECT_DOUBLE_EQ(mp.GetValueParameter().GetCurrentValue(), i * 0.25) << i;
    }
    mp.GetValueParameter().SetBoth(1.0);
    mp.UpdateLinkedControls();
    EXPECT_EQ(selector.index, 0);

    // Other modes: the items.
    mp.SetMode(ZMultiParameter::kNormal);
    // Three items leave two intervals, so index 1 means the value 1/2.
    mp.OwnedItems.resize(3);
    selector.index = 1;
    mp.OnSelectorChanged();
    EXPECT_DOUBLE_EQ(mp.GetValueParameter().GetCurrentValue(), 0.5);
    const int32_t writes = selector.writes;
    mp.UpdateLinkedControls();
    EXPECT_EQ(selector.writes, writes) << "an unchanged index is not written";
    mp.ClearLinkedControls();
}

TEST(ZMultiParameterControls, OrderItemsFromInfo)
{
    EditorPlugin plugin;
    ZMultiParameter& mp = plugin.host.Get(0);
    FakeOrder order;
    // Items are separated by ';', and spaces around them are dropped. After the caption, '#' gives
    // a colour as a category name or as hex digits, and '*' the one-based number of a
    // multiparameter. The text from the first '<' on is the help. So the first item reads as
    // caption Low, the colour of Dynamics, and multiparameter 3, which is index 2.
    mp.Info = " Low#Dynamics*3 ; Mid;High#FF8000<p>Drag to reorder";
    EXPECT_TRUE(mp.BuildOrderItems(order));
    EXPECT_EQ(order.count, 3);
    ASSERT_EQ(order.items.size(), 3u);
    EXPECT_EQ(order.items[0].caption, "Low");
    EXPECT_EQ(order.items[1].caption, "Mid");
    EXPECT_EQ(order.items[2].caption, "High");
    EXPECT_EQ(order.items[0].argb, GetCategoryColor(ZString("Dynamics")).GetARGB());
    ZColor generated(0, 0, 0, 255);
    // An item without a colour gets a generated one; for the second item the hue is 47 ^ 255 =
    // 208.
    generated.FromHSV(uint8_t(47 ^ 255), 128, 128);
    EXPECT_EQ(order.items[1].argb, generated.GetARGB());
    // Six hex digits carry no alpha, so the colour is made opaque.
    EXPECT_EQ(order.items[2].argb, 0xFFFF8000u);
    ASSERT_EQ(order.parameters.size(), 3u);
    // Once the first item names a parameter, each item gets an entry, and those without a number
    // get a null one. That keeps entries and items at the same positions.
    EXPECT_EQ(order.parameters[0], &plugin.host.Get(2).GetValueParameter());
    EXPECT_EQ(order.parameters[1], nullptr);
    EXPECT_EQ(order.parameters[2], nullptr);
    ASSERT_EQ(order.watched.size(), 1u);
    EXPECT_EQ(order.help, "<p>Drag to reorder");
    EXPECT_EQ(order.orders, 1);

    // Only a first item with '*' gives parameter entries; a number outside the list gives an empty one.
    FakeOrder second;
    mp.Info = "A;B*2";
    mp.BuildOrderItems(second);
    EXPECT_TRUE(second.parameters.empty());
    FakeOrder third;
    // With four multiparameters, 9 and -1 point outside the list, while 1 is the multiparameter
    // that holds the text.
    mp.Info = "A*9;B*-1;C*1";
    mp.BuildOrderItems(third);
    ASSERT_EQ(third.parameters.size(), 3u);
    EXPECT_EQ(third.parameters[0], nullptr);
    EXPECT_EQ(third.parameters[1], nullptr);
    EXPECT_EQ(third.parameters[2], &mp.GetValueParameter());

    mp.Info = "";
    FakeOrder empty;
    // An empty text describes no order list, which the result reports to the caller.
    EXPECT_FALSE(mp.BuildOrderItems(empty));
}

TEST(ZMultiParameterControls, GroupKeysAndEnablingGroups)
{
    EditorPlugin plugin;
    ZMultiParameterHost& host = plugin.host;
    host.Get(0).Name = "Other";
    // The group key is the part after '#', or the whole text if there is none. "Tabs#Reverb" and
    // "Reverb" therefore share a key, while "Tabs#Delay" stays apart.
    host.Get(0).Group = "Tabs#Delay";
    host.Get(1).Name = "Reverb on";
    host.Get(1).Group = "Tabs#Reverb";
    host.Get(1).GUIEditorMode = 17;
    host.Get(2).Group = "";  // unnamed: joins the group
    host.Get(3).Name = "Size";
    host.Get(3).Group = "Reverb";
    EXPECT_EQ(host.Get(1).GroupKey().ToUTF8String(), "Reverb");
    EXPECT_EQ(host.Get(3).GroupKey().ToUTF8String(), "Reverb");
    host.LinkEnablingGroups();
    // Neither the multiparameter of another group nor the enabling one itself gets an enabler; a
    // link to itself would make it depend on its own value.
    EXPECT_EQ(host.Get(0).EnablingMultiParameter, nullptr);
    EXPECT_EQ(host.Get(1).EnablingMultiParameter, nullptr);
    EXPECT_EQ(host.Get(2).EnablingMultiParameter, &host.Get(1));
    EXPECT_EQ(host.Get(3).EnablingMultiParameter, &host.Get(1));

    FakeControl control;
    const ZControlAttachment link = host.Get(3).AddLinkedControl(control);
    // The enabler's value acts as a switch: 0.2 counts as off, and 0.5 already counts as on.
    host.Get(1).GetValueParameter().SetBoth(0.2);
    host.Get(3).UpdateLinkedControls();
    EXPECT_FALSE(control.enabled);
    host.Get(1).GetValueParameter().SetBoth(0.5);
    host.Get(3).UpdateLinkedControls();
    EXPECT_TRUE(control.enabled);
    host.Get(3).ClearLinkedControls();
}
