#pragma once
// ZEdit: the text field, one line or many. A caret and a selection moved by mouse and keys (Shift extends, Ctrl
// moves by words), typing filtered by a character filter up to a maximum length, the X11 CLIPBOARD through
// ZClipboard (Ctrl+C, Ctrl+V, the context menu's Copy, Paste, Cut, Clear, Select all), a mask character for hidden
// input, a hint while empty, and an on-screen keyboard behind its "Key" button. A multi-line edit wraps its lines
// (or scrolls sideways) and scrolls with its two bars; a single-line edit scrolls to keep the caret in view.
// User edits queue the change event for the next tick; Enter in a single line queues the Enter event; text set
// from code is silent. Layout, hit testing and painting are in ZEditLayout.cpp. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/window/ZTimer.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

class ZButton;
class ZCharFilter;
class ZFont;
class ZOnScreenKeyboard;
class ZPopupMenu;
class ZScrollBar;

class ZEdit : public ZControl
{
public:
    // One line of a multi-line edit: its first character and its length without a line feed.
    struct Line
    {
        int32_t start = 0;
        int32_t length = 0;
    };
    // The caret blinks at this period while the edit has the focus.
    static constexpr int32_t kCaretIntervalMs = 200;
    // A paste keeps at most this many characters.
    static constexpr int32_t kMaxPasteLength = 65536;
    // Context menu values.
    static constexpr uint64_t kMenuCopy = 0, kMenuPaste = 1, kMenuCut = 2, kMenuClear = 3, kMenuSelectAll = 4;

    ZEdit(ZControl* parent, const ZString& name, const ZString& text, bool withKeyboardButton);
    ~ZEdit() override;

    // ---- Text and settings ----
    const ZString& GetText() const { return text_; }
    // Silent: no event, neither filter nor maximum length; collapses the selection.
    void SetText(const ZString& text);
    int32_t GetCursorPos() const { return caret_; }
    // Clamped into 0 .. length; the selection stays.
    void SetCursorPos(int32_t position);
    int32_t GetSelectionAnchor() const { return anchor_; }
    // -1: no selection.
    int32_t GetSelectionEnd() const { return selectionEnd_; }
    void SetSelection(int32_t anchor, int32_t end);
    bool HasSelection() const { return selectionEnd_ >= 0; }
    // The selected characters as an inclusive pair, each at most length - 1.
    void GetSelectionRange(int32_t& first, int32_t& last) const;
    int32_t GetMaxLength() const { return maxLength_; }
    // Cuts a longer text.
    void SetMaxLength(int32_t length);
    bool IsReadOnly() const { return readOnly_; }
    // The keyboard button shows only while editable.
    void SetReadOnly(bool readOnly);
    const ZCharFilter& GetFilter() const { return *filter_; }
    void SetFilter(const ZCharFilter& filter);
    char16_t GetMaskChar() const { return mask_; }
    void SetMaskChar(char16_t mask);
    const ZString& GetHint() const { return hint_; }
    void SetHint(const ZString& hint);
    int32_t GetPreferredRows() const { return preferredRows_; }
    void SetPreferredRows(int32_t rows) { preferredRows_ = rows; }
    bool IsMultiLine() const { return multiLine_; }
    void SetMultiLine(bool multiLine);
    bool WrapsLines() const { return wrapLines_; }
    void SetWrapLines(bool wrap);
    bool CentresText() const { return centreText_; }
    void SetCentreText(bool centre);
    int32_t GetColorIndex() const { return colorIndex_; }
    void SetColorIndex(int32_t index) { colorIndex_ = index; }
    // Text, caret, selection, limits, filter, mask, hint, rows, line modes and the minimum size into other.
    void CopySettingsTo(ZEdit& other) const;

    // ---- Editing ----
    // Replaces the selection by the character at the caret (no filter, no maximum); queues the change event.
    void InsertChar(char16_t character);
    void DeleteSelection();
    void CopyToClipboard();
    void PasteFromClipboard();
    // Every character of code 32 or less becomes a blank.
    static void FlattenLineBreaks(ZString& text);

    // ---- Events ----
    // {dispatcher, edit, 0}: queued by Enter in an editable single line and when the keyboard closes.
    ZEvent24& GetEnterEvent() { return enterEvent_; }
    // {dispatcher, edit, 0}: run at once when a stored state was loaded.
    ZEvent24& GetStateLoadedEvent() { return stateLoadedEvent_; }

    // ---- Keyboard popup ----
    void ShowKeyboardPopup();
    // A keyboard under parent typing into this edit (dialogs that embed one).
    ZOnScreenKeyboard* CreateKeyboard(ZControl& parent);
    ZOnScreenKeyboard* GetKeyboardWindow() const { return keyboard_.get(); }
    ZButton* GetKeyboardButton() const { return keyButton_; }
    ZPopupMenu* GetContextMenu() const { return contextMenu_.get(); }

    // ---- ZControl ----
    void LoadFromXML(const ZXMLNode& node) override;
    // Height: the preferred rows of the edit's font's lines; the width as given.
    // A multi-line edit grows both ways, a single line along its length.
    uint8_t GetResizableAxes() const override
    {
        return multiLine_ ? ZResizableAxes::kBoth : ZResizableAxes::kHorizontal;
    }
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    void StoreHelp(ZXMLNode& node) const override;
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

    // ---- Layout (ZEditLayout.cpp) ----
    // The text area inside the control's rectangle: inside the element's borders, beside the scroll bars and the
    // keyboard button.
    virtual ZRect GetTextRect(const ZRect& rect) const;
    // Rebuilds the line table, the visible line count and the scroll bars.
    void Relayout();
    // The line of the caret (a caret at a soft break belongs to the upper line); -1 without lines.
    int32_t GetCaretLine() const;
    void UpdateScrollBars();
    void EnsureCaretVisible();
    // The caret position for a point in the control's coordinates.
    int32_t PositionFromPoint(int32_t x, int32_t y) const;
    // The text as shown: every character the mask character in a masked single line.
    ZString GetDisplayText() const;
    const std::vector<Line>& GetLines() const { return lines_; }
    int32_t GetFirstVisibleLine() const { return firstLine_; }
    int32_t GetVisibleLines() const { return visibleLines_; }
    // Single line: the first character shown; multi-line: the horizontal scroll in pixels.
    int32_t GetHorizontalOffset() const { return offset_; }
    bool IsCaretShown() const { return caretShown_; }
    ZScrollBar* GetVerticalBar() const { return vBar_; }
    ZScrollBar* GetHorizontalBar() const { return hBar_; }
    // The font the edit measures with (null without a style that has one).
    const ZFont* FindFont() const;

private:
    class CaretTimer : public ZTimer
    {
    public:
        explicit CaretTimer(ZEdit& edit) : edit_(edit) {}
        void OnTimer() override { edit_.OnCaretTimer(); }

    private:
        ZEdit& edit_;
    };

    void OnCaretTimer();
    void OnScrollBarChanged(ZEvent24::PayloadType*);
    void OnKeyButtonClicked(ZEvent32::PayloadType*) { ShowKeyboardPopup(); }
    void OnKeyboardClosed(ZEvent24::PayloadType*);
    void OnContextMenuChosen(ZEvent40::PayloadType* payload);
    void ShowContextMenu();
    bool OnKeyDown(const ZInputEvent& event);
    bool OnKeyUp(const ZInputEvent& event);
    // The keys' endings: extend (Shift) or collapse the selection, then keep the caret in view.
    void FinishMove(int32_t caret, bool extend);
    void CollapseSelection();
    void EditingTail();
    // The caret in the line at the caret's horizontal position; line -1: nothing.
    int32_t SameXInLine(int32_t targetLine) const;
    // The width of the line's text before the caret, and how many of the line's first characters fit in a width.
    int32_t CaretX(int32_t line) const;
    int32_t CountFittingInLine(int32_t line, int32_t widthPx) const;
    void SelectWordAt(int32_t position);
    // Relayout when the size changed since the last one (paint and input see the current size).
    void EnsureLayout() const;
    void RestartCaret();

    std::vector<Line> lines_;
    int32_t caret_ = 0;
    mutable int32_t offset_ = 0;
    int32_t firstLine_ = 0;
    int32_t visibleLines_ = 1;
    int32_t widestLine_ = 0;
    bool caretShown_ = false;
    ZString text_;
    int32_t anchor_ = 0;
    int32_t selectionEnd_ = -1;
    ZScrollBar* vBar_ = nullptr;
    ZScrollBar* hBar_ = nullptr;
    int32_t maxLength_ = INT32_MAX;
    const ZCharFilter* filter_ = nullptr;
    char16_t mask_ = 0;
    ZString hint_;
    int32_t preferredRows_ = 1;
    ZAlphaMask keyGlyph_;
    ZButton* keyButton_ = nullptr;
    int32_t colorIndex_ = 0;
    bool wrapLines_ = true;
    bool readOnly_ = false;
    bool multiLine_ = false;
    bool centreText_ = false;
    bool leftPressed_ = false;
    // The width of the whole display text of a single line, measured at each relayout.
    int32_t singleLineWidth_ = 0;
    // The size of the last layout.
    mutable int32_t layoutWidth_ = -1, layoutHeight_ = -1;
    std::unique_ptr<ZPopupMenu> contextMenu_;
    std::unique_ptr<ZOnScreenKeyboard> keyboard_;
    ZEdit* keyboardEdit_ = nullptr;
    CaretTimer caretTimer_{*this};
    // Declared last: destroyed first.
    ZEvent24 enterEvent_;
    ZEvent24 stateLoadedEvent_;
};
