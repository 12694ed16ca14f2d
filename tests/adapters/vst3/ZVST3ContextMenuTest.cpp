/*
 * Drives the adapter's context menu from the host's side. A gesture goes in through
 * TouchAutomation; the adapter asks the handler's third interface for a menu, adds its items and
 * pops it up, while the fake menu stores the items and counts the popups. The test then acts as
 * the user, calling executeMenuItem on the stored targets and reading the effect from the plug-in.
 * Reference counts are part of what is checked.
 */
#include "tests/adapters/vst3/ZVST3TestSupport.h"

using namespace vst3test;

namespace
{
// A host menu that keeps its targets, as the contract asks.
class Menu final : public HostObject<IContextMenu>
{
public:
    Menu() : HostObject(kIID_IContextMenu) {}
    // Also covers a test that leaves early on a failed ASSERT, before its own call of Clear.
    ~Menu() { Clear(); }
    // Drops the items and the references to their targets.
    void Clear()
    {
        for (auto& item : items)
            item.second->release();
        items.clear();
    }
    int32 getItemCount() override { return int32(items.size()); }
    tresult getItem(int32, IContextMenuItem&, IContextMenuTarget**) override { return kNotImplemented; }
    tresult addItem(const IContextMenuItem& item, IContextMenuTarget* target) override
    {
        // Each item takes its own reference, so one target behind two items is held twice and
        // released twice by Clear.
        target->addRef();
        items.push_back({item, target});
        return kResultOk;
    }
    tresult removeItem(const IContextMenuItem&, IContextMenuTarget*) override { return kNotImplemented; }
    tresult popup(UCoord, UCoord) override
    {
        // Returns at once without picking anything; the test makes the pick later through the
        // stored target.
        ++popups;
        return kResultOk;
    }
    std::vector<std::pair<IContextMenuItem, IContextMenuTarget*>> items;
    int popups = 0;
};

class MenuHandler final : public HostObject<IComponentHandler3>
{
public:
    MenuHandler() : HostObject(kIID_IComponentHandler3) {}
    IContextMenu* createContextMenu(IPlugView*, const ParamID* id) override
    {
        // Keeps three outcomes apart: -2 is never asked, -1 is asked without a parameter, and
        // anything else is the id. The 64-bit field leaves room for the negative marks beside a
        // full ParamID.
        askedFor = id != nullptr ? int64_t(*id) : -1;
        // The menu is a plain member, so the caller is given a reference of its own to release.
        menu.addRef();
        return &menu;
    }
    Menu menu;
    int64_t askedFor = -2;
};

// The component handler with the third interface beside it.
class Handler final : public HostObject<IComponentHandler>
{
public:
    Handler() : HostObject(kIID_IComponentHandler) {}
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // The third interface lives in a separate object with its own reference count, so the
        // query is passed on to it.
        if (kIID_IComponentHandler3.Matches(iid))
            return third.queryInterface(iid, obj);
        return HostObject::queryInterface(iid, obj);
    }
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }
    MenuHandler third;
};

// Stands in for the editor view the editor layers create.
class View final : public HostObject<IPlugView>
{
public:
    View() : HostObject(kIID_IPlugView) {}
    tresult isPlatformTypeSupported(FIDString) override { return kResultFalse; }
    tresult attached(void*, FIDString) override { return kResultOk; }
    tresult removed() override { return kResultOk; }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect*) override { return kResultFalse; }
    tresult onSize(ViewRect*) override { return kResultFalse; }
    tresult onFocus(TBool) override { return kResultFalse; }
    tresult setFrame(IPlugFrame*) override { return kResultOk; }
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultFalse; }
};

struct Case
{
    int32_t kind;
    uint8_t buttons;
    bool menu;
};

TEST(VST3ContextMenu, RightOrMiddleClickOpensTheHostMenuWithThePluginsItems)
{
    // Kinds 1 and 2 open the menu when no button bits are set; kind 1 with 0x10 and kind 0 must
    // not.
    const Case cases[] = {{1, 0, true}, {2, 0, true}, {1, 0x10, false}, {0, 0, false}};
    for (const Case& c : cases)
    {
        // The host's objects outlive the instance that holds references to them.
        Handler handler;
        View view;
        Instance instance;
        instance.Initialize();
        // Has to follow Initialize, which installs the instance's own handler and would replace
        // this one.
        instance.controller->setComponentHandler(&handler);
        instance.adapter->SetEditorView(&view);
        auto& plugin = instance.Plugin();
        plugin.gain.SetHelpText(ZString("How loud."));
        const int32_t row = plugin.IndexOfParameter(&plugin.gain);
        plugin.gain.SetNormalized(0.9);
        ZGestureRecord gesture;
        gesture.kind = c.kind;
        gesture.buttons = c.buttons;
        // The gesture is also the answer: kind comes back as kConsumed when the menu took the
        // click.
        instance.adapter->TouchAutomation(row, gesture);
        Menu& menu = handler.third.menu;
        EXPECT_EQ(menu.popups, c.menu ? 1 : 0) << c.kind;
        if (!c.menu)
        {
            EXPECT_NE(gesture.kind, ZGestureRecord::kConsumed);
            continue;
        }
        EXPECT_EQ(gesture.kind, ZGestureRecord::kConsumed);
        EXPECT_EQ(handler.third.askedFor, row);
        // Fatal, because the checks below index both items.
        ASSERT_EQ(menu.items.size(), 2u);
        EXPECT_EQ(ReadText16(menu.items[0].first.name), u"Default value");
        EXPECT_EQ(menu.items[0].first.tag, 1);
        EXPECT_EQ(ReadText16(menu.items[1].first.name), u"Help");
        EXPECT_EQ(menu.items[1].first.tag, 4);
        // The target holds the adapter; the host picks "Default value".
        EXPECT_EQ(menu.items[0].second->executeMenuItem(1), kResultOk);
        EXPECT_NEAR(plugin.gain.GetNormalized(), plugin.gain.GetDefaultNormalized(), 1e-9);
        // "Help" shows the parameter's help text.
        EXPECT_EQ(menu.items[1].second->executeMenuItem(4), kResultOk);
        ASSERT_EQ(plugin.shownHelp.size(), 1u);
        EXPECT_EQ(plugin.shownHelp[0], ZString("How loud."));
        // The targets hold the adapter: it outlives the menu's items.
        const uint32 held = instance.adapter->GetReferenceCount();
        // Clear drops both references to the shared target, and the target's end gives back its
        // single reference to the adapter. With a target per item the count would fall by two.
        menu.Clear();
        EXPECT_EQ(instance.adapter->GetReferenceCount(), held - 1);  // one target behind both items
        instance.adapter->SetEditorView(nullptr);
    }
}

TEST(VST3ContextMenu, BitwigGetsNoMenu)
{
    Handler handler;
    View view;
    Instance instance;
    // Set before Initialize, which passes the host to the component and the controller.
    instance.host.SetName(u"BITWIG Studio");
    instance.Initialize();
    instance.controller->setComponentHandler(&handler);
    instance.adapter->SetEditorView(&view);
    ZGestureRecord gesture;
    gesture.kind = 1;
    instance.adapter->TouchAutomation(0, gesture);
    // The handler does offer the third interface here, so a missing interface cannot be why no
    // menu opens.
    EXPECT_EQ(handler.third.menu.popups, 0);
    EXPECT_NE(gesture.kind, ZGestureRecord::kConsumed);
    instance.adapter->SetEditorView(nullptr);
}
}
