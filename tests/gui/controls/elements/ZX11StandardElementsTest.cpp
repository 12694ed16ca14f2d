// The window of every plain control's element in a real X11 window of a private Xvfb server: the same picture in
// the software and the OpenGL drawers (AUROVANE_SCREENSHOT_DIR=<folder> writes both), its menu bar opened and
// chosen from with XTest keys and with the pointer (a sub-menu's command each time), and its tree changed by the
// pointer and the keys, stored, and restored by item path into a new window. Skipped, with the reason, when Xvfb
// cannot start.
#include "library/gui/controls/lists/ZTreeControl.h"
#include "library/gui/controls/menus/ZMenuBar.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"
#include "tests/gui/controls/elements/ZStandardElementsTestSupport.h"

#include <string>
#include <vector>

namespace x11_standard_elements_test
{
using controls_x11::X11ControlsTest;

// X's keysyms of the keys the tests press.
constexpr uint32_t kKeysymReturn = 0xFF0D;
constexpr uint32_t kKeysymEscape = 0xFF1B;
constexpr uint32_t kKeysymUp = 0xFF52;
constexpr uint32_t kKeysymRight = 0xFF53;
constexpr uint32_t kKeysymDown = 0xFF54;

// The command values a menu bar reports.
class ZChosenCommands : public ZWatchList
{
public:
    void OnChosen(ZEvent40::PayloadType* payload)
    {
        const auto* item = reinterpret_cast<const ZMenuItem*>(uintptr_t(payload->words[2]));
        values.push_back(payload->words[1] != 0 && item != nullptr ? item->GetValue() : ZPopupMenu::kNoResult);
    }
    std::vector<uint64_t> values;
};

class X11StandardElementsTest : public X11ControlsTest
{
protected:
    // The window of every element, software-drawn, holding the keyboard focus.
    ZControl& OpenEveryElement()
    {
        OpenSystem(0);
        ZControl& window =
            OpenDescribed(standard_elements::kEveryElement, standard_elements::kWidth, standard_elements::kHeight);
        const ZPoint p = ScreenPoint(window, 5, standard_elements::kHeight - 5);
        host_.FakeMotion(p.x, p.y);
        EXPECT_TRUE(RunUntil([&] { return window.IsActiveWindow(); }));
        return window;
    }
    void MoveTo(ZPoint p) { host_.FakeMotion(p.x, p.y); }
    void ClickAt(ZPoint p)
    {
        host_.FakeMotion(p.x, p.y);
        host_.FakeButton(1, true);
        host_.FakeButton(1, false);
    }
    // The middle of a popup's row on the screen.
    ZPoint RowPoint(const ZPopupMenu& menu, int32_t row)
    {
        int32_t x = 0, y = 0;
        host_.GetScreenPosition(menu.GetNativeId(), x, y);
        const ZRect r = menu.GetRowRect(row);
        return ZPoint{x + (r.left + r.right) / 2, y + (r.top + r.bottom) / 2};
    }
    bool Mapped(const ZControl* popup)
    {
        return popup != nullptr && popup->HasNativeWindow() && host_.IsWindowMapped(popup->GetNativeId());
    }
    // Past the moment in which a just-shown or just-hidden window's input is dropped.
    bool Settled()
    {
        return RunUntil([&] { return !root_->IsInputSuppressed(); });
    }
};

TEST_F(X11StandardElementsTest, EveryElementShowsTheSamePictureInTheSoftwareAndOpenGLDrawers)
{
    constexpr int32_t w = standard_elements::kWidth, h = standard_elements::kHeight;
    OpenSystem(0);
    ZControl& soft = OpenDescribed(standard_elements::kEveryElement, w, h);
    ASSERT_EQ(system_->GetOpenGLDrawer(soft.GetNativeId()), nullptr);
    const ZBitmap software = Capture(soft.GetNativeId());
    ASSERT_EQ(software.GetWidth(), w);
    SaveShot(software, "standard-elements-software.png");
    const uint32_t background = software.PixelAt(w - 2, h - 2);
    for (const char* id : standard_elements::kIds)
    {
        SCOPED_TRACE(id);
        const ZControl* control = soft.FindChild(ZString(id));
        ASSERT_NE(control, nullptr);
        const ZControlType type = control->GetControlType();
        if (type == ZControlType::Empty || type == ZControlType::NoBackground || type == ZControlType::Control)
            continue;
        const ZPoint o = control->GetOriginInWindow();
        int32_t differing = 0;
        for (int32_t y = 0; y < control->GetHeight(); ++y)
            for (int32_t x = 0; x < control->GetWidth(); ++x)
                differing += software.PixelAt(o.x + x, o.y + y) != background;
        EXPECT_GT(differing, control->GetWidth() * control->GetHeight() / 50);
    }
    Close();

    OpenSystem(1);
    ZControl& gl = OpenDescribed(standard_elements::kEveryElement, w, h);
    if (system_->GetOpenGLDrawer(gl.GetNativeId()) == nullptr)
        GTEST_SKIP() << "no GLX on this server: " << system_->GetLastGPUWarning().ToUTF8String();
    const ZBitmap opengl = Capture(gl.GetNativeId());
    SaveShot(opengl, "standard-elements-opengl.png");
    // Smoothed GL edges and text against the software drawer's exact ones.
    EXPECT_LT(controls_x11::CountDiffering(software, opengl, 48), w * h / 25);
}

TEST_F(X11StandardElementsTest, TheMenuBarOpensAndChoosesASubMenusCommandWithTheKeysAndWithThePointer)
{
    ZControl& window = OpenEveryElement();
    auto* bar = dynamic_cast<ZMenuBar*>(window.FindChild(ZString("Menu")));
    ASSERT_NE(bar, nullptr);
    ZChosenCommands chosen;
    bar->GetItemChosenEvent().Connect(&chosen, &ZChosenCommands::OnChosen);
    ZPopupMenu* file = bar->GetItem(0)->GetPopup();
    ZPopupMenu* recent = file->GetItems().ItemAt(2)->GetSubMenu();
    ASSERT_NE(recent, nullptr);

    // Keys alone: the focus highlights "File"; Right and Enter open "Edit", Escape closes it keeping the title.
    bar->SetFocus();
    Key(kKeysymRight);
    Key(kKeysymReturn);
    ASSERT_TRUE(RunUntil([&] { return Mapped(bar->GetItem(1)->GetPopup()); }));
    Key(kKeysymEscape);
    ASSERT_TRUE(RunUntil([&] { return !Mapped(bar->GetItem(1)->GetPopup()) && !bar->IsMenuActive(); }));
    EXPECT_EQ(bar->GetHighlighted(), 1);
    EXPECT_TRUE(window.IsActiveWindow()) << "Escape went to the menu, not to the window";
    // Back to "File": down to "Recent", into its sub-menu, down to "Plate.preset", Enter.
    Key(controls_x11::kKeysymLeft);
    Key(kKeysymReturn);
    ASSERT_TRUE(RunUntil([&] { return Mapped(file); }));
    for (int32_t i = 0; i < 3; ++i)
        Key(kKeysymDown);
    Key(kKeysymRight);
    ASSERT_TRUE(RunUntil([&] { return Mapped(recent); }));
    Key(kKeysymDown);
    Key(kKeysymReturn);
    ASSERT_TRUE(RunUntil([&] { return chosen.values.size() == 1; }));
    EXPECT_EQ(chosen.values[0], 32u);
    EXPECT_TRUE(RunUntil([&] { return !Mapped(file) && !Mapped(recent); }));
    EXPECT_EQ(bar->GetHighlighted(), -1);

    // The pointer: a click on "File", pointing at "Recent" opens its sub-menu, a click on "Hall.preset".
    ASSERT_TRUE(Settled());
    const ZRect box = bar->GetItemBox(0);
    ClickAt(ScreenPoint(*bar, (box.left + box.right) / 2, bar->GetHeight() / 2));
    ASSERT_TRUE(RunUntil([&] { return Mapped(file); }));
    ASSERT_TRUE(Settled());
    MoveTo(RowPoint(*file, 2));
    ASSERT_TRUE(RunUntil([&] { return Mapped(recent); }));
    // The menus' own windows paint with the style too (the editor's module gives every window its style).
    for (ZPopupMenu* menu : {file, recent})
    {
        menu->GetPaintHook().SetStyle(style_.get());
        menu->Invalidate();
    }
    ASSERT_TRUE(RunUntil([&] { return !file->HasPendingFlush() && !recent->HasPendingFlush(); }));
    system_->RunOnce(20);
    SaveShot(Capture(file->GetNativeId()), "standard-elements-menu-file.png");
    SaveShot(Capture(recent->GetNativeId()), "standard-elements-menu-recent.png");
    ASSERT_TRUE(Settled());
    ClickAt(RowPoint(*recent, 0));
    ASSERT_TRUE(RunUntil([&] { return chosen.values.size() == 2; }));
    EXPECT_EQ(chosen.values[1], 31u);
    EXPECT_TRUE(RunUntil([&] { return !Mapped(file) && !Mapped(recent); }));
    EXPECT_TRUE(system_->GetFailure().empty()) << system_->GetFailure();
}

TEST_F(X11StandardElementsTest, ATreeChangedByThePointerAndTheKeysIsStoredAndRestoredByItemPath)
{
    ZControl& window = OpenEveryElement();
    auto* tree = dynamic_cast<ZTreeControl*>(window.FindChild(ZString("Tree")));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->GetRows().size(), 5u);
    ZTreeItem& presets = *tree->GetRoot();
    ZTreeItem& halls = *presets.GetChild(0);
    ZTreeItem& plates = *presets.GetChild(2);
    ASSERT_EQ(halls.GetId().ToUTF8String(), "Halls");
    ASSERT_TRUE(halls.IsOpen());

    // A click on "Plates" selects it and gives the tree the focus; a click on the expander of "Halls" closes it.
    const auto rowPoint = [&](const ZTreeItem& item, int32_t x)
    {
        const ZRect row = tree->GetRowRect(tree->RowOf(&item));
        return ScreenPoint(*tree, x, (row.top + row.bottom) / 2);
    };
    ClickAt(rowPoint(plates, tree->GetItemColumnX(plates) + 12));
    ASSERT_TRUE(RunUntil([&] { return tree->GetSelected() == &plates; }));
    EXPECT_TRUE(tree->HasFocus());
    ASSERT_TRUE(Settled());
    ClickAt(rowPoint(halls, tree->GetItemColumnX(halls) - tree->GetIndent() / 2));
    ASSERT_TRUE(RunUntil([&] { return !halls.IsOpen(); }));
    EXPECT_EQ(tree->GetRows().size(), 4u);
    // Up selects "Rooms".
    const int32_t presents = system_->GetPresentCount();
    Key(kKeysymUp);
    ASSERT_TRUE(RunUntil([&] { return tree->GetSelected() == presets.GetChild(1); }));
    ASSERT_TRUE(RunUntilPaintedSince(window, presents));
    SaveShot(Capture(window.GetNativeId()), "standard-elements-tree-changed.png");

    ZXMLNode state;
    state.SetName(ZString("state"));
    ASSERT_TRUE(tree->StoreWindowState(state));
    Close();

    // A new window of the same description: everything open, nothing selected, until the state is loaded.
    ZControl& again = OpenEveryElement();
    auto* restored = dynamic_cast<ZTreeControl*>(again.FindChild(ZString("Tree")));
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->GetRows().size(), 5u);
    restored->LoadWindowState(state);
    ZTreeItem& root = *restored->GetRoot();
    EXPECT_FALSE(root.GetChild(0)->IsOpen());
    EXPECT_TRUE(root.IsOpen());
    ASSERT_NE(restored->GetSelected(), nullptr);
    EXPECT_EQ(restored->GetSelected()->GetId().ToUTF8String(), "Rooms");
    EXPECT_EQ(restored->GetRows().size(), 4u);
    ASSERT_TRUE(RunUntilPainted(again));
    SaveShot(Capture(again.GetNativeId()), "standard-elements-tree-restored.png");
    // The restored tree goes on from there with the keys.
    restored->SetFocus();
    Key(kKeysymDown);
    EXPECT_TRUE(RunUntil([&] { return restored->GetSelected() == root.GetChild(2); }));
}
}  // namespace x11_standard_elements_test
