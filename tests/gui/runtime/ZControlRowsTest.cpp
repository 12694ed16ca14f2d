/*
 * Checks labelled rows, where a control and its label share a two-column grid, and file selection
 * windows, which get a name, an owner and a panel. Both features can hand work to hooks installed
 * in the standard control factory: one makes the label, the other fills the file panel. The tests
 * install hooks before creating the controls that use them, and the fixture clears them
 * afterwards. Without a label hook, the rows still get a plain label that carries the caption.
 */
#include "library/gui/runtime/ZFileSelectionWindow.h"
#include "library/gui/runtime/ZStandardControlFactory.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace control_rows_test
{
using gui_test::ZTestBox;

std::string U8(const ZString& s) { return s.ToUTF8String(); }

class ControlRowsTest : public gui_test::ZGuiFixture
{
protected:
    void TearDown() override
    {
        // The hooks are installed through a static call and would outlive the test, so an empty
        // set replaces them before the base fixture is torn down.
        ZStandardControlFactory::Install({});
        ZGuiFixture::TearDown();
    }
};

TEST_F(ControlRowsTest, RowsFillOneTwoColumnGridLabelFirst)
{
    ZControl& window = MakeWindow(300, 200);
    auto* volume = new ZTestBox(&window, "Volume", ZColor(0xFF808080u));
    volume->SetMinimumSize(50, 20);
    // An unusual value set before the row is added, to show that adding it changes the horizontal
    // ratio only.
    volume->GetCell().stretchY = 7;
    auto* pan = new ZTestBox(&window, "Pan", ZColor(0xFF808080u));
    pan->SetMinimumSize(50, 30);

    ZControl* first = window.AddLabelledRow(ZString("Volume:"), *volume);
    ASSERT_EQ(window.GetLayouts().size(), 1u);
    ZControl* second = window.AddLabelledRow(ZString("Pan:"), *pan);
    ASSERT_EQ(window.GetLayouts().size(), 1u) << "the second row goes into the same grid";
    ASSERT_NE(dynamic_cast<ZGridLayout*>(window.GetLayouts()[0].get()), nullptr);
    // The extra parentheses keep the commas in the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(window.GetLayouts()[0]->GetControls(), (std::vector<ZControl*>{first, volume, second, pan}));

    // The label's name comes from the control's name plus "Label", not from the caption, which has
    // a colon.
    EXPECT_EQ(U8(first->GetName()), "VolumeLabel");
    EXPECT_EQ(U8(second->GetName()), "PanLabel");
    EXPECT_EQ(U8(first->GetTitle()), "Volume:") << "the stand-in label carries its caption";
    EXPECT_EQ(first->GetParent(), &window);
    EXPECT_EQ(first->GetCell().stretchX, 0);
    EXPECT_EQ(first->GetCell().stretchY, 0);
    EXPECT_EQ(volume->GetCell().stretchX, 100);
    EXPECT_EQ(volume->GetCell().stretchY, 7) << "the vertical ratio is kept";
    // The static cast relies on the dynamic cast asserted above.
    const auto* grid = static_cast<const ZGridLayout*>(window.GetLayouts()[0].get());
    const struct
    {
        const ZControl* control;
        int32_t column, row;
    } cells[] = {{first, 0, 0}, {volume, 1, 0}, {second, 0, 1}, {pan, 1, 1}};
    for (const auto& c : cells)
        EXPECT_EQ(grid->GetCellControl(c.column, c.row), c.control) << U8(c.control->GetName());

    // Placed: the labels take no extra width, the controls take the rest of the row.
    first->SetMinimumSize(40, 10);
    // The second label is narrower than the first. Both controls must still start at the same x,
    // at 40 or beyond, because the column is as wide as its widest label.
    second->SetMinimumSize(30, 10);
    window.Relayout();
    EXPECT_EQ(first->GetX(), 0);
    EXPECT_EQ(volume->GetX(), pan->GetX());
    EXPECT_GE(volume->GetX(), 40);
    EXPECT_EQ(volume->GetX() + volume->GetWidth(), 300);
    EXPECT_GT(pan->GetY(), volume->GetY());
}

TEST_F(ControlRowsTest, ALabelFollowsItsControlsVisibleAndEnabledBitsAndEitherMayGoFirst)
{
    ZControl& window = MakeWindow(300, 200);
    auto* control = new ZTestBox(&window, "Gain", ZColor(0xFF808080u));
    ZControl* label = window.AddLabelledRow(ZString("Gain"), *control);
    EXPECT_EQ(control->GetLinkedControl(), label);
    control->SetVisible(false);
    EXPECT_FALSE(label->IsVisible());
    // The label's own may-be-shown flag is off, yet IsVisible must report true once the control is
    // shown again.
    label->SetMayBeShown(false);
    control->SetVisible(true);
    EXPECT_TRUE(label->IsVisible()) << "may-be-shown is not asked";
    control->SetEnabled(false);
    EXPECT_FALSE(label->IsEnabled());
    control->SetEnabled(true);
    EXPECT_TRUE(label->IsEnabled());
    // The label alone changes nothing of the control.
    label->SetEnabled(false);
    EXPECT_TRUE(control->IsEnabled());

    delete label;
    // Deleting the label has to clear the link, or the next SetVisible on the control would reach
    // through a dangling pointer.
    EXPECT_EQ(control->GetLinkedControl(), nullptr);
    control->SetVisible(false);  // no label to follow any more

    auto* other = new ZTestBox(&window, "Other", ZColor(0xFF808080u));
    ZControl* otherLabel = window.AddLabelledRow(ZString("Other"), *other);
    // The opposite order: the control goes first and its label must remain usable by itself.
    delete other;
    otherLabel->SetVisible(false);
    EXPECT_FALSE(otherLabel->IsVisible());
}

TEST_F(ControlRowsTest, TheStandardControlsMakeTheLabelsWhenInstalled)
{
    ZStandardControlFactory::Hooks hooks;
    hooks.makeLabel = [](ZControl& parent, const ZString& name, const ZString& caption) -> ZControl*
    {
        auto* label = new ZControl(&parent, name);
        // The help text marks labels made by the hook, so the test can tell them from the plain
        // label used when no hook is installed.
        label->SetHelp(ZString("made: ") + caption);
        return label;
    };
    ZStandardControlFactory::Install(hooks);
    ZControl& window = MakeWindow(100, 100);
    auto* control = new ZTestBox(&window, "Mix", ZColor(0xFF808080u));
    ZControl* label = window.AddLabelledRow(ZString("Mix"), *control);
    EXPECT_EQ(U8(label->GetHelp()), "made: Mix");
}

// Arguments of the latest panel hook call. The pointers are borrowed from objects local to the
// test and mean nothing after it ends.
struct PanelCall
{
    ZControl* window = nullptr;
    int32_t modeBits = 0;
    std::string text;
    ZFileSelectionSettings* settings = nullptr;
    bool flag = false;
};
// At namespace scope so that the captureless hook can write to it. Each call overwrites the whole
// record, leaving only the last window built.
PanelCall gControlRowsPanelCall;

TEST_F(ControlRowsTest, AFileSelectionWindowIsNamedAfterItsPurposeAndOwnedByTheCallersWindow)
{
    ZStandardControlFactory::Hooks hooks;
    hooks.buildFileSelectionPanel = [](ZControl& window, const ZFileSelectionOptions& options) {
        gControlRowsPanelCall = {&window, options.modeBits, U8(options.text), options.settings, options.flag};
    };
    ZStandardControlFactory::Install(hooks);
    ZControl& main = MakeWindow(1, 1);
    main.MakeWindow(nullptr, ZString("main"), ZPoint{50, 50}, 400, 300, ZNativeWindowOptions{});
    auto* button = new ZTestBox(&main, "Open", ZColor(0xFF808080u));
    ZFileSelectionSettings settings;
    const ZFileSelectionOptions presetOptions{5, ZString("*.preset"), &settings, true};
    // The caller passed in is a button, but the owner must be the window that holds it. The next
    // window passes null and gets no owner.
    ZFileSelectionWindow presets(*root_, button, ZString("Presets"), ZString("Open preset"), presetOptions);
    ZFileSelectionWindow samples(*root_, nullptr, ZString("Samples"), ZString("Samples"), ZFileSelectionOptions{});
    EXPECT_EQ(U8(presets.GetName()), "File_Presets");
    EXPECT_EQ(U8(presets.GetTitle()), "Open preset");
    EXPECT_EQ(presets.GetOwnerWindow(), &main);
    EXPECT_EQ(samples.GetOwnerWindow(), nullptr);
    EXPECT_TRUE(presets.HasNativeWindow());
    // Construction creates the native window without showing it.
    EXPECT_FALSE(system_->IsWindowVisible(presets.GetNativeId()));
    // The state file name contains the window name, so windows with different purposes do not
    // share a saved state.
    EXPECT_NE(U8(presets.GetWindowStateFileName()), U8(samples.GetWindowStateFileName()));
    EXPECT_NE(U8(presets.GetWindowStateFileName()).find("Window_File_Presets.winstate"), std::string::npos);
    EXPECT_EQ(gControlRowsPanelCall.window, &samples);  // the last one built
    // Uses the same purpose as a window that still exists; its panel must be built anew, with the
    // preset options passed through unchanged.
    ZFileSelectionWindow again(*root_, button, ZString("Presets"), ZString("Open preset"), presetOptions);
    EXPECT_EQ(gControlRowsPanelCall.window, &again);
    EXPECT_EQ(gControlRowsPanelCall.modeBits, 5);
    EXPECT_EQ(gControlRowsPanelCall.text, "*.preset");
    EXPECT_EQ(gControlRowsPanelCall.settings, &settings);
    EXPECT_TRUE(gControlRowsPanelCall.flag);
    EXPECT_EQ(presets.GetModeBits(), 5);
}
}  // namespace control_rows_test
