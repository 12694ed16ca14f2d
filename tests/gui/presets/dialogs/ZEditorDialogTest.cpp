// The text-entry dialogs over an editor window in the offscreen window system: what they return for Ok, Cancel and
// Escape, the selected initial text, the mask, the information field, the read-only large layout, where they open,
// the dialog that does not wait, and how the single-line dialog looks.
#include "library/gui/presets/dialogs/ZEditorDialog.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/window/ZWindowSystem.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using EditorDialogTest = presets_test::DialogFixture;

// Counts just the direct children that are ZEdit, since `seen++` runs after the cast has
// succeeded. Index 1 is therefore the second edit field, whatever labels or buttons stand between.
// A missing field throws, so a caller can use the reference without a null check.
ZEdit& FieldOf(ZControl* window, int index = 0)
{
    int seen = 0;
    for (ZControl* child : window->GetChildren())
        if (auto* edit = dynamic_cast<ZEdit*>(child); edit != nullptr && seen++ == index)
            return *edit;
    throw std::runtime_error("no field");
}

// The characters go to the window, not to a field, so the text lands in the control that has the
// focus. The messages are processed before returning, so that the caller can read the field or
// press a key straight afterwards.
void TypeInto(ZOffscreenWindowSystem& system, ZControl* window, const std::u16string& text)
{
    for (char16_t c : text)
        system.InjectCharacter(window->GetNativeId(), c);
    system.ProcessPendingMessages();
}

// ShowEditDialog does not return until the dialog ends, so the steps that act on the open dialog
// are handed to During before the call and run in that order: the first inspects and types, the
// second ends the dialog.
TEST_F(EditorDialogTest, OkReturnsTheTypedTextWhileCancelAndEscapeLeaveTheTextAsItWas)
{
    struct Case
    {
        bool showCancel;
        const char* end;  // "Ok", "Cancel" or "Escape"
        bool confirmed;
        const char* text;
    } cases[] = {{true, "Ok", true, "Hall B"}, {true, "Cancel", false, "Hall A"}, {false, "Escape", false, "Hall A"}};
    for (const Case& c : cases)
    {
        // Starting from false, selectedAll and focused fail their checks below if the callback did
        // not run.
        bool selectedAll = false, focused = false, hasCancel = false;
        During(
            [&]
            {
                ZEdit& field = FieldOf(Modal());
                int32_t first = 0, last = 0;
                field.GetSelectionRange(first, last);
                // The end of the range is inclusive: "Hall A" has 6 characters, so a full
                // selection runs from 0 to 5.
                selectedAll = first == 0 && last == field.GetText().Length() - 1;
                focused = field.HasFocus();
                hasCancel = Modal()->FindChild(ZString("Cancel")) != nullptr;
                // Typing replaces the selected text.
                TypeInto(*system_, Modal(), u"Hall B");
            });
        During(
            [&]
            {
                // The Escape case is the one without a Cancel button, so it also shows that the
                // key cancels a dialog that offers nothing but Ok.
                if (std::string(c.end) == "Escape")
                    KeyOnModal(kVirtualKeyEscape);
                else
                    ClickButton(c.end);
            });
        // The string is both input and output. It fills the field at first and is written back on
        // confirmation; after Cancel or Escape it must still read "Hall A", although the field
        // already held "Hall B".
        ZString text("Hall A");
        EXPECT_EQ(
            ShowEditDialog(*panel_, ZString("Preset name"), text, c.showCancel, ZCharFilter::AnyCharacter(), false),
            c.confirmed)
            << c.end;
        EXPECT_EQ(text.ToUTF8String(), c.text);
        EXPECT_TRUE(selectedAll);
        EXPECT_TRUE(focused);
        EXPECT_EQ(hasCancel, c.showCancel);
        EXPECT_EQ(Modal(), nullptr);
    }
}

// The last argument of ShowEditDialog turns the mask on. Masking concerns the display text alone:
// the six characters of "s3cret" show as six hashes, while the text handed back is the one typed.
// Return confirms the dialog here, in place of a click on Ok.
TEST_F(EditorDialogTest, AMaskedFieldShowsHashesAndReturnsTheTypedText)
{
    std::string shown;
    During(
        [&]
        {
            TypeInto(*system_, Modal(), u"s3cret");
            shown = FieldOf(Modal()).GetDisplayText().ToUTF8String();
            KeyOnModal(kVirtualKeyReturn);
        });
    ZString text;
    EXPECT_TRUE(ShowEditDialog(*panel_, ZString("Key"), text, true, ZCharFilter::AnyCharacter(), true));
    EXPECT_EQ(shown, "######");
    EXPECT_EQ(text.ToUTF8String(), "s3cret");
}

// Runs the same typing twice, once ended by Ok and once by Cancel, so that the two strings are
// shown to change together or not at all.
TEST_F(EditorDialogTest, TheDialogWithInformationReturnsBothTextsOnlyWhenConfirmed)
{
    for (const bool confirm : {true, false})
    {
        std::string label;
        During(
            [&]
            {
                // Field 0 is the name and field 1 the information; the caption passed for the
                // information arrives as that field's title.
                label = FieldOf(Modal(), 1).GetTitle().ToUTF8String();
                TypeInto(*system_, Modal(), u"Plate");
                // Without moving the focus, "Bright." would go into the name field behind "Plate",
                // as the characters follow the focus.
                FieldOf(Modal(), 1).SetFocus();
                TypeInto(*system_, Modal(), u"Bright.");
            });
        During([&] { ClickButton(confirm ? "Ok" : "Cancel"); });
        ZString name("Room"), information("Dark.");
        EXPECT_EQ(ShowEditDialogWithInfo(*panel_, ZString("New preset"), name, ZString("Information"), information,
                                         true, ZCharFilter::AnyCharacter(), false),
                  confirm);
        EXPECT_EQ(label, "Information");
        EXPECT_EQ(name.ToUTF8String(), confirm ? "Plate" : "Room");
        // The caret of the information field stands at its start.
        EXPECT_EQ(information.ToUTF8String(), confirm ? "Bright.Dark." : "Dark.");
    }
}

TEST_F(EditorDialogTest, ReturnInTheNameFieldOfTheDialogWithInformationConfirmsIt)
{
    During(
        [&]
        {
            TypeInto(*system_, Modal(), u"Plate");
            KeyOnModal(kVirtualKeyReturn);
        });
    // A dialog still open afterwards is cancelled, so that the run ends.
    During(
        [&]
        {
            if (Modal() != nullptr)
                ClickButton("Cancel");
        });
    ZString name("Room"), information;
    // If Return did not confirm, the second callback would cancel the dialog and this call would
    // return false, so the test fails instead of waiting for ever.
    EXPECT_TRUE(ShowEditDialogWithInfo(*panel_, ZString("New preset"), name, ZString("Information"), information, true,
                                       ZCharFilter::AnyCharacter(), false));
    EXPECT_EQ(name.ToUTF8String(), "Plate");
    EXPECT_EQ(Modal(), nullptr);
}

// The first two dialogs are built but not shown, as their fields, buttons and window options can
// be read right after construction. The large one is made without Cancel, so its cancel button is
// null.
TEST_F(EditorDialogTest, TheReadOnlyTextIsAtLeastAQuarterOfTheMonitorWideAndRemembersItsSize)
{
    ZEditorDialog large(*panel_, ZString("EditDialogMultiLine"), ZString("Report"), ZString("line 1\nline 2"), false,
                        ZCharFilter::AnyCharacter(), false, ZEditorDialog::Layout::MultiLine, true);
    ZEditorDialog single(*panel_, ZString("EditDialog"), ZString("Name"), ZString("x"), true,
                         ZCharFilter::AnyCharacter(), false, ZEditorDialog::Layout::SingleLine, false);
    const ZRect monitor = system_->GetPointMonitorRect(nullptr);
    EXPECT_TRUE(large.GetMainField().IsReadOnly());
    EXPECT_TRUE(large.GetMainField().IsMultiLine());
    EXPECT_EQ(large.GetCancelButton(), nullptr);
    // The rectangle's right edge is inclusive, hence the + 1: a monitor from 0 to 1919 is 1920
    // wide, and the dialog must then be at least 480 wide.
    EXPECT_GE(large.GetMinimumWidth(), (monitor.right - monitor.left + 1) / 4);
    // The large layout keeps its window size between uses; the single-line one keeps its position
    // but not its size.
    EXPECT_TRUE(large.GetWindowStateOptions().saveWindowSize);
    EXPECT_FALSE(single.GetWindowStateOptions().saveWindowSize);
    EXPECT_TRUE(single.GetWindowStateOptions().saveWindowPos);
    // Ok ends the read-only dialog.
    During([&] { ClickButton("Ok"); });
    // Nothing is returned to check, so the proof that Ok ended the dialog is that no modal window
    // is left.
    ShowEditDialogMultiLine(*panel_, ZString("Report"), ZString("Restored 12 presets."));
    EXPECT_EQ(Modal(), nullptr);
}

TEST_F(EditorDialogTest, ADialogOpenedFromAControlOpensRightBelowIt)
{
    // Far enough from the screen's edge for the dialog to centre on it.
    panel_->SetBounds(200, 30, 120, 40);
    // The panel's new place has to be settled before the dialog is made, because the position
    // checked below is the one the dialog has after construction, without being shown.
    editor_->UpdatePlacement();
    ZEditorDialog dialog(*panel_, ZString("EditDialog"), ZString("Name"), ZString("x"), true,
                         ZCharFilter::AnyCharacter(), false, ZEditorDialog::Layout::SingleLine, false);
    // The dialog's position is in screen coordinates while the panel's origin is relative to the
    // editor window, so the window's screen position is added before the two are compared.
    const ZPoint editor = system_->GetWindowScreenPosition(editor_->GetNativeId());
    const ZPoint panel{editor.x + panel_->GetOriginInWindow().x, editor.y + panel_->GetOriginInWindow().y};
    EXPECT_EQ(dialog.GetY(), panel.y + panel_->GetHeight());
    // Halving whole pixel widths drops the remainder of odd ones, so the two centres may differ by
    // one pixel.
    EXPECT_NEAR(dialog.GetX() + dialog.GetWidth() / 2, panel.x + panel_->GetWidth() / 2, 1);
}

// Listens for the confirmed text and keeps one entry per event, so the test can check how often
// the dialog reported as well as what.
struct Confirmed : ZWatchList
{
    std::vector<std::string> texts;
    void OnText(ZEvent24::PayloadType* payload)
    {
        // The first payload word carries the address of a ZString. Its text is copied inside the
        // handler, so the list does not depend on that string after the event.
        texts.push_back(reinterpret_cast<const ZString*>(uintptr_t(payload->words[0]))->ToUTF8String());
    }
};

TEST_F(EditorDialogTest, TheDialogThatDoesNotWaitReportsTheTextOnceOnOkAndNothingOnCancel)
{
    Confirmed listener;
    // This call returns while the dialog is still open, so the test drives the dialog directly and
    // needs no During.
    auto dialog = ShowEditDialogAsync(*panel_, ZString("Value"), ZString("1.5"), &listener, &Confirmed::OnText, true,
                                      ZCharFilter::Float(), false);
    ASSERT_TRUE(dialog->IsWindowShown());
    // The typed text replaces the selected "1.5", and the float filter refuses the "x", which
    // leaves "2.25" for Ok to report.
    TypeInto(*system_, dialog.get(), u"2.25x");
    ClickOn(dialog->GetOkButton());
    EXPECT_FALSE(dialog->IsWindowShown());
    EXPECT_EQ(listener.texts, std::vector<std::string>{"2.25"});
    // A closed dialog says nothing more; the next one, cancelled, says nothing.
    dialog->CloseWindow();
    PassInputPause();
    dialog = ShowEditDialogAsync(*panel_, ZString("Value"), ZString("1.5"), &listener, &Confirmed::OnText, true,
                                 ZCharFilter::Float(), false);
    ClickOn(*dialog->GetCancelButton());
    EXPECT_FALSE(dialog->IsWindowShown());
    PassInputPause();
    dialog = ShowEditDialogAsync(*panel_, ZString("Value"), ZString("1.5"), &listener, &Confirmed::OnText, true,
                                 ZCharFilter::Float(), false);
    Key(dialog->GetNativeId(), kVirtualKeyEscape);
    EXPECT_FALSE(dialog->IsWindowShown());
    // Three dialogs were closed, by Ok, by the Cancel button and by Escape; the count still stands
    // at the one text from the first.
    EXPECT_EQ(listener.texts.size(), 1u);
}

TEST_F(EditorDialogTest, TheNameDialogLooksRight)
{
    During(
        [&]
        {
            TypeInto(*system_, Modal(), u"Large Hall");
            Snapshot("edit-dialog");
            ClickButton("Ok");
        });
    ZString text("Preset 1");
    ShowEditDialog(*panel_, ZString("Preset name"), text, true, ZCharFilter::AnyCharacter(), false);
    // The picture is taken inside the callback, so its size is known only after the modal call has
    // returned.
    ASSERT_GT(picture_.GetWidth(), 0);
    EXPECT_GT(picture_.GetHeight(), 24);
    During(
        [&]
        {
            Snapshot("edit-dialog-info");
            ClickButton("Cancel");
        });
    ZString information("Long tail, dark.");
    // Ok wrote "Large Hall" into the text above, so the second picture shows that name in its
    // first field, not "Preset 1".
    ShowEditDialogWithInfo(*panel_, ZString("New preset"), text, ZString("Information"), information, true,
                           ZCharFilter::AnyCharacter(), false);
}
}  // namespace
