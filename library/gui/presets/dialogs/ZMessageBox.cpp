/*
 * Builds a modal window over the caller's window, puts a measured message above a row of buttons,
 * runs it and turns the modal value that ended the run into the caller's answer. The box functions
 * share one sequence: construct the box on the stack, give its blank buttons captions and results,
 * then run it through RunModalWindow. Buttons must be set before the run, since an unset one shows
 * no text and ends the run with 1. The long-text viewer shares the styling and the run but wraps a
 * ZInformationWindow, whose ready-made buttons it looks up by name.
 */
#include "library/gui/presets/dialogs/ZMessageBox.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/views/ZInformationWindow.h"
#include "library/gui/controls/views/ZScroller.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace
{
// The skinned editor paints without a style: its boxes take the one it makes for its own windows.
ZStyle* StyleOf(const ZControl* window) { return ZCustomEditorWindow::StyleForWindowsOver(window); }

ZCaption TextCaption(const char* text) { return ZCaption(ZString(text), kMessageFlags); }

// Returns one of its two arguments by reference. The fallbacks passed below are temporaries, so
// the result must be used within the calling expression and not kept.
const ZString& TitleOr(const ZString& title, const ZString& fallback) { return title.IsEmpty() ? fallback : title; }
}  // namespace

ZMessageBox::ZMessageBox(ZControl& parent, const ZString& title, ZCaption message, int32_t buttonCount,
                         int32_t defaultIndex)
    : ZControl(nullptr, ZString())
{
    // The base class got no parent, so the root is set by hand: the parent's, or the process's own
    // when the parent has none.
    SetRoot(parent.GetRoot() != nullptr ? parent.GetRoot() : ZWindows::Get());
    ZControl* owner = parent.GetWindow();
    MakeWindow(owner, title, ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
    PaintWindowWith(*this, StyleOf(owner));
    ZStyle* style = StyleOf(this);
    // No close, maximise, minimise or collapse control: the box ends through its buttons (or Escape).
    GetLook().captionOptions = 0;
    // Boxes are sized by their own message, so neither position nor size is carried from one to
    // the next.
    GetWindowStateOptions().autoSaveState = false;
    GetWindowStateOptions().saveWindowPos = GetWindowStateOptions().saveWindowSize = false;
    SetResizable(false, false);
    SetCentreOnOpen(true);

    // The message wraps at the box width: its own width up to 800 scaled pixels.
    message.MakeUnique();
    // Made unique before the edits, so that a caption sharing its data with the caller's does not
    // change the caller's.
    message.Edit().contentAlignment = 0;
    // Only the exact default flags are replaced, which drops SingleLine so that the text can wrap.
    // A caller's own combination of flags stays as given.
    if (message.Data().textFlags == kMessageFlags)
        message.Edit().textFlags = ZTextFlags::VerticalCentre;
    // Text can only be measured through a drawer, and the box has not painted yet. A 1 by 1 bitmap
    // is enough, as nothing drawn on it is used.
    ZBitmap target;
    target.SetSize(1, 1);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(style, this);
    int32_t naturalWidth = 0, naturalHeight = 0;
    message.MeasureText(drawer, naturalWidth, naturalHeight);
    const int32_t limit = style != nullptr ? style->ScaleSize(kMaxMessageWidthPx) : kMaxMessageWidthPx;
    // With a limit of 800, a natural width of 90 gives 150, 500 stays 500 and 2000 gives 800. The
    // lower bound is applied last and is not scaled.
    const int32_t width = std::max(kMinMessageWidthPx, std::min(naturalWidth, limit));
    int32_t widest = 0;
    const int32_t height = std::max(naturalHeight, message.GetHeightForWidth(drawer, width, widest));

    auto& row = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    message_ = new ZStaticControl(this, ZString("Info"), message, true);
    message_->GetCell().stretchX = message_->GetCell().stretchY = 100;
    message_->GetCell().borderX = message_->GetCell().borderY = 10;
    // The box's width is the one measured here, not the message's single line.
    message_->SetMeasureFlags(0);
    message_->SetMinimumSize(width, height);
    AddLayout<ZOverlayLayout>(false).Add(*message_);

    // At least one button is made even for a count of 0, so the box can be answered; 12 gives 8,
    // the size of buttons_.
    count_ = std::clamp(buttonCount, 1, kMaxButtons);
    for (int32_t i = 0; i < count_; ++i)
    {
        auto* button = new ZButton(this, ZString("Button") + ZString::FromInteger(i));
        button->SetModalValue(1);
        button->SetMinimumSize(0, 24);
        buttons_[size_t(i)] = button;
        row.Add(*button);
    }
    // Tested against the clamped count, not the argument. An index of -1 leaves default_ null, and
    // ExecuteModal then moves no focus.
    if (defaultIndex >= 0 && defaultIndex < count_)
    {
        default_ = buttons_[size_t(defaultIndex)];
        default_->RegisterAsWindowButton();
    }
}

int32_t ZMessageBox::ExecuteModal()
{
    // Done here and not in the constructor, because FocusBeforeShow marks the window visible and
    // the box has to stay hidden until it runs.
    if (default_ != nullptr)
        FocusBeforeShow(*this, *default_);
    return ZControl::ExecuteModal();
}

ZButton* ZMessageBox::GetButton(int32_t index) const
{
    return index >= 0 && index < count_ ? buttons_[size_t(index)] : nullptr;
}

void ZMessageBox::SetButton(int32_t index, const ZCaption& caption, int32_t modalValue)
{
    if (ZButton* button = GetButton(index))
    {
        button->SetCaption(caption);
        button->SetModalValue(modalValue);
    }
}

void FocusBeforeShow(ZControl& window, ZControl& control)
{
    // A hidden window's controls take no focus: the window counts as shown from here, and Show keeps the focus.
    if (window.IsWindowControl() && !window.IsVisible())
        window.SetVisible(true);
    control.SetFocus();
}

int32_t RunModalWindow(ZControl& window)
{
    const ZModalCursorScope cursor;
    return window.ExecuteModal();
}

void ShowErrorBox(ZControl& parent, ZCaption message, const ZString& title)
{
    ZMessageBox box(parent, TitleOr(title, ZString("Error")), std::move(message), 1, 0);
    box.SetButton(0, ZCaption::ZCaptionFromTextAndIcon(ZString("Close"), 26, ZIconPosition::Left), 1);
    RunModalWindow(box);
}

void ShowInformationBox(ZControl& parent, ZCaption message, const ZString& title)
{
    ZMessageBox box(parent, TitleOr(title, ZString("Information")), std::move(message), 1, 0);
    box.SetButton(0, TextCaption("Close"), 1);
    RunModalWindow(box);
}

bool ShowQuestionBox(ZControl& parent, ZCaption message, bool defaultYes, const ZString& title)
{
    ZMessageBox box(parent, TitleOr(title, ZString("Question")), std::move(message), 2, defaultYes ? 0 : 1);
    box.SetButton(0, TextCaption("Yes"), ZButton::kModalYes);
    box.SetButton(1, TextCaption("No"), ZButton::kModalNo);
    box.SetClosesOnEscape(false);
    // Any result other than kModalYes counts as No, so a run ended from elsewhere confirms
    // nothing.
    return RunModalWindow(box) == ZButton::kModalYes;
}

int32_t ShowChoiceBox(ZControl& parent, ZCaption message, const ZCaption& caption1, const ZCaption& caption2,
                      const ZCaption& caption3, int32_t defaultIndex, const ZString& title)
{
    ZMessageBox box(parent, TitleOr(title, ZString("Question")), std::move(message), 3, defaultIndex);
    box.SetButton(0, caption1, 1);
    box.SetButton(1, caption2, 2);
    box.SetButton(2, caption3, 3);
    box.SetClosesOnEscape(false);
    const int32_t result = RunModalWindow(box);
    return result >= 1 && result <= 3 ? result : 0;
}

bool ShowInformationViewer(ZControl& parent, ZCaption message, const ZString& title, bool twoButtons,
                           const ZCaption& caption1, const ZCaption& caption2)
{
    // Kinds of the viewer's buttons: "Ok" and "Cancel", or one "Close".
    ZInformationWindow viewer(&parent, ZString("help"), message, TitleOr(title, ZString("Information")), twoButtons,
                              twoButtons ? 0 : 2, 1);
    PaintWindowWith(viewer, StyleOf(parent.GetWindow()));
    viewer.GetWindowStateOptions().autoSaveState = false;
    // The name must match the button kind chosen above. If no such button is found, the viewer
    // keeps its own settings and still runs.
    auto* first = dynamic_cast<ZButton*>(viewer.FindChild(ZString(twoButtons ? "Ok" : "Close")));
    if (first != nullptr)
    {
        first->SetModalValue(1);
        // A default caption means "not given". One without text but with non-zero flags still
        // replaces the button's own.
        if (!caption1.Data().text.IsEmpty() || caption1.Data().flags != 0)
            first->SetCaption(caption1);
        first->RegisterAsWindowButton();
    }
    if (auto* second = dynamic_cast<ZButton*>(viewer.FindChild(ZString("Cancel"))); second != nullptr && twoButtons)
        if (!caption2.Data().text.IsEmpty() || caption2.Data().flags != 0)
            second->SetCaption(caption2);
    viewer.GetViewer().SetMinimumSize(500, 250);
    return RunModalWindow(viewer) == 1;
}
