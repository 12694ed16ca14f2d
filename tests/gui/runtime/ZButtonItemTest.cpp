/*
 * Checks button items that toggle a bool, from plain ones through those that enable a control to
 * those that announce their destruction. A value reaches a control in two steps: the item's bool
 * is written, then its changed event runs the handlers, which Change does in one call. The
 * remaining tests cover a stable sort by order and the sequence of events when a notifying item is
 * destroyed.
 */
#include "library/gui/runtime/ZButtonItem.h"

#include "library/gui/runtime/ZControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace button_item_test
{
ZCaption Caption(const char* text) { return ZCaption(ZString(text), ZTextFlags(8)); }

// Fires an item's changed event at once, as its owner does after writing the value.
void Change(ZButtonItem& item, bool value)
{
    // The value goes in before the event runs, so a handler that reads the item sees the new
    // state.
    item.SetValue(value);
    ZEvent32::PayloadType payload{nullptr, &item, {0, 0}};
    item.GetChangedEvent().ExecuteImmediately(&payload);
}

// Reads the state bits rather than IsEnabled, because a control can be enabled and still be shown
// as disabled.
bool ShowsEnabled(const ZControl& control) { return HasAnyFlag(control.GetStateBits(), ZControlState::Enabled); }

TEST(ButtonItemTest, AnItemTogglesItsOwnBoolOrTheOneItIsGiven)
{
    ZButtonItem own(ZString("Random"), Caption("R"));
    EXPECT_EQ(own.GetName(), ZString("Random"));
    EXPECT_EQ(own.GetCaption().GetText(), ZString("R"));
    EXPECT_FALSE(own.GetValue());
    EXPECT_EQ(own.GetOrder(), 0);
    EXPECT_EQ(own.GetColor(), 0x808080);
    EXPECT_EQ(own.GetFlags(), 0xD3);
    own.SetValue(true);
    EXPECT_TRUE(own.GetValue());

    bool shared = true;
    // With a bool passed in, the item keeps no separate value: SetValue(false) below lands in
    // shared. The flags are 0xD3 with bit 0x20 added, giving 0xF3.
    ZButtonItem given(ZString("Presets"), Caption("P"), &shared, true);
    EXPECT_EQ(given.GetFlags(), 0xF3);
    EXPECT_TRUE(given.GetValue());
    given.SetValue(false);
    EXPECT_FALSE(shared);
}

TEST(ButtonItemTest, TheEnableItemEnablesItsControlOrOnlyHowItsChildrenLook)
{
    {
        bool on = true;
        ZEnableButtonItem unbound(Caption("E"), &on, nullptr, false);
        Change(unbound, false);  // nothing to follow
        EXPECT_EQ(unbound.GetName(), ZString("Enable"));
        EXPECT_EQ(unbound.GetOrder(), 10);
        EXPECT_EQ(unbound.GetFlags(), 0xC3);
        EXPECT_EQ(unbound.GetSecondFlags(), 0x41);
    }
    ZControl panel(nullptr, ZString("panel"));
    // Declared after its parent, so it is destroyed first.
    ZControl child(&panel, ZString("child"));
    {
        bool on = false;
        ZEnableButtonItem item(Caption("E"), &on, &panel, false);
        EXPECT_FALSE(panel.IsEnabled());  // the initial value applied
        Change(item, true);
        EXPECT_TRUE(panel.IsEnabled());
        EXPECT_TRUE(ShowsEnabled(child));
    }
    {
        bool on = true;
        // With true as the last argument the panel itself stays enabled and looks so; only its
        // child loses the Enabled bit.
        ZEnableButtonItem look(Caption("E"), &on, &panel, true);
        Change(look, false);
        EXPECT_TRUE(panel.IsEnabled());
        EXPECT_TRUE(ShowsEnabled(panel));
        EXPECT_FALSE(panel.AreSubControlsEnabled());
        EXPECT_FALSE(ShowsEnabled(child));
        Change(look, true);
        EXPECT_TRUE(ShowsEnabled(child));
    }
}

TEST(ButtonItemTest, ItemsSortByOrderKeepingTheOrderOfEqualOnes)
{
    // Owns the items while the sort moves only the raw pointers in the other vector.
    std::vector<std::unique_ptr<ZButtonItem>> owned;
    std::vector<ZButtonItem*> items;
    const std::pair<const char*, int8_t> made[] = {{"a", 10}, {"b", 0}, {"c", 5}, {"d", 0}, {"e", 10}, {"f", -3}};
    for (const auto& [name, order] : made)
    {
        owned.push_back(std::make_unique<ZButtonItem>(ZString(name), Caption(name)));
        owned.back()->SetOrder(order);
        items.push_back(owned.back().get());
    }
    SortButtonItemsByOrder(items);
    std::string names;
    for (const ZButtonItem* item : items)
        names += item->GetName().ToUTF8String();
    // Orders -3, 0, 0, 5, 10, 10: b stays ahead of d and a ahead of e, as they were added.
    EXPECT_EQ(names, "fbdcae");
}

struct Recorder : ZWatchList
{
    void OnDestroyed(ZEvent24::PayloadType* payload)
    {
        ++calls;
        // Nothing of the item is released yet.
        name = static_cast<ZNotifyingButtonItem*>(payload->sender)->GetName().ToUTF8String();
    }
    int calls = 0;
    std::string name;
};

struct Attached : ZButtonItemAttachment
{
    explicit Attached(int* deleted) : deleted_(deleted) {}
    ~Attached() override { ++*deleted_; }
    int* deleted_;
};

TEST(ButtonItemTest, ANotifyingItemTellsOfItsEndOnceBeforeItsMembersGo)
{
    // The recorder and the counter live outside the inner block because the item's destruction
    // writes to both.
    Recorder recorder;
    int deleted = 0;
    {
        int owner = 0;
        ZNotifyingButtonItem item(ZString("Presets"), Caption("P"), &owner);
        EXPECT_EQ(item.GetOwner(), &owner);
        item.GetDestroyedEvent().Connect(&recorder, &Recorder::OnDestroyed);
        // Ownership passes to the item, so the attachment is deleted with it, exactly once.
        EXPECT_TRUE(item.SetAttachedObject(3, std::make_unique<Attached>(&deleted)));
        EXPECT_NE(item.GetAttachedObject(3), nullptr);
    }
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.name, "Presets");
    EXPECT_EQ(deleted, 1);
}
}  // namespace button_item_test
