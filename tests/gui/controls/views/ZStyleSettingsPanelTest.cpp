// The style settings panel: the style names, the size list, the main colours and the Invert and Upper-case
// switches of the running style; a click applies at once, Cancel gives back the opening look to the pixel and Ok
// keeps what was applied. The styles are the style file "Neon" and a second style file in a folder of the test
// root.
#include "library/gui/controls/views/ZStyleSettingsPanel.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/colour/ZColorButton.h"
#include "library/gui/controls/colour/ZColorEditor.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/styles/ZStyleSettings.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/xml/ZXMLKey.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace controls_test_counter
{
// The panel's change events, and the module style's first main colour at the last one.
class Counter : public ZWatchList
{
public:
    // Connects itself on construction. The module is kept by reference and has to outlive the
    // counter.
    Counter(ZEvent24& event, ZWindowsModule& module) : module_(module) { event.Connect(this, &Counter::OnEvent); }
    void OnEvent(ZEvent24::PayloadType*)
    {
        ++count;
        // Reads the colour while the event is running. If the panel sent the event before it
        // changed the style, the old colour would be stored here.
        colorAtChange = module_.GetDefaultStyle()->GetConfiguredMainColor(0);
    }
    int32_t count = 0;
    ZColor colorAtChange;

private:
    ZWindowsModule& module_;
};
}  // namespace controls_test_counter

namespace
{
// Gives each test a fresh folder with two style files and a module to run them. The usual order is
// StartNeon, OpenEditor, OpenPanel: the editor window takes the module's style, and the panel is
// made by that style.
class StyleSettingsPanelTest : public styletest::StyleGuiFixture
{
protected:
    void SetUp() override
    {
        StyleGuiFixture::SetUp();
        folder_ = styletest::MakeNeonFolder("panel-styles");
        WriteStyle("Second", "203040FF");
        ZStyleSettingsPanel::Register();
        // The scheme files are found by style name and can outlast a test. They are removed here
        // so that a test sees just the schemes it saves itself; removing a file that does not
        // exist is no error.
        for (const char* name : {"Neon", "Second"})
        {
            ZStyleSettings schemes;
            schemes.SetStyleName(ZString(name));
            std::filesystem::remove(schemes.GetPresetManager().GetDocumentPath().ToUTF8String());
        }
    }
    // Takes back what SetUp registered, closes the module's windows and removes the style folder
    // last.
    void ReleaseStyles() override
    {
        ZStyle::SetSettingsPanelMaker(nullptr);
        module_.CloseZWindows();
        texttest::RemoveInsideSandbox(folder_);
    }
    void WriteStyle(const std::string& name, const std::string& background)
    {
        // The colour is written as RRGGBBAA with the alpha last: "203040FF" is read back as
        // 0xFF203040.
        styletest::WriteStyleFile(folder_, name + ".zstyle", "MainColor0='" + background + "'");
    }
    ZStyle& StartNeon() { return styletest::StartStyleOfFolder(module_, folder_, "Neon"); }
    // The window whose pixels stand for the look of the running style. It holds one button, so a
    // change of colours or size shows in its screenshot.
    ZControl& OpenEditor()
    {
        ZControl& window = MakeWindow(160, 80);
        window.SetControlType(ZControlType::Window);
        auto* button = new ZControl(&window, ZString("button"));
        button->SetControlType(ZControlType::Button);
        button->SetBounds(16, 16, 80, 28);
        // The style goes on once the button is in place and before the window opens.
        module_.ApplyStyleTo(window);
        Open(window);
        return window;
    }
    ZStyleSettingsPanel& OpenPanel(ZControl& editor)
    {
        // Made through the running style, as an application would get it, so this also covers the
        // maker that SetUp registered. The cast below checks that the maker gave this kind of
        // panel.
        ZControl* made = module_.GetDefaultStyle()->CreateSettingsPanel(&editor);
        auto* panel = dynamic_cast<ZStyleSettingsPanel*>(made);
        EXPECT_NE(panel, nullptr);
        windows_.emplace(windows_.begin(), made);  // goes before its owner
        panel->Show();
        Tick();
        return *panel;
    }
    // Copies the pixels into a vector, so two looks can be compared as a whole with == and a
    // single differing pixel counts.
    static std::vector<uint32_t> Screenshot(ZControl& window)
    {
        ZBitmap picture;
        window.TakeWindowScreenshot(picture);
        return styletest::PixelsOf(picture);
    }
    void ClickButton(ZButton& button)
    {
        // Clicks at the button's own origin in the window. The Tick after it lets pending work run
        // before the caller checks the result.
        button.Click(button.GetOriginInWindow());
        Tick();
    }
    // A switch of the colour section's caption.
    void ClickSwitch(ZButton* button)
    {
        // A failed ASSERT leaves just this helper: the null button is not used, the test is marked
        // as failed and its body goes on.
        ASSERT_NE(button, nullptr);
        ClickButton(*button);
    }
    // A scheme of the named style's scheme file, made from a style with these colours and switches.
    static void SaveScheme(const char* styleName, uint32_t base, bool invert, bool upperCase)
    {
        styletest::ZPlainStyle source;
        source.LoadText("");
        ZColor colors[5];
        for (int32_t i = 0; i < 5; ++i)
            colors[i] = ZColor(base + uint32_t(i) * 0x10u);
        source.SetSchemeValues(colors, invert, upperCase);
        ZStyleSettings schemes;
        schemes.SetStyle(&source);
        // The name picks the preset file, so values taken from a plain source style end up in the
        // scheme file of styleName.
        schemes.SetStyleName(ZString(styleName));
        schemes.SaveScheme(ZString("Scheme"));
    }

    // Set in SetUp, read by the helpers that write or start styles, removed in ReleaseStyles.
    std::string folder_;
    ZWindowsModule module_;
};

TEST_F(StyleSettingsPanelTest, ThePanelShowsTheStylesTheSizeAndTheColoursOfTheRunningStyle)
{
    ZStyle& style = StartNeon();
    ZControl& editor = OpenEditor();
    ZStyleSettingsPanel& panel = OpenPanel(editor);
    EXPECT_EQ(panel.GetTitle(), ZString("Style configuration"));
    ASSERT_EQ(panel.GetStyleNames().GetCount(), 2);
    EXPECT_EQ(panel.GetStylesSelector().GetItemCount(), 2);
    EXPECT_EQ(panel.GetStylesSelector().GetSelection(), 0);  // "Neon" before "Second"
    EXPECT_EQ(panel.GetStylesSelector().GetColumns(), 1);
    // Entry 3 is 100%, the size a freshly started style has, and the list opens with it selected.
    EXPECT_EQ(panel.GetSizeList().GetItemCount(), 11);
    EXPECT_EQ(panel.GetSizeList().GetItem(3).caption.GetText(), ZString("100%"));
    EXPECT_EQ(panel.GetSizeList().GetSelection(), 3);
    for (int32_t i = 0; i < 5; ++i)
    {
        // The five colour buttons are found by name, maincoloreditor0 to maincoloreditor4, in the
        // order of the main colours.
        auto* button =
            dynamic_cast<ZColorPickButton*>(panel.FindChild(ZString(("maincoloreditor" + std::to_string(i)).c_str())));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetColor(), style.GetConfiguredMainColor(i));
    }
    ASSERT_NE(panel.GetInvertButton(), nullptr);
    EXPECT_FALSE(panel.GetInvertButton()->IsOn());
    EXPECT_GT(panel.GetWidth(), 300);
    ZBitmap picture;
    panel.TakeWindowScreenshot(picture);
    // The picture is written when the environment variable names a folder; otherwise the test
    // leaves no file behind.
    if (const char* dir = std::getenv("AUROVANE_SCREENSHOT_DIR"))
        testsupport::WritePng(std::string(dir) + "/style-settings-panel.png",
                              {picture.GetWidth(), picture.GetHeight(), styletest::PixelsOf(picture)});
}

TEST_F(StyleSettingsPanelTest, AClickAppliesAtOnceCancelRestoresThePixelsAndOkKeepsTheChange)
{
    ZStyle& style = StartNeon();
    ZControl& editor = OpenEditor();
    // Taken before the panel exists, as the reference that Cancel has to reach again.
    const std::vector<uint32_t> opening = Screenshot(editor);
    ZStyleSettingsPanel& panel = OpenPanel(editor);
    // The panel's own opening look, compared further down with a second panel opened after the
    // Cancel.
    const std::vector<uint32_t> panelOpening = Screenshot(panel);

    ClickSwitch(panel.GetInvertButton());
    EXPECT_TRUE(module_.GetDefaultStyle()->IsInvertColors());
    EXPECT_NE(Screenshot(editor), opening);
    panel.GetSizeList().Select(8, true);  // 200 %
    Tick();
    // 2.0 is exact in a double, so a plain comparison will do.
    EXPECT_EQ(module_.GetDefaultStyle()->GetScale(), 2.0);
    // Another style: its own colours, shown by the panel.
    panel.GetStylesSelector().Select(1, true);
    Tick();
    EXPECT_EQ(static_cast<ZTexturedStyle*>(module_.GetDefaultStyle())->GetStyleName(), ZString("Second"));
    EXPECT_EQ(panel.GetValues().mainColors[0], ZColor(0xFF203040u));

    auto* cancel = dynamic_cast<ZButton*>(panel.FindChild(ZString("cancel")));
    ASSERT_NE(cancel, nullptr);
    ClickButton(*cancel);
    // Closing with Cancel gives the modal result 2, closing with Ok gives 1.
    EXPECT_EQ(panel.GetModalResult(), 2);
    // Checks the object as well as the name: after the switch to "Second" the module's default
    // style has to be the very style that was running when the panel opened.
    EXPECT_EQ(module_.GetDefaultStyle(), &style);
    EXPECT_EQ(static_cast<ZTexturedStyle&>(style).GetStyleName(), ZString("Neon"));
    EXPECT_EQ(Screenshot(editor), opening);

    // Ok keeps what was applied.
    ZStyleSettingsPanel& again = OpenPanel(editor);
    // The second panel has to look like the first one did, which shows that Cancel also took back
    // the size, the switches and the selected style.
    EXPECT_EQ(Screenshot(again), panelOpening);
    ClickSwitch(again.GetUpperCaseButton());
    auto* ok = dynamic_cast<ZButton*>(again.FindChild(ZString("ok")));
    ASSERT_NE(ok, nullptr);
    ClickButton(*ok);
    EXPECT_EQ(again.GetModalResult(), 1);
    // The change was applied by the click already; what is checked here is that closing with Ok
    // does not take it back.
    EXPECT_TRUE(module_.GetDefaultStyle()->IsEnableUpperCase());
}

TEST_F(StyleSettingsPanelTest, NineStylesStandInThreeColumnsAndAnEmptyFolderInNone)
{
    // Seven more files beside "Neon" and "Second" make nine styles. They are written before the
    // style starts and the panel reads the folder.
    for (int32_t i = 0; i < 7; ++i)
        WriteStyle("Style" + std::to_string(i), "101010FF");
    StartNeon();
    ZControl& editor = OpenEditor();
    ZStyleSettingsPanel& panel = OpenPanel(editor);
    EXPECT_EQ(panel.GetStylesSelector().GetColumns(), 3);
    EXPECT_EQ(panel.GetStylesSelector().GetItemCount(), 9);

    // A style whose folder holds no style file (it was removed after loading).
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        std::filesystem::remove(entry.path());
    // The folder itself is still there but empty, and "Neon" keeps running from memory. The panel
    // has to open with an empty list, where a negative selection means that nothing is selected.
    ZStyleSettingsPanel& empty = OpenPanel(editor);
    EXPECT_EQ(empty.GetStylesSelector().GetItemCount(), 0);
    EXPECT_LT(empty.GetStylesSelector().GetSelection(), 0);
}
TEST_F(StyleSettingsPanelTest, InvertAndUpperCaseAreSwitchesOfTheColourSectionsCaption)
{
    StartNeon();
    ZControl& editor = OpenEditor();
    ZStyleSettingsPanel& panel = OpenPanel(editor);
    ZControl& colors = panel.GetColorSection();
    ASSERT_EQ(colors.GetButtonItems().size(), 2u);
    ZButton* invert = panel.GetInvertButton();
    ZButton* upperCase = panel.GetUpperCaseButton();
    ASSERT_NE(invert, nullptr);
    ASSERT_NE(upperCase, nullptr);
    // Both stand in the section's caption band, side by side at its right.
    const int32_t band = module_.GetDefaultStyle()->GetCaptionHeight(colors.GetControlType(), 2, false);
    const ZPoint section = colors.GetOriginInWindow();
    for (ZButton* button : {invert, upperCase})
    {
        const ZPoint o = button->GetOriginInWindow();
        EXPECT_GE(o.y, section.y);
        EXPECT_LE(o.y + button->GetHeight(), section.y + band);
        // The left edge lies in the section's right half, and the next check keeps the right edge
        // inside the section.
        EXPECT_GT(o.x, section.x + colors.GetWidth() / 2);
        EXPECT_LE(o.x + button->GetWidth(), section.x + colors.GetWidth());
    }
    EXPECT_LT(invert->GetOriginInWindow().x, upperCase->GetOriginInWindow().x);
    ClickSwitch(panel.GetInvertButton());
    // One click has to reach three places: the item's value, the running style and the button
    // shown in the caption.
    EXPECT_TRUE(panel.GetInvertItem().GetValue());
    EXPECT_TRUE(module_.GetDefaultStyle()->IsInvertColors());
    // Asked for again instead of using the earlier pointer, so the check does not depend on the
    // caption keeping the same button object after the style changed.
    ASSERT_NE(panel.GetInvertButton(), nullptr);
    EXPECT_TRUE(panel.GetInvertButton()->IsOn());
}

TEST_F(StyleSettingsPanelTest, AColourSchemeLoadedFromThePanelRecoloursAtOnceAndCancelGivesTheOpeningLookBack)
{
    ZStyle& style = StartNeon();
    // Saved before the panel opens, so the scheme is in Neon's file by the time the panel looks
    // for it.
    SaveScheme("Neon", 0xFF402010u, true, false);
    ZControl& editor = OpenEditor();
    const std::vector<uint32_t> opening = Screenshot(editor);
    ZStyleSettingsPanel& panel = OpenPanel(editor);
    EXPECT_EQ(panel.GetColorSchemes().GetPresetManager().GetBaseName(), ZString("StyleSettings_Neon"));

    // Declared after the panel was opened and connected before the load, so it counts from the
    // first scheme on.
    controls_test_counter::Counter panelChanges(panel.GetChangeEvent(), module_);
    // Index 0 is the one scheme in the file, since SetUp removed whatever an earlier test had left
    // there.
    panel.GetColorSchemes().LoadScheme(0);
    Tick();
    // The panel tells its owners, after the scheme is on the style.
    EXPECT_EQ(panelChanges.count, 1);
    EXPECT_EQ(panelChanges.colorAtChange, ZColor(0xFF402010u));
    ZStyle& now = *module_.GetDefaultStyle();
    EXPECT_EQ(now.GetConfiguredMainColor(0), ZColor(0xFF402010u));
    // Colour 3 of the saved scheme: 0x10 + 3 * 0x10 = 0x40 in the lowest byte.
    EXPECT_EQ(now.GetConfiguredMainColor(3), ZColor(0xFF402040u));
    EXPECT_TRUE(now.IsInvertColors());
    EXPECT_FALSE(now.IsEnableUpperCase());
    // The panel shows the scheme's values, the running style shows the scheme.
    EXPECT_EQ(panel.GetValues().mainColors[0], ZColor(0xFF402010u));
    EXPECT_TRUE(panel.GetInvertItem().GetValue());
    auto* button = dynamic_cast<ZColorPickButton*>(panel.FindChild(ZString("maincoloreditor0")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetColor(), ZColor(0xFF402010u));
    EXPECT_NE(Screenshot(editor), opening);

    // A damaged scheme file: refused, the look stays.
    const std::vector<uint32_t> schemed = Screenshot(editor);
    const std::string path = panel.GetColorSchemes().GetPresetManager().GetDocumentPath().ToUTF8String();
    // Overwrites the file with XML that breaks off inside a tag. The stream is a temporary, so it
    // is flushed and closed at the end of this statement, before the load below reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "<StyleSettings_Neonpresets><preset";
    // The load throws before anything is applied: the editor's pixels and the panel's values stay
    // those of the scheme loaded earlier.
    EXPECT_THROW(panel.GetColorSchemes().LoadScheme(0), ZException);
    Tick();
    EXPECT_EQ(Screenshot(editor), schemed);
    EXPECT_EQ(panel.GetValues().mainColors[0], ZColor(0xFF402010u));

    auto* cancel = dynamic_cast<ZButton*>(panel.FindChild(ZString("cancel")));
    ASSERT_NE(cancel, nullptr);
    ClickButton(*cancel);
    EXPECT_EQ(module_.GetDefaultStyle(), &style);
    // Cancel goes back to the look from before the panel opened, past the loaded scheme and the
    // refused one.
    EXPECT_EQ(Screenshot(editor), opening);
    // Only the scheme load itself told.
    EXPECT_EQ(panelChanges.count, 1);
}

TEST_F(StyleSettingsPanelTest, AMainColoursEditorWindowRecoloursLiveAndItsCancelGivesTheColourBack)
{
    StartNeon();
    ZControl& editor = OpenEditor();
    const std::vector<uint32_t> opening = Screenshot(editor);
    ZStyleSettingsPanel& panel = OpenPanel(editor);
    auto* button = dynamic_cast<ZColorPickButton*>(panel.FindChild(ZString("maincoloreditor0")));
    ASSERT_NE(button, nullptr);
    const ZColor before = button->GetColor();
    // The modal result the colour window is closed with, and the colour expected everywhere
    // afterwards.
    struct Case
    {
        int32_t result;
        ZColor after;
    };
    // The Cancel round has to come first: it leaves the colour at its old value, which the second
    // round expects again when its window opens. Ok changes the colour for good.
    for (const Case& c : {Case{2, before}, Case{1, ZColor(0xFF306090u)}})
    {
        // The steps are set up before the click because they have to run on ticks while the colour
        // window is open. The first enters a colour, the second looks at the result and closes the
        // window.
        gui_test::ZTickScript script(*root_);
        bool live = false;
        std::vector<uint32_t> windowPicture;
        script.Add(
            [&]
            {
                ZColorEditor* colors = button->GetOpenEditor();
                // A failed ASSERT in here leaves just the lambda, not the test.
                ASSERT_NE(colors, nullptr);
                EXPECT_EQ(colors->GetColor(), before);
                colors->GetHexField().SetText(ZString("306090"));
                // The handler for a changed hex text is called directly, in place of typing. Six
                // digits give an opaque colour: "306090" becomes 0xFF306090.
                colors->OnHexChange();
            });
        script.Add(
            [&]
            {
                ZColorEditor* colors = button->GetOpenEditor();
                ASSERT_NE(colors, nullptr);
                // The running style shows the colour while the window is still open.
                live = module_.GetDefaultStyle()->GetConfiguredMainColor(0) == ZColor(0xFF306090u);
                windowPicture = Screenshot(*colors);
                colors->EndModal(c.result);
            });
        ClickButton(*button);
        Tick();
        // Stays false as well if the second step did not run, so this also proves that the script
        // got that far.
        EXPECT_TRUE(live) << c.result;
        EXPECT_FALSE(windowPicture.empty());
        EXPECT_EQ(button->GetColor(), c.after) << c.result;
        EXPECT_EQ(panel.GetValues().mainColors[0], c.after) << c.result;
        EXPECT_EQ(module_.GetDefaultStyle()->GetConfiguredMainColor(0), c.after) << c.result;
        // Result 2 has to bring back every pixel of the opening look; after result 1 the picture
        // has to differ.
        if (c.result == 2)
            EXPECT_EQ(Screenshot(editor), opening);
        else
            EXPECT_NE(Screenshot(editor), opening);
    }
}

TEST_F(StyleSettingsPanelTest, ChoosingAStyleTakesItsSchemeAtTheCurrentPositionOrItsOwnColours)
{
    StartNeon();
    // The style file of "Second" has the first colour 203040, the scheme 0C0D0E. The colour found
    // after the choice therefore tells which of the two was used.
    SaveScheme("Second", 0xFF0C0D0Eu, false, true);
    ZControl& editor = OpenEditor();
    ZStyleSettingsPanel& panel = OpenPanel(editor);
    panel.GetStylesSelector().Select(1, true);
    Tick();
    // The panel's scheme list moves to the file of the chosen style along with the style itself.
    EXPECT_EQ(panel.GetColorSchemes().GetPresetManager().GetBaseName(), ZString("StyleSettings_Second"));
    EXPECT_EQ(module_.GetDefaultStyle()->GetConfiguredMainColor(0), ZColor(0xFF0C0D0Eu));
    EXPECT_EQ(panel.GetValues().mainColors[0], ZColor(0xFF0C0D0Eu));
    EXPECT_TRUE(panel.GetValues().upperCase);
    // Neon has no scheme file: its own colours, inversion off.
    panel.GetStylesSelector().Select(0, true);
    Tick();
    // Without a scheme the configured colour equals the style's own main colour, so nothing of the
    // scheme of "Second" is carried over.
    EXPECT_EQ(module_.GetDefaultStyle()->GetConfiguredMainColor(0), module_.GetDefaultStyle()->GetMainColor(0));
    EXPECT_NE(panel.GetValues().mainColors[0], ZColor(0xFF0C0D0Eu));
    EXPECT_FALSE(module_.GetDefaultStyle()->IsInvertColors());
}
}  // namespace
