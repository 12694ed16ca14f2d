// The message boxes over an editor window in the offscreen window system, painted by the built-in style: their
// widths and wrapping, titles, buttons, results, default buttons, Escape, the lifted wait cursor, and the pictures.
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using presets_test::DialogFixture;
using MessageBoxTest = DialogFixture;

// Message bodies and the choice box's button labels go through this helper, so they share the same
// caption flags. Titles are plain ZString values and do not.
ZCaption Message(const std::string& text) { return ZCaption(ZString(text.c_str()), kMessageFlags); }

TEST_F(MessageBoxTest, AShortMessageGivesABoxAsWideAsItsTextAndALongOneWrapsAt800Pixels)
{
    // The last two arguments are the number of buttons and the index of the default one. The boxes
    // in this test are built but never run modally, so their controls can be read straight after
    // construction.
    ZMessageBox small(*panel_, ZString("Error"), Message("A preset of this name exists in the folder already."), 1, 0);
    ZMessageBox tiny(*panel_, ZString("Error"), Message("No."), 1, 0);
    std::string words;
    // Sixty times a sentence of 46 characters gives 2760 characters. At an average of 4 pixels
    // each that is 11040 pixels, nearly fourteen lines of 800, so the height check further down
    // has room to spare.
    for (int i = 0; i < 60; ++i)
        words += "Every preset of this folder is written again. ";
    ZMessageBox large(*panel_, ZString("Error"), Message(words), 1, 0);
    const ZStaticControl& shortText = small.GetMessageControl();
    // Both bounds are strict: a width of exactly the minimum would mean that the lower limit had
    // set it and not the text. "No." is the opposite case, too narrow by itself and raised to
    // exactly that minimum.
    EXPECT_GT(shortText.GetMinimumWidth(), ZMessageBox::kMinMessageWidthPx);
    EXPECT_LT(shortText.GetMinimumWidth(), 400);
    EXPECT_EQ(tiny.GetMessageControl().GetMinimumWidth(), ZMessageBox::kMinMessageWidthPx);
    EXPECT_EQ(large.GetMessageControl().GetMinimumWidth(), ZMessageBox::kMaxMessageWidthPx);
    // Wrapped into many lines: far higher than the one line of the short text.
    EXPECT_GT(large.GetMessageControl().GetMinimumHeight(), 10 * shortText.GetMinimumHeight());
    // The whole flag value is compared, not one bit of it, so any further text flag on the message
    // would fail here too.
    EXPECT_EQ(large.GetMessageControl().GetCaption().Data().textFlags, ZTextFlags::VerticalCentre);
    EXPECT_EQ(large.GetMessageControl().GetCaption().Data().contentAlignment, 0);
    // The box's own size and place are never stored, and it has no caption buttons.
    EXPECT_FALSE(large.GetWindowStateOptions().autoSaveState);
    EXPECT_EQ(large.GetLook().captionOptions, 0);
    // The constructor was given the panel, yet the owner is the editor window, so a caller may
    // pass a control from inside a window.
    EXPECT_EQ(large.GetOwnerWindow(), editor_);
}

// With three buttons the valid indexes are 0 to 2. The cases take both ends of that range and the
// first value beyond each end; an index outside is not pulled back to the nearest button.
TEST_F(MessageBoxTest, ADefaultIndexOutsideTheButtonsLeavesNoDefaultButton)
{
    struct Case
    {
        int32_t defaultIndex;
        // The value -1 equals no loop index, so in those cases all three buttons must lack the
        // default flag.
        int32_t expected;  // the default button, -1 none
    } cases[] = {{0, 0}, {2, 2}, {-1, -1}, {3, -1}};
    for (const Case& c : cases)
    {
        ZMessageBox box(*panel_, ZString("Q"), Message("Which?"), 3, c.defaultIndex);
        for (int32_t i = 0; i < 3; ++i)
        {
            const bool isDefault = (box.GetButton(i)->GetMoreFlags() & ZButton::kDefaultButton) != 0;
            // Every button is compared, not just the expected one, so a second default button
            // would be noticed as well.
            EXPECT_EQ(isDefault, i == c.expected) << c.defaultIndex << " " << i;
            // These names are a contract: the other tests find and press the buttons as "Button0",
            // "Button1" and so on.
            EXPECT_EQ(box.GetButton(i)->GetName(), ZString("Button") + ZString::FromInteger(i));
        }
        // An index equal to the button count gives null, not the last button.
        EXPECT_EQ(box.GetButton(3), nullptr);
    }
    // Asked for more than eight, a box makes eight.
    ZMessageBox many(*panel_, ZString("Q"), Message("Which?"), 12, 0);
    EXPECT_EQ(many.GetButtonCount(), ZMessageBox::kMaxButtons);
}

// The call that shows the box does not return until the box is answered, so both steps are queued
// before it. The first inspects the box and sends Escape, the second finds it still open and
// presses a button.
TEST_F(MessageBoxTest, TheQuestionBoxAnswersTrueOnlyForYesAndIgnoresEscape)
{
    struct Case
    {
        bool defaultYes;
        const char* press;
        bool expected;
        // Focus follows the default button, not the press. The last case shows the difference:
        // "No" has the focus while "Yes" is pressed, and the answer is still true.
        const char* focused;
    } cases[] = {
        {true, "Button0", true, "Button0"}, {false, "Button1", false, "Button1"}, {false, "Button0", true, "Button1"}};
    for (const Case& c : cases)
    {
        // The steps copy what they see into these locals, because the checks run only after the
        // box has closed.
        std::string title, focus, yes, no;
        bool escapeLeftItOpen = false;
        During(
            [&]
            {
                ZControl* box = Modal();
                // Inside a lambda a failed ASSERT leaves only the lambda, so the test itself goes
                // on to the second step.
                ASSERT_NE(box, nullptr);
                title = box->GetTitle().ToUTF8String();
                focus = box->GetFocusControl() != nullptr ? box->GetFocusControl()->GetName().ToUTF8String() : "";
                yes = Caption(box->FindChild(ZString("Button0"))).ToUTF8String();
                no = Caption(box->FindChild(ZString("Button1"))).ToUTF8String();
                // Escape comes last in this step, so that everything has been read from the box
                // before a key that might close it.
                KeyOnModal(kVirtualKeyEscape);
            });
        During(
            [&]
            {
                // This has to be read before the click, since the click ends the box. Had Escape
                // closed it, Modal() would already be null here.
                escapeLeftItOpen = Modal() != nullptr;
                ClickButton(c.press);
            });
        EXPECT_EQ(ShowQuestionBox(*panel_, Message("Delete the preset?"), c.defaultYes), c.expected);
        EXPECT_EQ(title, "Question");
        EXPECT_EQ(focus, c.focused);
        EXPECT_EQ(yes, "Yes");
        EXPECT_EQ(no, "No");
        EXPECT_TRUE(escapeLeftItOpen);
        EXPECT_EQ(Modal(), nullptr);
    }
}

// The result counts from 1: pressing Button0 gives 1 and Button2 gives 3. A caller that uses it as
// an index must subtract one.
TEST_F(MessageBoxTest, TheChoiceBoxReturnsTheNumberOfTheButtonPressed)
{
    for (int32_t pressed = 0; pressed < 3; ++pressed)
    {
        std::string focus;
        During(
            [&]
            {
                focus = Modal()->GetFocusControl()->GetName().ToUTF8String();
                // Escape must not answer this box either. If it did, the three rounds would all
                // end the same way and could not return 1, 2 and 3.
                KeyOnModal(kVirtualKeyEscape);
            });
        // The loop variable is captured by reference, which works because the step runs inside the
        // ShowChoiceBox call of the same round.
        During([&] { ClickButton(("Button" + std::to_string(pressed)).c_str()); });
        EXPECT_EQ(ShowChoiceBox(*panel_, Message("Merge the folders?"), Message("Merge"), Message("Replace"),
                                Message("Skip"), 2, ZString("Import")),
                  pressed + 1);
        EXPECT_EQ(focus, "Button2");
    }
}

TEST_F(MessageBoxTest, ErrorAndInformationBoxesTakeTheirTitlesAndCloseOnEscape)
{
    struct Case
    {
        bool error;
        const char* title;
        // The title the box must carry, kept apart from the one passed in because in two cases the
        // box supplies a word of its own.
        const char* shown;
    } cases[] = {{true, "", "Error"}, {true, "Import", "Import"}, {false, "", "Information"}};
    for (const Case& c : cases)
    {
        std::string title, close;
        // The value -1 stands for a button without an icon. The kind is read only when kHasIcon is
        // set, so whatever the field holds otherwise cannot pass for a real icon.
        int32_t iconKind = -1;
        bool hasText = false;
        During(
            [&]
            {
                ZControl* box = Modal();
                ASSERT_NE(box, nullptr);
                title = box->GetTitle().ToUTF8String();
                auto* button = dynamic_cast<ZButton*>(box->FindChild(ZString("Button0")));
                close = button->GetCaption().GetText().ToUTF8String();
                iconKind = (button->GetCaption().Data().flags & ZCaptionData::kHasIcon) != 0
                               ? button->GetCaption().Data().iconKind
                               : -1;
                hasText = (button->GetCaption().Data().flags & ZCaptionData::kHasText) != 0;
                // No button is clicked in this test. Escape is what ends the modal call, so the
                // return of the call is itself part of the proof.
                KeyOnModal(kVirtualKeyEscape);
            });
        if (c.error)
            ShowErrorBox(*panel_, Message("The file is damaged."), ZString(c.title));
        else
            ShowInformationBox(*panel_, Message("Presets restored."), ZString(c.title));
        EXPECT_EQ(title, c.shown);
        EXPECT_EQ(close, "Close");
        EXPECT_TRUE(hasText);
        // Only the error box's button shows the style's standard icon beside its text.
        EXPECT_EQ(iconKind, c.error ? ZCaptionData::kIconStandard : -1);
        EXPECT_EQ(Modal(), nullptr);
    }
}

TEST_F(MessageBoxTest, ABoxShowsTheNormalCursorWhileALongOperationForcedTheWaitCursor)
{
    root_->BeginWaitCursor();
    // It starts as Wait, the value the box must not show, so the check for None also fails if the
    // step never ran.
    ZCursorKind during = ZCursorKind::Wait;
    During(
        [&]
        {
            during = root_->GetForcedCursor();
            ClickButton("Button0");
        });
    ShowInformationBox(*panel_, Message("Done."));
    EXPECT_EQ(during, ZCursorKind::None);
    // The box lifts the forced cursor only while it is open. The operation's own wait cursor is
    // back afterwards and lasts until the matching EndWaitCursor.
    EXPECT_EQ(root_->GetForcedCursor(), ZCursorKind::Wait);
    root_->EndWaitCursor();
}

TEST_F(MessageBoxTest, TheErrorBoxLooksRight)
{
    During(
        [&]
        {
            // The picture must be taken before the click, which closes the box.
            Snapshot("message-box-error");
            ClickButton("Button0");
        });
    ShowErrorBox(*panel_, Message("Preset file \"Reverb.presets\" is damaged and cannot be read."));
    ASSERT_GT(picture_.GetWidth(), 0);
    // Wider than the least message width and its borders, and a line of buttons below a line of text.
    EXPECT_GT(picture_.GetWidth(), ZMessageBox::kMinMessageWidthPx + 20);
    EXPECT_GT(picture_.GetHeight(), 24 + 20);
    During(
        [&]
        {
            Snapshot("message-box-choice");
            ClickButton("Button1");
        });
    // Twelve times 44 characters is 528, too long for one line of 800 pixels, so the message takes
    // the greatest width.
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += "The folder holds presets of the same names. ";
    ShowChoiceBox(*panel_, Message(words), Message("Merge"), Message("Replace"), Message("Cancel"), 0);
    // picture_ now holds the second snapshot. Its message is at the 800 pixel limit, and with the
    // 20 pixels for the borders the picture is exactly 820 wide.
    EXPECT_EQ(picture_.GetWidth(), ZMessageBox::kMaxMessageWidthPx + 20);
}
}  // namespace
