// The preset name a preset store asks for, through the installed editor entries over an editor window: the proposed
// name, the information text, an empty name asked again, and Cancel storing nothing; the file controls' questions,
// text entries and errors in the editor's boxes.
#include "library/gui/presets/dialogs/ZEditorEntries.h"
#include "library/gui/analysers/ZChannelPanel.h"
#include "library/gui/analysers/ZTimeGraph.h"
#include "library/gui/analysers/ZTunerDisplay.h"
#include "library/gui/analysers/ZTunerSettingsPanel.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/colour/ZColorEditor.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZSwitcher.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/controls/views/ZStyleSettingsPanel.h"
#include "library/gui/generators/ZHarmonicsGenerator.h"
#include "library/gui/generators/ZSignalGeneratorAdvancedSettings.h"
#include "library/gui/generators/ZSignalGeneratorEditor.h"
#include "library/gui/generators/ZStepSequenceEditor.h"
#include "library/gui/graphs/ZEnvelopeEditorGraph.h"
#include "library/gui/graphs/ZEnvelopeEditorWindow.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZEnvelopeGraphMenu.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZNoteFrequencyEditor.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZClipboard.h"
#include "library/io/xml/ZVariant.h"
#include "library/params/parameters/ZPresetable.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The names of the buttons a control carries in its caption, in order.
std::vector<std::string> CaptionButtons(const ZControl& owner)
{
    std::vector<std::string> names;
    for (const auto& button : owner.GetButtonItems())
        names.push_back(button->GetName().ToUTF8String());
    return names;
}

// Every caption button of a window is made and shown in its caption bar: none over another, inside the window and
// above the contents, which begin at contentTop. The window's picture is saved under the name.
void ExpectCaptionBarShown(ZControl& window, int32_t contentTop, const char* picture)
{
    // Holds the left and right edges of the buttons already checked, so that a new button is
    // compared with the ones before it and each pair is tested once.
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (const auto& item : window.GetButtonItems())
    {
        const std::string name = item->GetName().ToUTF8String();
        const ZControl* made = item->GetButton();
        // A failed ASSERT leaves this helper but not the test that called it; the caller carries
        // on and no picture is saved.
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->IsVisible()) << name;
        const ZPoint at = made->GetOriginInWindow();
        EXPECT_GT(made->GetWidth(), 0) << name;
        EXPECT_GE(at.x, 0) << name;
        EXPECT_LE(at.x + made->GetWidth(), window.GetWidth()) << name;
        EXPECT_GE(at.y, 0) << name;
        EXPECT_LE(at.y + made->GetHeight(), contentTop) << name;
        // The right edge is exclusive, so neighbours may touch: a button from 10 to 30 and the
        // next from 30 pass. Only horizontal positions are compared, which means the buttons are
        // expected in a single row.
        for (const auto& [left, right] : spans)
            EXPECT_TRUE(at.x + made->GetWidth() <= left || at.x >= right) << name << " overlaps another button";
        spans.emplace_back(at.x, at.x + made->GetWidth());
    }
    ZBitmap bitmap;
    window.TakeWindowScreenshot(bitmap);
    controls_test::SaveScreenshot(bitmap, picture);
}

// Runs each test with the editor entries installed over a live editor window. They go in after the
// fixture's window exists and come out before it is torn down.
class EditorEntriesTest : public presets_test::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        InstallEditorEntries();
    }
    void TearDown() override
    {
        // Several tests take the entries out themselves to look at the bare behaviour, so this is
        // often a second removal in a row, and RemoveEditorEntries has to put up with that.
        RemoveEditorEntries();
        DialogFixture::TearDown();
    }
    // Finds the edit field by its place among the direct children of the modal window, looked up
    // afresh on every call. A dialog must be open, because Modal() is used without a null check.
    ZEdit& Field(int index)
    {
        int seen = 0;
        for (ZControl* child : Modal()->GetChildren())
            if (auto* edit = dynamic_cast<ZEdit*>(child); edit != nullptr && seen++ == index)
                return *edit;
        throw std::runtime_error("no field");
    }
    // Types into the focused control of the open dialog; a freshly opened one has its text
    // selected, so the typed text replaces the proposal.
    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            system_->InjectCharacter(Modal()->GetNativeId(), c);
        system_->ProcessPendingMessages();
    }
};

// The index passed to StorePreset counts from zero and the proposed name from one, so index 2
// proposes "Preset 3". The information comes from the element's own "info" attribute and, left
// untouched in the dialog, goes back into it unchanged.
TEST_F(EditorEntriesTest, StoringAPresetAsksItsNameWithTheProposalAndItsInformation)
{
    ZPresetable target;
    ZXMLNode element;
    element.SetAttribute(ZXMLKey("info"), ZVariant(ZString("Dark.")));
    std::string proposed, title, info;
    // StorePreset opens the dialog and waits for its answer, so the callback has to be in place
    // before the call.
    During(
        [&]
        {
            title = Modal()->GetTitle().ToUTF8String();
            proposed = Field(0).GetText().ToUTF8String();
            info = Field(1).GetText().ToUTF8String();
            Type(u"Cathedral");
            ClickButton("Ok");
        });
    ASSERT_TRUE(target.StorePreset(element, 2, nullptr, false, ZString()));
    EXPECT_EQ(title, "Enter the name of the new preset");
    EXPECT_EQ(proposed, "Preset 3");
    EXPECT_EQ(info, "Dark.");
    EXPECT_EQ(element.GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String(), "Cathedral");
    EXPECT_EQ(element.GetAttributeText(ZXMLKey("info"), ZString()).ToUTF8String(), "Dark.");
}

// Each callback serves one dialog. The first empties the name and presses Ok, which makes the
// store open a second dialog; the second cancels that one. A count of 2 shows that the empty name
// was neither accepted nor taken as a cancel.
TEST_F(EditorEntriesTest, AnEmptyNameIsAskedAgainAndCancelStoresNothing)
{
    ZPresetable target;
    ZXMLNode element;
    int32_t asked = 0;
    During(
        [&]
        {
            ++asked;
            Field(0).SetText(ZString());
            ClickButton("Ok");
        });
    During(
        [&]
        {
            ++asked;
            ClickButton("Cancel");
        });
    EXPECT_FALSE(target.StorePreset(element, 0, nullptr, false, ZString("Hall")));
    EXPECT_EQ(asked, 2);
    // The element began without attributes, so the missing name shows that the cancelled store
    // wrote none, not even the "Hall" passed in.
    EXPECT_EQ(element.FindAttribute(ZXMLKey("name")), nullptr);
}
TEST_F(EditorEntriesTest, TheFileControlsAskAndTellThroughTheEditorsBoxes)
{
    std::string questionTitle, errorTitle;
    During(
        [&]
        {
            questionTitle = Modal()->GetTitle().ToUTF8String();
            // The first button of the question box gives the answer true.
            ClickButton("Button0");
        });
    EXPECT_TRUE(
        ZFilePrompts::AskQuestion(*panel_, ZCaption(ZString("Delete the folder?"), ZTextFlags::SingleLine), false));
    EXPECT_EQ(questionTitle, "Question");

    // The string supplies the old name and receives the new one when the entry is confirmed.
    ZString name("Old");
    During(
        [&]
        {
            Field(0).SetText(ZString("New"));
            ClickButton("Ok");
        });
    EXPECT_TRUE(ZFilePrompts::EditText(*panel_, ZString("Rename"), name));
    EXPECT_EQ(name.ToUTF8String(), "New");

    During(
        [&]
        {
            errorTitle = Modal()->GetTitle().ToUTF8String();
            ClickButton("Button0");
        });
    ZFilePrompts::ShowError(*panel_, ZString("Could not read the folder."));
    EXPECT_EQ(errorTitle, "Error");

    // Taken out again, a question is answered "No" without a box.
    RemoveEditorEntries();
    EXPECT_FALSE(ZFilePrompts::AskQuestion(*panel_, ZCaption(ZString("Delete?"), ZTextFlags::SingleLine), true));
    EXPECT_EQ(Modal(), nullptr);
}

// The file request carries a function that adds its own controls to the file window. The test
// reads the added check box inside the open window, cancels, and expects an empty path in return.
TEST_F(EditorEntriesTest, TheEnvelopeMenuChoosesItsCsvFileInTheFileWindowWithItsOptions)
{
    std::string title, replaceCaption;
    During(
        [&]
        {
            title = Modal()->GetTitle().ToUTF8String();
            // If the check box is missing, the caption stays empty and the comparison below fails,
            // with no null pointer followed in the callback.
            if (ZControl* box = Modal()->FindChild(ZString("Replace")); box != nullptr)
                replaceCaption = Caption(box).ToUTF8String();
            ClickButton("cancel");
        });
    // The check box is bound to this variable by address, so it has to outlive the file window.
    uint8_t replace = 1;
    ZEnvelopeGraphMenu::FileRequest request{
        ZString("ImportCSV"),
        ZString("Import a CSV file"),
        false,
        ZString("CSV files"),
        ZString("csv;txt"),
        [&](ZControl& area)
        {
            // The row and the check box are made while the file window is being built, with the
            // given area as their parent, so the request itself holds no controls.
            auto& row = area.AddLayout<ZSideLayout>(ZSideLayout::kTop);
            row.Add(*new ZCheckBox(&area, ZString("Replace"),
                                   ZCaption(ZString("Replace existing points"), ZTextFlags::VerticalCentre),
                                   ZCheckBoxBinding{&replace, std::nullopt}));
        }};
    ASSERT_NE(ZEnvelopeGraphMenu::GetServices().choosePath, nullptr);
    EXPECT_TRUE(ZEnvelopeGraphMenu::GetServices().choosePath(*panel_, request).IsEmpty());
    EXPECT_EQ(title, "Import a CSV file");
    EXPECT_EQ(replaceCaption, "Replace existing points");

    // Taking the entries out sets the service back to null, so code that uses it has to test the
    // pointer before calling.
    RemoveEditorEntries();
    EXPECT_EQ(ZEnvelopeGraphMenu::GetServices().choosePath, nullptr);
}

// Checks the bar in three owners: the envelope menu, the envelope editor graph and the envelope
// window. It then checks that a menu made after the entries are removed has no caption buttons at
// all.
TEST_F(EditorEntriesTest, TheEnvelopeMenuCarriesThePresetBarOfItsEnvelopePresets)
{
    auto* graph = new ZGraphEditorControl(panel_, ZString("graph"));
    ZEnvelopeGraphItem item;
    graph->AddItem(item, true);
    std::vector<std::string> names;
    {
        // The names are copied into strings, so they stay valid after the menu is destroyed at the
        // end of this block, and the menu shown next is a fresh one.
        ZEnvelopeGraphMenu menu(*graph, item, ZPoint{10, 10}, {}, true);
        for (const auto& button : menu.GetButtonItems())
            names.push_back(button->GetName().ToUTF8String());
    }
    // The randomizer's Random first, then the bar.
    EXPECT_EQ(names, (std::vector<std::string>{"Random", "Presets", "Previous", "Next", "Random", "Copy", "Paste"}));
    {
        // The menu's caption bar shows its title and the bar's buttons above its rows.
        ZEnvelopeGraphMenu menu(*graph, item, ZPoint{10, 10}, {}, true);
        // The style is set before the layout, because the height of the caption bar and the places
        // of its buttons come from it. The buttons' controls are looked at after the window is
        // shown and has had a tick.
        menu.GetPaintHook().SetStyle(style_.get());
        menu.LayOut();
        menu.Show();
        Tick();
        const ZControl* firstRow = menu.FindChild(ZString("DrawingMode"));
        ASSERT_NE(firstRow, nullptr);
        for (const auto& button : menu.GetButtonItems())
        {
            const ZControl* made = button->GetButton();
            ASSERT_NE(made, nullptr) << button->GetName().ToUTF8String();
            EXPECT_TRUE(made->IsVisible());
            EXPECT_GT(made->GetWidth(), 0);
            EXPECT_LE(made->GetOriginInWindow().y + made->GetHeight(), firstRow->GetOriginInWindow().y);
            // The left edge is compared with the middle of the menu, so the whole bar has to fit
            // in the right half.
            EXPECT_GT(made->GetOriginInWindow().x, menu.GetWidth() / 2) << "at the right of the title";
        }
        ZBitmap picture;
        menu.TakeWindowScreenshot(picture);
        controls_test::SaveScreenshot(picture, "envelope-menu-header");
        menu.GetPaintHook().SetStyle(nullptr);
    }
    // The envelope editors carry the same bar, without the randomizer.
    names.erase(names.begin());
    auto* editorGraph = new ZEnvelopeEditorGraph(panel_, ZString("Shape"), nullptr, ZString(), 0);
    EXPECT_EQ(CaptionButtons(*editorGraph), names);
    {
        ZEnvelope edited;
        ZEnvelopeEditorWindow window(panel_, ZString("Window"), ZString("Shape"), edited);
        EXPECT_EQ(CaptionButtons(window), names);
        // The window's caption bar shows them above the graph.
        window.GetPaintHook().SetStyle(style_.get());
        window.LayOut();
        window.Show();
        Tick();
        // The graph's top edge in window coordinates marks the end of the caption bar; a button
        // may touch it but not reach below.
        const int32_t graphTop = window.GetGraphEditor().GetOriginInWindow().y;
        for (const auto& button : window.GetButtonItems())
        {
            const ZControl* made = button->GetButton();
            ASSERT_NE(made, nullptr) << button->GetName().ToUTF8String();
            EXPECT_TRUE(made->IsVisible());
            EXPECT_LE(made->GetOriginInWindow().y + made->GetHeight(), graphTop);
        }
        ZBitmap picture;
        window.TakeWindowScreenshot(picture);
        controls_test::SaveScreenshot(picture, "envelope-window-bar");
        window.GetPaintHook().SetStyle(nullptr);
    }
    RemoveEditorEntries();
    ZEnvelopeGraphMenu bare(*graph, item, ZPoint{10, 10}, {}, true);
    EXPECT_TRUE(bare.GetButtonItems().empty()) << "without the bar's layer: no bar";
    // The item is a local, while the graph is a child of the panel and lives on after the test
    // body. It has to be taken out before it is destroyed, or the graph would keep a reference to
    // a dead item.
    graph->RemoveItem(item);
}
// The step sequencer edits an envelope's values as levels over its range: a drawn bar lands at its place in the
// range, the untouched steps keep their values, and Cancel leaves every value as it was.
TEST_F(EditorEntriesTest, TheEnvelopeMenusStepSequencerEditsTheStepsInTheEnvelopesRange)
{
    // The service is a pointer that is null while the entries are not installed, so it is checked
    // before the loop calls it.
    ASSERT_NE(ZEnvelopeGraphMenu::GetServices().editSteps, nullptr);
    struct Case
    {
        bool confirm;
        double drawn;  // the level drawn into step 2
        double expected;  // step 2's value afterwards
    };
    // A level runs from -1 to 1 and is spread over the envelope's range of 0 to 20: 0.5 becomes
    // (0.5 + 1) / 2 = 0.75 of the range, which is 15. In the cancelled case step 2 keeps its 5.
    for (const Case& c : {Case{true, 0.5, 15.0}, Case{false, 0.5, 5.0}})
    {
        int32_t count = 4;
        double values[32];
        std::fill(std::begin(values), std::end(values), 5.0);
        // Steps 0 and 1 get values of their own, so a step that was moved, swapped or reset would
        // show in the checks at the end.
        values[0] = 20.0;
        values[1] = 10.0;
        std::string title, name;
        During(
            [&]
            {
                auto* editor = dynamic_cast<ZStepSequenceEditor*>(Modal());
                ASSERT_NE(editor, nullptr);
                title = editor->GetTitle().ToUTF8String();
                name = editor->GetName().ToUTF8String();
                // Made over the styled editor, it was laid out in the editor's style, its caption bar above the graph.
                EXPECT_EQ(editor->GetPaintHook().GetStyle(), style_.get());
                const ZGraphEditorControl& graph = editor->GetGraph();
                const ZPoint o = graph.GetOriginInWindow();
                // Four steps share the width, so step 2 covers 0.5 to 0.75 and its middle lies at
                // 2.5 / 4 = 0.625. Aiming at the middle keeps the rounding to whole pixels from
                // hitting a neighbour.
                const int32_t x = o.x + int32_t(std::lround(graph.NormalToPixelX(2.5 / 4.0)));
                // The graph's vertical axis takes 0 to 1, so the level 0.5 is turned into 0.75
                // before it becomes a pixel.
                const int32_t y = o.y + int32_t(std::lround(graph.NormalToPixelY((c.drawn + 1.0) / 2.0)));
                Click(editor->GetNativeId(), x, y);
                editor->Invalidate();
                Tick();
                if (c.confirm)
                    ExpectCaptionBarShown(*editor, graph.GetOriginInWindow().y, "envelope-step-sequencer");
                ClickButton(c.confirm ? "Ok" : "Cancel");
                // The window is still used after the click that ends it, so the click must not
                // destroy it at once.
                editor->GetPaintHook().SetStyle(nullptr);
            });
        // The request points at the count and the values, so the sequencer's result arrives in
        // these locals; they have to live until the call returns.
        const ZEnvelopeGraphMenu::StepRequest request{&count, values, 0.0, 20.0, 5.0};
        EXPECT_EQ(ZEnvelopeGraphMenu::GetServices().editSteps(*panel_, request), c.confirm);
        EXPECT_EQ(title, "Step sequencer");
        EXPECT_EQ(name, "EnvelopeStepSequencerEditor");
        EXPECT_EQ(count, 4);
        // The level was drawn with the mouse and is rounded to a whole pixel, so the result is
        // near 15 and not exact. The other steps do not pass through a pixel and are held to 1e-6
        // below.
        EXPECT_NEAR(values[2], c.expected, 0.2) << c.confirm;
        EXPECT_NEAR(values[0], 20.0, 1e-6);
        EXPECT_NEAR(values[1], 10.0, 1e-6);
        EXPECT_NEAR(values[3], 5.0, 1e-6);
    }
}

// The signal generator's floating windows carry their presets' bar with Copy and Paste: the window's part of the
// generator goes onto the clipboard and comes back; another window's settings are refused in the error box and
// change nothing.
TEST_F(EditorEntriesTest, TheGeneratorWindowsBarsCopyAndPasteTheirOwnSettingsOnly)
{
    // Puts a clipboard in memory in place of the current one, so Copy and Paste work without the
    // window system's clipboard. The previous store is kept to be put back at the end.
    ZMemoryClipboardStore store;
    ZClipboardStore* previous = ZClipboard::SetStore(&store);
    auto* editor = new ZSignalGeneratorEditor(panel_);
    ZSignalGenerator& generator = editor->GetGenerator();
    // Presses a caption button by name by raising its clicked event directly, with no mouse and no
    // need for the window to be shown. It takes the first match, so "Random" would give the
    // randomizer's button, and it returns false for an unknown name, which the callers assert on.
    const auto click = [](ZControl& window, const char* name)
    {
        for (const auto& item : window.GetButtonItems())
            if (item->GetName() == ZString(name))
            {
                ZEvent32::PayloadType payload{nullptr, item.get(), {0, 0}};
                item->GetClickedEvent().ExecuteImmediately(&payload);
                return true;
            }
        return false;
    };
    const std::vector<std::string> bar{"Random", "Presets", "Previous", "Next", "Random", "Copy", "Paste"};
    {
        ZSignalGeneratorAdvancedSettings advanced(*editor, generator);
        ZHarmonicsGenerator harmonics(*editor, generator);
        EXPECT_EQ(CaptionButtons(advanced), bar);
        EXPECT_EQ(CaptionButtons(harmonics), bar);
        advanced.GetPaintHook().SetStyle(style_.get());
        advanced.LayOut();
        advanced.Show();
        Tick();
        for (const auto& item : advanced.GetButtonItems())
        {
            ASSERT_NE(item->GetButton(), nullptr) << item->GetName().ToUTF8String();
            EXPECT_TRUE(item->GetButton()->IsVisible());
        }
        ZBitmap picture;
        advanced.TakeWindowScreenshot(picture);
        controls_test::SaveScreenshot(picture, "advanced-settings-bar");
        advanced.GetPaintHook().SetStyle(nullptr);

        generator.PendingShape.Phase = 0.25;
        ASSERT_TRUE(click(advanced, "Copy"));
        EXPECT_EQ(ZClipboard::GetText().ToUTF8String().substr(0, 1), "$");
        // Changes the value after copying, so that finding 0.25 again can come from Paste alone.
        generator.PendingShape.Phase = -0.5;
        ASSERT_TRUE(click(advanced, "Paste"));
        EXPECT_DOUBLE_EQ(generator.PendingShape.Phase, 0.25);

        ASSERT_TRUE(click(harmonics, "Copy"));
        generator.PendingShape.Phase = -0.5;
        std::string title;
        // The refused paste opens a modal error box, and Paste waits until it is closed. The
        // callback that presses its button must therefore be set up before the click.
        During(
            [&]
            {
                title = Modal()->GetTitle().ToUTF8String();
                ClickButton("Button0");
            });
        ASSERT_TRUE(click(advanced, "Paste"));
        EXPECT_EQ(title, "Error") << "the harmonics window's settings are not the advanced window's";
        // The phase was set to -0.5 after the copy, so an unchanged -0.5 shows that the refused
        // settings were not applied in part either.
        EXPECT_DOUBLE_EQ(generator.PendingShape.Phase, -0.5);
    }
    // The store is a local, so the clipboard must stop using it before the test ends.
    ZClipboard::SetStore(previous);
}

// Builds the style window twice, with and without the entries, and compares the colour section's
// buttons. It looks for single names and not for a whole list, because the section may carry
// further buttons of its own.
TEST_F(EditorEntriesTest, TheStyleWindowCarriesTheColourSchemesPresetBar)
{
    std::vector<std::string> withBar;
    {
        std::unique_ptr<ZControl> made(style_->CreateSettingsPanel(editor_));
        auto* panel = dynamic_cast<ZStyleSettingsPanel*>(made.get());
        ASSERT_NE(panel, nullptr) << "the entries install the style window";
        // Copies the names out while the panel lives; the pointer owning it releases it at the end
        // of this block.
        withBar = CaptionButtons(panel->GetColorSection());
    }
    EXPECT_NE(std::find(withBar.begin(), withBar.end(), "Presets"), withBar.end());
    EXPECT_NE(std::find(withBar.begin(), withBar.end(), "Next"), withBar.end());
    RemoveEditorEntries();
    std::unique_ptr<ZControl> bare(style_->CreateSettingsPanel(editor_));
    ASSERT_NE(bare, nullptr);
    const std::vector<std::string> without = CaptionButtons(static_cast<ZStyleSettingsPanel&>(*bare).GetColorSection());
    EXPECT_EQ(std::find(without.begin(), without.end(), "Presets"), without.end()) << "no bar without its layer";
}

// The editor's own two buttons come first and stay when the entries are removed; the six of the
// preset bar are added behind them. "Random" thus appears twice in the full list, once for each
// owner.
TEST_F(EditorEntriesTest, TheColourEditorCarriesThePresetBarOfItsColours)
{
    {
        ZColorEditor editor(panel_, ZString("Colors"));
        EXPECT_EQ(CaptionButtons(editor), (std::vector<std::string>{"Random", "RandomizeWithAlpha", "Presets",
                                                                    "Previous", "Next", "Random", "Copy", "Paste"}));
        EXPECT_EQ(editor.GetPresets().GetBaseName(), ZString("zcolor"));
    }
    RemoveEditorEntries();
    ZColorEditor bare(panel_, ZString("Colors"));
    EXPECT_EQ(CaptionButtons(bare), (std::vector<std::string>{"Random", "RandomizeWithAlpha"})) << "no bar";
}

TEST_F(EditorEntriesTest, AValuesTextEntryCarriesItsEntryAidUnderTheField)
{
    ZBoundTime time(ZValueBinding<double>(0.1), 0.001, 5);
    auto* button = new ZValueButton(panel_, ZString("Time"), &time, false);
    button->SetBounds(0, 0, 80, 20);
    // The entry dialog opens without waiting, so the test can work on it from here with no During
    // and has to end it itself further down.
    button->EnterValueByText(false);
    Tick();
    ZControl* dialog = Modal();
    ASSERT_NE(dialog, nullptr);
    auto* aid = dynamic_cast<ZTimeSyncEditor*>(dialog->FindChild(ZString("NoteToFrequency")));
    ASSERT_NE(aid, nullptr);
    EXPECT_NE(dialog->FindChild(ZString("Tap")), nullptr);
    // The aid stands below the field, inside the window.
    ZControl* field = dialog->FindChild(ZString("Editor"));
    ASSERT_NE(field, nullptr);
    EXPECT_GE(aid->GetOriginInWindow().y, field->GetOriginInWindow().y + field->GetHeight());
    EXPECT_LE(aid->GetOriginInWindow().y + aid->GetHeight(), dialog->GetHeight());
    // Choosing a list entry puts its time into the field as text. The bound value must still be
    // 0.1, since it is the confirmation of the dialog, not the aid, that would change it.
    aid->GetList().Select(15, true);
    Tick();
    EXPECT_EQ(static_cast<ZEdit*>(field)->GetText(), ZString("333.3333"));
    EXPECT_DOUBLE_EQ(time.Get(), 0.1) << "the aid writes only the field";
    ZBitmap picture;
    dialog->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "entry-aid-sync");
    // Closes the dialog that was left open above, then gives it a tick to finish before the
    // entries are removed.
    dialog->EndModal(2);
    Tick();
    RemoveEditorEntries();
    EXPECT_EQ(GetPopupEditorFactory(), nullptr);
}

// The window is reached through the display that opens it, first with the entries installed and
// then without. The second part shows that the settings window still opens then, only without the
// bar.
TEST_F(EditorEntriesTest, TheTunerWindowCarriesItsPresetsBar)
{
    ZTunerFeed feed;
    feed.Prepare(48000.0);
    {
        auto* display = new ZTunerDisplay(panel_, feed);
        ZTunerSettingsPanel* window = display->OpenSettingsPanel();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(CaptionButtons(*window), (std::vector<std::string>{"Presets", "Previous", "Next", "Random"}));
        // The bar acts on the window's presets as long as the window lives; the window goes with its display.
        EXPECT_EQ(window->GetPresetManager().GetPointerList().GetCount(), 4);
        // The buttons show in the caption bar at its top, above the base frequency's row; the boxes' titles stand in
        // their own caption bars above their rows; the base frequency's knob and the accuracy's box are shown.
        window->GetPaintHook().SetStyle(style_.get());
        window->LayOut();
        Tick();
        ZControl* first = window->FindChild(ZString("BaseFrequencyRow"));
        ASSERT_NE(first, nullptr);
        ExpectCaptionBarShown(*window, first->GetOriginInWindow().y, "tuner-settings-bar");
        // The modes' row below the box's caption bar.
        ZPanel& box = window->GetTunerBox();
        // The box starts with its own caption bar, whose height the style gives, so the row of
        // modes may begin at the box's top plus that height at the earliest.
        EXPECT_GE(window->GetModeSwitcher().GetOriginInWindow().y,
                  box.GetOriginInWindow().y + style_->GetCaptionHeight(box.GetControlType(), 2, false));
        EXPECT_GT(window->GetHighAccuracyBox().GetHeight(), 0);
        EXPECT_GT(window->GetBaseFrequencyKnob().GetHeight(), 0);
        window->GetPaintHook().SetStyle(nullptr);
        // The settings window goes with its display, so this comes after the last use of the
        // window, including the removal of its style.
        delete display;
    }
    RemoveEditorEntries();
    auto* bare = new ZTunerDisplay(panel_, feed);
    ZTunerSettingsPanel* window = bare->OpenSettingsPanel();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(CaptionButtons(*window).empty()) << "no bar without its layer";
    delete bare;
}

// The step sequencer window of a signal generator shows "Base on 0%", the randomizer's Random and its presets' bar
// with Copy and Paste in the caption bar at its top; Random mixes a sequence from the presets into the generator.
TEST_F(EditorEntriesTest, TheStepSequencerShowsItsSwitchRandomizerAndPresetsBarInItsCaption)
{
    auto* editor = new ZSignalGeneratorEditor(panel_);
    ZSignalGenerator& generator = editor->GetGenerator();
    // The same call opens the sequencer and, at the end of the test, closes it again.
    editor->ToggleStepSequencer();
    ZStepSequenceEditor* steps = editor->GetStepSequencer();
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(CaptionButtons(*steps), (std::vector<std::string>{"StepBaseLowest", "Random", "Presets", "Previous",
                                                                "Next", "Random", "Copy", "Paste"}));
    steps->GetPaintHook().SetStyle(style_.get());
    steps->FitWindow();
    Tick();
    // The contents begin at the graph, so all eight buttons have to fit side by side above it.
    ExpectCaptionBarShown(*steps, steps->GetGraph().GetOriginInWindow().y, "step-sequencer-bar");
    steps->GetPaintHook().SetStyle(nullptr);

    // Two stored sequences: the randomizer's mix takes its count from one of them.
    for (const int32_t count : {5, 7})
    {
        // A preset stores the sequence as it stands, so the count is set first: one preset holds 5
        // steps, the other 7.
        steps->SetCount(count);
        steps->GetPresets().CreatePreset(nullptr, ZString("Steps") + ZString::FromInteger(count));
    }
    // 12 matches neither stored preset, so a count of 5 or 7 afterwards must have come from the
    // randomizer.
    steps->SetCount(12);
    // Two buttons are called "Random", so this one is picked by its place behind "StepBaseLowest".
    // The cast confirms that it is the randomizer's and not the preset bar's.
    auto* random = dynamic_cast<ZRandomizerButton*>(steps->GetButtonItems()[1].get());
    ASSERT_NE(random, nullptr);
    EXPECT_GT(random->Randomize(), 0);
    EXPECT_TRUE(generator.ShapeModel.StepItemCount == 5 || generator.ShapeModel.StepItemCount == 7)
        << generator.ShapeModel.StepItemCount;
    editor->ToggleStepSequencer();
}

TEST_F(EditorEntriesTest, FeedsMadeWhileTheEditorRunsHaveDisplaysAndTheOthersFeedWithout)
{
    // SetUp has already installed the entries, so they are taken out first to make a feed as it
    // would be before an editor starts.
    RemoveEditorEntries();
    ZGainReductionFeed before;
    before.Create(ZString("Before"), ZString("Before curve"));
    InstallEditorEntries();
    // Whether a feed gets displays is settled when it is created. This one keeps its own after the
    // entries are removed, and the two made outside that time do not gain any later.
    ZGainReductionFeed during;
    during.Create(ZString("During"), ZString("During curve"));
    RemoveEditorEntries();
    ZGainReductionFeed after;
    after.Create(ZString("After"), ZString("After curve"));

    EXPECT_EQ(before.GetMeterPanel(), nullptr);
    EXPECT_EQ(after.GetGraphLayer(), nullptr);
    EXPECT_NE(dynamic_cast<ZChannelPanel*>(during.GetMeterPanel()), nullptr) << "the editor's start installs them";
    EXPECT_NE(dynamic_cast<ZTimeGraphLayer*>(during.GetGraphLayer()), nullptr);
    ZTimeGraph graph;
    for (ZGainReductionFeed* feed : {&before, &during, &after})
        feed->Attach(graph);
    // All three feeds bring a curve, but the one made while the entries were installed is alone in
    // bringing a meter and a graph layer; hence 3, 1 and 1.
    EXPECT_EQ(graph.GetCurves().size(), 3u);
    EXPECT_EQ(graph.GetMeters().size(), 1u);
    EXPECT_EQ(graph.GetGraphs().size(), 1u);
    // The audio thread's blocks reach the history the time graph shows; the feeds without displays skip them.
    graph.active = true;
    graph.Setup(2, 48000.0);
    // Both channels point at the same 512 gains of 0.25. That number is exact as a float, so the
    // maximum can be compared as a double without a tolerance.
    const std::vector<float> gains(512, 0.25f);
    const float* block[2] = {gains.data(), gains.data()};
    for (ZGainReductionFeed* feed : {&before, &during, &after})
        feed->FeedAll(block, 512, 2);
    EXPECT_DOUBLE_EQ(during.GetHistory()->GetMaximum(), 0.25);
    // The two feeds without displays were given the same block, so a maximum other than 0.25 shows
    // that their histories did not take it in.
    EXPECT_NE(before.GetHistory()->GetMaximum(), 0.25);
    EXPECT_NE(after.GetHistory()->GetMaximum(), 0.25);
    // The graph was declared after the feeds and is destroyed before them, so they are detached
    // while it still exists. Detaching also takes their curves and meters out of it, as the last
    // checks show.
    for (ZGainReductionFeed* feed : {&before, &during, &after})
        feed->Detach();
    EXPECT_TRUE(graph.GetCurves().empty());
    EXPECT_TRUE(graph.GetMeters().empty());
}
}  // namespace
