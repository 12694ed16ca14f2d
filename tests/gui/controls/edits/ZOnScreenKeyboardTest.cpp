// The on-screen keyboard: the blocks its filter builds and the keys it disables, capitals at the start of a
// sentence, the special keys as key presses (Tab as Ctrl+Tab), a keyboard without a target, and the edit's
// keyboard popup that copies what was typed back when it closes.
#include "library/gui/controls/edits/ZOnScreenKeyboard.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

namespace
{
using controltest::EventCounter;

class OnScreenKeyboardTest : public controltest::StyledControlFixture
{
protected:
    // Clicks the key and lets the tick run its click event.
    void Press(ZOnScreenKeyboard& keyboard, int32_t code, bool special = false)
    {
        ZButton* key = keyboard.FindKey(code, special);
        ASSERT_NE(key, nullptr) << code;
        key->Click(ZPoint{});
        Tick();
    }
};

TEST_F(OnScreenKeyboardTest, TheFilterChoosesTheBlocksAndDisablesTheKeysItRefuses)
{
    ZControl& window = MakeWindow(400, 200);
    struct Case
    {
        const ZCharFilter* filter;
        bool letters, numbers, point, minus;
    };
    const Case cases[] = {
        {&ZCharFilter::Integer(), false, true, false, true},
        {&ZCharFilter::Float(), false, true, true, true},
        {&ZCharFilter::Alphanumeric(), true, true, false, false},
        {nullptr, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        auto* keyboard = new ZOnScreenKeyboard(&window, ZString("kb"), c.filter, false);
        EXPECT_EQ(keyboard->FindChild(ZString("Letters")) != nullptr, c.letters);
        EXPECT_EQ(keyboard->FindKey('Q') != nullptr, c.letters);
        ZControl* numbers = keyboard->FindChild(ZString("Numbers"));
        ASSERT_EQ(numbers != nullptr, c.numbers);
        if (!c.letters)
        {
            EXPECT_EQ(numbers->GetMinimumWidth(), 150);
        }
        EXPECT_EQ(keyboard->FindKey('.')->IsEnabled(), c.point);
        EXPECT_EQ(keyboard->FindKey('-')->IsEnabled(), c.minus);
        EXPECT_NE(keyboard->FindKey(kVirtualKeyBackspace, true), nullptr);
        EXPECT_NE(keyboard->FindKey(kVirtualKeyDelete, true), nullptr);
        EXPECT_EQ(keyboard->FindKey(kVirtualKeyTab, true), nullptr);  // single-line target
        delete keyboard;
    }
}

TEST_F(OnScreenKeyboardTest, LettersAreCapitalsAtTheStartOfASentence)
{
    ZControl& window = MakeWindow(400, 200);
    auto* edit = new ZEdit(&window, ZString("edit"), ZString(), false);
    auto* keyboard = new ZOnScreenKeyboard(&window, ZString("kb"), nullptr, false);
    // Without a target the keys send nothing.
    Press(*keyboard, 'Q');
    EXPECT_EQ(edit->GetText(), ZString());
    keyboard->SetTarget(edit);
    struct Case
    {
        const char* text;
        int32_t caret;
        const char* expected;
    };
    const Case cases[] = {
        {"", 0, "Q"}, {"Done. ", 6, "Done. Q"}, {"ab", 2, "abq"}, {"ab, ", 4, "ab, q"}, {"Why? ", 5, "Why? Q"},
    };
    for (const Case& c : cases)
    {
        edit->SetText(ZString(c.text));
        edit->SetCursorPos(c.caret);
        Press(*keyboard, 'Q');
        EXPECT_EQ(edit->GetText().ToUTF8String(), c.expected);
    }
    // A selection from the start: a capital replaces it.
    edit->SetText(ZString("xyz"));
    edit->SetSelection(0, 2);
    edit->SetCursorPos(2);
    Press(*keyboard, 'A');
    EXPECT_EQ(edit->GetText(), ZString("Az"));
    Press(*keyboard, kVirtualKeyBackspace, true);
    EXPECT_EQ(edit->GetText(), ZString("z"));
    edit->SetCursorPos(0);
    Press(*keyboard, kVirtualKeyDelete, true);  // a key press, though 46 is also the code of "."
    EXPECT_EQ(edit->GetText(), ZString());
    Press(*keyboard, '.');
    EXPECT_EQ(edit->GetText(), ZString("."));
}

TEST_F(OnScreenKeyboardTest, AMultiLineTargetGetsTabAsCtrlTabAndEnterAsALineFeed)
{
    ZControl& window = MakeWindow(400, 200);
    auto* edit = new ZEdit(&window, ZString("edit"), ZString(), false);
    edit->SetMultiLine(true);
    auto* keyboard = edit->CreateKeyboard(window);
    EXPECT_EQ(keyboard->GetTarget(), edit);
    Press(*keyboard, 'A');
    Press(*keyboard, kVirtualKeyTab, true);
    Press(*keyboard, kVirtualKeyReturn, true);
    Press(*keyboard, 'B');
    // Blanks and line breaks say nothing of a sentence: the letter continues it.
    EXPECT_EQ(edit->GetText().ToU16String(), u"A\t\nb");
}

TEST_F(OnScreenKeyboardTest, TheEditsKeyboardPopupCopiesWhatWasTypedBackWhenItCloses)
{
    ZControl& window = MakeStyledWindow(300, 80);
    auto* edit = new ZEdit(&window, ZString("edit"), ZString("Hi"), true);
    edit->SetBounds(10, 10, 200, 24);
    OpenStyled(window);
    EventCounter counter;
    edit->GetChangeEvent().Connect(&counter, &EventCounter::OnChange);
    edit->GetEnterEvent().Connect(&counter, &EventCounter::OnEnter);
    ASSERT_NE(edit->GetKeyboardButton(), nullptr);
    edit->GetKeyboardButton()->Click(ZPoint{});
    Tick();
    ZOnScreenKeyboard* keyboard = edit->GetKeyboardWindow();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->IsWindowShown());
    EXPECT_EQ(keyboard->GetTitle(), ZString("Keyboard"));
    ZEdit* copy = keyboard->GetTarget();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, edit);
    EXPECT_EQ(copy->GetText(), ZString("Hi"));
    copy->SetCursorPos(2);
    Press(*keyboard, 'A');
    EXPECT_EQ(edit->GetText(), ZString("Hi"));  // not yet
    ZControl* close = keyboard->FindChild(ZString("Close"));
    ASSERT_NE(close, nullptr);
    keyboard->CloseWindow();
    Tick();
    EXPECT_EQ(edit->GetText(), ZString("Hia"));
    EXPECT_EQ(edit->GetCursorPos(), 3);
    EXPECT_GE(counter.changes, 1);
    EXPECT_EQ(counter.enters, 1);
    // Read-only: no keyboard button.
    edit->SetReadOnly(true);
    EXPECT_FALSE(edit->GetKeyboardButton()->IsVisible());
}
}  // namespace
