// The colour editor, the colour button and the colour selection button in offscreen windows painted by the built-in
// style: every control reaches the colour through SetColor (black and greys keep the last hue and saturation), the
// hex field, random colours, swatches, sliders, the picker and the previous colour give the colours they should, the
// channel mode changes only the picture, presets and window state keep the colour, and the selection button's
// window previews live, keeps the colour on Ok and gives the opening colour back on Cancel or close.
#include "library/gui/controls/colour/ZColorEditor.h"
#include "library/core/ZRandomState.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/colour/ZColorButton.h"
#include "library/gui/controls/colour/ZColorPicker.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/controls/statics/ZColorBox.h"
#include "library/gui/controls/values/ZTracker.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZPresetPreview.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace color_editor_test
{
using controls_test::Text;

// Drives a colour editor in a 660 by 720 window and compares what its controls, boxes, picker and
// stored state say after a change. Colours in the code are ARGB numbers while texts are RRGGBBAA,
// so 0x80FF0000 and "FF000080" are the same colour. A test first calls MakeEditor, which fills the
// shared members that the helpers then read. Tests either call the editor's handlers directly
// after setting a control, or click through the window and let Tick deliver the result.
// ColorPickButtonTest builds on this fixture but opens a button's window in place of its own
// editor.
class ColorEditorTest : public controls_test::StyledFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        ZCaptionButton::Register();  // the header's buttons
    }
    // Must run before Settings, Swatches or ClickControl, which use the editor and window id set
    // here. With shared given, the editor works on the caller's colour; without it, it opens with
    // opaque black. The event counter is attached last, so it counts nothing from building and
    // opening.
    ZColorEditor& MakeEditor(ZColor* shared = nullptr)
    {
        ZControl& window = StyledWindow(660, 720);
        window.AddLayout<ZOverlayLayout>(true);
        editor_ = new ZColorEditor(&window, Text("Editor"), shared);
        window.GetLayouts().back()->Add(*editor_);
        id_ = OpenStyled(window);
        changes_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(editor_->GetChangeEvent());
        return *editor_;
    }
    // Copies the seven channel values in the order of the Channel enumerators, which lets the
    // tests index the result with kHue or kSaturation. Indexes 0 to 3 are red, green, blue and
    // alpha.
    std::array<int32_t, 7> Settings() const
    {
        std::array<int32_t, 7> values{};
        for (int32_t i = 0; i < 7; ++i)
            values[size_t(i)] = editor_->GetSetting(ZColorEditor::Channel(i)).Get();
        return values;
    }
    // The editor's colour buttons (the swatches) in their order.
    std::vector<ZColorButton*> Swatches() const
    {
        // The greys are collected before the hues, so indexes 0 to 8 are greys and the hue
        // swatches start at 9. The cast drops children of the two sections that are not colour
        // buttons.
        std::vector<ZColorButton*> swatches;
        for (const char* section : {"Greys", "Swatches"})
            for (ZControl* child : editor_->FindChild(Text(section))->GetChildren())
                if (auto* swatch = dynamic_cast<ZColorButton*>(child))
                    swatches.push_back(swatch);
        return swatches;
    }
    // A click of the control's centre through the window.
    void ClickControl(const ZControl& control)
    {
        // The click needs window coordinates, so the centre is half the size added to the
        // control's origin in the window.
        const ZPoint o = control.GetOriginInWindow();
        Click(id_, o.x + control.GetWidth() / 2, o.y + control.GetHeight() / 2);
        Tick();
    }

    ZColorEditor* editor_ = nullptr;
    uint64_t id_ = 0;
    std::unique_ptr<controls_test::EventCounter<ZEvent24>> changes_;
};

// Black has no hue or saturation of its own and a grey has no hue, so the editor has to carry
// these over from the colour before instead of computing them as 0.
TEST_F(ColorEditorTest, BlackKeepsTheLastHueAndSaturationAndAGreyTheLastHue)
{
    ZColorEditor& editor = MakeEditor();
    editor.SetColor(ZColor(0xFF3366CCu), true, false);
    const std::array<int32_t, 7> blue = Settings();
    // Opaque 3366CC has a saturation of three quarters (its smallest component is 0x33 against a
    // largest of 0xCC), so a reset to 0 would show.
    EXPECT_EQ((std::array<int32_t, 4>{blue[0], blue[1], blue[2], blue[3]}),
              (std::array<int32_t, 4>{0x33, 0x66, 0xCC, 255}));
    struct Case
    {
        uint32_t color;
        bool keepsHue, keepsSaturation;
    };
    for (const Case& c :
         {Case{0xFF000000u, true, true}, Case{0x80808080u, true, false}, Case{0xFFFFFFFFu, true, false}})
    {
        // Going back to the blue in each round gives each case the same hue and saturation to
        // keep; otherwise a grey would hand its saturation of 0 to the next case.
        editor.SetColor(ZColor(0xFF3366CCu), true, false);
        editor.SetColor(ZColor(c.color), true, false);
        const std::array<int32_t, 7> now = Settings();
        EXPECT_EQ(editor.GetColor(), ZColor(c.color));
        EXPECT_EQ(now[ZColorEditor::kHue], blue[ZColorEditor::kHue]) << std::hex << c.color;
        // Compares two truth values, so it fails too when a grey wrongly keeps the blue's
        // saturation instead of dropping it.
        EXPECT_EQ(now[ZColorEditor::kSaturation] == blue[ZColorEditor::kSaturation], c.keepsSaturation)
            << std::hex << c.color;
        EXPECT_EQ(editor.GetPicker().hue, blue[ZColorEditor::kHue]);
        // The kept hue and saturation must not tint the colour itself: it reads back exactly as
        // set, alpha included.
        EXPECT_EQ(editor.GetSettingsColor(), ZColor(c.color));
    }
}

TEST_F(ColorEditorTest, TheHexFieldReadsRRGGBBAAOrOpaqueRRGGBBAndShowsTheColour)
{
    ZColorEditor& editor = MakeEditor();
    // Eight digits end in the alpha, so FF000080 is red at alpha 0x80. Six digits are opaque. Text
    // that is no hex number gives opaque black, and five digits are read as a number with a
    // leading zero: 12345 becomes 01 23 45.
    const struct
    {
        const char* text;
        uint32_t color;
    } cases[] = {{"FF000080", 0x80FF0000u}, {"00FF00", 0xFF00FF00u}, {"zz", 0xFF000000u}, {"12345", 0xFF012345u}};
    for (const auto& c : cases)
    {
        editor.GetHexField().SetText(Text(c.text));
        editor.OnHexChange();
        EXPECT_EQ(editor.GetColor(), ZColor(c.color)) << c.text;
        EXPECT_EQ(editor.GetColorBox().GetOwnColor(), ZColor(c.color));
        // What is typed stays as typed.
        EXPECT_EQ(editor.GetHexField().GetText(), Text(c.text));
    }
    // Setting the colour from code does rewrite the field, here from the "12345" left by the last
    // case to all eight digits.
    editor.SetColor(ZColor(0x80FF0000u), true, false);
    EXPECT_EQ(editor.GetHexField().GetText(), Text("FF000080"));
    // The previous colour is the one the editor opened with.
    EXPECT_EQ(editor.GetPreviousBox().GetOwnColor(), ZColor(0xFF000000u));
}

TEST_F(ColorEditorTest, RandomKeepsTheAlphaAndRandomWithAlphaDrawsItFirst)
{
    ZColorEditor& editor = MakeEditor();
    editor.SetColor(ZColor(0x40102030u), true, false);
    const uint64_t seed = 0x123456789ABCull;
    // Repeats the generator's steps by hand to know the draws beforehand: each draw advances the
    // state and takes bits 16 to 23 of it.
    uint64_t s = seed;
    uint32_t drawn[4];
    for (uint32_t& d : drawn)
        d = uint32_t(((s = ZRandomState::Step(s)) >> 16) & 0xFF);
    ZRandomState::Set(seed);
    editor.OnRandom();
    // The alpha 0x40 stays, yet the colour starts at the second draw: the first one is spent
    // although it is not used. Blue, green and red follow in that order.
    EXPECT_EQ(editor.GetColor(), ZColor(0x40000000u | drawn[3] << 16 | drawn[2] << 8 | drawn[1]));
    // The same seed again, so both handlers see the same four draws and differ only in what
    // becomes of the first.
    ZRandomState::Set(seed);
    editor.OnRandomWithAlpha();
    EXPECT_EQ(editor.GetColor(), ZColor(drawn[0] << 24 | drawn[3] << 16 | drawn[2] << 8 | drawn[1]));
    EXPECT_EQ(editor.GetSetting(ZColorEditor::kAlpha).Get(), int32_t(drawn[0]));
    Tick();
    // One event for each random call; the SetColor at the start adds none.
    EXPECT_EQ(changes_->count, 2);
}

TEST_F(ColorEditorTest, TheSwatchesAreTheGreysAndFourRowsOfHuesAndAClickTakesOne)
{
    // Nine even steps from 0 to 255 rounded down: step 1 is 255 / 8 = 31.875, so 31.
    EXPECT_EQ(ZColorEditor::GreyLevels(), (std::array<uint8_t, 9>{0, 31, 63, 95, 127, 159, 191, 223, 255}));
    // Tenths of 255 rounded down, so step 1 is 25 and step 9 is 229. The circle is not closed with
    // 255, which would be red again.
    EXPECT_EQ(ZColorEditor::SwatchHues(), (std::array<uint8_t, 10>{0, 25, 51, 76, 102, 127, 153, 178, 204, 229}));
    ZColorEditor& editor = MakeEditor();
    const std::vector<ZColorButton*> swatches = Swatches();
    // Nine greys, then four rows of twenty: ten hues at full saturation followed by the same ten
    // at half. The hue at place h of row r is at 9 + 20 * r + h, plus 10 for the half-saturated
    // one. This has to stop the test when it fails, as the indexes below rely on it.
    ASSERT_EQ(swatches.size(), 9u + 80u);
    EXPECT_EQ(swatches[1]->GetColor(), ZColor(0xFF1F1F1Fu));
    // Row 1: value 255, saturation 255 then 127; row 4 value 63.
    ZColor expected(0, 0, 0, 255);
    expected.FromHSV(25, 255, 255);
    // Place 1 in the first row is hue 25 at full saturation; ten further on, at 9 + 11, is the
    // same hue at half.
    EXPECT_EQ(swatches[9 + 1]->GetColor(), expected);
    expected.FromHSV(25, 127, 255);
    EXPECT_EQ(swatches[9 + 11]->GetColor(), expected);
    expected.FromHSV(229, 127, 63);
    EXPECT_EQ(swatches.back()->GetColor(), expected);

    // The half-saturated ones stand right of a gap.
    EXPECT_GE(swatches[9 + 10]->GetX() - (swatches[9 + 9]->GetX() + swatches[9 + 9]->GetWidth()), 20);
    ClickControl(*swatches[9 + 11]);
    Tick();
    EXPECT_EQ(editor.GetColor(), swatches[9 + 11]->GetColor());
    EXPECT_EQ(editor.GetHexField().GetText(), swatches[9 + 11]->GetColor().ToHexString());
    // Only a lower bound, so the test does not fix how many events one click raises.
    EXPECT_GE(changes_->count, 1);
    // The previous box gives the opening colour back.
    ClickControl(editor.GetPreviousBox());
    EXPECT_EQ(editor.GetColor(), ZColor(0xFF000000u));
}

TEST_F(ColorEditorTest, SlidersAndThePickerSetTheColourAndTheChannelModeOnlyThePicture)
{
    ZColorEditor& editor = MakeEditor();
    editor.SetColor(ZColor(0x80112233u), true, true);
    // Setting the value alone is not taken as the edit here; the handler called next reads the
    // sliders. Only green changes, so 80 11 22 33 becomes 80 11 AA 33.
    editor.GetSetting(ZColorEditor::kGreen).Set(0xAA);
    editor.OnRGBAChange();
    EXPECT_EQ(editor.GetColor(), ZColor(0x8011AA33u));

    // Hue 0 at full saturation and value is pure red. HSV has no alpha, so the 0x80 from before
    // must survive the conversion.
    editor.GetSetting(ZColorEditor::kHue).Set(0);
    editor.GetSetting(ZColorEditor::kSaturation).Set(255);
    editor.GetSetting(ZColorEditor::kValue).Set(255);
    editor.OnHSVChange();
    EXPECT_EQ(editor.GetColor(), ZColor(0x80FF0000u));
    EXPECT_EQ(editor.GetPicker().saturation, 255);

    // The picker's own field is written and its handler called, the opposite direction to the
    // sliders. Hue 85 is a third of 255, and saturation and value stay at 255 from the step above.
    editor.GetPicker().hue = 85;  // green
    editor.OnPickerChange();
    ZColor green(0, 0, 0, 0x80);
    green.FromHSV(85, 255, 255);
    EXPECT_EQ(editor.GetColor(), green);
    EXPECT_EQ(editor.GetSetting(ZColorEditor::kHue).Get(), 85);

    const std::array<int32_t, 7> before = Settings();
    // A copy is needed, since a later look through the picker's pointer would show the new picture
    // and not the old one.
    std::vector<uint32_t> field(editor.GetPicker().GetField().GetPixels(),
                                editor.GetPicker().GetField().GetPixels() + 256 * 256);
    editor.GetModeBox(2).Toggle();
    Tick();
    EXPECT_EQ(editor.GetPicker().mode, 2);
    EXPECT_EQ(Settings(), before);
    EXPECT_EQ(editor.GetColor(), green);
    EXPECT_NE(std::memcmp(field.data(), editor.GetPicker().GetField().GetPixels(), field.size() * 4), 0);
    // The mode boxes exclude each other: turning on box 2 clears the box of the mode before.
    EXPECT_EQ(editor.GetModeBox(0).GetState(), 0);
}

TEST_F(ColorEditorTest, PresetsAndWindowStateKeepTheColour)
{
    ZColorEditor& editor = MakeEditor();
    editor.SetColor(ZColor(0x80FF0000u), true, false);
    ZXMLNode preset;
    editor.StorePreset(preset);
    EXPECT_EQ(preset.GetAttributeText(ZXMLKey("value"), ZString()), Text("FF000080"));
    // A different colour in between, so that loading the preset has something to change.
    editor.SetColor(ZColor(0xFF00FF00u), true, false);
    editor.LoadPreset(preset);
    EXPECT_EQ(editor.GetColor(), ZColor(0x80FF0000u));
    // A preset without a value resets the editor to opaque black; it does not leave the red
    // standing.
    editor.LoadPreset(ZXMLNode());
    EXPECT_EQ(editor.GetColor(), ZColor(0xFF000000u));
    // A list of the presets shows each as a swatch of its colour.
    const auto* preview = dynamic_cast<const ZPresetPreview*>(editor.GetPresets().GetTarget());
    ASSERT_NE(preview, nullptr);
    ZCaption caption(Text("Red"), ZTextFlags::Centre);
    EXPECT_TRUE(preview->PreviewPreset(preset, caption));
    ASSERT_NE(caption.Data().iconBitmap, nullptr);
    EXPECT_EQ(caption.Data().iconBitmap->GetWidth(), 48);
    EXPECT_EQ(caption.Data().iconBitmap->GetHeight(), 24);
    // The last pixel of the 48 by 24 bitmap: the fill reaches the corner and keeps the alpha of
    // 0x80.
    EXPECT_EQ(ZColor(caption.Data().iconBitmap->PixelAt(47, 23)), ZColor(0x80FF0000u));

    editor.SetColor(ZColor(0xFF102030u), true, false);
    editor.GetModeBox(1).Toggle();
    ZXMLNode state;
    // Storing works before saving is enabled; it is the loading below that depends on the option.
    EXPECT_TRUE(editor.StoreWindowState(state));
    EXPECT_EQ(state.GetAttributeText(ZXMLKey("color"), ZString()), Text("102030FF"));
    editor.SetColor(ZColor(0xFFFFFFFFu), true, false);
    // Without window state kept the colour stays.
    editor.LoadWindowState(state);
    EXPECT_EQ(editor.GetColor(), ZColor(0xFFFFFFFFu));
    editor.GetWindowStateOptions().enableSaveState = true;
    editor.LoadWindowState(state);
    EXPECT_EQ(editor.GetColor(), ZColor(0xFF102030u));
    // A restored colour counts as the opening one, so the previous box takes it as well.
    EXPECT_EQ(editor.GetPreviousBox().GetOwnColor(), ZColor(0xFF102030u));
    EXPECT_EQ(editor.GetPicker().mode, 1);
}

TEST_F(ColorEditorTest, TheEditorSharesStorageAndPaintsItsParts)
{
    ZColor shared(0xFF2060A0u);
    ZColorEditor& editor = MakeEditor(&shared);
    // The storage's value wins over the default black when the editor opens.
    EXPECT_EQ(editor.GetSettingsColor(), shared);
    editor.SetColor(ZColor(0xFFA06020u), true, false);
    // The editor writes through to the caller's variable at once, without a Tick.
    EXPECT_EQ(shared, ZColor(0xFFA06020u));
    // The screenshot shows what was last painted, so the new colour needs a repaint first.
    editor.GetParent()->Invalidate();
    Tick();
    ZBitmap picture;
    editor.GetParent()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "color-editor");
    // The current colour's box is filled with it, the previous one with the opening colour.
    const auto centre = [&](const ZControl& c)
    {
        const ZPoint o = c.GetOriginInWindow();
        // The alpha read from the screenshot is replaced by 255, so only red, green and blue
        // decide the comparison.
        return ZColor(picture.PixelAt(o.x + c.GetWidth() / 2, o.y + c.GetHeight() / 2)).WithAlpha(255);
    };
    EXPECT_EQ(centre(editor.GetColorBox()), ZColor(0xFFA06020u));
    EXPECT_EQ(centre(editor.GetPreviousBox()), ZColor(0xFF2060A0u));
    EXPECT_EQ(centre(*Swatches()[0]), ZColor(0xFF000000u));
    EXPECT_EQ(centre(*Swatches()[8]), ZColor(0xFFFFFFFFu));
    // Every slider and the picker are laid out inside the editor.
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_GE(editor.GetSlider(ZColorEditor::Channel(i)).GetWidth(), 64);
    // One pixel row for each value from 0 to 255.
    EXPECT_EQ(editor.GetPicker().GetHeight(), 256);
    // The slider's caption shows the channel in decimal: 0xA0 is 160.
    EXPECT_EQ(editor.GetSlider(ZColorEditor::kRed).GetCaption().GetText(), Text("160"));
    // The random buttons stand in the header.
    for (const char* name : {"Random", "RandomizeWithAlpha"})
    {
        ZControl* button = editor.FindChild(Text(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->IsVisible()) << name;
        EXPECT_LT(button->GetOriginInWindow().y, Swatches()[0]->GetOriginInWindow().y) << name;
    }
}

TEST_F(ColorEditorTest, TheColourButtonFramesItsColourAndReadsColorFromItsElement)
{
    ZControl& window = StyledWindow(120, 60);
    auto* button = new ZColorButton(&window, Text("swatch"));
    EXPECT_EQ(button->GetColor(), ZColor(0xFFFFFFFFu));
    button->SetBounds(10, 10, 64, 32);
    ZXMLNode node;
    // Six digits without alpha read as opaque, as in the editor's hex field.
    node.SetAttribute(ZXMLKey("color"), ZVariant(Text("00FF00")));
    button->LoadFromXML(node);
    EXPECT_EQ(button->GetColor(), ZColor(0xFF00FF00u));
    OpenStyled(window);
    ZBitmap picture;
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "color-button");
    // The button stands at 10, 10 and measures 64 by 32, so its centre is at 42, 26 in the window.
    EXPECT_EQ(ZColor(picture.PixelAt(10 + 32, 10 + 16)).WithAlpha(255), ZColor(0xFF00FF00u));
    // The frame 4 pixels in differs from the fill and from the outside.
    const ZColor frame = ZColor(picture.PixelAt(10 + 32, 10 + 4));
    EXPECT_NE(frame.WithAlpha(255), ZColor(0xFF00FF00u));
    EXPECT_NE(frame, ZColor(picture.PixelAt(10 + 32, 10 + 2)));
    ZXMLNode state;
    button->StoreWindowState(state);
    // Read from six digits but stored with eight: the alpha is written out even when it is 255.
    EXPECT_EQ(state.GetAttributeText(ZXMLKey("color"), ZString()), Text("00FF00FF"));
}

// Tests the button that opens the editor in a modal window. The inherited editor pointer stays
// null here, as the editor belongs to the button's window and is reached through GetOpenEditor
// while that is open. The button works on stored_, so a test can watch a change in the storage as
// well as in the button.
class ColorPickButtonTest : public ColorEditorTest
{
protected:
    // The button over shared storage, opened; its editor window runs inside the click, handed to inside.
    ZColorPickButton& MakeButton()
    {
        // The editor's window is opened by the button and not through OpenStyled, so the style has
        // to be set in the standard hook for it.
        ZWindowPaintHook::Standard().SetStyle(style_.get());
        ZControl& window = StyledWindow(120, 60);
        button_ = new ZColorPickButton(&window, Text("pick"), &stored_);
        button_->SetBounds(10, 10, 64, 32);
        id_ = OpenStyled(window);
        buttonChanges_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(button_->GetChangeEvent());
        return *button_;
    }
    // Clicks the button; inside its modal run each step gets the open window's editor in turn, five ticks apart
    // (the last one ends the run). False when no window opened.
    bool ClickWith(std::vector<std::function<void(ZColorEditor&)>> steps)
    {
        // The steps are queued before the click because the click does not return until the modal
        // run has ended; they run from ticks inside it.
        gui_test::ZTickScript script(*root_);
        bool shown = false;
        for (auto& step : steps)
            script.Add(
                [this, &shown, step]
                {
                    ZColorEditor* editor = button_->GetOpenEditor();
                    // With no window open the step is skipped, shown stays false and the caller's
                    // check reports it.
                    if (editor == nullptr)
                        return;
                    shown = true;
                    EXPECT_EQ(editor->GetTitle(), Text("Select a color"));
                    EXPECT_TRUE(editor->IsModal());
                    step(*editor);
                });
        button_->Click(button_->GetOriginInWindow());
        Tick();
        return shown;
    }

    ZColor stored_{0xFF204060u};
    ZColorPickButton* button_ = nullptr;
    std::unique_ptr<controls_test::EventCounter<ZEvent24>> buttonChanges_;
};

TEST_F(ColorPickButtonTest, TheWindowPreviewsLiveOkKeepsAndCancelOrCloseGivesTheOpeningColourBack)
{
    ZColorPickButton& button = MakeButton();
    struct Case
    {
        const char* name;
        int32_t result;  // 0: the window closed
        uint32_t after;
    };
    // All three cases make the same change and differ in how the window ends: result 2 and a plain
    // close restore 204060, result 1 keeps the new colour.
    for (const Case& c : {Case{"cancel", 2, 0xFF204060u}, Case{"close", 0, 0xFF204060u}, Case{"ok", 1, 0x80FF0000u}})
    {
        // Written straight to the storage, so each round starts from the same colour whatever the
        // round before left.
        stored_ = ZColor(0xFF204060u);
        const auto change = [](ZColorEditor& editor)
        {
            // Both the current and the previous box open with the button's colour, which is the
            // one to give back later.
            EXPECT_EQ(editor.GetColor(), ZColor(0xFF204060u));
            EXPECT_EQ(editor.GetPreviousBox().GetOwnColor(), ZColor(0xFF204060u));
            editor.GetHexField().SetText(Text("FF000080"));
            editor.OnHexChange();
        };
        const auto end = [&](ZColorEditor& editor)
        {
            // The change reached the button (and its storage) while the window is open.
            EXPECT_EQ(stored_, ZColor(0x80FF0000u)) << c.name;
            EXPECT_EQ(button.GetColor(), ZColor(0x80FF0000u)) << c.name;
            if (c.result == 1)
            {
                // Taken in the Ok round only, so the picture is written once.
                ZBitmap picture;
                editor.TakeWindowScreenshot(picture);
                controls_test::SaveScreenshot(picture, "color-editor-window");
            }
            if (c.result == 0)
                editor.CloseWindow();
            else
                editor.EndModal(c.result);
        };
        EXPECT_TRUE(ClickWith({change, end})) << c.name;
        EXPECT_EQ(button.GetColor(), ZColor(c.after)) << c.name;
        EXPECT_EQ(stored_, ZColor(c.after)) << c.name;
        EXPECT_EQ(button.GetOpenEditor(), nullptr);
    }
    // At least one event for each of the three live changes; giving the colour back may add more.
    EXPECT_GE(buttonChanges_->count, 3);
}

TEST_F(ColorEditorTest, TheElementsBuildTheEditorAndTheSelectionButton)
{
    // Makes the tags used in the description known before it is loaded.
    InstallStandardElements();
    ZControl& window = StyledWindow(660, 720);
    ZXMLNode description;
    // Two raw strings that the compiler joins into one description.
    controls_test::Parse(description, R"(<window><vertical><coloreditor id="Edit" color="11223344"/>)"
                                      R"(<colorselectbutton id="Pick" color="AABBCC"/></vertical></window>)");
    window.LoadFromXML(description);
    auto* editor = dynamic_cast<ZColorEditor*>(window.FindChild(Text("Edit")));
    auto* pick = dynamic_cast<ZColorPickButton*>(window.FindChild(Text("Pick")));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(pick, nullptr);
    // The attribute is RRGGBBAA, so the last pair 44 becomes the alpha in front. The previous box
    // starts with the same colour, so a described colour counts as the opening one.
    EXPECT_EQ(editor->GetColor(), ZColor(0x44112233u));
    EXPECT_EQ(editor->GetPreviousBox().GetOwnColor(), ZColor(0x44112233u));
    // Six digits again mean opaque, here for the button.
    EXPECT_EQ(pick->GetColor(), ZColor(0xFFAABBCCu));
}
}  // namespace color_editor_test
