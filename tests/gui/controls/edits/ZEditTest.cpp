// The edit in a window painted by the built-in style: filters and the maximum length, the clipboard, moving and
// selecting by keys and mouse, Enter and Ctrl+Tab, the context menu, read-only edits, the change and Enter events,
// the description's attributes, and the layout: wrapping, soft breaks, scroll bars, the single line's scrolling,
// hit testing, masks, the caret and the hint on the screen.
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/edits/ZEditElements.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZClipboard.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// The length is passed along, so a zero character inside the text would not end it; it has to fit
// an int32_t.
ZString U(const std::u16string& text) { return ZString(text.data(), int32_t(text.size())); }

using controltest::EventCounter;

// Fixture around a single edit at a fixed place in its window. The helpers work on edit_, the edit
// opened last, so OpenEdit comes first, and a test that clears windows_ opens a new edit before it
// uses them again. counter_ runs on across several OpenEdit calls in one test.
class EditTest : public controltest::StyledControlFixture
{
protected:
    static constexpr int32_t kLeft = 10;
    static constexpr int32_t kTop = 10;

    // The window is 40 pixels larger than the edit both ways, which leaves 10 at the left and top
    // and 30 at the right and bottom. Relayout at the end makes the line table and the scroll
    // offsets current, so a test can read them without a Tick first.
    ZEdit& OpenEdit(const std::u16string& text, bool multiLine = false, int32_t widthPx = 200, int32_t heightPx = 24)
    {
        ZControl& window = MakeStyledWindow(widthPx + 40, heightPx + 40);
        edit_ = new ZEdit(&window, ZString("edit"), U(text), false);
        edit_->SetMultiLine(multiLine);
        edit_->SetBounds(kLeft, kTop, widthPx, heightPx);
        OpenStyled(window);
        // Set once more after opening, so that the coordinates the tests work out from kLeft and
        // kTop hold whatever opening did to the placement.
        edit_->SetBounds(kLeft, kTop, widthPx, heightPx);
        edit_->GetChangeEvent().Connect(&counter_, &EventCounter::OnChange);
        edit_->SetFocus();
        edit_->Relayout();
        return *edit_;
    }
    std::u16string Text() const { return edit_->GetText().ToU16String(); }
    // Hands the events straight to the edit to get at OnInputEvent's answer. lastHandled_ keeps
    // the answer to the key press; that to the release is dropped.
    void KeyDown(int32_t virtualKey, uint32_t modifiers = 0)
    {
        ZInputEvent event;
        event.kind = ZInputKind::KeyDown;
        event.virtualKey = virtualKey;
        event.modifiers = modifiers;
        lastHandled_ = edit_->OnInputEvent(event);
        event.kind = ZInputKind::KeyUp;
        edit_->OnInputEvent(event);
    }
    // Long enough that the next click is no double click.
    void Pause()
    {
        for (int i = 0; i < 40; ++i)
            Tick();
    }
    const ZFont& Font() const { return *edit_->FindFont(); }
    // Expected positions are measured with the edit's own font, so the tests hold for whichever
    // font the style supplies.
    int32_t Width(const std::u16string& text) const { return Font().GetTextWidth(U(text)); }
    // The edit's window x of a text x inside its text area.
    int32_t AreaLeft() const { return kLeft + edit_->GetTextRect(edit_->GetClientRect()).left; }
    int32_t AreaTop() const { return kTop + edit_->GetTextRect(edit_->GetClientRect()).top; }

    ZEdit* edit_ = nullptr;
    EventCounter counter_;
    bool lastHandled_ = false;
};

TEST_F(EditTest, FiltersTakeOnlyTheirCharactersTypedOrPasted)
{
    struct Case
    {
        const ZCharFilter* filter;
        std::u16string typed, expected;
    };
    // A filter judges single characters, not whole numbers: "1.5" loses its point and becomes "15"
    // under Integer, while "1,5-1.5" passes Float untouched though it is no number.
    const Case cases[] = {
        {&ZCharFilter::Integer(), u"-12", u"-12"},
        {&ZCharFilter::Integer(), u"1.5", u"15"},
        {&ZCharFilter::Float(), u"1,5-1.5", u"1,5-1.5"},
        {&ZCharFilter::Float(), u"1e5", u"15"},
        {&ZCharFilter::Alphanumeric(), u"a-b_9", u"ab9"},
        {&ZCharFilter::AnyCharacter(), u"a\u00e9\u4e2d", u"a\u00e9\u4e2d"},
    };
    for (const Case& c : cases)
    {
        ZEdit& edit = OpenEdit(u"");
        edit.SetFilter(*c.filter);
        Type(c.typed);
        EXPECT_EQ(Text(), c.expected);
        windows_.clear();
    }
    ZEdit& edit = OpenEdit(u"");
    edit.SetFilter(ZCharFilter::Integer());
    ZClipboard::SetText(ZString("a1b2"));
    // The paste drops the refused letters one by one instead of failing as a whole: "a1b2" leaves
    // "12", with the caret behind the two characters that went in.
    Key('V', kModifierCtrl);
    EXPECT_EQ(Text(), u"12");
    EXPECT_EQ(edit.GetCursorPos(), 2);
    // Control characters are never typed.
    Type(u"\t\x01");
    EXPECT_EQ(Text(), u"12");
}

TEST_F(EditTest, TheMaximumLengthStopsTypingAndCutsPastes)
{
    ZEdit& edit = OpenEdit(u"abcdefgh");
    edit.SetMaxLength(10);
    edit.SetCursorPos(8);
    ZClipboard::SetText(ZString("1-2-3-4"));
    // The filter applies to what comes in, not to what is there: the eight letters stay. With a
    // maximum of 11 there is room for three more characters, so of "1-2-3-4" only "1-2" arrives.
    edit.SetFilter(ZCharFilter::Integer());
    edit.SetMaxLength(11);
    Key('V', kModifierCtrl);
    EXPECT_EQ(Text(), u"abcdefgh1-2");
    Type(u"5");
    EXPECT_EQ(Text(), u"abcdefgh1-2");
    // A maximum below the text's length cuts it.
    edit.SetMaxLength(4);
    EXPECT_EQ(Text(), u"abcd");
    // The caret stood behind the eleventh character and is pulled back to the new end, so it never
    // points past the text.
    EXPECT_EQ(edit.GetCursorPos(), 4);
    // Ctrl+Tab inserts a tab whatever the filter and the maximum.
    Key(kVirtualKeyTab, kModifierCtrl);
    EXPECT_EQ(Text(), u"abcd\t");
}

TEST_F(EditTest, PastedLineBreaksBecomeBlanksInASingleLineAndStayInAMultiLineEdit)
{
    ZClipboard::SetText(U(u"a\r\nb"));
    OpenEdit(u"");
    Key('V', kModifierCtrl);
    // Carriage return and line feed are replaced one by one, hence two blanks and not one.
    EXPECT_EQ(Text(), u"a  b");
    windows_.clear();
    OpenEdit(u"", true, 200, 80);
    Key('V', kModifierCtrl);
    // The clipboard hands carriage returns over as line feeds.
    EXPECT_EQ(Text(), u"a\n\nb");
}

TEST_F(EditTest, CtrlArrowsJumpOverWordsAndShiftArrowsSelect)
{
    ZEdit& edit = OpenEdit(u"abc def");
    edit.SetCursorPos(7);
    // Each row starts from the state the row before left, so their order matters. An end of -1
    // means no selection, and the anchor then equals the caret. Ctrl+Left stops at word starts (7,
    // 4, 0), Ctrl+Right at word ends (0, 3, 7). With 0 to 2 selected, a plain Left goes to 0 and a
    // plain Right to 2: the arrow drops the selection at its near edge instead of moving one
    // character on.
    const struct
    {
        int32_t key;
        uint32_t modifiers;
        int32_t caret, anchor, end;
    } steps[] = {
        {kVirtualKeyLeft, kModifierCtrl, 4, 4, -1},
        {kVirtualKeyLeft, kModifierCtrl, 0, 0, -1},
        {kVirtualKeyRight, kModifierCtrl, 3, 3, -1},
        {kVirtualKeyRight, kModifierCtrl, 7, 7, -1},
        {kVirtualKeyHome, 0, 0, 0, -1},
        {kVirtualKeyRight, kModifierShift, 1, 0, 1},
        {kVirtualKeyRight, kModifierShift, 2, 0, 2},
        {kVirtualKeyLeft, 0, 0, 0, -1},
        {kVirtualKeyRight, kModifierShift, 1, 0, 1},
        {kVirtualKeyRight, kModifierShift, 2, 0, 2},
        {kVirtualKeyRight, 0, 2, 2, -1},
        {kVirtualKeyEnd, kModifierShift, 7, 2, 7},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(testing::Message() << s.key << " " << s.modifiers);
        Key(s.key, s.modifiers);
        EXPECT_EQ(edit.GetCursorPos(), s.caret);
        EXPECT_EQ(edit.GetSelectionAnchor(), s.anchor);
        EXPECT_EQ(edit.GetSelectionEnd(), s.end);
    }
    int32_t first = 0, last = 0;
    // The range's last index is inclusive, while the selection's end lies behind the last
    // character: anchor 2 and end 7 give 2 to 6.
    edit.GetSelectionRange(first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 6);
}

TEST_F(EditTest, ADoubleClickSelectsAWordWithFoldedAccentsAndCtrlASelectsAll)
{
    ZEdit& edit = OpenEdit(u"na\u00efve-word");
    Tick();
    // One pixel into the third character, the accented one. It has to count as a letter for the
    // word to run from 0 to 5; the hyphen ends it.
    const int32_t x = AreaLeft() + Width(u"na") + 1;
    const int32_t y = AreaTop() + 4;
    Click(x, y);
    Click(x, y);  // the second press comes as a double click
    EXPECT_EQ(edit.GetSelectionAnchor(), 0);
    EXPECT_EQ(edit.GetSelectionEnd(), 5);
    // The caret stays where the click put it, inside the selection, and does not follow the
    // selection's end.
    EXPECT_EQ(edit.GetCursorPos(), 2);

    Key('A', kModifierCtrl);
    Type(u"z");
    EXPECT_EQ(Text(), u"z");
    EXPECT_EQ(edit.GetCursorPos(), 1);
}

TEST_F(EditTest, AClickPutsTheCaretBeforeTheCharacterItHitsAndShiftClicksAndDragsSelect)
{
    ZEdit& edit = OpenEdit(u"WWWW");
    Tick();
    const int32_t w = Width(u"W");
    Click(AreaLeft() + w + w / 2 - 1, AreaTop() + 4);  // the left half of the second W
    EXPECT_EQ(edit.GetCursorPos(), 1);
    Pause();
    Click(AreaLeft() + w + w / 2 + 1, AreaTop() + 4);  // its right half: still before it
    EXPECT_EQ(edit.GetCursorPos(), 1);
    Pause();
    // One pixel into the fourth W, so the caret goes to 3. The anchor stays at 1, where the click
    // before left the caret.
    Click(AreaLeft() + 3 * w + 1, AreaTop() + 4, kModifierShift);
    EXPECT_EQ(edit.GetSelectionAnchor(), 1);
    EXPECT_EQ(edit.GetSelectionEnd(), 3);
    Pause();
    // A press without Shift starts a new selection: the anchor moves from 1 to 0, and the held
    // move carries the end to 2.
    Press(AreaLeft() + 1, AreaTop() + 4);
    MoveHeld(AreaLeft() + 2 * w + 1, AreaTop() + 4);
    Release(AreaLeft() + 2 * w + 1, AreaTop() + 4);
    EXPECT_EQ(edit.GetSelectionAnchor(), 0);
    EXPECT_EQ(edit.GetSelectionEnd(), 2);
    EXPECT_EQ(edit.GetCursorPos(), 2);
}

// Whether Enter counts as handled depends on the listeners: with none connected the edit reports
// it unhandled, which leaves the key to the window. The event itself is queued and arrives with
// the next Tick.
TEST_F(EditTest, EnterReachesTheWindowWithoutListenersAndQueuesTheEnterEventWithThem)
{
    ZEdit& edit = OpenEdit(u"x");
    KeyDown(kVirtualKeyReturn);
    EXPECT_FALSE(lastHandled_);
    edit.GetEnterEvent().Connect(&counter_, &EventCounter::OnEnter);
    KeyDown(kVirtualKeyReturn);
    EXPECT_TRUE(lastHandled_);
    EXPECT_EQ(counter_.enters, 0);
    Tick();
    EXPECT_EQ(counter_.enters, 1);
    // In a multi-line edit Enter is a line feed, whatever the filter and the maximum.
    edit.SetMultiLine(true);
    edit.SetFilter(ZCharFilter::Integer());
    edit.SetMaxLength(1);
    edit.SetCursorPos(1);
    KeyDown(kVirtualKeyReturn);
    // The text already has its maximum of one character and a line feed is no integer character,
    // yet it goes in at the caret behind the "x".
    EXPECT_EQ(Text(), u"x\n");
}

TEST_F(EditTest, UserEditsQueueTheChangeEventAndTextFromCodeIsSilent)
{
    ZEdit& edit = OpenEdit(u"abc");
    edit.SetCursorPos(1);
    edit.SetSelection(1, 2);
    // Setting the text the edit already has leaves caret and selection alone; a different text, as
    // below, drops the selection.
    edit.SetText(ZString("abc"));
    EXPECT_EQ(edit.GetCursorPos(), 1);
    EXPECT_EQ(edit.GetSelectionEnd(), 2);
    edit.SetText(ZString("abcd"));
    EXPECT_FALSE(edit.HasSelection());
    Tick();
    EXPECT_EQ(counter_.changes, 0);
    edit.SetCursorPos(0);
    Key(kVirtualKeyBackspace);  // at the start: nothing deleted, still a change
    Key(kVirtualKeyDelete);
    Type(u"z");
    EXPECT_EQ(counter_.changes, 0);
    Tick();
    // Backspace, Delete and the typed "z" queue one event each; they are not merged into one.
    // Delete takes the "a" of "abcd" and "z" goes in front of "bcd".
    EXPECT_EQ(counter_.changes, 3);
    EXPECT_EQ(Text(), u"zbcd");
}

TEST_F(EditTest, TheContextMenuSelectsAllCutsAndClears)
{
    ZEdit& edit = OpenEdit(u"hello");
    Click(AreaLeft() + 2, AreaTop() + 4, 0, ZMouseButton::Right);
    ZPopupMenu* menu = edit.GetContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItems().ItemCount(), 5);
    const char* const names[] = {"Copy", "Paste", "Cut", "Clear", "Select all"};
    // In the order of names: with nothing selected Copy and Cut are disabled, while Clear and
    // Select all need only a text.
    const uint8_t enabled[] = {0, 1, 0, 1, 1};
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(menu->GetItems().ItemAt(i)->GetFirstState(), enabled[i]) << names[i];
        EXPECT_EQ(menu->GetItems().ItemAt(i)->GetValue(), uint64_t(i));
    }
    menu->Choose(4);  // Select all
    EXPECT_EQ(edit.GetSelectionAnchor(), 0);
    // Select all stores INT32_MAX as its end, not the length 5. Code that reads GetSelectionEnd
    // has to limit it to the text before using it as an index.
    EXPECT_EQ(edit.GetSelectionEnd(), INT32_MAX);
    Key(kVirtualKeyDelete);
    EXPECT_EQ(Text(), u"");
    EXPECT_EQ(edit.GetCursorPos(), 0);

    for (int i = 0; i < 10; ++i)
        Tick();
    edit.SetText(ZString("cut me"));
    edit.SetSelection(0, 4);
    // The right click falls inside the selection and must not drop it, or Cut would have nothing
    // to take. The selection 0 to 4 covers "cut " with its blank.
    Click(AreaLeft() + 2, AreaTop() + 4, 0, ZMouseButton::Right);
    ASSERT_NE(edit.GetContextMenu(), nullptr);
    edit.GetContextMenu()->Choose(2);  // Cut
    EXPECT_EQ(Text(), u"me");
    EXPECT_EQ(ZClipboard::GetText(), ZString("cut "));
}

TEST_F(EditTest, AReadOnlyEditMovesSelectsAndCopiesButNeverEditsNorShowsItsCaret)
{
    ZEdit& edit = OpenEdit(u"read only");
    edit.SetReadOnly(true);
    Type(u"x");
    Key(kVirtualKeyBackspace);
    EXPECT_EQ(Text(), u"read only");
    Key(kVirtualKeyEnd);
    EXPECT_EQ(edit.GetCursorPos(), 9);
    // The selection runs backwards here: the anchor stays at 9 and the end moves to 5, the start
    // of "only". The end may thus lie before the anchor, and copying has to order the two.
    Key(kVirtualKeyLeft, kModifierShift | kModifierCtrl);
    EXPECT_EQ(edit.GetSelectionEnd(), 5);
    Key('C', kModifierCtrl);
    EXPECT_EQ(ZClipboard::GetText(), ZString("only"));
    ZClipboard::SetText(ZString("pasted"));
    Key('V', kModifierCtrl);
    EXPECT_EQ(Text(), u"read only");
    Click(AreaLeft() + 2, AreaTop() + 4, 0, ZMouseButton::Right);
    ASSERT_NE(edit.GetContextMenu(), nullptr);
    EXPECT_EQ(edit.GetContextMenu()->GetItems().ItemCount(), 2);
    // Select all sits in row 1 of this shorter menu but keeps its own value, so the items have to
    // be told apart by value and not by row.
    EXPECT_EQ(edit.GetContextMenu()->GetItems().ItemAt(1)->GetValue(), ZEdit::kMenuSelectAll);
}

TEST_F(EditTest, DescriptionAttributesSetTheEditAndItsStateKeepsTheText)
{
    RegisterEditElements();
    ZControl& window = MakeWindow(300, 100);
    ZXMLNode description(ZString("window"));
    ZXMLNode& element = description.AppendChild(ZString("edit"));
    element.SetAttribute(ZXMLKey("maxlength"), ZVariant(5));
    element.SetAttribute(ZXMLKey("text"), ZVariant(ZString("12345678")));
    element.SetAttribute(ZXMLKey("cursorpos"), ZVariant(2));
    element.SetAttribute(ZXMLKey("showchar"), ZVariant(ZString("*")));
    element.SetAttribute(ZXMLKey("selectionstart"), ZVariant(1));
    element.SetAttribute(ZXMLKey("selectionend"), ZVariant(3));
    element.SetAttribute(ZXMLKey("filter"), ZVariant(ZString("float")));
    description.AppendChild(ZString("multilineedit")).SetAttribute(ZXMLKey("wraplines"), ZVariant(false));
    LoadChildElements(window, description, nullptr);
    ASSERT_EQ(window.GetChildren().size(), 2u);
    auto* edit = dynamic_cast<ZEdit*>(window.GetChildren()[0]);
    auto* multi = dynamic_cast<ZEdit*>(window.GetChildren()[1]);
    ASSERT_TRUE(edit != nullptr && multi != nullptr);
    EXPECT_EQ(edit->GetText(), ZString("12345678"));  // text set after the maximum is not cut
    // Setting the maximum later does cut the text, to "1234". The caret at 2 and the selection 1
    // to 3 still fit and stay as the description set them.
    edit->SetMaxLength(4);
    EXPECT_EQ(edit->GetText(), ZString("1234"));
    EXPECT_EQ(edit->GetCursorPos(), 2);
    EXPECT_EQ(edit->GetMaskChar(), u'*');
    // The mask changes only what is displayed, one mask character for each of the four; GetText
    // still returns the real text.
    EXPECT_EQ(edit->GetDisplayText(), ZString("****"));
    EXPECT_EQ(edit->GetSelectionAnchor(), 1);
    EXPECT_EQ(edit->GetSelectionEnd(), 3);
    EXPECT_EQ(&edit->GetFilter(), &ZCharFilter::Float());
    EXPECT_NE(edit->GetKeyboardButton(), nullptr);
    EXPECT_TRUE(multi->IsMultiLine());
    EXPECT_FALSE(multi->WrapsLines());
    EXPECT_EQ(multi->GetPreferredRows(), 5);
    EXPECT_EQ(multi->GetCell().stretchY, 100);

    ZXMLNode state(ZString("state"));
    edit->StoreWindowState(state);
    ZEdit other(nullptr, ZString("other"), ZString(), false);
    int32_t loaded = 0;
    struct Loaded : ZWatchList
    {
        int32_t* count;
        void On(ZEvent24::PayloadType*) { ++*count; }
    } listener;
    listener.count = &loaded;
    other.GetStateLoadedEvent().Connect(&listener, &Loaded::On);
    other.LoadWindowState(state);
    // The state carries the real text, not its masked display. The listener has already been
    // called although no Tick has run, so this event comes directly, unlike the change and Enter
    // events.
    EXPECT_EQ(other.GetText(), ZString("1234"));
    EXPECT_EQ(loaded, 1);

    ZXMLNode help(ZString("help"));
    edit->StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()), ZString("Edit"));
    EXPECT_EQ(help.GetChildCount(), 5);
}

// ---- Layout ----

TEST_F(EditTest, AnEmptyMultiLineEditHasOneLineAndShowsTheCaretOrTheHint)
{
    // Even without text there is one line, of length 0, so that the caret has a line to stand in.
    ZEdit& edit = OpenEdit(u"", true, 120, 60);
    ASSERT_EQ(edit.GetLines().size(), 1u);
    EXPECT_EQ(edit.GetLines()[0].start, 0);
    EXPECT_EQ(edit.GetLines()[0].length, 0);
    EXPECT_TRUE(edit.IsCaretShown());
    edit.Invalidate();
    Tick();
    // The caret inverts a column at the text area's left.
    const ZRect area = edit.GetTextRect(edit.GetClientRect());
    const uint32_t caret = Screen().PixelAt(kLeft + area.left, kTop + area.top + 2);
    const uint32_t beside = Screen().PixelAt(kLeft + area.left + 3, kTop + area.top + 2);
    EXPECT_NE(caret, beside);
    // Inverting flips each of the 24 colour bits, so the exclusive or of the caret's pixel and the
    // untouched one beside it is all ones. The empty text makes sure that the second pixel is
    // plain background.
    EXPECT_EQ((caret & 0xFFFFFFu) ^ (beside & 0xFFFFFFu), 0xFFFFFFu);

    // Unfocused: the hint in the italic font.
    edit.SetHint(ZString("Type here"));
    // A second edit is there only to take the focus away. Its 4 by 4 pixels in the window's corner
    // end before the tested edit begins at 10, so it cannot add to the pixels counted below.
    auto* other = new ZEdit(edit.GetWindow(), ZString("other"), ZString(), false);
    other->SetBounds(0, 0, 4, 4);
    edit.GetWindow()->UpdatePlacement();
    other->SetFocus();
    EXPECT_FALSE(edit.IsCaretShown());
    Tick();
    // Counts the pixels that differ from the background colour read earlier. The caret is gone by
    // now, so the hint's letters must supply them.
    int32_t inked = 0;
    for (int32_t y = area.top; y <= area.bottom; ++y)
        for (int32_t x = area.left; x < area.left + 50; ++x)
            inked += Screen().PixelAt(kLeft + x, kTop + y) != beside;
    EXPECT_GT(inked, 30);
    if (const char* path = std::getenv("AUROVANE_EDIT_HINT_PNG"))
        SavePNG(Screen(), ZString(path));
}

TEST_F(EditTest, WrappedLinesBreakLongWordsAndKeepTheirBlanks)
{
    ZEdit& edit = OpenEdit(u"", true, 200, 80);
    const int32_t x8 = 8 * Width(u"x");
    // A text area one pixel wider than eight x: lines are measured against its width less one.
    const ZRect area = edit.GetTextRect(edit.GetClientRect());
    // Takes the present text area out of the edit's width, which leaves borders and margins, and
    // adds the wanted area of x8 + 1 pixels. The rectangle's right edge is inclusive, hence the +
    // 1 in its width.
    edit.SetBounds(kLeft, kTop, edit.GetWidth() - (area.right - area.left + 1) + x8 + 1, 80);
    edit.SetText(U(u"xxxxxxxxxxxx xx xxx"));
    edit.Relayout();
    const auto& lines = edit.GetLines();
    // The 19 characters are split into 8 + 8 + 3 with none lost: the rest of the long word,
    // "xxxx", shares the second line with "xx" and both blanks.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].start, 0);
    EXPECT_EQ(lines[0].length, 8);  // the long word broken after its eighth character
    EXPECT_EQ(lines[1].start, 8);
    EXPECT_EQ(lines[1].length, 8);  // "xxxx xx " keeps its blank
    EXPECT_EQ(lines[2].start, 16);  // the next word starts the line
    EXPECT_EQ(lines[2].length, 3);

    // A caret at the soft break belongs to the upper line; Down goes to the line below at the same place.
    edit.SetCursorPos(8);
    EXPECT_EQ(edit.GetCaretLine(), 0);
    Key(kVirtualKeyDown);
    EXPECT_EQ(edit.GetCaretLine(), 1);
    // Position 16 is both the end of the second line and the start of the third. Only the caret
    // line, 1, tells which is meant, so the position alone does not fix the caret's place on the
    // screen.
    EXPECT_EQ(edit.GetCursorPos(), 16);
    // Up from the end of "xxxx xx ": the x's that fit in its width.
    Key(kVirtualKeyUp);
    EXPECT_EQ(edit.GetCaretLine(), 0);
    // The expected column is worked out from the font, as a blank and an x may differ in width:
    // the largest number of x's, at most 8, that is no wider than "xxxx xx ".
    int32_t fit = 0;
    while (fit < 8 && Width(std::u16string(size_t(fit + 1), u'x')) <= Width(u"xxxx xx "))
        ++fit;
    EXPECT_EQ(edit.GetCursorPos(), fit);
}

TEST_F(EditTest, ATrailingLineFeedMakesAnEmptyLastLineThatEndReaches)
{
    ZEdit& edit = OpenEdit(u"ab\ncd\n", true, 200, 80);
    const auto& lines = edit.GetLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].start, 6);
    EXPECT_EQ(lines[2].length, 0);
    edit.SetCursorPos(6);
    Key(kVirtualKeyHome);
    EXPECT_EQ(edit.GetCursorPos(), 6);
    Key(kVirtualKeyUp);
    Key(kVirtualKeyEnd);
    // Up leads from the empty line to "cd", which starts at 3. End stops at 5, before the line
    // feed and not behind it; 6 would already be the last line.
    EXPECT_EQ(edit.GetCursorPos(), 5);
    Key(kVirtualKeyDown);
    Key(kVirtualKeyEnd);
    EXPECT_EQ(edit.GetCursorPos(), 6);
    EXPECT_EQ(edit.GetCaretLine(), 2);
}

TEST_F(EditTest, WithoutWrappingTheHorizontalBarIsEnabledOnceTheWidestLineFillsTheArea)
{
    ZEdit& edit = OpenEdit(u"short", true, 200, 80);
    edit.SetWrapLines(false);
    ZScrollBar& bar = *edit.GetHorizontalBar();
    EXPECT_TRUE(bar.IsVisible());
    // Without wrapping both bars stay visible when there is nothing to scroll and are only
    // disabled.
    EXPECT_FALSE(bar.IsEnabled());
    EXPECT_TRUE(edit.GetVerticalBar()->IsVisible());
    EXPECT_FALSE(edit.GetVerticalBar()->IsEnabled());
    std::u16string longLine(80, u'w');
    edit.SetText(U(longLine));
    // Read without a Tick or a Relayout in between: the bar's state has to follow SetText at once.
    EXPECT_TRUE(bar.IsEnabled());
    // Typing at the end scrolls the view to the caret.
    edit.SetCursorPos(80);
    Type(u"w");
    EXPECT_GT(edit.GetHorizontalOffset(), 0);
    Key(kVirtualKeyHome);
    EXPECT_EQ(edit.GetHorizontalOffset(), 0);

    // Many lines: the vertical bar follows the caret.
    std::u16string many;
    for (int i = 0; i < 40; ++i)
        many += u"line\n";
    edit.SetText(U(many));
    EXPECT_TRUE(edit.GetVerticalBar()->IsEnabled());
    Key(kVirtualKeyPageDown);
    Key(kVirtualKeyPageDown);
    EXPECT_GT(edit.GetFirstVisibleLine(), 0);
    EXPECT_GE(edit.GetCaretLine(), edit.GetFirstVisibleLine());
    // The caret's line has to lie in the half-open range from the first visible line to that line
    // plus the number of visible ones.
    EXPECT_LT(edit.GetCaretLine(), edit.GetFirstVisibleLine() + edit.GetVisibleLines());
    Wheel(kLeft + 20, kTop + 20, 120);
    // The bar's position counts lines, not pixels, and has to agree with the view after the wheel
    // too.
    EXPECT_EQ(edit.GetFirstVisibleLine(), edit.GetVerticalBar()->GetPosition());
}

TEST_F(EditTest, ASingleLineScrollsToKeepTheCaretInViewAndHomeBringsTheStartBack)
{
    ZEdit& edit = OpenEdit(u"", false, 80, 24);
    Type(std::u16string(40, u'm'));
    Tick();
    EXPECT_GT(edit.GetHorizontalOffset(), 0);
    Key(kVirtualKeyHome);
    Tick();
    EXPECT_EQ(edit.GetHorizontalOffset(), 0);
    Key(kVirtualKeyEnd);
    Tick();
    const int32_t first = edit.GetHorizontalOffset();
    EXPECT_GT(first, 0);
    // The caret column stays inside the text area.
    const ZRect area = edit.GetTextRect(edit.GetClientRect());
    // The single line's offset is a number of characters, not pixels: 40 - first characters remain
    // in view, and their width, which is where the caret stands at the end, must not exceed the
    // area.
    EXPECT_LE(Width(std::u16string(size_t(40 - first), u'm')), area.right - area.left);
}

TEST_F(EditTest, AMaskedLineMeasuresEveryCharacterAsTheMask)
{
    ZEdit& edit = OpenEdit(u"iiii");
    edit.SetMaskChar(u'W');
    Tick();
    const int32_t w = Width(u"W");
    // One pixel into the third mask character. Measured as the narrow "i" of the text, in a
    // proportional font this x would lie further along the line than position 2.
    Click(AreaLeft() + 2 * w + 1, AreaTop() + 4);
    EXPECT_EQ(edit.GetCursorPos(), 2);
}
}  // namespace

namespace
{
// A megabyte of words with a line feed now and then.
std::u16string Megabyte()
{
    static const char16_t* const words[] = {u"decay ", u"room ", u"diffusion ", u"pre-delay ", u"width\n", u"damp "};
    std::u16string text;
    text.reserve(1 << 20);
    // A fixed start value gives the same text on each run, so a failure can be repeated.
    uint32_t state = 7;
    while (text.size() < (1u << 20))
    {
        // The multiplication wraps around, which is well defined for unsigned numbers. The word is
        // picked from the upper bits, as the low bits of such a generator repeat after short
        // periods.
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % std::size(words)];
    }
    // The last word may run past the megabyte; cutting it gives exactly 1048576 characters, which
    // the length checks rely on.
    text.resize(1u << 20);
    return text;
}

TEST_F(EditTest, AMegabyteOfTextWrapsEditsPastesAndPaintsWithinBoundedMemory)
{
    ZEdit& edit = OpenEdit(u"", true, 300, 200);
    const std::u16string big = Megabyte();
    edit.SetText(U(big));
    const auto& lines = edit.GetLines();
    ASSERT_GT(lines.size(), 1000u);
    // The line table holds two integers a line, and a line holds at least one character.
    EXPECT_LE(lines.size(), big.size());
    // Room for a table that doubles as it grows, plus a small start; a table reserved by the
    // text's length would exceed it.
    EXPECT_LE(lines.capacity(), 2 * lines.size() + 16);
    // The last line has to end exactly at the end of the text, so no tail is left out of the
    // table.
    EXPECT_EQ(lines.back().start + lines.back().length, int32_t(big.size()));
    Key(kVirtualKeyEnd, kModifierCtrl);
    edit.SetCursorPos(int32_t(big.size()));
    Type(u"Z");
    EXPECT_EQ(edit.GetText().Length(), int32_t(big.size()) + 1);
    EXPECT_GE(edit.GetCaretLine(), edit.GetFirstVisibleLine());
    EXPECT_LT(edit.GetCaretLine(), edit.GetFirstVisibleLine() + edit.GetVisibleLines());
    Tick();
    // A paste of more than 65536 characters keeps the first 65536.
    ZClipboard::SetText(ZString(std::u16string(70000, u'q')));
    edit.SetCursorPos(0);
    Key('V', kModifierCtrl);
    // The megabyte, the typed "Z" and the 65536 characters kept of the 70000: 1048576 + 1 + 65536
    // = 1114113. The rest of the paste is dropped without failing the whole.
    EXPECT_EQ(edit.GetText().Length(), int32_t(big.size()) + 1 + ZEdit::kMaxPasteLength);
    Key(kVirtualKeyPageDown);
    Tick();

    // The same text in one line.
    windows_.clear();
    ZEdit& line = OpenEdit(u"", false, 300, 24);
    line.SetText(U(big));
    line.SetCursorPos(int32_t(big.size()));
    Type(u"Z");
    Tick();
    // The offset counts characters again: at the end of the text fewer than 200 may remain from
    // the first one in view, in an edit 300 pixels wide.
    EXPECT_GT(line.GetHorizontalOffset(), int32_t(big.size()) - 200);
    Key(kVirtualKeyHome);
    Tick();
    EXPECT_EQ(line.GetHorizontalOffset(), 0);
}
}  // namespace
