// The caption bar's buttons: which of Collapse, Minimize, Maximize and Close a captioned control shows, where they
// stand (square at the right of the caption panel, the title area taking the rest) and what their clicks do.
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/window/ZWindowSystem.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Checks the caption bar that the style builds. A test sets caption size, options and resizing on
// a control, opens the window and calls InitialiseCaption, which fills a child named CaptionPanel
// with a title area and buttons. Row writes the panel's visible children as one string, so names,
// order and rectangles are compared together, and ButtonOf finds a button to click directly. Other
// tests send mouse input to points on the caption. After changing the options or resizing, the
// tests call InitialiseCaption again before they read the row.
class CaptionButtonTest : public controls_test::StyledFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        ZCaptionButton::Register();
    }
    void TearDown() override
    {
        // The hooks are set by a static call and belong to no single style object, so they would
        // outlast this test. They are emptied before the base fixture is taken down, the reverse
        // of the order in SetUp.
        ZStyle::SetCaptionButtonHooks({});
        StyledFixture::TearDown();
    }
    // Searches the direct children only and gives null when the control has no caption. Row and
    // ButtonOf use the result as it is, so they need InitialiseCaption to have run first.
    ZControl* Panel(ZControl& control) const
    {
        for (ZControl* child : control.GetChildren())
            if (child->GetName() == ZString("CaptionPanel"))
                return child;
        return nullptr;
    }
    // The names of the panel's visible children, in order, with their rectangles.
    std::string Row(ZControl& control) const
    {
        // Positions are relative to the panel: with the panel at x 10, "Close 265,0 22x22; "
        // stands at x 275 of the window.
        std::string row;
        for (ZControl* child : Panel(control)->GetChildren())
            if (child->IsVisible())
                row += child->GetName().ToUTF8String() + " " + std::to_string(child->GetX()) + "," +
                       std::to_string(child->GetY()) + " " + std::to_string(child->GetWidth()) + "x" +
                       std::to_string(child->GetHeight()) + "; ";
        return row;
    }
    // In these tests option 0x01 gives Close, 0x07 gives Minimize, Maximize and Close, and 0x10
    // gives a panel its Collapse. Resizing is on in both directions because Maximize depends on
    // it.
    ZControl& CaptionedWindow(uint8_t options)
    {
        ZControl& window = StyledWindow(300, 120);
        window.SetTitle(ZString("Hall"));
        window.GetLook().captionSize = 2;
        window.GetLook().captionOptions = options;
        window.SetResizable(true, true);
        return window;
    }
    // A collapsible panel with a caption in the window.
    static ZControl& CaptionedPanel(ZControl& window, uint8_t options)
    {
        auto* panel = new ZControl(&window, ZString("panel"));
        panel->SetControlType(ZControlType::Panel);
        panel->SetTitle(ZString("Early"));
        panel->SetBounds(10, 40, 200, 70);
        panel->GetLook().captionSize = 2;
        panel->GetLook().captionOptions = options;
        // The Collapse button needs this as well as its option bit.
        panel->GetLook().collapsible = true;
        return *panel;
    }
    // Finds hidden buttons too, unlike Row. A missing name throws with that name, and a child that
    // is not a button makes the cast throw, so either way the test fails instead of using a bad
    // reference.
    ZButton& ButtonOf(ZControl& control, const char* name)
    {
        for (ZControl* child : Panel(control)->GetChildren())
            if (child->GetName() == ZString(name))
                return dynamic_cast<ZButton&>(*child);
        throw std::runtime_error(name);
    }
};

TEST_F(CaptionButtonTest, AWindowShowsMinimizeMaximizeAndCloseSquareAtTheRightOfItsCaption)
{
    ZControl& window = CaptionedWindow(0x07);
    OpenStyled(window);
    style_->InitialiseCaption(window);
    // The built-in window caption: the panel at (10, 3), 300 - 13 wide and 22 high; buttons of 22 x 22. (A panel's:
    // 16 and 4 from its sides, 20 high.)
    EXPECT_EQ(Panel(window)->GetX(), 10);
    EXPECT_EQ(Panel(window)->GetY(), 3);
    // The panel is 287 wide and three buttons take 66, which leaves 221 for the title. The buttons
    // follow at 221, 243 and 265, and the last ends at 287.
    EXPECT_EQ(Row(window), "Dummy 0,0 221x22; Minimize 221,0 22x22; Maximize 243,0 22x22; Close 265,0 22x22; ");
    EXPECT_EQ(ButtonOf(window, "Close").GetControlType(), ZControlType::CaptionButton);
    // Asks for a repaint and lets a tick carry it out, so that the screenshot shows the buttons.
    window.Invalidate();
    Tick();
    ZBitmap picture;
    window.TakeWindowScreenshot(picture);
    EXPECT_EQ(picture.GetWidth(), 300);
    // The picture is written only when the environment names a directory. The checks do not depend
    // on it.
    if (const char* dir = std::getenv("AUROVANE_SCREENSHOT_DIR"))
        testsupport::WritePng(std::string(dir) + "/caption-buttons.png",
                              {picture.GetWidth(), picture.GetHeight(), styletest::PixelsOf(picture)});

    // Only what the options ask for; a window that does not resize both ways has no Maximize.
    window.GetLook().captionOptions = 0x01;
    style_->InitialiseCaption(window);
    EXPECT_EQ(Row(window), "Dummy 0,0 265x22; Close 265,0 22x22; ");
    window.GetLook().captionOptions = 0x03;
    // The options now ask for Maximize too, but the window resizes in one direction only, so the
    // row is the same as with Close alone.
    window.SetResizable(true, false);
    style_->InitialiseCaption(window);
    EXPECT_EQ(Row(window), "Dummy 0,0 265x22; Close 265,0 22x22; ");
}

TEST_F(CaptionButtonTest, ACaptionedPanelHasOnlyCollapseAndAWindowInAHostNoMinimize)
{
    ZControl& window = CaptionedWindow(0x07);
    // The options also ask for the three window buttons, which a panel does not get.
    ZControl* panel = &CaptionedPanel(window, 0x17);
    OpenStyled(window);
    style_->InitialiseCaption(*panel);
    // The panel is 200 wide, less 16 and 4 at its sides, so the caption has 180: 160 for the title
    // and 20 for the button.
    EXPECT_EQ(Row(*panel), "Dummy 0,0 160x20; Collapse 160,0 20x20; ");
    // The option bit stays set, but a control that cannot collapse gets no button, and the title
    // takes the whole 180.
    panel->GetLook().collapsible = false;
    style_->InitialiseCaption(*panel);
    EXPECT_EQ(Row(*panel), "Dummy 0,0 180x20; ");

    ZControl& hosted = StyledWindow(300, 120);
    hosted.GetLook().captionSize = 2;
    hosted.GetLook().captionOptions = 0x07;
    hosted.SetResizable(true, true);
    ZNativeWindowOptions options;
    options.parentId = 0x7777;  // the host's window
    // Opened directly and not through OpenStyled, because the parent has to be passed in the
    // window options.
    hosted.MakeWindow(nullptr, ZString("hosted"), ZPoint{0, 0}, 300, 120, options);
    style_->InitialiseCaption(hosted);
    // Minimize is left out although 0x07 asks for it, and its 22 go to the title: 221 + 22 = 243.
    EXPECT_EQ(Row(hosted), "Dummy 0,0 243x22; Maximize 243,0 22x22; Close 265,0 22x22; ");
}

TEST_F(CaptionButtonTest, TheButtonsCollapseMaximizeAndCloseTheirControl)
{
    ZControl& window = CaptionedWindow(0x07);
    ZControl* panel = &CaptionedPanel(window, 0x10);
    OpenStyled(window);
    style_->InitialiseCaption(window);
    // Each control has its own caption panel, and ButtonOf searches only the one it is given, so
    // both have to be built.
    style_->InitialiseCaption(*panel);

    ButtonOf(*panel, "Collapse").Click(ZPoint{0, 0});
    EXPECT_TRUE(panel->IsCollapsed());
    ZButton& maximize = ButtonOf(window, "Maximize");
    EXPECT_FALSE(maximize.IsOn());
    maximize.Click(ZPoint{0, 0});
    EXPECT_TRUE(window.IsMaximized());
    EXPECT_TRUE(maximize.IsOn());  // shown switched while maximised
    maximize.Click(ZPoint{0, 0});
    EXPECT_FALSE(window.IsMaximized());
    EXPECT_FALSE(maximize.IsOn());
    // Stops the test if the window is already gone, so that the check after the click shows what
    // Close did.
    ASSERT_TRUE(window.IsWindowShown());
    ButtonOf(window, "Close").Click(ZPoint{0, 0});
    EXPECT_FALSE(window.IsWindowShown());

    // RemoveCaption takes the bar and its buttons.
    style_->RemoveCaption(window);
    EXPECT_EQ(Panel(window), nullptr);
}

TEST_F(CaptionButtonTest, ADoubleClickOnTheCaptionMaximisesTheWindowAndWithCtrlGivesItItsLayoutSize)
{
    ZControl& window = CaptionedWindow(0x07);
    ZControl* panel = &CaptionedPanel(window, 0x10);
    const uint64_t id = OpenStyled(window);
    style_->InitialiseCaption(window);
    style_->InitialiseCaption(*panel);
    // The clock is not advanced between the two clicks, so they count as a double click.
    const auto doubleClick = [&](int32_t x, int32_t y, uint32_t modifiers)
    {
        Click(id, x, y, modifiers);
        Click(id, x, y, modifiers);
    };
    // The window's caption covers y 3 to 25 and its title x 10 to 231, so (60, 12) is on the title
    // and clear of the buttons.
    doubleClick(60, 12, 0);  // on the window's title
    EXPECT_TRUE(window.IsMaximized());
    doubleClick(60, 12, 0);
    EXPECT_FALSE(window.IsMaximized());
    // The panel starts at y 40 with a caption 20 high, so this point is on the panel's title. The
    // double click collapses the panel and does not maximise the window.
    doubleClick(60, 51, 0);  // on the panel's title
    EXPECT_TRUE(panel->IsCollapsed());
    // Makes the window larger than its layout needs, so that going back to the layout size shows
    // as a width below 400.
    window.SetSize(400, 300);
    doubleClick(60, 12, kModifierCtrl);
    EXPECT_FALSE(window.IsMaximized());
    EXPECT_LT(window.GetWidth(), 400);
}
// The windows and modifiers the caption's export hook was given.
struct ExportCall
{
    ZControl* window;
    uint32_t modifiers;
};
// The hook is a plain function with no state of its own, so its calls are collected here. The list
// outlives a test and has to be cleared before use.
std::vector<ExportCall> gExports;
void RecordExport(ZControl& window, uint32_t modifiers) { gExports.push_back({&window, modifiers}); }

TEST_F(CaptionButtonTest, ARightClickWithCtrlAndShiftOnTheCaptionOrItsButtonsGoesToTheExportHookWithTheWindow)
{
    ZControl& window = CaptionedWindow(0x07);
    ZControl* panel = &CaptionedPanel(window, 0x10);
    const uint64_t id = OpenStyled(window);
    style_->InitialiseCaption(window);
    style_->InitialiseCaption(*panel);
    gExports.clear();
    ZCaptionPanel::SetExportHook(&RecordExport);
    const auto rightClick = [&](ZPoint at, uint32_t modifiers)
    {
        system_->InjectMouse(id, ZNativeEventKind::MouseMove, at.x, at.y, ZMouseButton::None, modifiers);
        system_->InjectMouse(id, ZNativeEventKind::ButtonDown, at.x, at.y, ZMouseButton::Right, modifiers);
        system_->InjectMouse(id, ZNativeEventKind::ButtonUp, at.x, at.y, ZMouseButton::Right, modifiers);
        system_->ProcessPendingMessages();
    };
    const ZButton& close = ButtonOf(window, "Close");
    // The centre of the button: the panel is at (10, 3) and Close at 265 in it, 22 x 22, which
    // gives (286, 14).
    const ZPoint onClose{close.GetOriginInWindow().x + close.GetWidth() / 2,
                         close.GetOriginInWindow().y + close.GetHeight() / 2};
    const uint32_t ctrlShift = kModifierCtrl | kModifierShift;
    struct Case
    {
        const char* what;
        ZPoint at;
        uint32_t modifiers;
        bool exported;
    };
    // Ctrl and Shift are both needed. Alt on top of them does not prevent the export and is passed
    // on, but it does not replace Ctrl.
    const Case cases[] = {
        {"title, Ctrl+Shift", ZPoint{60, 12}, ctrlShift, true},
        {"title, Ctrl+Shift+Alt", ZPoint{60, 12}, ctrlShift | kModifierAlt, true},
        {"Close button, Ctrl+Shift", onClose, ctrlShift, true},
        {"panel's caption, Ctrl+Shift", ZPoint{60, 51}, ctrlShift, true},
        {"title, Ctrl only", ZPoint{60, 12}, kModifierCtrl, false},
        {"title, Shift+Alt", ZPoint{60, 12}, kModifierShift | kModifierAlt, false},
    };
    for (const Case& c : cases)
    {
        gExports.clear();
        rightClick(c.at, c.modifiers);
        // Has to stop the test on a mismatch, because the checks below read the first entry.
        ASSERT_EQ(gExports.size(), c.exported ? 1u : 0u) << c.what;
        if (!c.exported)
            continue;
        // The hook is given the window even when the click was on the panel's caption.
        EXPECT_EQ(gExports[0].window, &window) << c.what;
        // The mask keeps the three keys only, so other bits in the word, such as a held mouse
        // button, do not matter.
        EXPECT_EQ(gExports[0].modifiers & (ctrlShift | kModifierAlt), c.modifiers) << c.what;
    }
    // The button's click still closes nothing on a right click; the window stays open.
    EXPECT_TRUE(window.HasNativeWindow());
    // The hook is static, so it would still be called in later tests.
    ZCaptionPanel::SetExportHook(nullptr);
}

// Counts the two events apart, so that one reported twice or taken for the other shows.
struct ItemClicks : ZWatchList
{
    int32_t clicks = 0, changes = 0;
    void OnClicked(ZEvent32::PayloadType*) { ++clicks; }
    void OnChanged(ZEvent32::PayloadType*) { ++changes; }
};

TEST_F(CaptionButtonTest, HeaderItemsStandInTheirOrderBeforeTheWindowsButtonsAndSwitchTheBoolTheyAreGiven)
{
    // Only Close is asked for, so the other visible buttons in the row come from the attached
    // items.
    ZControl& window = CaptionedWindow(0x01);
    bool random = false;
    // AttachBinding takes the item over and returns a reference to it, through which the test
    // reaches it from here on.
    auto& presets =
        window.AttachBinding(std::make_unique<ZButtonItem>(ZString("Presets"), ZCaption::ZCaptionFromStdIcon(60, 0)));
    presets.SetOrder(-100);
    presets.SetHelp(ZString("<name>Presets</name> button opens the presets."));
    auto& switched = window.AttachBinding(
        std::make_unique<ZButtonItem>(ZString("Random"), ZCaption::ZCaptionFromStdIcon(61, 0), &random, true));
    // The lowest order stands first: Random at -110 comes before Presets at -100, although it was
    // attached later, and Copy at -90 follows.
    switched.SetOrder(-110);
    // A null pointer with the switch on: the item holds the state itself.
    auto& own = window.AttachBinding(
        std::make_unique<ZButtonItem>(ZString("Copy"), ZCaption::ZCaptionFromStdIcon(62, 0), nullptr, true));
    own.SetOrder(-90);
    auto hidden = std::make_unique<ZButtonItem>(ZString("Paste"), ZCaption::ZCaptionFromStdIcon(63, 0));
    // A hidden item is attached like the others but gets no place in the row.
    hidden->SetVisible(false);
    window.AttachBinding(std::move(hidden));
    // An item without a colour of its own takes the control's; one with its own keeps it.
    auto coloured = std::make_unique<ZButtonItem>(ZString("Tint"), ZCaption());
    coloured->SetColor(int32_t(0xFF112233u));
    coloured->SetVisible(false);
    EXPECT_EQ(window.AttachBinding(std::move(coloured)).GetColor(), int32_t(0xFF112233u));
    EXPECT_EQ(presets.GetColor(), int32_t(window.GetColorize()));
    EXPECT_EQ(presets.GetOwner(), &window);
    OpenStyled(window);
    style_->InitialiseCaption(window);
    // Four buttons of 22 take 88 of the 287, which leaves 199 for the title.
    EXPECT_EQ(Row(window),
              "Dummy 0,0 199x22; Random 199,0 22x22; Presets 221,0 22x22; Copy 243,0 22x22; Close 265,0 22x22; ");
    // The item, the caption row and the style all have to lead to the same button.
    EXPECT_EQ(presets.GetButton(), &ButtonOf(window, "Presets"));
    EXPECT_EQ(style_->GetItemButton(&presets), presets.GetButton());
    EXPECT_EQ(ButtonOf(window, "Presets").GetHelp(), presets.GetHelp());

    ItemClicks heard;
    switched.GetClickedEvent().Connect(&heard, &ItemClicks::OnClicked);
    switched.GetChangedEvent().Connect(&heard, &ItemClicks::OnChanged);
    ZButton& randomButton = ButtonOf(window, "Random");
    randomButton.Click(randomButton.GetOriginInWindow());
    // The owner's bool follows the switch, and the item tells of the click and the change.
    EXPECT_TRUE(random);
    EXPECT_TRUE(randomButton.IsOn());
    EXPECT_EQ(heard.clicks, 1);
    EXPECT_EQ(heard.changes, 1);
    // Written behind the button's back: the button reads the owner's bool each time it is asked,
    // so it turns off with no click and no rebuilt caption.
    random = false;
    EXPECT_FALSE(randomButton.IsOn());
    // An item with its own holder keeps its own state.
    ZButton& copy = ButtonOf(window, "Copy");
    copy.Click(copy.GetOriginInWindow());
    EXPECT_TRUE(own.GetValue());
    // Copy was switched on alone. The bool given to Random is not shared with it.
    EXPECT_FALSE(random);
    Tick();
    ZBitmap picture;
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "caption-items");
}

TEST(CaptionFactoryTest, CaptionsFromBitmapsAndDocumentsShowThemAndOnlyTheDocumentIsOwned)
{
    const ZCaption standard = ZCaption::ZCaptionFromStdBitmap(4, uint8_t(ZFitFlags::Left));
    EXPECT_EQ(standard.Data().iconKind, ZCaptionData::kIconStandardBitmap);
    EXPECT_EQ(standard.Data().iconIndex, 4);
    EXPECT_EQ(standard.Data().iconFlags, ZFitFlags::Left);
    auto bitmap = std::make_unique<ZBitmap>();
    {
        const ZCaption shown = ZCaption::ZCaptionFromBitmap(bitmap.get(), 0);
        EXPECT_EQ(shown.Data().iconKind, ZCaptionData::kIconBitmap);
        // The caption keeps the very pointer it was given and makes no copy of the bitmap.
        EXPECT_EQ(shown.Data().iconBitmap, bitmap.get());
    }
    // The bitmap outlives the caption that showed it.
    bitmap->SetSize(2, 2);
    // Adds one to a shared counter when built and takes one off when destroyed. Clones use the
    // same counter, so a copy left behind would show too. The measuring and painting methods do
    // nothing beyond returning values that satisfy the interface.
    struct Document : ZCaptionRichText
    {
        explicit Document(int* alive) : alive_(alive) { ++*alive_; }
        ~Document() override { --*alive_; }
        std::unique_ptr<ZCaptionRichText> Clone() const override { return std::make_unique<Document>(alive_); }
        void SetSingleLine(bool) override {}
        void SetMarkup(const ZString&) override {}
        bool CanWrap() const override { return true; }
        // Sets the widest line and the returned height to 0 in one step.
        int32_t GetHeightForWidth(ZDrawer&, ZFontSlot, int32_t, int32_t& widest) override { return widest = 0; }
        int32_t GetNaturalHeight(ZDrawer&, ZFontSlot) override { return 0; }
        int32_t GetMinimumWidth(ZDrawer&, ZFontSlot) override { return 0; }
        int32_t GetUnlimitedWidth(ZDrawer&, ZFontSlot) override { return 0; }
        void Paint(ZDrawer&, const ZRect&, ZFontSlot, ZColor) override {}
        int* alive_;
    };
    // Stands outside the block, so it can still be read after the caption has gone.
    int alive = 0;
    {
        const ZCaption rich = ZCaption::ZCaptionFromControl(std::make_unique<Document>(&alive));
        // One document is alive: the caption took the one it was given and did not keep a clone
        // beside it.
        EXPECT_EQ(alive, 1);
        EXPECT_NE(rich.Data().flags & ZCaptionData::kRichText, 0);
    }
    // The caption destroyed the document with itself, which shows that it owned it.
    EXPECT_EQ(alive, 0);
}
}  // namespace
