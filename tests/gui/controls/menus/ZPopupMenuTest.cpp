/*
 * Drives popup menus and their items through a simulated window system and checks what comes out:
 * row markup, choices, placement, columns, sub-menus and menus built from XML. The fixture puts a
 * main window with an anchor box on a 1000 by 800 work area, and its helpers queue mouse or key
 * input and process it at once. Tests either show a menu without a nested loop and feed it step by
 * step, or call an Execute method that blocks while a tick script supplies the input from inside
 * the loop. Choices come back through a recorder connected to the menu's choice event, and through
 * the menu's chosen row, result value or modal result. Menus under test belong to the test, while
 * sub-menus are created with new and handed to an item.
 */
#include "library/gui/controls/menus/ZPopupMenu.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/runtime/ZStandardControlFactory.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace popup_menu_test
{
using gui_test::ZTestBox;

// Arrow key codes in the order of the Windows virtual keys: left, up, right, down.
constexpr int32_t kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28;

// Turns a string into UTF-8 bytes so that it can be compared with literals and searched with find.
std::string U8(const ZString& s) { return s.ToUTF8String(); }

// A rich-text document that keeps its markup; markup holding "<bad" is refused as the engine refuses bad markup.
class ZRecordingRichText : public ZCaptionRichText
{
public:
    // The copy constructor carries the markup along, so a cloned caption still shows what was set
    // on the first one.
    std::unique_ptr<ZCaptionRichText> Clone() const override { return std::make_unique<ZRecordingRichText>(*this); }
    void SetSingleLine(bool) override {}
    void SetMarkup(const ZString& markup) override
    {
        // The test is made before the assignment, so refused markup leaves the former text in
        // place. The exception travels out through the constructor of the item being built.
        if (U8(markup).find("<bad") != std::string::npos)
            throw ZException(ZString("Unknown tag bad."));
        markup_ = markup;
    }
    bool CanWrap() const override { return false; }
    // The measures are fixed at 150 by 30 and ignore drawer, font and offered width, so a layout
    // based on them does not depend on real fonts.
    int32_t GetHeightForWidth(ZDrawer&, ZFontSlot, int32_t, int32_t& widest) override
    {
        widest = 150;
        return 30;
    }
    int32_t GetNaturalHeight(ZDrawer&, ZFontSlot) override { return 30; }
    int32_t GetMinimumWidth(ZDrawer&, ZFontSlot) override { return 150; }
    int32_t GetUnlimitedWidth(ZDrawer&, ZFontSlot) override { return 150; }
    void Paint(ZDrawer&, const ZRect&, ZFontSlot, ZColor) override {}
    ZString markup_;
};

// Has the signature of a caption factory, so its address can be installed as one.
std::unique_ptr<ZCaptionRichText> MakeRecordingRichText() { return std::make_unique<ZRecordingRichText>(); }

// Installs the recording engine for one scope and puts back whatever was there.
class ZRichTextScope
{
public:
    // The old factory is read in the initializer, before the body replaces it. Items must be built
    // while the scope lives, because the factory in force at construction decides whether a row
    // becomes a document.
    ZRichTextScope() : saved_(GetCaptionRichTextFactory()) { SetCaptionRichTextFactory(&MakeRecordingRichText); }
    ~ZRichTextScope() { SetCaptionRichTextFactory(saved_); }

private:
    ZCaptionRichTextFactory saved_;
};

// Steps run from the GUI tick, one every third tick.
class ZMenuTickScript : public ZWatchList
{
public:
    // Connects to the root's tick event, which keeps firing inside the nested loop of a blocking
    // Execute call. That is how a step can reach a menu while the test itself waits for the call
    // to return.
    explicit ZMenuTickScript(ZWindows& root) { root.GetTickEvent().Connect(this, &ZMenuTickScript::OnTick); }
    void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void OnTick(ZEventPayload16*)
    {
        // Steps run on ticks 3, 6, 9 and so on, which leaves two ticks between them for the menu
        // to react. The index moves on before the step is called, so a step that causes further
        // ticks does not start itself again. Once the count is past 600, a tick with no step to
        // run sets the flag, which the tests read after the run to see that it ended in good time.
        if (++ticks_ % 3 == 0 && next_ < steps_.size())
            steps_[next_++]();
        else if (ticks_ > 600)
            abandoned_ = true;
    }
    bool abandoned_ = false;

private:
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    int32_t ticks_ = 0;
};

// Records the choices a menu reports.
class ZChoiceRecorder : public ZWatchList
{
public:
    void OnChoice(ZEvent40::PayloadType* payload)
    {
        // The first payload word is the row and the second is the item's value. The value keeps
        // its 64 bits, so large values and the no-result value compare exactly.
        rows.push_back(int32_t(payload->words[0]));
        values.push_back(payload->words[1]);
    }
    std::vector<int32_t> rows;
    std::vector<uint64_t> values;
};

// A settings object with a fixed list of entries.
class ZTestMenuOwner : public ZMenuOwner
{
public:
    explicit ZTestMenuOwner(int32_t entries) : entries_(entries) {}
    // Values start at 100, so entry 1 reports command 101. With zero entries the menu stays empty,
    // which is the case where nothing is shown.
    void AddContextMenuItems(ZPopupMenu& menu) override
    {
        for (int32_t i = 0; i < entries_; ++i)
            menu.AddItem(ZString("Entry"), ZString("An entry"), -1, uint64_t(100 + i));
    }
    // Notes the state at the moment of the call: whether the menu passed in is the one the test
    // noted in shown, and whether the owner has already let go of its current menu. Both must be
    // sampled here, since reopening below changes the current menu.
    bool OnMenuCommand(ZPopupMenu& menu, uint64_t command) override
    {
        commands.push_back(command);
        sawMenu = &menu == shown;
        forgotten = GetCurrentMenu() == nullptr;
        if (reopenOn != nullptr)
        {
            // The field is cleared before the next menu is attached, so a command from that menu
            // does not open yet another one.
            ZControl* owner = reopenOn;
            reopenOn = nullptr;
            ZPopupMenu::AttachOwner(*this, owner);  // the command opens the next menu at once
        }
        return true;
    }
    std::vector<uint64_t> commands;
    ZPopupMenu* shown = nullptr;
    bool sawMenu = false;
    bool forgotten = false;
    ZControl* reopenOn = nullptr;

private:
    int32_t entries_;
};

// Counts its own destruction in a counter held by reference, which shows when an item deletes an
// attached object. The counter has to outlive the item that owns the attachment.
class ZCountedAttachment : public ZMenuItemAttachment
{
public:
    explicit ZCountedAttachment(int32_t& deleted) : deleted_(deleted) {}
    ~ZCountedAttachment() override { ++deleted_; }

private:
    int32_t& deleted_;
};

class PopupMenuTest : public gui_test::ZGuiFixture
{
protected:
    // The work area's right and bottom edges are inclusive, so it spans 1000 by 800 pixels. The
    // anchor sits at 200, 100 inside a main window at 100, 100, so on screen it starts at 300, 200
    // and a menu below it starts at y 230. The placement tests calculate with these numbers.
    void SetUp() override
    {
        ZGuiFixture::SetUp();
        system_->SetWorkArea(ZRect{0, 0, 999, 799});
        main_ = &MakeWindow(1, 1);
        main_->MakeWindow(nullptr, ZString("main"), ZPoint{100, 100}, 600, 500, ZNativeWindowOptions{});
        anchor_ = new ZTestBox(main_, "anchor", ZColor(0xFF808080u));
        anchor_->SetBounds(200, 100, 100, 30);
        main_->Show();
    }
    // A menu of count rows with values 10, 11, ...
    std::unique_ptr<ZPopupMenu> NewMenu(int32_t count, const char* name = "menu")
    {
        // The anchor is passed as parent, which ties the menu to the main window, yet the unique
        // pointer ends the menu's life with the test. Without an icon and with values from 10 up,
        // row i reports 10 + i.
        auto menu = std::make_unique<ZPopupMenu>(anchor_, ZString(name));
        for (int32_t i = 0; i < count; ++i)
            menu->AddItem(ZString("Row"), ZString("description"), -1, uint64_t(10 + i));
        return menu;
    }
    // Shown as it is during a run, without a nested loop.
    void ShowBelowAnchor(ZPopupMenu& menu)
    {
        // Measuring comes first because placement centres the menu by its width and keeps its
        // height inside the work area. The asynchronous show returns at once, so the test can feed
        // input itself.
        menu.MeasureRows();
        menu.PlacePopupNear(*anchor_, true);
        menu.ShowModalAsync();
    }
    // Coordinates are relative to the given window. The event is queued and then processed, so its
    // effects can be checked as soon as the call returns.
    void Move(const ZControl& window, int32_t x, int32_t y)
    {
        system_->InjectMouse(window.GetNativeId(), ZNativeEventKind::MouseMove, x, y);
        system_->ProcessPendingMessages();
    }
    void Click(const ZControl& window, int32_t x, int32_t y)
    {
        // The move comes first so that the row under the pointer is current before the button goes
        // down. The window is read only while the three events are queued, not after they are
        // processed, so the helper does not rely on the window outliving its own click.
        system_->InjectMouse(window.GetNativeId(), ZNativeEventKind::MouseMove, x, y);
        system_->InjectMouse(window.GetNativeId(), ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left, 0x01);
        system_->InjectMouse(window.GetNativeId(), ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Left, 0);
        system_->ProcessPendingMessages();
    }
    // The key goes to the window named by the test. Sending it to the first menu of a chain
    // imitates a real run, where popups have no focus.
    void Key(const ZControl& window, int32_t key)
    {
        system_->InjectKey(window.GetNativeId(), key);
        system_->ProcessPendingMessages();
    }
    // Asks the simulated window system rather than the control, so it tells whether the native
    // window is really up.
    bool Shown(const ZControl& window) const { return system_->IsWindowVisible(window.GetNativeId()); }

    ZControl* main_ = nullptr;
    ZTestBox* anchor_ = nullptr;
};

// The caption is escaped and the description goes in as it is, so markup works in descriptions but
// shows literally in captions.
TEST(MenuItemTest, RowMarkupShowsTheIconTheLiteralCaptionAndTheDescriptionsMarkup)
{
    const std::string head = "<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX "
                             "fillalpha=50 padding=3><center>";
    const std::string middle = "</center></td><td valign=center autosize=1><left><b>";
    const std::string tail = "</b><p><alpha value=128>";
    // An icon of -1 leaves the icon cell empty, while 93 and 92 appear under their standard names.
    // The bold case wraps the caption in one more bold tag inside the one the row already has.
    const struct
    {
        const char* caption;
        const char* description;
        int32_t icon;
        bool bold;
        std::string icons, shown;
    } cases[] = {
        {"Plain", "Text", -1, false, "", "Plain"},
        {"Check", "Text", 93, false, "<img icon=checkboxon align=center valign=center>", "Check"},
        {"Off", "Text", 92, false, "<img icon=checkboxoff align=center valign=center>", "Off"},
        {"a<b & 'c'", "Text", -1, false, "", "a&lt;b &amp; &apos;c&apos;"},
        {"Bold", "Text", -1, true, "", "<b>Bold</b>"},
        {"Rich", "is <b>bold</b>", -1, false, "", "Rich"},
    };
    for (const auto& c : cases)
    {
        const std::string markup =
            U8(ZMenuItem::BuildRowMarkup(ZString(c.caption), ZString(c.description), c.icon, c.bold));
        EXPECT_EQ(markup, head + c.icons + middle + c.shown + tail + c.description + "</td></tr>") << c.caption;
    }
}

// Covers two parts of an item: the row state packed from flags and state values, and the slots for
// attached values and objects.
TEST(MenuItemTest, ItemsKeepTheirDefaultsStatesAndAttachedValues)
{
    ZMenuItem item(ZString("Caption"), ZString("Description"), -1, 0x123456789ull);
    EXPECT_EQ(item.GetValue(), 0x123456789ull);
    EXPECT_EQ(item.GetRowState(), 4 | 32);  // state bytes 1, 0, 0, 1
    EXPECT_EQ(item.GetSubMenu(), nullptr);
    item.SetFlags(7);
    item.SetFirstState(0);
    item.SetSecondState(1);
    item.SetStateWord(0);
    // Of the flags 7 only the low two bits reach the row state, giving 3. Bit 4 follows the first
    // state, now 0, although 7 contains it too; the second state gives 8, and the zeroed state
    // word drops the 32.
    EXPECT_EQ(item.GetRowState(), 3 | 8);
    EXPECT_EQ(item.GetFlags(), 7);

    int32_t deleted = 0;
    {
        // The inner scope destroys the item before the last check, so the counter can show that
        // the object still attached is deleted with it.
        ZMenuItem owner(ZString("Owner"), ZString(), -1, 1);
        // The keys 0, 257, 514 up to 1799 fill the eight slots. They are spread out and start at
        // 0, so zero counts as a valid key and a key is not simply a slot number.
        for (int32_t key = 0; key < 8; ++key)
            EXPECT_TRUE(owner.SetAttachedValue(key * 257, uint64_t(key)));
        EXPECT_FALSE(owner.SetAttachedValue(9999, 1)) << "eight slots only";
        uint64_t value = 0;
        EXPECT_TRUE(owner.GetAttachedValue(3 * 257, value));
        EXPECT_EQ(value, 3u);
        // Clearing key 771 makes its lookup fail from here on. Seven values are left when the
        // object with key 42 is attached.
        owner.ClearAttached(3 * 257);
        EXPECT_FALSE(owner.GetAttachedValue(3 * 257, value));
        EXPECT_TRUE(owner.SetAttachedObject(42, std::make_unique<ZCountedAttachment>(deleted)));
        // The same key again replaces the first object, which brings the counter to 1. The second
        // object stays until the item goes, and then the counter reaches 2.
        EXPECT_TRUE(owner.SetAttachedObject(42, std::make_unique<ZCountedAttachment>(deleted)));
        EXPECT_EQ(deleted, 1) << "a replaced object is deleted";
        EXPECT_NE(owner.GetAttachedObject(42), nullptr);
        EXPECT_FALSE(owner.SetAttachedValue(-1, 0));
    }
    EXPECT_EQ(deleted, 2) << "the item deletes what it owns";
}

// The recording document keeps the markup it was given, so the text handed to the engine can be
// compared with the item's own row markup. Zero borders come with the explicit flag, which marks
// the zero as a set value rather than an unset one.
TEST(MenuItemTest, WithTheRichTextEngineTheRowIsADocumentAndBadMarkupFailsTheItem)
{
    ZRichTextScope scope;
    ZMenuItem item(ZString("A&B"), ZString("<b>x</b>"), 93, 5);
    const ZCaption caption = item.GetCaption();
    ASSERT_NE(caption.Data().flags & ZCaptionData::kRichText, 0);
    const auto* document = dynamic_cast<const ZRecordingRichText*>(caption.Data().GetRichText());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(U8(document->markup_), U8(item.GetRowMarkup()));
    EXPECT_NE(U8(item.GetRowMarkup()).find("A&amp;B"), std::string::npos);
    EXPECT_EQ(caption.Data().borderX, 0);
    EXPECT_EQ(caption.Data().borderY, 0);
    EXPECT_NE(caption.Data().flags & ZCaptionData::kExplicitBorderX, 0);
    EXPECT_GE(caption.GetShareCount(), 2) << "the caption is shared with the item";
    // The recording engine throws on this description, and the exception must leave the
    // constructor, so no half-built item remains.
    EXPECT_THROW(ZMenuItem(ZString("x"), ZString("<bad>"), -1, 1), ZException);
}

// Uses the factory already installed, not the recording one, so the generated markup has to be
// accepted by the engine in place. The icons range from none (-1) through 0 to several standard
// numbers. The rich-text flag and a document together show that the row did not fall back to a
// plain caption.
TEST(MenuItemTest, TheRichTextEngineTakesEveryRowItBuilds)
{
    ASSERT_NE(GetCaptionRichTextFactory(), nullptr);
    for (int32_t icon : {-1, 0, 26, 92, 93, 94, 138})
    {
        ZMenuItem item(ZString("A <caption> & more"), ZString("with <b>bold</b> text"), icon, 1);
        EXPECT_NE(item.GetCaption().Data().flags & ZCaptionData::kRichText, 0) << icon;
        EXPECT_NE(item.GetCaption().Data().GetRichText(), nullptr) << icon;
    }
}

TEST(MenuItemTest, WithoutTheRichTextEngineTheRowShowsItsCaptionAndIcon)
{
    const ZCaptionRichTextFactory saved = GetCaptionRichTextFactory();
    // The factory is missing only while the item is built. It is put back before the checks, which
    // still find a plain caption, because the kind of caption is settled at construction.
    SetCaptionRichTextFactory(nullptr);
    ZMenuItem item(ZString("Caption"), ZString("Description"), 93, 5);
    SetCaptionRichTextFactory(saved);
    EXPECT_EQ(U8(item.GetCaption().GetText()), "Caption");
    EXPECT_EQ(item.GetCaption().Data().iconKind, ZCaptionData::kIconStandard);
    EXPECT_EQ(item.GetCaption().Data().iconIndex, 93);
    ZCaption shared(ZString("Shared"), ZTextFlags::None);
    // An item made from a ready caption takes that text and starts with the same default row state
    // as any other item, 4 and 32.
    auto fromCaption = ZMenuItem::ZMenuItemFromCaption(shared, 9);
    EXPECT_EQ(U8(fromCaption->GetCaption().GetText()), "Shared");
    EXPECT_EQ(fromCaption->GetRowState(), 4 | 32);
}

// Both the result of a move and the bounds of the lookups are checked: index 4 of four items gives
// null, and looking up null gives -1.
TEST_F(PopupMenuTest, ItemsMoveInsideTheirList)
{
    // A source index outside the list is clamped to its nearest end. With four items, 5 becomes 3
    // and moves value 13 to index 1, while -4 becomes 0 and moves value 10 to index 2. Moving an
    // item onto itself still returns true.
    const struct
    {
        int32_t from, to;
        std::vector<uint64_t> expected;
    } cases[] = {
        {5, 1, {10, 13, 11, 12}},  // clamped: the last item moves to index 1
        {2, 2, {10, 11, 12, 13}},
        {0, 3, {11, 12, 13, 10}},
        {-4, 2, {11, 12, 10, 13}},
    };
    for (const auto& c : cases)
    {
        auto menu = NewMenu(4);
        ZPopupMenu::ItemList& items = menu->GetItems();
        EXPECT_TRUE(items.MoveItem(c.from, c.to));
        std::vector<uint64_t> values;
        for (int32_t i = 0; i < items.ItemCount(); ++i)
            values.push_back(items.ItemAt(i)->GetValue());
        EXPECT_EQ(values, c.expected) << c.from << " " << c.to;
        EXPECT_EQ(items.IndexOfItem(items.ItemAt(2)), 2);
        EXPECT_EQ(items.IndexOfItem(nullptr), -1);
        EXPECT_EQ(items.ItemAt(4), nullptr);
    }
    ZPopupMenu::ItemList empty(false);
    EXPECT_EQ(empty.ItemCount(), 0);
    // An empty list has nothing to clamp to, so the move reports false.
    EXPECT_FALSE(empty.MoveItem(0, 1));
}

// A new menu already has its native popup window but stays hidden until it is shown. Placement
// alone does not show it.
TEST_F(PopupMenuTest, AMenuIsAPopupOfItsOwnersWindowPlacedNearItInsideTheWorkArea)
{
    auto menu = NewMenu(3);
    EXPECT_TRUE(system_->IsPopup(menu->GetNativeId()));
    EXPECT_EQ(menu->GetOwnerWindow(), main_);
    EXPECT_EQ(menu->GetControlType(), ZControlType::Menu);
    EXPECT_FALSE(menu->IsResizable(false));
    EXPECT_FALSE(Shown(*menu));
    menu->MeasureRows();
    EXPECT_EQ(menu->GetHeight(), 3 * ZPopupMenu::kMinimumRowHeight + 8);
    EXPECT_EQ(menu->GetRowTop(2), 2 * ZPopupMenu::kMinimumRowHeight);
    // Three rows of 20 and the border of 8 make a menu 68 high and, at minimum width, 120 wide. In
    // the second case the anchor ends at y 780, so the menu is pushed up to 732 and ends exactly
    // at 799. In the third, centring would give x 920 and end at 1039, so x becomes 880.
    const struct
    {
        int32_t mainX, mainY, anchorX, anchorY;
        ZPoint expected;
    } cases[] = {
        {100, 100, 200, 100, {100 + 200 + 50 - 60, 100 + 100 + 30}},  // centred below the anchor
        {100, 290, 200, 460, {290, 799 - 67}},  // near the bottom: kept on the work area
        {450, 100, 480, 10, {999 - 119, 140}},  // near the right edge
    };
    for (const auto& c : cases)
    {
        // The main window and the anchor are moved and their placement is brought up to date
        // before the menu is placed, because the expected position is worked out from the anchor's
        // new place on screen.
        main_->SetBounds(c.mainX, c.mainY, 600, 500);
        main_->UpdateWindowBounds();
        anchor_->SetBounds(c.anchorX, c.anchorY, 100, 30);
        main_->UpdatePlacement();
        menu->PlacePopupNear(*anchor_, true);
        EXPECT_EQ((ZPoint{menu->GetX(), menu->GetY()}), c.expected) << c.anchorX << " " << c.anchorY;
        EXPECT_LE(menu->GetX() + menu->GetWidth() - 1, 999);
        EXPECT_LE(menu->GetY() + menu->GetHeight() - 1, 799);
    }
}

// Moving over a row makes it current without choosing it. The choice comes with the click, is
// reported once and hides the menu. At y 66 the pointer is in the border below the third row,
// which ends at 60, so the earlier row stays current.
TEST_F(PopupMenuTest, TheMouseSelectsARowAndAClickChoosesIt)
{
    auto menu = NewMenu(3);
    ZChoiceRecorder recorder;
    menu->GetChoiceEvent().Connect(&recorder, &ZChoiceRecorder::OnChoice);
    ShowBelowAnchor(*menu);
    ASSERT_TRUE(Shown(*menu));
    Move(*menu, 10, ZPopupMenu::kMinimumRowHeight + 5);
    EXPECT_EQ(menu->GetCurrentRow(), 1);
    Move(*menu, 10, 5);
    EXPECT_EQ(menu->GetCurrentRow(), 0);
    Move(*menu, 10, menu->GetHeight() - 2);  // the bottom border is no row
    EXPECT_EQ(menu->GetCurrentRow(), 0);
    Click(*menu, 10, 2 * ZPopupMenu::kMinimumRowHeight + 3);
    EXPECT_EQ(recorder.rows, std::vector<int32_t>{2});
    EXPECT_EQ(recorder.values, std::vector<uint64_t>{12});
    EXPECT_EQ(menu->GetChosenRow(), 2);
    EXPECT_FALSE(Shown(*menu)) << "choosing closes the menu";
    EXPECT_TRUE(anchor_->events.empty()) << "the owner window saw none of it";
}

// No row is current when a menu opens, so the first Down goes to row 0 and the first Up to the
// last row. In the third case four Downs pass rows 0, 1 and 2 and wrap back to 0.
TEST_F(PopupMenuTest, KeysMoveTheSelectionChooseAndCancel)
{
    const struct
    {
        std::vector<int32_t> keys;
        int32_t chosen;
    } cases[] = {
        {{kKeyDown, kKeyDown, kVirtualKeyReturn}, 1},
        {{kKeyUp, kVirtualKeyReturn}, 2},  // up from no row wraps to the last
        {{kKeyDown, kKeyDown, kKeyDown, kKeyDown, kVirtualKeyReturn}, 0},  // down wraps too
        {{kKeyDown, kVirtualKeyEscape}, -1},
        {{kVirtualKeyReturn}, -1},  // no row yet: nothing is chosen
    };
    for (const auto& c : cases)
    {
        auto menu = NewMenu(3);
        ZChoiceRecorder recorder;
        menu->GetChoiceEvent().Connect(&recorder, &ZChoiceRecorder::OnChoice);
        ShowBelowAnchor(*menu);
        for (int32_t key : c.keys)
            Key(*menu, key);
        EXPECT_EQ(menu->GetChosenRow(), c.chosen) << c.keys.size();
        EXPECT_EQ(recorder.rows.size(), c.chosen >= 0 ? 1u : 0u);
        // The case with Enter alone is left out here. It chooses nothing and does not cancel
        // either, so a closed menu is not expected of it.
        if (c.chosen != -1 || c.keys.back() == kVirtualKeyEscape)
        {
            EXPECT_FALSE(Shown(*menu)) << c.keys.size();
        }
    }
}

// The sub-menu is opened first to show that a press outside closes the whole chain. The press lies
// on the anchor, which spans 200 to 299 and 100 to 129 in the main window, yet the anchor sees
// neither the press nor the release: the click is used up by closing the menu.
TEST_F(PopupMenuTest, APressOnTheOwnerWindowClosesTheMenuAndIsDropped)
{
    auto menu = NewMenu(3);
    auto* sub = new ZPopupMenu(anchor_, ZString("sub"));
    sub->AddItem(ZString("Inner"), ZString(), -1, 50);
    menu->GetItems().ItemAt(0)->SetSubMenu(sub, true);
    ZChoiceRecorder recorder;
    menu->GetChoiceEvent().Connect(&recorder, &ZChoiceRecorder::OnChoice);
    ShowBelowAnchor(*menu);
    Move(*menu, 10, 4);
    ASSERT_TRUE(Shown(*sub));
    Click(*main_, 210, 110);  // on the anchor
    EXPECT_FALSE(Shown(*menu));
    EXPECT_FALSE(Shown(*sub));
    EXPECT_TRUE(recorder.rows.empty());
    EXPECT_EQ(anchor_->CountOf(ZInputKind::MouseDown), 0);
    EXPECT_EQ(anchor_->CountOf(ZInputKind::MouseUp), 0);

    // In a run: the run ends without a choice.
    for (int i = 0; i < 5; ++i)
        Tick();  // a window just hidden takes no clicks for a moment
    auto running = NewMenu(2);
    ZMenuTickScript script(*root_);
    script.Add([&] { Click(*main_, 5, 5); });
    // The call blocks until the script clicks on the main window at the third tick, away from the
    // anchor. An end without a choice is reported as row -1.
    EXPECT_EQ(running->ExecuteNear(*anchor_, true), -1);
    EXPECT_FALSE(script.abandoned_);
}

// The return value is the index of the chosen row, here 3, and not the item's value, which would
// be 13. Escape gives -1. The script must be connected before the call, since nothing after it
// runs until the menu has closed.
TEST_F(PopupMenuTest, ExecuteNearRunsTheMenuUntilARowIsChosen)
{
    auto menu = NewMenu(4);
    ZMenuTickScript script(*root_);
    script.Add([&] { Move(*menu, 5, 3 * ZPopupMenu::kMinimumRowHeight + 2); });
    script.Add([&] { Key(*menu, kVirtualKeyReturn); });
    EXPECT_EQ(menu->ExecuteNear(*anchor_, true), 3);
    EXPECT_FALSE(script.abandoned_);
    EXPECT_FALSE(Shown(*menu));

    auto cancelled = NewMenu(2);
    ZMenuTickScript escape(*root_);
    escape.Add([&] { Key(*cancelled, kVirtualKeyEscape); });
    EXPECT_EQ(cancelled->ExecuteNear(*anchor_, false), -1);
}

// Builds three menus: row 1 of the first opens sub, and row 0 of sub opens deep. The recorder is
// connected to the first menu alone, so a value from a sub-menu reaches it only if the choice is
// passed up the chain.
TEST_F(PopupMenuTest, PointingAtARowOpensItsSubMenuBesideItAndChoosingThereEndsTheWholeChain)
{
    auto menu = NewMenu(3);
    auto* sub = new ZPopupMenu(anchor_, ZString("sub"));
    sub->AddItem(ZString("Inner A"), ZString(), -1, 50);
    sub->AddItem(ZString("Inner B"), ZString(), -1, 51);
    menu->GetItems().ItemAt(1)->SetSubMenu(sub, true);
    auto* deep = new ZPopupMenu(anchor_, ZString("deep"));
    deep->AddItem(ZString("Deepest"), ZString(), -1, 70);
    sub->GetItems().ItemAt(0)->SetSubMenu(deep, true);
    ZChoiceRecorder recorder;
    menu->GetChoiceEvent().Connect(&recorder, &ZChoiceRecorder::OnChoice);
    ShowBelowAnchor(*menu);

    const int32_t row = ZPopupMenu::kMinimumRowHeight;
    Move(*menu, 10, row + 4);
    ASSERT_EQ(menu->GetOpenSubMenu(), sub);
    EXPECT_EQ(sub->GetOpeningMenu(), menu.get());
    EXPECT_TRUE(Shown(*sub));
    // The sub-menu starts directly at the right edge of its parent and level with the row that
    // opened it, with no gap in between.
    EXPECT_EQ(sub->GetX(), menu->GetX() + menu->GetWidth());
    EXPECT_EQ(sub->GetY(), menu->GetY() + row);

    // A nested one beside the sub-menu; a row without a sub-menu closes the whole chain below.
    Move(*sub, 10, 4);
    ASSERT_EQ(sub->GetOpenSubMenu(), deep);
    EXPECT_TRUE(Shown(*deep));
    Move(*menu, 10, 4);
    EXPECT_EQ(menu->GetOpenSubMenu(), nullptr);
    EXPECT_FALSE(Shown(*sub));
    EXPECT_FALSE(Shown(*deep));
    EXPECT_EQ(sub->GetOpenSubMenu(), nullptr);

    // The first state bit switches opening off.
    menu->GetItems().ItemAt(1)->SetFirstState(0);
    Move(*menu, 10, row + 4);
    EXPECT_EQ(menu->GetOpenSubMenu(), nullptr);
    menu->GetItems().ItemAt(1)->SetFirstState(1);
    // Switching the state back on does not open anything by itself. The pointer leaves for row 2
    // and comes back, so that row 1 is entered anew and its sub-menu opens.
    Move(*menu, 10, 2 * row + 4);
    Move(*menu, 10, row + 4);
    ASSERT_EQ(menu->GetOpenSubMenu(), sub);

    // Keys walk into the sub-menu and back out.
    Key(*menu, kKeyRight);
    EXPECT_EQ(sub->GetCurrentRow(), 0);
    EXPECT_TRUE(Shown(*deep));
    Key(*sub, kKeyLeft);
    EXPECT_EQ(menu->GetOpenSubMenu(), nullptr);
    EXPECT_FALSE(Shown(*sub));

    // Choosing in the sub-menu reports to the menu the run started from and closes every menu.
    Key(*menu, kKeyRight);
    ASSERT_TRUE(Shown(*sub));
    Move(*sub, 10, row + 4);  // closes the deepest menu
    EXPECT_FALSE(Shown(*deep));
    for (int i = 0; i < 5; ++i)
        Tick();  // a window just hidden takes no clicks for a moment
    Click(*sub, 10, row + 4);
    EXPECT_EQ(recorder.values, std::vector<uint64_t>{51});
    EXPECT_EQ(menu->GetChosenRow(), 1);
    EXPECT_FALSE(Shown(*sub));
    EXPECT_FALSE(Shown(*menu));
}

// Uses the same three menus as the test above, but sends every key to the first one, which has to
// pass it on to the innermost menu entered so far.
TEST_F(PopupMenuTest, KeysThatReachTheFirstMenuWalkThroughItsSubMenus)
{
    // A popup has no keyboard focus: every key arrives at the menu the run started from.
    const struct
    {
        std::vector<int32_t> keys;
        std::vector<uint64_t> chosen;
    } cases[] = {
        {{kKeyDown, kKeyDown, kKeyRight, kKeyDown, kVirtualKeyReturn}, {51}},
        {{kKeyDown, kKeyDown, kKeyRight, kKeyRight, kVirtualKeyReturn}, {70}},  // two levels down
        {{kKeyDown, kKeyDown, kKeyRight, kKeyLeft, kKeyDown, kVirtualKeyReturn}, {12}},  // back out, then on
        {{kKeyDown, kKeyDown, kKeyRight, kVirtualKeyEscape, kKeyUp, kVirtualKeyReturn}, {10}},  // Escape leaves it
        {{kKeyDown, kKeyDown, kKeyRight, kVirtualKeyEscape, kVirtualKeyEscape}, {}},
    };
    for (const auto& c : cases)
    {
        auto menu = NewMenu(3);
        auto* sub = new ZPopupMenu(anchor_, ZString("sub"));
        sub->AddItem(ZString("Inner A"), ZString(), -1, 50);
        sub->AddItem(ZString("Inner B"), ZString(), -1, 51);
        menu->GetItems().ItemAt(1)->SetSubMenu(sub, true);
        auto* deep = new ZPopupMenu(anchor_, ZString("deep"));
        deep->AddItem(ZString("Deepest"), ZString(), -1, 70);
        sub->GetItems().ItemAt(0)->SetSubMenu(deep, true);
        ZChoiceRecorder recorder;
        menu->GetChoiceEvent().Connect(&recorder, &ZChoiceRecorder::OnChoice);
        ShowBelowAnchor(*menu);
        for (int32_t key : c.keys)
            Key(*menu, key);
        EXPECT_EQ(recorder.values, c.chosen) << c.keys.size();
        EXPECT_FALSE(Shown(*menu));
        EXPECT_FALSE(Shown(*sub));
        EXPECT_FALSE(Shown(*deep));
    }
}

// The anchor starts at 850, 750 on screen, so neither menu has room where it would normally go.
// The sub-menu is shifted back along both axes until its last pixel lies on 999 and 799. The added
// 1 comes from the inclusive edges: a window 128 high that ends at 799 starts at 672.
TEST_F(PopupMenuTest, ASubMenuNearTheWorkAreasEdgeStaysInside)
{
    main_->SetBounds(700, 600, 280, 190);
    main_->UpdateWindowBounds();
    anchor_->SetBounds(150, 150, 100, 30);
    main_->UpdatePlacement();
    auto menu = NewMenu(3);
    auto* sub = new ZPopupMenu(anchor_, ZString("sub"));
    for (int32_t i = 0; i < 6; ++i)
        sub->AddItem(ZString("Inner"), ZString(), -1, uint64_t(i));
    menu->GetItems().ItemAt(2)->SetSubMenu(sub, true);
    ShowBelowAnchor(*menu);
    Move(*menu, 10, 2 * ZPopupMenu::kMinimumRowHeight + 4);
    ASSERT_TRUE(Shown(*sub));
    EXPECT_EQ(sub->GetX(), 999 - sub->GetWidth() + 1);
    EXPECT_EQ(sub->GetY(), 799 - sub->GetHeight() + 1);
}

// Attaching an owner builds the menu from the owner's entries, shows it below the control and
// leads a click back to the owner's command method.
TEST_F(PopupMenuTest, AContextMenuOfASettingsObjectRunsItsCommandAndIsThenForgotten)
{
    ZTestMenuOwner settings(2);
    ZPopupMenu::AttachOwner(settings, anchor_);
    ZPopupMenu* menu = settings.GetCurrentMenu();
    ASSERT_NE(menu, nullptr);
    // Must be set before the click, because the command method compares the menu it receives with
    // this pointer.
    settings.shown = menu;
    EXPECT_EQ(settings.GetMenuOwnerControl(), anchor_);
    EXPECT_TRUE(Shown(*menu));
    EXPECT_EQ(menu->GetY(), 100 + 100 + 30);
    Click(*menu, 10, ZPopupMenu::kMinimumRowHeight + 2);
    EXPECT_EQ(settings.commands, std::vector<uint64_t>{101});
    EXPECT_TRUE(settings.sawMenu);
    EXPECT_TRUE(settings.forgotten) << "forgotten before the command runs";
    EXPECT_EQ(settings.GetCurrentMenu(), nullptr);
    EXPECT_EQ(system_->GetWindowCount(), 2) << "the chosen menu's window is gone with the next menu at the latest";

    // An owner that adds nothing: nothing is shown, the menu waits to be replaced.
    ZTestMenuOwner empty(0);
    ZPopupMenu::AttachOwner(empty, anchor_);
    ASSERT_NE(empty.GetCurrentMenu(), nullptr);
    EXPECT_FALSE(Shown(*empty.GetCurrentMenu()));
    EXPECT_FALSE(empty.GetCurrentMenu()->GetChoiceEvent().HasListeners());
    ZPopupMenu::AttachOwner(empty, anchor_);
    EXPECT_EQ(system_->GetWindowCount(), 3);

    // A command that opens the next menu of the same object at once.
    for (int i = 0; i < 5; ++i)
        Tick();
    ZTestMenuOwner chained(2);
    // The command attaches the next menu while the first one is still reporting its choice. The
    // new menu must therefore survive the end of that report and be the owner's current one
    // afterwards. The old pointer is only compared after the click, not followed.
    chained.reopenOn = anchor_;
    ZPopupMenu::AttachOwner(chained, anchor_);
    chained.shown = chained.GetCurrentMenu();
    Click(*chained.shown, 10, 3);
    EXPECT_EQ(chained.commands, std::vector<uint64_t>{100});
    ASSERT_NE(chained.GetCurrentMenu(), nullptr);
    EXPECT_NE(chained.GetCurrentMenu(), chained.shown);
    EXPECT_TRUE(Shown(*chained.GetCurrentMenu()));
}

// The hook is installed just while the menu is built and removed right after, so the bar must be
// created in that time and later menus get none.
TEST_F(PopupMenuTest, AButtonRowFromTheStandardControlsSitsBelowTheRows)
{
    ZStandardControlFactory::Hooks hooks;
    hooks.makeDialogButtonBar = [](ZControl& parent, int32_t type) -> ZControl*
    {
        auto* bar = new ZControl(&parent, ZString("Buttons"));
        // The minimum height depends on the type passed in, so the expected 26 also checks the
        // type: the menu has to ask for type 2, as 24 + 2 = 26.
        bar->SetMinimumSize(60, 24 + type);
        return bar;
    };
    ZStandardControlFactory::Install(hooks);
    auto menu = NewMenu(2);
    ZStandardControlFactory::Install({});
    ASSERT_NE(menu->GetButtonBar(), nullptr);
    menu->MeasureRows();
    menu->Relayout();
    EXPECT_EQ(menu->GetHeight(), 2 * ZPopupMenu::kMinimumRowHeight + 8 + 26);
    EXPECT_EQ(menu->GetButtonBar()->GetY() + menu->GetButtonBar()->GetHeight(), menu->GetHeight());
}

// ---- Runs, owners, columns and arrows ----

TEST_F(PopupMenuTest, ARunAtThePointerEndsWithOneWhenAnItemWasChosenAndTwoOtherwise)
{
    // The menu has one row with value 10 and a last row whose value comes from the table. In the
    // fourth case Up wraps to that last row and Enter takes it, but its value equals the no-result
    // value, so the run counts as ended without a choice.
    const struct
    {
        std::vector<int32_t> keys;
        uint64_t lastValue;
        int32_t expected;
        uint64_t result;
    } cases[] = {
        {{kKeyDown, kKeyDown, kVirtualKeyReturn}, 11, 1, 11},
        {{kKeyDown, kVirtualKeySpace}, 11, 1, 10},  // Space chooses as Enter does
        {{kKeyDown, kVirtualKeyEscape}, 11, 2, ZPopupMenu::kNoResult},
        {{kKeyUp, kVirtualKeyReturn}, ZPopupMenu::kNoResult, 2, ZPopupMenu::kNoResult},  // a value of -1 counts as none
    };
    for (const auto& c : cases)
    {
        auto menu = NewMenu(1);
        menu->AddItem(ZString("Last"), ZString(), -1, c.lastValue);
        system_->SetCursorScreenPosition(ZPoint{990, 20});
        ZMenuTickScript script(*root_);
        for (int32_t key : c.keys)
            script.Add([&, key] { Key(*menu, key); });
        EXPECT_EQ(menu->ExecuteAtCursor(), c.expected) << c.keys.size();
        EXPECT_FALSE(script.abandoned_);
        EXPECT_EQ(menu->GetResultValue(), c.result);
        // An item with the no-result value is still recorded as chosen, so the chosen item can be
        // set although the run returned 2. After Escape it is null.
        EXPECT_EQ(menu->GetChosenItem() != nullptr, c.expected == 1 || c.lastValue == ZPopupMenu::kNoResult);
        // At the pointer, moved inside the work area.
        EXPECT_EQ(menu->GetX(), 999 - menu->GetWidth() + 1);
        EXPECT_EQ(menu->GetY(), 20);
    }
}

TEST_F(PopupMenuTest, ChoosingThreeLevelsDownClosesEveryMenuAndReportsOnTheFirst)
{
    auto menu = NewMenu(2);
    ZPopupMenu* parent = menu.get();
    // Holds the first menu and the three nested ones from the outside in, with values 100, 101 and
    // 102 on the nested rows. The pointers are plain, since each nested menu is handed to the item
    // above it.
    std::vector<ZPopupMenu*> chain{parent};
    for (int32_t level = 0; level < 3; ++level)
    {
        auto* sub = new ZPopupMenu(anchor_, ZString("sub"));
        sub->AddItem(ZString("Inner"), ZString(), -1, uint64_t(100 + level));
        parent->GetItems().ItemAt(0)->SetSubMenu(sub, true);
        parent = sub;
        chain.push_back(sub);
    }
    ZMenuTickScript script(*root_);
    script.Add([&] { Key(*menu, kKeyDown); });
    // Enter on a row with a sub-menu opens it and goes on running.
    script.Add([&] { Key(*menu, kVirtualKeyReturn); });
    // The check is a step of its own, so it looks at the sub-menu while the run is still going on.
    script.Add([&] { EXPECT_TRUE(Shown(*chain[1])) << "Enter opens the sub-menu"; });
    for (int32_t i = 0; i < 3; ++i)
        script.Add([&] { Key(*menu, kKeyRight); });
    script.Add([&] { Key(*menu, kVirtualKeyReturn); });
    ZChoiceRecorder recorder;
    menu->GetChoiceEvent().Connect(&recorder, &ZChoiceRecorder::OnChoice);
    EXPECT_EQ(menu->ExecuteAtCursor(), 1);
    EXPECT_FALSE(script.abandoned_);
    EXPECT_EQ(menu->GetResultValue(), 102u);
    // The chosen item is the one in the deepest menu, although the first menu reports it. The
    // result value is kept on the first menu alone; the nested ones stay at no result, as the last
    // loop checks.
    EXPECT_EQ(menu->GetChosenItem(), chain[3]->GetItems().ItemAt(0));
    EXPECT_EQ(recorder.values, std::vector<uint64_t>{102});
    for (ZPopupMenu* m : chain)
        EXPECT_FALSE(Shown(*m));
    for (ZPopupMenu* m : chain)
        EXPECT_EQ(m->GetResultValue(), m == menu.get() ? 102u : ZPopupMenu::kNoResult);
}

// A first state of 0 disables a row. Neither Enter nor a click chooses it, Right does not open its
// sub-menu, and Enter on it leaves the menu open.
TEST_F(PopupMenuTest, ADisabledItemIsNotChosenAndItsSubMenuDoesNotOpen)
{
    auto menu = NewMenu(2);
    auto* sub = new ZPopupMenu(anchor_, ZString("sub"));
    sub->AddItem(ZString("Inner"), ZString(), -1, 50);
    menu->GetItems().ItemAt(1)->SetSubMenu(sub, true);
    menu->GetItems().ItemAt(0)->SetFirstState(0);
    menu->GetItems().ItemAt(1)->SetFirstState(0);
    ZChoiceRecorder recorder;
    menu->GetChoiceEvent().Connect(&recorder, &ZChoiceRecorder::OnChoice);
    ShowBelowAnchor(*menu);
    Key(*menu, kKeyDown);
    Key(*menu, kVirtualKeyReturn);
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_TRUE(Shown(*menu));
    Key(*menu, kKeyDown);
    Key(*menu, kVirtualKeyReturn);
    Key(*menu, kKeyRight);
    EXPECT_FALSE(Shown(*sub));
    for (int i = 0; i < 5; ++i)
        Tick();
    Click(*menu, 10, 4);
    EXPECT_TRUE(recorder.values.empty()) << "a click chooses no disabled row either";
    EXPECT_EQ(menu->GetResultValue(), ZPopupMenu::kNoResult);
    // Nothing was chosen or cancelled, so the menu is still up and the test ends it by hand.
    menu->OnClose();
}

// With a menu owner set, the end of a run is sent to that control as an event instead of hiding
// the first menu. Left and Right reach the owner too, but only where the menu chain has no use for
// them.
TEST_F(PopupMenuTest, AnOwnerHearsTheEndOfTheChainAndTakesTheLeftAndRightKeysTheMenuDoesNotUse)
{
    auto* owner = new ZTestBox(main_, "owner", ZColor(0xFF404040u));
    owner->SetHandles(true);
    auto menu = NewMenu(2);
    auto* sub = new ZPopupMenu(anchor_, ZString("sub"));
    sub->AddItem(ZString("Inner"), ZString(), -1, 50);
    menu->GetItems().ItemAt(0)->SetSubMenu(sub, true);
    // Collects the closing events as pairs of menu and result, in the order they arrived, so both
    // the count and the sequence are checked.
    const auto closings = [&]
    {
        std::vector<std::pair<ZControl*, int32_t>> seen;
        for (const ZInputEvent& e : owner->events)
            if (e.kind == ZInputKind::PopupClosed)
                seen.emplace_back(e.related, e.popupResult);
        return seen;
    };
    const auto keys = [&](int32_t key)
    {
        int32_t n = 0;
        // The comparisons bind before the addition, so each key-down event with the wanted code
        // adds 1.
        for (const ZInputEvent& e : owner->events)
            n += e.kind == ZInputKind::KeyDown && e.virtualKey == key;
        return n;
    };
    menu->MeasureRows();
    // The menu is shown plainly and not as a modal window, and the test checks at the end that it
    // is still not modal.
    menu->Show();
    menu->ResetRun();
    menu->SetMenuOwner(owner);
    // Left at the top level and Right on a row without a sub-menu go to the owner.
    Key(*menu, kKeyLeft);
    EXPECT_EQ(keys(kKeyLeft), 1);
    // Two Downs reach row 1, which has no sub-menu, so Right goes to the owner. Row 0 has one, so
    // after Up the same key stays inside the chain and the owner's count does not change.
    Key(*menu, kKeyDown);
    Key(*menu, kKeyDown);
    Key(*menu, kKeyRight);
    EXPECT_EQ(keys(kKeyRight), 1);
    // Right on a row with a sub-menu enters it; Left there comes back without the owner hearing it.
    Key(*menu, kKeyUp);
    Key(*menu, kKeyRight);
    EXPECT_TRUE(Shown(*sub));
    EXPECT_EQ(keys(kKeyRight), 1);
    Key(*menu, kKeyLeft);
    EXPECT_FALSE(Shown(*sub));
    EXPECT_EQ(keys(kKeyLeft), 1);
    // Escape tells the owner (result 2), which closes the menu itself; choosing tells it with result 1.
    Key(*menu, kVirtualKeyEscape);
    EXPECT_EQ(closings(), (std::vector<std::pair<ZControl*, int32_t>>{{menu.get(), 2}}));
    EXPECT_TRUE(Shown(*menu)) << "the owner closes it";
    Key(*menu, kKeyRight);
    Key(*menu, kVirtualKeyReturn);
    // The choice was made in the sub-menu, but the event names the first menu, and one event
    // covers the whole chain. The sub-menu is hidden by the menus themselves.
    EXPECT_EQ(closings(), (std::vector<std::pair<ZControl*, int32_t>>{{menu.get(), 2}, {menu.get(), 1}}));
    EXPECT_EQ(menu->GetResultValue(), 50u);
    EXPECT_FALSE(Shown(*sub));
    EXPECT_FALSE(menu->IsModal());
    menu->OnClose();
}

// A menu that asks for columns stands in at least that many (no more than it has rows), more when the rows do not
// fit the height, fewer when the columns do not fit the width.
TEST_F(PopupMenuTest, AMenuStandsInTheColumnsItAsksForWithinTheScreen)
{
    // Ten items in three columns need four lines, since 10 / 3 is rounded up. A request for four
    // columns with three items is cut to three. A hundred items need three columns of 34 although
    // two were asked for, because a column holds 39 rows. At a width of 300, only two columns of
    // 124 fit, so 16 items stand in two columns of 8.
    const struct
    {
        ZRect area;
        int32_t items, asked, columns, perColumn;
    } cases[] = {
        {{0, 0, 999, 799}, 16, 4, 4, 4},  {{0, 0, 999, 799}, 10, 3, 3, 4},   {{0, 0, 999, 799}, 3, 4, 3, 1},
        {{0, 0, 999, 799}, 16, 1, 1, 16}, {{0, 0, 999, 799}, 100, 2, 3, 34}, {{0, 0, 299, 799}, 16, 4, 2, 8},
        {{0, 0, 999, 799}, 1, 4, 1, 1},
    };
    for (const auto& c : cases)
    {
        system_->SetWorkArea(c.area);
        auto menu = NewMenu(c.items);
        menu->SetColumnCount(c.asked);
        menu->MeasureRows();
        EXPECT_EQ(menu->GetColumnCount(), c.columns) << c.items << " " << c.asked;
        EXPECT_EQ(menu->GetRowsPerColumn(), c.perColumn) << c.items << " " << c.asked;
        const int32_t last = c.items - 1;
        const ZRect r = menu->GetRowRect(last);
        EXPECT_EQ(menu->RowAtPoint(r.left + 3, r.top + 3), last) << c.items << " " << c.asked;
    }
}

// The height decides how many columns are needed and the width how many are possible. Where the
// two conflict the width wins and the columns grow taller than the screen, as with 1000 items in 8
// columns of 125.
TEST_F(PopupMenuTest, RowsThatDoNotFitTheScreensHeightStandInAsManyColumnsAsNeededAndFit)
{
    const struct
    {
        ZRect area;
        int32_t items, columns, perColumn;
    } cases[] = {
        {{0, 0, 999, 799}, 30, 1, 30},  // 608 pixels fit
        {{0, 0, 999, 799}, 100, 3, 34},  // 39 rows fit a column
        {{0, 0, 999, 799}, 1000, 8, 125},  // at most 999 / 124 columns
        {{0, 0, 199, 799}, 100, 1, 100},  // no room for a second column
    };
    for (const auto& c : cases)
    {
        system_->SetWorkArea(c.area);
        auto menu = NewMenu(c.items);
        menu->MeasureRows();
        EXPECT_EQ(menu->GetColumnCount(), c.columns) << c.items;
        EXPECT_EQ(menu->GetRowsPerColumn(), c.perColumn) << c.items;
        // Side by side, columns are 4 pixels wider than the minimum, 124 in all. A single column
        // simply has the menu's width.
        const int32_t columnWidth = c.columns > 1 ? ZPopupMenu::kMinimumWidth + 4 : menu->GetWidth();
        EXPECT_EQ(menu->GetWidth(), columnWidth * c.columns);
        EXPECT_EQ(menu->GetHeight(), c.perColumn * ZPopupMenu::kMinimumRowHeight + ZPopupMenu::kBottomBorder);
        // The last row: its column and line, found again by the point.
        const int32_t last = c.items - 1;
        const ZRect r = menu->GetRowRect(last);
        EXPECT_EQ(r.left, (last / c.perColumn) * columnWidth) << c.items;
        EXPECT_EQ(r.top, (last % c.perColumn) * ZPopupMenu::kMinimumRowHeight) << c.items;
        EXPECT_EQ(menu->RowAtPoint(r.left + 3, r.top + 3), last);
        // Below row 99 the third column still has two empty lines. A point there must give -1 and
        // not the number of a row that does not exist.
        EXPECT_EQ(menu->RowAtPoint(r.left + 3, r.bottom + 3), -1) << "nothing below the last row";
        EXPECT_EQ(menu->RowAtPoint(-1, 3), -1);
    }
    // The mouse picks rows in the second column.
    system_->SetWorkArea(ZRect{0, 0, 999, 799});
    auto menu = NewMenu(100);
    ZChoiceRecorder recorder;
    menu->GetChoiceEvent().Connect(&recorder, &ZChoiceRecorder::OnChoice);
    ShowBelowAnchor(*menu);
    Click(*menu, 124 + 10, 5 * ZPopupMenu::kMinimumRowHeight + 4);
    EXPECT_EQ(recorder.rows, std::vector<int32_t>{34 + 5});
}

// One sub-menu is enough to reserve the arrow's width for the whole menu. Without any, the width
// is 0 and rows lose no space.
TEST_F(PopupMenuTest, AsSoonAsOneItemHasASubMenuEveryRowLeavesRoomForTheArrow)
{
    auto plain = NewMenu(2);
    plain->MeasureRows();
    EXPECT_FALSE(plain->HasSubMenus());
    EXPECT_EQ(plain->GetArrowWidth(), 0);
    auto menu = NewMenu(2);
    auto* sub = new ZPopupMenu(anchor_, ZString("sub"));
    sub->AddItem(ZString("Inner"), ZString(), -1, 50);
    menu->GetItems().ItemAt(1)->SetSubMenu(sub, true);
    menu->MeasureRows();
    EXPECT_TRUE(menu->HasSubMenus());
    EXPECT_EQ(menu->GetArrowWidth(), ZPopupMenu::kArrowGap + 8) << "the arrow's gap and a stand-in icon";
    EXPECT_GE(menu->GetWidth(), ZPopupMenu::kMinimumWidth);
}
TEST(PopupMenuDescriptionTest, IconsAreStandardIconNamesAndIdsTheCommands)
{
    ZXMLNode description;
    ZMemoryStream source;
    const std::string text =
        R"(<menu><item text="Help" icon="help" id="7"/><item text="Blank" icon=""/>)"
        R"(<item text="Odd" icon="nosuchicon"/><item text="Plain"/><item text="Old" value="3" icon="12"/></menu>)";
    // The stream is given the bytes of the string itself, so the string has to stay alive until
    // the load is done.
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(description, source);
    std::vector<int32_t> icons;
    for (const ZXMLNode* child = description.GetFirstChild(); child != nullptr; child = child->GetNext())
        icons.push_back(ZPopupMenu::IconOf(*child));
    // A known name becomes its number and a numeric text is taken as that number. An empty or
    // unknown name gives 0, while a missing attribute gives -1, so having no icon attribute
    // differs from having a blank one.
    EXPECT_EQ(icons, (std::vector<int32_t>{30, 0, 0, -1, 12}));
    ZPopupMenu menu(nullptr, ZString("menu"));
    menu.LoadFromXML(description);
    ASSERT_EQ(menu.GetItems().ItemCount(), 5);
    // The command comes from the id, or from the value attribute as in the last item, which has no
    // id. An item with neither gets the no-result value.
    EXPECT_EQ(menu.GetItems().ItemAt(0)->GetValue(), 7u);
    EXPECT_EQ(menu.GetItems().ItemAt(3)->GetValue(), ZPopupMenu::kNoResult);
    EXPECT_EQ(menu.GetItems().ItemAt(4)->GetValue(), 3u);
    EXPECT_NE(U8(menu.GetItems().ItemAt(0)->GetRowMarkup()).find("icon=help"), std::string::npos);
}

// An item element that contains items gets a sub-menu built from them, and the same happens again
// at the next level. Items without children keep a null sub-menu, as A2 and B show.
TEST(PopupMenuDescriptionTest, NestedItemsMakeSubMenusThreeLevelsDeepEachWithItsOwnItems)
{
    ZXMLNode description;
    ZMemoryStream source;
    const std::string text =
        R"(<menu><item text="A"><item text="A1"><item text="A11" id="111"/>)"
        R"(<item text="A12" id="112"/></item><item text="A2" id="12"/></item><item text="B" id="2"/></menu>)";
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(description, source);
    ZPopupMenu menu(nullptr, ZString("menu"));
    menu.LoadFromXML(description);
    ASSERT_EQ(menu.GetItems().ItemCount(), 2);
    ZPopupMenu* first = menu.GetItems().ItemAt(0)->GetSubMenu();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetItems().ItemCount(), 2);
    ZPopupMenu* second = first->GetItems().ItemAt(0)->GetSubMenu();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->GetItems().ItemCount(), 2);
    EXPECT_EQ(second->GetItems().ItemAt(1)->GetValue(), 112u);
    EXPECT_EQ(first->GetItems().ItemAt(1)->GetSubMenu(), nullptr);
    EXPECT_EQ(menu.GetItems().ItemAt(1)->GetSubMenu(), nullptr);
}

// The separator stays an ordinary item in the list and takes up an index, so the row after it is
// number 2 and not 1.
TEST_F(PopupMenuTest, ASeparatorIsADisabledRuleRowThatTheKeysStepOver)
{
    // Installed before the menus are built, because the separator's document is made by the
    // factory in force at that moment.
    ZRichTextScope richText;
    ZPopupMenu empty(anchor_, ZString("empty"));
    // A separator needs a row before it, so adding one to an empty menu changes nothing.
    empty.AddSeparator();
    EXPECT_EQ(empty.GetItems().ItemCount(), 0);
    std::unique_ptr<ZPopupMenu> menu = NewMenu(1);
    menu->AddSeparator();
    menu->AddItem(ZString("Row"), ZString(), -1, 20);
    ASSERT_EQ(menu->GetItems().ItemCount(), 3);
    const ZMenuItem& rule = *menu->GetItems().ItemAt(1);
    // Bit 4 of the row state is the first state, and a separator has it off like any disabled row.
    EXPECT_EQ(rule.GetRowState() & 4, 0);
    EXPECT_TRUE(rule.IsSeparator());
    const auto* document = dynamic_cast<const ZRecordingRichText*>(rule.GetCaption().Data().GetRichText());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(U8(document->markup_), "<hline>");
    ShowBelowAnchor(*menu);
    // Down goes to row 0 and then past the rule to row 2. Up returns to row 0, and one more Up
    // wraps to the last row, so the rule is never the current row on this path.
    Key(*menu, kKeyDown);
    EXPECT_EQ(menu->GetCurrentRow(), 0);
    Key(*menu, kKeyDown);
    EXPECT_EQ(menu->GetCurrentRow(), 2);
    Key(*menu, kKeyUp);
    EXPECT_EQ(menu->GetCurrentRow(), 0);
    Key(*menu, kKeyUp);
    EXPECT_EQ(menu->GetCurrentRow(), 2);
}
}  // namespace popup_menu_test
