/*
 * Implements the text edit: one string, a caret and a selection, changed by keys, mouse,
 * clipboard, context menu and a popup keyboard. Input first brings the line layout up to date,
 * then moves the caret or edits the text, and edits end with a new layout, a repaint and a queued
 * change event. Setters called from code change the text without queuing that event, so user
 * actions that go through them queue it themselves. The popup keyboard works on a second edit,
 * whose text and settings are copied back when it closes.
 */
#include "library/gui/controls/edits/ZEdit.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/edits/ZOnScreenKeyboard.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZClipboard.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
constexpr uint32_t kEditKeyModifiers = kModifierCtrl | kModifierAlt | kModifierShift;

// Standard icons of the context menu.
constexpr int32_t kIconClipboardCopy = 63;
constexpr int32_t kIconClipboardPaste = 64;
constexpr int32_t kIconDelete = 13;
constexpr int32_t kIconEraser = 50;
constexpr int32_t kIconSelector = 49;

// A digit or an ASCII letter once accents are folded.
bool IsWordChar(char16_t c)
{
    char16_t folded = c;
    FoldAccentChar(&c, &folded);
    return (folded >= u'0' && folded <= u'9') || (folded >= u'a' && folded <= u'z') ||
           (folded >= u'A' && folded <= u'Z');
}

// The keyboard button's glyph, 19 x 11: a keyboard's outline with three rows of keys.
void DrawKeyboardGlyph(ZAlphaMask& mask)
{
    mask.SetSize(19, 11);
    mask.Fill(0);
    for (int32_t x = 0; x < 19; ++x)
        mask.CoverageAt(x, 0) = mask.CoverageAt(x, 10) = 255;
    for (int32_t y = 0; y < 11; ++y)
        mask.CoverageAt(0, y) = mask.CoverageAt(18, y) = 255;
    // Two staggered rows of single-pixel keys: row 0 at y 2 has x 2, 4 ... 16 (8 keys), row 1 at y
    // 4 has x 3, 5 ... 15 (7 keys). The loop after it draws the long bar at y 8, x 5 to 13.
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t x = 2 + row; x < 17; x += 2)
            mask.CoverageAt(x, 2 + 2 * row) = 255;
    for (int32_t x = 5; x < 14; ++x)
        mask.CoverageAt(x, 8) = 255;
}
}  // namespace

ZEdit::ZEdit(ZControl* parent, const ZString& name, const ZString& text, bool withKeyboardButton)
    : ZControl(parent, name), text_(text.Owned()), filter_(&ZCharFilter::AnyCharacter())
{
    SetControlType(ZControlType::Edit);
    SetFocusable(true);
    GetCell().stretchX = 100;
    GetCell().stretchY = 0;
    const auto makeBar = [this](const char* barName, bool horizontal, int32_t side)
    {
        // Both bars start hidden and report to the same handler, which therefore reads both
        // positions each time.
        auto* bar = new ZScrollBar(this, ZString(barName), horizontal, 0, 100, 0, 10);
        bar->SetVisible(false);
        bar->GetChangeEvent().Connect(this, &ZEdit::OnScrollBarChanged);
        AddLayout<ZSideLayout>(side).Add(*bar);
        return bar;
    };
    vBar_ = makeBar("VScrollBar", false, ZSideLayout::kRight);
    hBar_ = makeBar("HScrollBar", true, ZSideLayout::kBottom);
    if (withKeyboardButton)
    {
        DrawKeyboardGlyph(keyGlyph_);
        ZCaption caption;
        caption.Edit().SetIconMask(&keyGlyph_, 1);
        keyButton_ = new ZButton(this, ZString("Key"), caption);
        keyButton_->SetControlType(ZControlType::NoBackground);
        keyButton_->SetTabStop(false);
        keyButton_->SetUsesParentHelp(true);
        keyButton_->GetClickEvent().Connect(this, &ZEdit::OnKeyButtonClicked);
        AddLayout<ZSideLayout>(ZSideLayout::kRight).Add(*keyButton_);
    }
}

ZEdit::~ZEdit()
{
    // The popup windows go before the children they point into.
    keyboard_.reset();
    contextMenu_.reset();
}

// ---- Text and settings ----

void ZEdit::SetText(const ZString& text)
{
    // An equal text returns early and so keeps the caret and selection. Otherwise the caret is
    // clamped to the new length (caret 8 with a 3-character text becomes 3) and the selection is
    // dropped. Neither the filter nor the maximum length is applied here, and no change event is
    // queued.
    if (text == text_)
        return;
    // Measured in place as UTF-16: never kept as an 8-bit literal.
    text_ = text.Owned();
    SetCursorPos(caret_);
    Relayout();
    CollapseSelection();
    Invalidate();
}

void ZEdit::SetCursorPos(int32_t position)
{
    // Moves the caret only; the anchor and selection end stay, so callers either extend or
    // collapse the selection afterwards. The clamp uses the current text, so new text must be in
    // place before the caret is set.
    position = std::clamp(position, 0, text_.Length());
    if (position == caret_)
        return;
    caret_ = position;
    Invalidate();
}

void ZEdit::SetSelection(int32_t anchor, int32_t end)
{
    if (anchor == anchor_ && end == selectionEnd_)
        return;
    anchor_ = anchor;
    selectionEnd_ = end;
    Invalidate();
}

// Turns the two ends, in either order, into an inclusive range: anchor 5 and end 2 give first 2,
// last 4. Both are limited to the last character, so an end of INT32_MAX means "to the end of the
// text". After CollapseSelection the end is -1 and first comes out as -1, so callers test
// HasSelection before using the range.
void ZEdit::GetSelectionRange(int32_t& first, int32_t& last) const
{
    const int32_t limit = text_.Length() - 1;
    first = std::min(std::min(anchor_, selectionEnd_), limit);
    last = std::min(std::max(anchor_, selectionEnd_) - 1, limit);
}

void ZEdit::SetMaxLength(int32_t length)
{
    if (length == maxLength_)
        return;
    maxLength_ = length;
    // A negative length counts as 0 when the text is cut. The selection ends are not touched,
    // since GetSelectionRange limits them when they are read: ends 2 and 8 over a text cut to 5
    // give 2 to 4.
    if (text_.Length() > std::max(length, 0))
    {
        text_ = text_.Left(std::max(length, 0));
        caret_ = std::min(caret_, text_.Length());
        Relayout();
        Invalidate();
    }
}

void ZEdit::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    if (keyButton_ != nullptr)
        keyButton_->SetVisible(!readOnly);
}

void ZEdit::SetFilter(const ZCharFilter& filter)
{
    if (&filter == filter_)
        return;
    // Only the address is kept, so the filter must outlive the edit, as the shared instances do.
    // Text already present is not checked against the new filter.
    filter_ = &filter;
    if (ZControl* window = GetWindow(); window != nullptr && window->IsOpen())
        Invalidate();
}

void ZEdit::SetMaskChar(char16_t mask)
{
    mask_ = mask;
    Relayout();
    Invalidate();
}

void ZEdit::SetHint(const ZString& hint)
{
    hint_ = hint;
    Invalidate();
}

void ZEdit::SetMultiLine(bool multiLine)
{
    multiLine_ = multiLine;
    Relayout();
}

void ZEdit::SetWrapLines(bool wrap)
{
    if (wrap == wrapLines_)
        return;
    wrapLines_ = wrap;
    Relayout();
    Invalidate();
}

void ZEdit::SetCentreText(bool centre)
{
    centreText_ = centre;
    Invalidate();
}

void ZEdit::CopySettingsTo(ZEdit& other) const
{
    // SetText comes first because it clamps the caret and collapses the selection; the fields
    // written after it then restore the source's caret and selection. The popup keyboard uses this
    // in both directions, to fill its own edit on opening and to bring the result back on closing.
    // The read-only state is not copied.
    other.SetText(text_);
    other.SetFontIndex(GetFontIndex());
    other.caret_ = caret_;
    other.anchor_ = anchor_;
    other.selectionEnd_ = selectionEnd_;
    other.maxLength_ = maxLength_;
    other.filter_ = filter_;
    other.mask_ = mask_;
    other.hint_ = hint_;
    other.preferredRows_ = preferredRows_;
    other.multiLine_ = multiLine_;
    other.SetWrapLines(wrapLines_);
    other.centreText_ = centreText_;
    other.SetMinimumSize(GetMinimumWidth(), GetMinimumHeight());
    other.Relayout();
    other.Invalidate();
}

// ---- Editing ----

void ZEdit::InsertChar(char16_t character)
{
    // Typing replaces the selection: deleting it moves the caret to where it began, and the
    // character goes in there. Nothing here tests the read-only state, the filter or the maximum
    // length, so a caller that wants those rules applies them first, as the Character case does.
    DeleteSelection();
    const int32_t at = std::min(caret_, text_.Length());
    text_.Insert(at, ZString(&character, 1));
    caret_ = at + 1;
    anchor_ = caret_;
    Relayout();
    EnsureCaretVisible();
    Invalidate();
    QueueChange();
}

void ZEdit::DeleteSelection()
{
    if (!HasSelection())
        return;
    int32_t first = 0, last = 0;
    GetSelectionRange(first, last);
    // With "hello" and ends 1 and 4 the range is 1 to 3, three characters go and "ho" remains with
    // the caret at 1. The caret must be set before CollapseSelection, which puts the anchor on it.
    // No change event is queued here; callers do that.
    if (first >= 0 && last >= first)
        text_.Delete(first, last - first + 1);
    caret_ = std::max(first, 0);
    Invalidate();
    CollapseSelection();
    Relayout();
}

void ZEdit::CopyToClipboard()
{
    if (!HasSelection())
        return;
    int32_t first = 0, last = 0;
    GetSelectionRange(first, last);
    if (last < first)
        return;
    try
    {
        ZClipboard::SetText(GetText().Mid(first, last - first + 1));
    }
    catch (const ZException& e)
    {
        ShowWarningMessage(e.GetMessage());
    }
}

void ZEdit::PasteFromClipboard()
{
    ZString pasted;
    try
    {
        // The clipboard is read before anything is deleted, so a failed read shows a warning and
        // leaves text and selection as they were.
        pasted = ZClipboard::GetText();
    }
    catch (const ZException& e)
    {
        ShowWarningMessage(e.GetMessage());
        return;
    }
    if (pasted.Length() > kMaxPasteLength)
        pasted = pasted.Left(kMaxPasteLength);
    // The selection goes first so that its room counts: with a maximum of 10, 7 characters and 2
    // of them selected, 5 remain and up to 5 pasted ones fit.
    DeleteSelection();
    if (text_.Length() >= maxLength_)
        return;
    // Line breaks become spaces before the filter runs, so a filter that refuses spaces, such as
    // the integer one, removes them as well. A multi-line edit skips this step and keeps its
    // breaks if the filter allows them.
    if (!multiLine_)
        FlattenLineBreaks(pasted);
    struct Allowed : ZCharPredicate
    {
        explicit Allowed(const ZCharFilter& f) : filter(f) {}
        bool Keep(const char16_t& c) const override { return filter.IsAllowed(c); }
        const ZCharFilter& filter;
    };
    pasted.KeepIf(Allowed(*filter_));
    if (pasted.Length() > maxLength_ - text_.Length())
        pasted = pasted.Left(maxLength_ - text_.Length());
    const int32_t at = std::min(caret_, text_.Length());
    // The insertion comes before the caret move, because SetCursorPos would otherwise clamp to the
    // old, shorter text.
    text_.Insert(at, pasted);
    SetCursorPos(at + pasted.Length());
    anchor_ = caret_;
    Relayout();
    EnsureCaretVisible();
    Invalidate();
    QueueChange();
}

void ZEdit::FlattenLineBreaks(ZString& text)
{
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] <= u' ')
            text.ReplaceRange(i, 1, ZString(u" ", 1));
}

// ---- Input ----

void ZEdit::RestartCaret()
{
    // Showing the caret and starting the timer anew keeps it visible for a full interval after a
    // click or on gaining focus, instead of blinking off at once.
    caretShown_ = true;
    caretTimer_.Start(kCaretIntervalMs);
}

void ZEdit::CollapseSelection()
{
    if (HasSelection())
        Invalidate();
    // An end of -1 marks "no selection". The anchor is placed on the caret so that a following
    // Shift move or Shift click extends from there; call this after the caret has its final
    // position.
    selectionEnd_ = -1;
    anchor_ = caret_;
}

void ZEdit::FinishMove(int32_t caret, bool extend)
{
    // Common end of the caret keys. When extending, the end follows the caret and the anchor
    // stays: from caret 3 without a selection, Shift+Right gives anchor 3 and end 4, which selects
    // character 3.
    SetCursorPos(caret);
    if (extend)
    {
        if (selectionEnd_ != caret_)
        {
            selectionEnd_ = caret_;
            Invalidate();
        }
    }
    else
        CollapseSelection();
    EnsureCaretVisible();
}

void ZEdit::EditingTail()
{
    // Common end of Backspace and Delete. The caret must already be in its final place, since the
    // collapse copies it to the anchor, and the layout must be renewed before the caret can be
    // scrolled into view.
    CollapseSelection();
    Relayout();
    EnsureCaretVisible();
    Invalidate();
    QueueChange();
}

void ZEdit::SelectWordAt(int32_t position)
{
    SetCursorPos(position);
    // Grows to both sides from the caret while the neighbours are word characters. In "foo bar",
    // position 5 gives 4 to 7, that is "bar"; position 3, between "foo" and the space, gives 0 to
    // 3. The caret stays where the click put it, and a place with no word character on either side
    // selects nothing.
    int32_t a = caret_, e = caret_;
    while (a > 0 && IsWordChar(text_[a - 1]))
        --a;
    while (e < text_.Length() && IsWordChar(text_[e]))
        ++e;
    anchor_ = a;
    selectionEnd_ = e;
    EnsureCaretVisible();
    Invalidate();
}

bool ZEdit::OnInputEvent(const ZInputEvent& event)
{
    // Mouse positions and line keys read the laid-out lines, so these must match the text before
    // any event is handled.
    EnsureLayout();
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
        if (event.button == ZMouseButton::Left)
        {
            leftPressed_ = true;
            RestartCaret();
            SetCursorPos(std::max(0, PositionFromPoint(event.x, event.y)));
            if ((event.modifiers & kModifierShift) != 0)
            {
                if (selectionEnd_ != caret_)
                    Invalidate();
                selectionEnd_ = caret_;
            }
            else
                CollapseSelection();
            EnsureCaretVisible();
            return true;
        }
        if (event.button == ZMouseButton::Right)
            return true;
        return ZControl::OnInputEvent(event);
    case ZInputKind::MouseMove:
        // A drag needs both the press seen here and the left button still down in this event. If
        // the release went elsewhere, the next move clears the flag and the selection stops
        // following the mouse.
        if (leftPressed_ && (event.modifiers & kModifierLeft) != 0)
        {
            SetCursorPos(std::max(0, PositionFromPoint(event.x, event.y)));
            if (selectionEnd_ != caret_)
            {
                selectionEnd_ = caret_;
                Invalidate();
            }
            EnsureCaretVisible();
            return true;
        }
        leftPressed_ = false;
        return ZControl::OnInputEvent(event);
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Left)
        {
            leftPressed_ = false;
            return true;
        }
        if (event.button == ZMouseButton::Right)
        {
            ShowContextMenu();
            return true;
        }
        return ZControl::OnInputEvent(event);
    case ZInputKind::DoubleClick:
        if (event.button == ZMouseButton::Left)
        {
            SelectWordAt(std::max(0, PositionFromPoint(event.x, event.y)));
            return true;
        }
        return ZControl::OnInputEvent(event);
    case ZInputKind::Wheel:
        // A plain wheel turn over a multi-line edit is handed to the vertical bar, with the
        // position shifted into the bar's own coordinates. With Ctrl, Alt or Shift held it goes to
        // the base class.
        if (multiLine_ && (event.modifiers & kEditKeyModifiers) == 0 && vBar_ != nullptr)
        {
            ZInputEvent forwarded = event;
            forwarded.x -= vBar_->GetX();
            forwarded.y -= vBar_->GetY();
            return vBar_->OnInputEvent(forwarded);
        }
        return ZControl::OnInputEvent(event);
    case ZInputKind::KeyDown:
        return OnKeyDown(event);
    case ZInputKind::KeyUp:
        return OnKeyUp(event);
    case ZInputKind::Character:
        // Codes below 32 are dropped because Enter and Ctrl+Tab insert their characters on the key
        // press; letting them through would insert them without those checks. A refused character
        // still counts as handled.
        if (!readOnly_ && event.character >= 32 && text_.Length() < maxLength_ && filter_->IsAllowed(event.character))
            InsertChar(event.character);
        return true;
    case ZInputKind::FocusGained:
        RestartCaret();
        Invalidate();
        return ZControl::OnInputEvent(event);
    case ZInputKind::FocusLost:
        caretShown_ = false;
        leftPressed_ = false;
        Invalidate();
        caretTimer_.Stop();
        return ZControl::OnInputEvent(event);
    default:
        return ZControl::OnInputEvent(event);
    }
}

int32_t ZEdit::SameXInLine(int32_t targetLine) const
{
    const int32_t line = GetCaretLine();
    if (line < 0 || targetLine < 0 || targetLine >= int32_t(lines_.size()))
        return caret_;
    // Finds the position in the target line that lies nearest under the caret's x without passing
    // it, by counting the characters that fit in that width. The x is taken from the caret's
    // present place on each move, not remembered from an earlier line. Without a caret line or a
    // valid target the caret stays.
    return lines_[size_t(targetLine)].start + CountFittingInLine(targetLine, CaretX(line));
}

bool ZEdit::OnKeyDown(const ZInputEvent& event)
{
    const bool ctrl = (event.modifiers & kModifierCtrl) != 0;
    const bool shift = (event.modifiers & kModifierShift) != 0;
    const int32_t length = text_.Length();
    const int32_t line = GetCaretLine();
    const int32_t lastLine = int32_t(lines_.size()) - 1;
    switch (event.virtualKey)
    {
    case kVirtualKeyBackspace:
        if (readOnly_)
            return ZControl::OnInputEvent(event);
        if (HasSelection())
            DeleteSelection();
        else if (caret_ > 0)
        {
            // The caret is limited to the text first, then stepped back, so it already stands on
            // the character that goes.
            caret_ = std::min(caret_, length) - 1;
            text_.Delete(caret_, 1);
        }
        EditingTail();
        return true;
    case kVirtualKeyTab:
        if (!readOnly_ && ctrl)
        {
            InsertChar(u'\t');
            return true;
        }
        return ZControl::OnInputEvent(event);
    case kVirtualKeyReturn:
        if (readOnly_)
            return ZControl::OnInputEvent(event);
        if (multiLine_)
        {
            InsertChar(u'\n');
            return true;
        }
        // In a single-line edit Enter queues the event in any case, but the key counts as handled
        // only if someone listens; otherwise the base class gets it too.
        enterEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
        return enterEvent_.HasListeners() || ZControl::OnInputEvent(event);
    case kVirtualKeyEscape:
        return ZControl::OnInputEvent(event);
    case kVirtualKeyPageUp:
    case kVirtualKeyPageDown:
    case kVirtualKeyUp:
    case kVirtualKeyDown:
    {
        if (!multiLine_)
            return ZControl::OnInputEvent(event);
        const bool up = event.virtualKey == kVirtualKeyPageUp || event.virtualKey == kVirtualKeyUp;
        // On the first or last line the key is consumed without moving the caret.
        if (line < 0 || (up && line == 0) || (!up && line >= lastLine))
            return true;
        const int32_t distance =
            event.virtualKey == kVirtualKeyPageUp || event.virtualKey == kVirtualKeyPageDown ? visibleLines_ : 1;
        const int32_t target = up ? std::max(line - distance, 0) : std::min(lastLine, line + distance);
        FinishMove(SameXInLine(target), shift);
        return true;
    }
    case kVirtualKeyEnd:
    {
        int32_t to = length;
        if (multiLine_ && line >= 0)
            to = lines_[size_t(line)].start + lines_[size_t(line)].length;
        FinishMove(to, shift);
        return true;
    }
    case kVirtualKeyHome:
        FinishMove(multiLine_ && line >= 0 ? lines_[size_t(line)].start : 0, shift);
        return true;
    case kVirtualKeyLeft:
    {
        // Ctrl runs back to the start of a stretch without spaces or control characters: in "ab
        // cd" from 5 it goes to 3, and from 3 to 0. Without Shift an existing selection wins over
        // both, and the caret goes to its left end.
        int32_t to = std::min(caret_, length) - 1;
        if (ctrl)
            while (to > 0 && text_[to - 1] > u' ')
                --to;
        to = std::max(to, 0);
        if (!shift && HasSelection())
            to = std::min(anchor_, selectionEnd_);
        FinishMove(to, shift);
        return true;
    }
    case kVirtualKeyRight:
    {
        // The mirror of Left, except that Ctrl stops at the end of a stretch: in "ab cd" from 0 it
        // goes to 2, then to 5. A selection end of INT32_MAX is harmless here, as SetCursorPos
        // clamps it to the length.
        int32_t to = std::min(caret_ + 1, length);
        if (ctrl)
            while (to < length && text_[to] > u' ')
                ++to;
        if (!shift && HasSelection())
            to = std::max(anchor_, selectionEnd_);
        FinishMove(to, shift);
        return true;
    }
    case kVirtualKeyDelete:
        if (readOnly_)
            return ZControl::OnInputEvent(event);
        if (HasSelection())
            DeleteSelection();
        else if (caret_ < length)
            text_.Delete(caret_, 1);
        EditingTail();
        return true;
    case 'A':
        if (ctrl)
        {
            anchor_ = 0;
            caret_ = length;
            selectionEnd_ = caret_;
            EnsureCaretVisible();
            Invalidate();
        }
        return true;
    case 'C':
        if (ctrl)
            CopyToClipboard();
        return true;
    case 'V':
        if (ctrl && !readOnly_)
            PasteFromClipboard();
        return true;
    default:
        // An editable edit consumes every other key press, since the text itself arrives as a
        // separate Character event; a read-only one passes the key on.
        return readOnly_ ? ZControl::OnInputEvent(event) : true;
    }
}

bool ZEdit::OnKeyUp(const ZInputEvent& event)
{
    if (readOnly_)
        return ZControl::OnInputEvent(event);
    // Releases are routed much like their presses, so that a parent does not see the release of a
    // key whose press was consumed here, for instance Enter when the enter event has listeners.
    switch (event.virtualKey)
    {
    case kVirtualKeyReturn:
        return multiLine_ || enterEvent_.HasListeners() || ZControl::OnInputEvent(event);
    case kVirtualKeyEscape:
        return ZControl::OnInputEvent(event);
    case kVirtualKeyUp:
    case kVirtualKeyDown:
        return multiLine_ || ZControl::OnInputEvent(event);
    case kVirtualKeyF1:
        if (ZControlHelpHandler help = GetControlHelpHandler())
            help(*this);
        return true;
    default:
        return true;
    }
}

ZCursorKind ZEdit::GetCursorAt(ZPoint point) const
{
    const ZRect text = GetTextRect(GetClientRect());
    if (point.x >= text.left && point.x <= text.right && point.y >= text.top && point.y <= text.bottom)
        return ZCursorKind::Text;
    return ZControl::GetCursorAt(point);
}

void ZEdit::OnCaretTimer()
{
    caretShown_ = !caretShown_;
    Invalidate();
    // The blink shows at once, not at the next tick.
    ZControl* window = GetWindow();
    if (window != nullptr && window->IsOpen() && window->HasNativeWindow())
        window->RepaintNow();
}

void ZEdit::OnScrollBarChanged(ZEvent24::PayloadType*)
{
    // The bars hold the scroll position and these fields copy it for painting. Scrolling changes
    // no line, so a repaint is enough.
    firstLine_ = vBar_->GetPosition();
    offset_ = hBar_->GetPosition();
    Invalidate();
}

// ---- Context menu ----

void ZEdit::ShowContextMenu()
{
    // The old menu is destroyed before the new one is built, as make_unique alone would have both
    // alive for a moment. The new one is a member because it is shown asynchronously and must live
    // on after this method returns.
    contextMenu_.reset();
    contextMenu_ = std::make_unique<ZPopupMenu>(this, GetName() + ZString("Menu"));
    const auto add = [this](const char* caption, int32_t icon, uint64_t value, bool enabled)
    {
        ZMenuItem& item = contextMenu_->AddItem(ZString(caption), ZString(), icon, value);
        // The first state doubles as the enabled flag: OnContextMenuChosen ignores an item whose
        // state is 0.
        item.SetFirstState(enabled ? 1 : 0);
    };
    add("Copy", kIconClipboardCopy, kMenuCopy, HasSelection());
    if (!readOnly_)
    {
        add("Paste", kIconClipboardPaste, kMenuPaste, true);
        add("Cut", kIconDelete, kMenuCut, HasSelection());
        add("Clear", kIconEraser, kMenuClear, !text_.IsEmpty());
    }
    add("Select all", kIconSelector, kMenuSelectAll, true);
    contextMenu_->GetChoiceEvent().Connect(this, &ZEdit::OnContextMenuChosen);
    contextMenu_->MeasureRows();
    if (ZWindows* root = ZWindows::Get(); root != nullptr && root->GetWindowSystem() != nullptr)
        contextMenu_->ClampToWorkArea(root->GetWindowSystem()->GetCursorScreenPos());
    contextMenu_->ShowModalAsync();
}

void ZEdit::OnContextMenuChosen(ZEvent40::PayloadType* payload)
{
    if (payload == nullptr)
        return;
    const ZMenuItem* item =
        contextMenu_ != nullptr ? contextMenu_->GetItems().ItemAt(int32_t(payload->words[0])) : nullptr;
    if (item == nullptr || item->GetFirstState() == 0)
        return;
    switch (item->GetValue())
    {
    case kMenuCopy:
        CopyToClipboard();
        break;
    case kMenuPaste:
        PasteFromClipboard();
        break;
    case kMenuCut:
        // The copy must precede the deletion, which removes the text it reads. DeleteSelection
        // queues no change event, so it is queued here.
        CopyToClipboard();
        DeleteSelection();
        CollapseSelection();
        Invalidate();
        QueueChange();
        break;
    case kMenuClear:
        SetText(ZString());
        Invalidate();
        QueueChange();
        break;
    case kMenuSelectAll:
        // An end of INT32_MAX covers the whole text whatever its length, as GetSelectionRange
        // limits it: 5 characters give 0 to 4. Unlike Ctrl+A, this leaves the caret where it is.
        if (anchor_ != 0 || selectionEnd_ != INT32_MAX)
        {
            anchor_ = 0;
            selectionEnd_ = INT32_MAX;
        }
        Invalidate();
        break;
    default:
        break;
    }
}

// ---- Keyboard popup ----

ZOnScreenKeyboard* ZEdit::CreateKeyboard(ZControl& parent)
{
    // This keyboard is a child of the given parent and types straight into this edit, without the
    // second edit that ShowKeyboardPopup uses.
    auto* keyboard = new ZOnScreenKeyboard(&parent, ZString("Keyboard"), filter_, multiLine_);
    keyboard->SetTarget(this);
    return keyboard;
}

void ZEdit::ShowKeyboardPopup()
{
    // Destroying the old popup also ends its edit, so the plain pointer to it is cleared at once.
    keyboard_.reset();
    keyboardEdit_ = nullptr;
    keyboard_ = std::make_unique<ZOnScreenKeyboard>(nullptr, ZString("Keyboard"), filter_, multiLine_);
    ZOnScreenKeyboard& keyboard = *keyboard_;
    keyboard.SetControlType(ZControlType::Window);
    // Made without a keyboard button, so the popup cannot open a further popup from its own edit.
    keyboardEdit_ = new ZEdit(&keyboard, ZString("Edit"), text_, false);
    CopySettingsTo(*keyboardEdit_);
    keyboardEdit_->GetCell().stretchY = multiLine_ ? 100 : 0;
    keyboard.GetUpperArea().Add(*keyboardEdit_);
    keyboard.SetTarget(keyboardEdit_);
    ZButton* close = ZButton::ZButtonOfKind(&keyboard, ZString("Close"), 2);
    close->SetTabStop(false);
    keyboard.GetLowerArea().Add(*close);
    keyboard.SetRoot(GetRoot() != nullptr ? GetRoot() : ZWindows::Get());
    keyboard.MakeWindow(this, ZString("Keyboard"), ZPoint{-1, -1}, 0, 0, ZNativeWindowOptions{});
    keyboard.Open();
    keyboard.PlacePopupNear(*this, false);
    keyboard.GetClosedEvent().Connect(this, &ZEdit::OnKeyboardClosed);
    keyboardEdit_->SetFocus();
    keyboard.ShowModalAsync();
}

void ZEdit::OnKeyboardClosed(ZEvent24::PayloadType*)
{
    // Copying the settings back sets the text silently, so the change event is queued here. The
    // enter event follows, so listeners treat closing the keyboard like pressing Enter, even if
    // the text stayed the same.
    if (keyboardEdit_ != nullptr)
        keyboardEdit_->CopySettingsTo(*this);
    QueueChange();
    enterEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
}

// ---- Description and state ----

void ZEdit::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    if (const ZVariant* v = node.FindAttribute("wraplines"))
        SetWrapLines(v->ToBool());
    if (const ZVariant* v = node.FindAttribute("readonly"))
        SetReadOnly(v->ToBool());
    if (const ZVariant* v = node.FindAttribute("multiline"))
        SetMultiLine(v->ToBool());
    if (const ZVariant* v = node.FindAttribute("centertext"))
        SetCentreText(v->ToBool());
    if (const ZVariant* v = node.FindAttribute("maxlength"))
        SetMaxLength(v->ToInt32());
    // The text must be set before the caret and the selection: SetCursorPos clamps to the text's
    // length, and SetText would collapse a selection set earlier. Absent attributes leave the
    // present settings alone.
    if (const ZVariant* v = node.FindAttribute("text"))
        SetText(v->ToString());
    if (const ZVariant* v = node.FindAttribute("cursorpos"))
        SetCursorPos(v->ToInt32());
    if (const ZVariant* v = node.FindAttribute("showchar"))
    {
        const ZString shown = v->ToString();
        if (!shown.IsEmpty())
            SetMaskChar(shown[0]);
    }
    const ZVariant* start = node.FindAttribute("selectionstart");
    const ZVariant* end = node.FindAttribute("selectionend");
    if (start != nullptr || end != nullptr)
        SetSelection(start != nullptr ? start->ToInt32() : anchor_, end != nullptr ? end->ToInt32() : selectionEnd_);
    if (const ZVariant* v = node.FindAttribute("filter"))
    {
        const ZString kind = v->ToString();
        // Any other word, including a misspelt one, allows every character.
        SetFilter(kind == ZString("int")     ? ZCharFilter::Integer()
                  : kind == ZString("float") ? ZCharFilter::Float()
                                             : ZCharFilter::AnyCharacter());
    }
}

void ZEdit::GetPreferredSize(int32_t&, int32_t& heightPx)
{
    // Only the height is set, for example 3 rows of 16 pixels give 48; the width stays as the
    // caller passed it, and without a font so does the height.
    if (const ZFont* font = FindFont())
        heightPx = preferredRows_ * font->GetFace()->GetLineHeight();
}

bool ZEdit::StoreWindowState(ZXMLNode& node)
{
    ZControl::StoreWindowState(node);
    node.SetAttribute(ZXMLKey("text"), ZVariant(text_));
    return true;
}

void ZEdit::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    if (const ZVariant* v = node.FindAttribute("text"))
        text_ = v->ToString().Owned();
    // The saved text may be shorter than the present one, so the caret is limited before listeners
    // run. The payload is a local variable and must not be kept by them.
    caret_ = std::min(caret_, text_.Length());
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    stateLoadedEvent_.ExecuteImmediately(&payload);
}

void ZEdit::StoreHelp(ZXMLNode& node) const
{
    ZControl::StoreHelp(node);
    StoreHelpTitle(node, "Edit",
                   "Edit control provides a standard way to specify any kind of text or numeric string. It can have a "
                   "limited length or a limited set of allowed characters.");
    // These lines describe the keys handled in OnKeyDown, so a change there needs one here.
    StoreHelpItems(
        node,
        {"<control>Shift+arrows/Home/End</control> modifies selection.",
         "<control>Ctrl+C</control> copies the selected text to the system clipboard.",
         "<control>Ctrl+V</control> pastes text from the system clipboard replacing the selected text or inserting "
         "it at the current cursor position.",
         "<control>Ctrl+A</control> selects the whole text.",
         "<control>Ctrl+Tab</control> inserts a tabulation character. This combination is provided because the Tab "
         "key alone moves the keyboard focus to the next control."});
}
