// Controls as windows: creation, ownership, the opening pass, showing, hiding and closing, modal runs and the
// placement of popups inside the monitor's work area.
#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>

namespace
{
// Rounds a window length up to the root's size step (below 2: no step).
int32_t WindowLengthForStep(int32_t length, int32_t step)
{
    // With step 8, length 101 gives 109 - 4 - 1 = 104, and 104 gives 112 - 7 - 1 = 104, so a
    // length that already fits is kept.
    if (step <= 1)
        return length;
    return length + step - ((length + step - 1) % step) - 1;
}
}  // namespace

ZWindowSystem* ZControl::GetSystem() const { return root_ != nullptr ? root_->GetWindowSystem() : nullptr; }

// Makes this control a window with a native window behind it, hidden until Show. Throws when there
// is no window system, before anything of the control is changed.
void ZControl::MakeWindow(ZControl* owner, const ZString& title, ZPoint position, int32_t widthPx, int32_t heightPx,
                          const ZNativeWindowOptions& options)
{
    ZWindowSystem* system = GetSystem();
    if (system == nullptr)
        throw ZException(ZString("There is no window system to create the window."));
    ZControl* ownerWindow = owner != nullptr ? owner->GetWindow() : nullptr;
    // An owner without a native window is treated as no owner.
    if (ownerWindow != nullptr && !ownerWindow->HasNativeWindow())
        ownerWindow = nullptr;
    ZControlWindowRecord& record = MakeWindowRecord();
    isWindow_ = true;
    tabStop_ = false;
    record.modal = record.asyncModal = false;
    // These three types keep their own kind as windows; any other becomes Window. Open repeats the
    // rule, which matters when the type is changed in between.
    if (controlType_ != ZControlType::Empty && controlType_ != ZControlType::NoBackground &&
        controlType_ != ZControlType::Menu)
        controlType_ = ZControlType::Window;
    // A position with neither coordinate above 0 means the control keeps its own place, and the
    // size passed with it is ignored too. With a position, a width below 2 likewise keeps the
    // control's size.
    if (position.x > 0 || position.y > 0)
    {
        x_ = position.x;
        y_ = position.y;
        if (widthPx >= 2)
        {
            width_ = std::max(1, widthPx);
            height_ = std::max(1, heightPx);
        }
    }
    title_ = title;
    const int32_t step = root_ != nullptr ? root_->GetWindowSizeStep() : 0;
    // At least 16 pixels, then up to the size step: a width of 1 with step 10 becomes 20.
    width_ = WindowLengthForStep(std::max(16, width_), step);
    height_ = WindowLengthForStep(std::max(16, height_), step);
    ZNativeWindowOptions native = options;
    native.title = title;
    // The native window is created before the owner is set, because SetOwnerWindow passes the
    // owner on only when this window has a native id.
    system->CreateWindowFor(*this, native);
    record.embedded = options.parentId != 0;
    record.popup = options.popup;
    record.active = false;
    record.owner = nullptr;
    SetOwnerWindow(ownerWindow);
    if (ownerWindow != nullptr && ownerWindow->GetPaintHook().GetStyle() == nullptr &&
        (paintHook_ == nullptr || paintHook_->GetStyle() == nullptr))
        ownerWindow->StyleOwnedWindow(*this);
    // A new window stays hidden until it is shown.
    visible_ = false;
    // Apart from visible_, this bit remembers that the window was asked for. Hiding the owner
    // clears visible_ and leaves this bit, by which the owner's Show finds the windows to bring
    // back.
    record.shown = false;
}

bool ZControl::OpenAsNativeWindow(const ZNativeWindowOptions& options)
{
    if (nativeId_ != 0)
        return false;
    // The zero position makes MakeWindow keep the control's own place and size, so the 1 by 1 is
    // not applied. A control that already has a native window is refused with false.
    MakeWindow(nullptr, title_, ZPoint{0, 0}, 1, 1, options);
    return true;
}

// Keeps the two sides of ownership in step: the owner in this record and this window in the
// owner's list. Owning itself, or an unchanged owner, does nothing; null removes the owner.
void ZControl::SetOwnerWindow(ZControl* owner)
{
    ZControl* next = owner != nullptr ? owner->GetWindow() : nullptr;
    if (next == WindowRecord().owner || next == this)
        return;
    if (WindowRecord().owner != nullptr)
        std::erase(MakeWindowRecord().owner->MakeWindowRecord().ownedWindows, this);
    MakeWindowRecord().owner = next;
    if (next != nullptr)
    {
        const auto& open = root_ != nullptr ? root_->GetOpenWindows() : std::vector<ZControl*>{};
        // Only a window in the root's open list may become the owner. Without a root the list is
        // empty, so the owner ends up null.
        if (std::find(open.begin(), open.end(), next) != open.end())
            next->MakeWindowRecord().ownedWindows.push_back(this);
        else
            MakeWindowRecord().owner = nullptr;  // not a live window
    }
    if (ZWindowSystem* system = GetSystem(); system != nullptr && nativeId_ != 0)
        system->SetNativeOwner(nativeId_, WindowRecord().owner != nullptr ? WindowRecord().owner->nativeId_ : 0);
}

// The opening pass: layout, centring where asked for, repaint and native bounds. SetSize,
// SetClientSize and Refresh come back here for an open window, so it runs again at size changes
// and not just at the first showing.
void ZControl::Open()
{
    // Layout can change sizes and so call Open again; the pass already under way covers that call.
    if (WindowRecord().opening)
        return;
    ZControl* window = GetWindow();
    if (window == nullptr)
    {
        Relayout();
        return;
    }
    // While this is false, SetSize on the window's controls stores sizes without placing or
    // repainting, so the layout below does not set off one pass for each changed control.
    window->open_ = false;
    MakeWindowRecord().opening = true;
    if (this == window && controlType_ != ZControlType::NoBackground && controlType_ != ZControlType::Window &&
        controlType_ != ZControlType::Menu)
        controlType_ = ZControlType::Window;
    // A maximised window that may no longer fill the work area gets its rectangle back.
    if (this == window && WindowRecord().maximized && (collapsed_ || !IsResizable(true)))
    {
        MakeWindowRecord().maximized = false;
        x_ = WindowRecord().restoreRect.left;
        y_ = WindowRecord().restoreRect.top;
        // A collapsed window gets just its position back; its size is left for when it is no
        // longer collapsed.
        if (!collapsed_)
            SetBounds(x_, y_, WindowRecord().restoreRect.right - WindowRecord().restoreRect.left + 1,
                      WindowRecord().restoreRect.bottom - WindowRecord().restoreRect.top + 1);
    }
    // If an exception left the method here, opening would stay set and later calls would return at
    // once.
    ZContainExceptions("ZControl::Open", [&] { Relayout(); });
    // Without a native window the layout is done, but the window does not count as open.
    window->open_ = window->nativeId_ != 0;
    if (this == window && WindowRecord().centreOnOpen)
    {
        ZWindowSystem* system = GetSystem();
        if (system != nullptr)
        {
            ZRect area;
            if (WindowRecord().owner != nullptr)
            {
                // The owner picks the monitor and no more: the window is centred on that monitor's
                // area, not over its owner.
                const ZPoint centre{WindowRecord().owner->x_ + WindowRecord().owner->GetEffectiveWidth() / 2,
                                    WindowRecord().owner->y_ + WindowRecord().owner->GetEffectiveHeight() / 2};
                area = system->GetPointMonitorRect(&centre);
            }
            else
                area = system->GetPointMonitorRect(nullptr);
            // This follows the layout because it needs the final size. With an area from 0 to 1919
            // and a width of 800, x is 959 - 400 = 559.
            x_ = std::max(0, (area.left + area.right) / 2 - GetEffectiveWidth() / 2);
            y_ = std::max(0, (area.top + area.bottom) / 2 - GetEffectiveHeight() / 2);
        }
        MakeWindowRecord().centreOnOpen = false;  // once
    }
    MakeWindowRecord().opening = false;
    Invalidate();
    // Comes after centring, so the native window gets the new origin in the same step.
    if (this == window && nativeId_ != 0)
        UpdateWindowBounds();
}

// Lays out again after a change of content. An open window takes the full pass, which may also
// change its native bounds; anything else is only laid out.
void ZControl::Refresh()
{
    ZControl* window = GetWindow();
    if (isWindow_ && window == this && open_)
        Open();
    else
        Relayout();
}

// Sends this window's position and size to the native window, fitting and rounding them first. The
// adjusted values are written back, so the control and its native window agree.
void ZControl::UpdateWindowBounds()
{
    ZWindowSystem* system = GetSystem();
    if (nativeId_ == 0 || system == nullptr)
        return;
    int32_t expected = 0;
    if (!boundsGuard_.compare_exchange_strong(expected, 1))
        return;  // the native window's size callback came back here
    // Gives the guard back on each way out, exceptions included; left at 1, it would block later
    // bounds updates.
    struct Release
    {
        std::atomic<int32_t>& guard;
        ~Release() { guard.store(0); }
    } release{boundsGuard_};
    // Compared at the end to see whether fitting or rounding changed the size that the last layout
    // was made for.
    const int32_t enterWidth = width_, enterHeight = height_;
    ZRect r{x_, y_, x_ + GetEffectiveWidth() - 1, y_ + GetEffectiveHeight() - 1};
    // A host's window places ours: only a free window is fitted to the monitor.
    if (!WindowRecord().embedded)
    {
        const ZPoint at{x_, y_};
        const ZRect area = system->GetPointMonitorRect(&at);
        const int32_t areaWidth = area.right - area.left + 1, areaHeight = area.bottom - area.top + 1;
        // Fitting starts only when the window is larger than the area. A smaller window that hangs
        // partly off the screen is left where it is.
        if (!area.IsEmpty() && (r.right - r.left + 1 > areaWidth || r.bottom - r.top + 1 > areaHeight))
        {
            // Moves a span inside the area first and cuts it last. With an area of 0 to 999, a
            // span of 300 to 1499 moves to -200 to 999, then to 0 to 1199, and is cut to 0 to 999.
            const auto shift = [](int32_t& low, int32_t& high, int32_t areaLow, int32_t areaHigh)
            {
                if (high > areaHigh)
                    low -= high - areaHigh, high = areaHigh;
                if (low < areaLow)
                    high += areaLow - low, low = areaLow;
                high = std::min(high, areaHigh);
            };
            shift(r.left, r.right, area.left, area.right);
            shift(r.top, r.bottom, area.top, area.bottom);
        }
    }
    const int32_t step = root_ != nullptr ? root_->GetWindowSizeStep() : 0;
    // Rounding follows the fit, so a window cut to the monitor still ends on a multiple of the
    // step.
    const int32_t w = WindowLengthForStep(r.right - r.left + 1, step);
    const int32_t h = WindowLengthForStep(r.bottom - r.top + 1, step);
    x_ = r.left;
    y_ = r.top;
    // A collapsed window keeps its stored size for later, while the native window gets the
    // effective one.
    if (!collapsed_ && (w != width_ || h != height_))
    {
        width_ = w;
        height_ = h;
    }
    system->SetNativeBounds(nativeId_, x_, y_, w, h);
    OnSizeChanged();
    // The size differs from the one laid out, so the contents are placed again and the whole
    // window is repainted.
    if (width_ != enterWidth || height_ != enterHeight)
    {
        ZContainExceptions("ZControl::UpdateWindowBounds", [&] { Relayout(); });
        AddWholeDirtyRect();
        InvalidateRect(GetClientRect());
    }
}

// Lays the window out, gives it a focus, makes it visible, brings back the owned windows hidden
// along with it, and activates it. Does nothing without a native window.
void ZControl::Show()
{
    ZWindowSystem* system = GetSystem();
    if (nativeId_ == 0 || system == nullptr)
        return;
    MakeWindowRecord().shown = true;
    visible_ = true;
    Open();
    // A focus kept from an earlier showing stays; otherwise the first control in tab order that
    // can take it gets it, before the window appears.
    if (WindowRecord().focus == nullptr)
        for (ZControl* control : BuildTabChain())
            if (control->CanReceiveFocus())
            {
                control->SetFocus();
                break;
            }
    system->ShowNativeWindow(nativeId_, true);
    // Works on a copy, because showing a window runs handlers that may change the list of owned
    // windows.
    const std::vector<ZControl*> owned = WindowRecord().ownedWindows;
    for (ZControl* window : owned)
        if (window->WindowRecord().shown && (!window->visible_ || !system->IsWindowVisible(window->nativeId_)))
            window->Show();
    ActivateWindow();
}

// Asks the native window of the control's window, not visible_, so it can be called on any control
// inside.
bool ZControl::IsWindowShown() const
{
    const ZControl* window = GetWindow();
    ZWindowSystem* system = GetSystem();
    return window != nullptr && window->nativeId_ != 0 && system != nullptr &&
           system->IsWindowVisible(window->nativeId_);
}

// Hides the window and drops its mouse state; nothing is destroyed, and Show can bring it back.
// The shown bit is left to the callers, which know whether the window was closed for itself or
// with its owner.
void ZControl::OnClose()
{
    ZWindowSystem* system = GetSystem();
    if (nativeId_ == 0 || system == nullptr)
        return;
    // Cleared first, so from here on the window no longer counts as a modal one that blocks the
    // others.
    MakeWindowRecord().modal = false;
    const std::vector<ZControl*> owned = WindowRecord().ownedWindows;
    for (ZControl* window : owned)
        if (window->visible_)
            window->OnClose();
    if (WindowRecord().capture != nullptr)
        SetCapture(nullptr);
    MakeWindowRecord().pressed = nullptr;
    MakeWindowRecord().moving = MakeWindowRecord().windowDrag = false;
    MakeWindowRecord().grabbedBorders = ZResizeBorders::None;
    system->ShowNativeWindow(nativeId_, false);
    visible_ = false;
    // A hidden window has no activation; showing it again activates it (a popup: takes its share again).
    MakeWindowRecord().active = false;
    NotifyHidden();
    // A click that closed a popup must not reach the window under it.
    if (root_ != nullptr)
        root_->NoteWindowHidden();
}

// Hides the owned windows first, even when this one is already hidden. The direct flag is true for
// the window that was asked to close and false for those that go with it.
void ZControl::HideWindowTreeFrom(bool direct)
{
    const std::vector<ZControl*> owned = WindowRecord().ownedWindows;
    for (ZControl* window : owned)
        window->HideWindowTreeFrom(false);
    if (!visible_)
        return;
    // Read before OnClose, which clears the active flag.
    const bool hadActivation = WindowRecord().active && !WindowRecord().popup;
    OnClose();
    // Owned windows hidden with their owner keep their shown bit and come back with it.
    if (direct)
    {
        MakeWindowRecord().shown = false;
        // The activation goes back to the owner only from a window that had it: one closed because the focus
        // went to another application does not take it back, and a popup never took it.
        if (hadActivation && WindowRecord().owner != nullptr && WindowRecord().owner->IsWindowShown())
            WindowRecord().owner->ActivateWindow();
    }
}

void ZControl::HideWindowTree() { HideWindowTreeFrom(true); }

// Closes the owned windows, then this one. How it ends depends on the modal state: a running loop
// is told to end, an async run gets its result here, and a plain window is just hidden.
void ZControl::CloseWindow()
{
    const std::vector<ZControl*> owned = WindowRecord().ownedWindows;
    for (ZControl* window : owned)
        window->CloseWindow();
    ZWindowSystem* system = GetSystem();
    if (WindowRecord().modal && WindowRecord().modalLoopRunning)
    {
        // The window stays up for now: ExecuteModal hides it once its loop has returned. The
        // result 2 is also what ExecuteModal gives when it cannot run.
        if (nativeId_ != 0 && system != nullptr)
            system->PostEndModal(*this, 2);
        return;
    }
    if (WindowRecord().modal && WindowRecord().asyncModal)
    {
        if (nativeId_ == 0)
            return;
        MakeWindowRecord().modalResult = 2;
    }
    HideWindowTreeFrom(true);
}

void ZControl::EndModal(int32_t result)
{
    ZWindowSystem* system = GetSystem();
    if (nativeId_ == 0 || system == nullptr)
        return;
    // Inside a modal loop the result is posted and ExecuteModal does the hiding. Without a loop,
    // as after ShowModalAsync, the result is stored and the window hidden here.
    if (WindowRecord().modalLoopRunning)
    {
        system->PostEndModal(*this, result);
        return;
    }
    MakeWindowRecord().modalResult = result;
    HideWindowTreeFrom(true);
}

// Shows the window and stays in a modal loop until it ends, then returns the result. Gives 2
// without a native window, and also when the window was destroyed during the run.
int32_t ZControl::ExecuteModal()
{
    ZWindowSystem* system = GetSystem();
    if (nativeId_ == 0 || system == nullptr)
        return 2;
    // The root's modal window stands for a message box of the whole module; our run has its own chain.
    struct RestoreModal
    {
        ZWindows* root;
        ZControl* saved;
        ~RestoreModal()
        {
            // Holds its own copies of the root and the saved window, so it still works on the
            // return taken after this control was destroyed.
            if (root != nullptr)
                root->SetModalWindow(saved);
        }
    } restore{root_, root_ != nullptr ? root_->GetModalWindow() : nullptr};
    // While a root modal window is set, FindBlockingModalWindow answers with it and would block
    // the window about to run.
    if (root_ != nullptr)
        root_->SetModalWindow(nullptr);
    MakeWindowRecord().modal = true;
    MakeWindowRecord().asyncModal = false;
    // Drops the result of an earlier run, which the record would otherwise still hold.
    MakeWindowRecord().modalResult = 0;
    // A menu or box run from a styled window is painted in that style when none was given to it: without one it
    // would fill its own window with an empty palette's black.
    if (paintHook_ == nullptr || paintHook_->GetStyle() == nullptr)
        if (const ZControl* owner = GetOwnerWindow(); owner != nullptr && owner->GetPaintHook().GetStyle() != nullptr)
        {
            if (paintHook_ == nullptr)
                paintHook_ = std::make_unique<ZWindowPaintHook>();
            paintHook_->SetStyle(owner->GetPaintHook().GetStyle());
            AddWholeDirtyRect();
        }
    Show();
    if (!system->RunModalLoop(*this))
        return 2;  // destroyed during its run: nothing of it may be touched
    MakeWindowRecord().modal = MakeWindowRecord().asyncModal = false;
    // Taken before OnClose clears the active flag. Popups are left out, as the activation belongs
    // to the window under them.
    const bool hadActivation = WindowRecord().active && !WindowRecord().popup;
    OnClose();
    // A finished dialog does not come back when its owner is shown again.
    MakeWindowRecord().shown = false;
    if (WindowRecord().owner != nullptr)
    {
        WindowRecord().owner->MakeWindowRecord().modalResult = 0;
        if (hadActivation && WindowRecord().owner->IsWindowShown())
            WindowRecord().owner->ActivateWindow();
    }
    return WindowRecord().modalResult;
}

// Blocks the owner's input like ExecuteModal but returns at once, without a loop. EndModal or
// CloseWindow stores the result in the record and hides the window.
void ZControl::ShowModalAsync()
{
    if (nativeId_ == 0)
        return;
    MakeWindowRecord().modal = true;
    MakeWindowRecord().asyncModal = true;
    MakeWindowRecord().modalResult = 0;
    Show();
}

void ZControl::RepaintNow()
{
    ZControl* window = GetWindow();
    ZWindowSystem* system = GetSystem();
    if (window == nullptr || !window->open_)
        return;
    Invalidate();
    if (window->nativeId_ != 0 && system != nullptr)
    {
        // The collected areas are passed on before the native window is told to update, so this
        // update includes them.
        window->FlushInvalidation();
        system->UpdateNativeWindow(window->nativeId_);
    }
}

void ZControl::CloseByButton()
{
    // The question is asked here and not in CloseWindow, so code that calls CloseWindow directly
    // closes without asking.
    if (QueryClose())
        CloseWindow();
}

void ZControl::Maximize()
{
    ZWindowSystem* system = GetSystem();
    if (nativeId_ == 0 || system == nullptr || WindowRecord().maximized || WindowRecord().embedded ||
        !IsResizable(false))
        return;
    if (WindowRecord().capture != nullptr)
        SetCapture(nullptr);
    MakeWindowRecord().moving = MakeWindowRecord().windowDrag = false;
    MakeWindowRecord().grabbedBorders = ZResizeBorders::None;
    // Saved before the position and size change; Restore and the opening pass take the window back
    // to it.
    MakeWindowRecord().restoreRect = ZRect{x_, y_, x_ + GetEffectiveWidth() - 1, y_ + GetEffectiveHeight() - 1};
    // The centre decides the monitor, so a window lying across two fills the one that holds its
    // middle.
    const ZPoint centre{x_ + GetEffectiveWidth() / 2, y_ + GetEffectiveHeight() / 2};
    const ZRect area = system->GetPointMonitorRect(&centre);
    if (area.IsEmpty())
        return;
    MakeWindowRecord().maximized = true;
    x_ = area.left;
    y_ = area.top;
    SetClientSize(area.right - area.left + 1, area.bottom - area.top + 1);
    // Needed even when the size already matched the area: SetClientSize then returns early and the
    // new position would not reach the native window.
    UpdateWindowBounds();
}

void ZControl::Restore()
{
    if (!WindowRecord().maximized)
        return;
    if (WindowRecord().capture != nullptr)
        SetCapture(nullptr);
    MakeWindowRecord().moving = MakeWindowRecord().windowDrag = false;
    MakeWindowRecord().grabbedBorders = ZResizeBorders::None;
    // Cleared before SetClientSize, because the opening pass it may start looks at this flag.
    MakeWindowRecord().maximized = false;
    x_ = WindowRecord().restoreRect.left;
    y_ = WindowRecord().restoreRect.top;
    SetClientSize(WindowRecord().restoreRect.right - WindowRecord().restoreRect.left + 1,
                  WindowRecord().restoreRect.bottom - WindowRecord().restoreRect.top + 1);
    UpdateWindowBounds();
}

void ZControl::ToggleMaximize()
{
    if (WindowRecord().maximized)
        Restore();
    else
        Maximize();
}

// Minimises this window and, while the window reached is modal, its owner too. A modal box over a
// modal dialog over a main window takes all three down; a window that is not modal goes alone.
void ZControl::Minimize()
{
    ZWindowSystem* system = GetSystem();
    // The whole chain is checked before anything is minimised, so one fixed window in it keeps the
    // others up as well.
    if (nativeId_ == 0 || system == nullptr)
        return;
    // A window with a fixed position, or one up its chain of modal owners, stays.
    for (const ZControl* window = this; window != nullptr;
         window = window->WindowRecord().modal ? window->WindowRecord().owner : nullptr)
        if (window->WindowRecord().fixedPosition)
            return;
    for (ZControl* window = this; window != nullptr && window->nativeId_ != 0;
         window = window->WindowRecord().modal ? window->WindowRecord().owner : nullptr)
    {
        if (window->WindowRecord().capture != nullptr)
            window->SetCapture(nullptr);
        system->MinimizeWindow(window->nativeId_);
        window->MakeWindowRecord().moving = window->MakeWindowRecord().windowDrag = false;
        window->MakeWindowRecord().grabbedBorders = ZResizeBorders::None;
    }
}

void ZControl::TakeWindowScreenshot(ZBitmap& bitmap)
{
    ZControl* window = GetWindow();
    ZWindowSystem* system = GetSystem();
    if (window == nullptr || window->nativeId_ == 0 || system == nullptr)
        throw ZException(ZString("The window has no native window to capture."));
    // Ends the wait cursor on leaving, also when the capture throws.
    struct WaitCursor
    {
        ZWindows* root;
        ~WaitCursor()
        {
            if (root != nullptr)
                root->EndWaitCursor();
        }
    } wait{root_};
    if (root_ != nullptr)
        root_->BeginWaitCursor();
    system->CaptureWindowBitmap(window->nativeId_, bitmap);
}

void ZControl::ApplyScaleChange(double oldScale, double newScale)
{
    if (oldScale <= 0 || newScale <= 0)
        return;
    // Ends any press or drag first: its points were taken in pixels of the old scale.
    ResetInputState();
    const double ratio = newScale / oldScale;
    // From scale 1 to 1.25, a width of 333 gives 416.25 and is cut to 416. The layout in Refresh
    // then works from this size.
    width_ = int32_t(ratio * GetEffectiveWidth());
    height_ = int32_t(ratio * GetEffectiveHeight());
    Refresh();
    OnSizeChanged();
}

void ZControl::UnregisterWindow()
{
    ZWindowSystem* system = GetSystem();
    if (nativeId_ == 0 || system == nullptr)
        return;
    // Leaves the owner's list before the native window is destroyed, so the owner no longer closes
    // or shows this window.
    SetOwnerWindow(nullptr);
    system->DestroyWindowFor(*this);
}

// Moves a position so that the window lies inside the monitor's area, without changing its size.
// Without a native window it just returns the result; with one it also moves the window there.
ZPoint ZControl::ClampToWorkArea(ZPoint position)
{
    ZWindowSystem* system = GetSystem();
    if (system == nullptr)
        return position;
    const ZRect area = system->GetPointMonitorRect(&position);
    const int32_t w = GetEffectiveWidth(), h = GetEffectiveHeight();
    // With an area ending at 1919, a window 300 wide at 1800 reaches 2099, which is 180 too far,
    // so it goes to 1620.
    if (position.x + w - 1 > area.right)
        position.x -= position.x + w - 1 - area.right;
    if (position.y + h - 1 > area.bottom)
        position.y -= position.y + h - 1 - area.bottom;
    // Left and top come last, so a window larger than the area shows its top-left corner.
    position.x = std::max(position.x, area.left);
    position.y = std::max(position.y, area.top);
    if (nativeId_ != 0)
    {
        // Our position is the native window's: the next bounds update keeps it there.
        x_ = position.x;
        y_ = position.y;
        system->SetNativeBounds(nativeId_, x_, y_, GetEffectiveWidth(), GetEffectiveHeight());
    }
    return position;
}

void ZControl::PlacePopupNear(const ZControl& anchor, bool below)
{
    ZWindowSystem* system = GetSystem();
    // Otherwise the opening pass would centre the popup on the monitor and lose the place worked
    // out here.
    MakeWindowRecord().centreOnOpen = false;
    // The popup's size is needed below, so its contents are laid out before it is read.
    Relayout();
    const ZControl* anchorWindow = anchor.GetWindow();
    const bool native = anchorWindow != nullptr && anchorWindow->nativeId_ != 0 && system != nullptr;
    const ZPoint origin = native ? system->GetWindowScreenPosition(anchorWindow->nativeId_) : ZPoint{};
    ZRect area = system != nullptr ? system->GetPointMonitorRect(native ? &origin : nullptr) : ZRect{};
    // Without a monitor the area is as good as unlimited. Half the integer range leaves room for
    // the sums below.
    if (area.IsEmpty())
        area = ZRect{0, 0, INT32_MAX / 2, INT32_MAX / 2};
    const int32_t w = GetEffectiveWidth(), h = GetEffectiveHeight();
    const ZPoint o = anchor.GetOriginInWindow();
    const int32_t aw = anchor.GetEffectiveWidth(), ah = anchor.GetEffectiveHeight();
    // Centred under (or over) the anchor; an edge past the work area moves the popup inside, a popup larger than
    // the work area is cut to it.
    const int32_t y0 = origin.y + o.y + (below ? ah : 0);
    // An anchor at screen x 100, 80 wide, and a popup 200 wide give 100 + 40 - 100 = 40.
    const int32_t x0 = origin.x + o.x + aw / 2 - w / 2;
    // With a work area ending at 1079, an anchor at 1000 that is 24 high and a popup 200 high
    // start from 1024 and would end at 1223; the popup goes to 880 and may cover its anchor. The
    // top of the area wins when the popup is too high.
    const int32_t y = std::max(y0 + h - 1 > area.bottom ? area.bottom - h + 1 : y0, area.top);
    const int32_t x = std::max(x0 + w - 1 > area.right ? area.right - w + 1 : x0, area.left);
    x_ = x;
    y_ = y;
    SetClientSize(std::min(w, area.right - x + 1), std::min(h, area.bottom - y + 1));
    // Still needed after SetClientSize, which does nothing for an unchanged size although the
    // position is new.
    UpdateWindowBounds();
}

// Searches the owned windows depth first and returns the first one that is modal, visible and not
// empty. This window itself is not considered, which lets the caller step from one modal window to
// the next below it.
ZControl* ZControl::FindOpenModalWindow() const
{
    for (ZControl* window : WindowRecord().ownedWindows)
    {
        if (window->WindowRecord().modal && window->visible_ && window->GetEffectiveWidth() > 0 &&
            window->GetEffectiveHeight() > 0)
            return window;
        if (ZControl* found = window->FindOpenModalWindow())
            return found;
    }
    return nullptr;
}

ZControl* ZControl::FindBlockingModalWindow() const
{
    const ZControl* window = GetWindow();
    if (window == nullptr)
        return nullptr;
    // The root's modal window goes before any chain of owners: it blocks every window but itself.
    if (root_ != nullptr && root_->GetModalWindow() != nullptr)
        return root_->GetModalWindow() == window ? nullptr : root_->GetModalWindow();
    // Climbs to the nearest modal window or, without one, to the last owner. A window opened from
    // a dialog is thus judged by what runs above that dialog.
    const ZControl* top = window;
    while (!top->WindowRecord().modal && top->WindowRecord().owner != nullptr)
        top = top->WindowRecord().owner;
    ZControl* deepest = nullptr;
    // Goes on to the innermost modal window. If a main window owns modal A and A owns modal B, B
    // blocks both the main window and A, while B itself gets null.
    for (ZControl* w = top->FindOpenModalWindow(); w != nullptr; w = w->FindOpenModalWindow())
        deepest = w;
    return deepest == window ? nullptr : deepest;
}

bool ZControl::IsInputAllowed() const { return FindBlockingModalWindow() == nullptr; }

// Makes this control's window the active one, or passes the activation to the window that must
// have it: for a popup the window it belongs to, for a blocked window the modal one. The handlers
// it runs may close windows, so it checks the open list between steps.
void ZControl::ActivateWindow()
{
    ZControl* window = GetWindow();
    ZWindowSystem* system = GetSystem();
    if (window == nullptr || window->nativeId_ == 0 || system == nullptr)
        return;
    window->ReleaseOtherCaptures();
    // A popup never takes the activation: the window it belongs to keeps (or takes) it, and the popup shares it.
    // Its owner is not deactivated, so a sub-menu opening leaves the menus under it active.
    if (ZControl* holder = window->GetActivationWindow(); holder != window)
    {
        // The holder is not itself held by another window, so this call takes the other path and
        // does not recurse further.
        if (!holder->WindowRecord().active)
            holder->ActivateWindow();
        if (!ContainsOpenWindow(window))
            return;
        ZInputEvent activated;
        activated.kind = ZInputKind::WindowActivated;
        OnInputEvent(activated);
        // The popup is told it is active only when its holder really became active; a modal window
        // may have taken the activation instead.
        if (holder->WindowRecord().active && !window->WindowRecord().active && window->visible_)
            window->RouteActivation(true, nullptr, false);
        return;
    }
    if (ZControl* owner = window->WindowRecord().owner)
    {
        // The owner's window and its popups lose the activation to this one.
        ZControl* holder = owner->GetActivationWindow();
        // Goes to the owner's holder, since a popup owner has no activation of its own, and names
        // this window as the one taking over.
        holder->RouteActivation(false, window, true);
        if (ContainsOpenWindow(owner))
            owner->EndWindowHover();
        if (!ContainsOpenWindow(window))
            return;
    }
    window->EndWindowHover();
    // A modal window holding the input takes the activation instead (for a popup: the window it belongs to).
    if (ZControl* modal = window->FindBlockingActivationWindow())
    {
        // The modal window is activated in place of this one, whose active flag stays as it was.
        if (modal->nativeId_ != 0)
            system->ActivateNativeWindow(*modal);
        return;
    }
    system->ActivateNativeWindow(*window);
    ZInputEvent activated;
    // The event goes to the control the call was made on, while the active flag below belongs to
    // its window.
    activated.kind = ZInputKind::WindowActivated;
    OnInputEvent(activated);
    window->MakeWindowRecord().active = true;
}

void ZControl::ReleaseOtherCaptures()
{
    // A window that still holds the mouse (a menu or a dialog run from a click's handler) lets it go, or the
    // pointer would stay with it while the new window wants it; its hover ends as with any lost capture.
    if (root_ == nullptr)
        return;
    // A copy, because letting a capture go runs code that can open or close windows and so change
    // the root's list.
    const std::vector<ZControl*> open = root_->GetOpenWindows();
    for (ZControl* other : open)
    {
        if (other == this || other->WindowRecord().capture == nullptr || !ContainsOpenWindow(other))
            continue;
        other->SetCapture(nullptr);
        // Repainted before it is forgotten, so that a pressed look does not remain on the screen.
        if (other->WindowRecord().pressed != nullptr)
            other->WindowRecord().pressed->Invalidate();
        other->MakeWindowRecord().pressed = nullptr;
        other->EndWindowHover();
    }
}

ZControl* ZControl::GetActivationWindow() const
{
    const ZControl* window = GetWindow();
    if (window == nullptr)
        return nullptr;
    // Climbs from popup to owner up to the first window that is not a popup. A popup without an
    // owner is its own holder, as is a plain window.
    while (window->WindowRecord().popup && window->WindowRecord().owner != nullptr)
        window = window->WindowRecord().owner;
    return const_cast<ZControl*>(window);
}

ZControl* ZControl::FindBlockingActivationWindow() const
{
    ZControl* modal = FindBlockingModalWindow();
    if (modal == nullptr)
        return nullptr;
    ZControl* holder = modal->GetActivationWindow();
    // A modal menu belongs to the window it was opened from. That window is then the holder, so
    // the menu does not keep it from being activated.
    return holder == GetWindow() ? nullptr : holder;
}

// Compares pointers without following the one passed in, so it can be asked about a window that
// may already be destroyed. Without a root there is no list, and the window counts as open.
bool ZControl::ContainsOpenWindow(const ZControl* window) const
{
    if (root_ == nullptr)
        return true;
    const std::vector<ZControl*>& open = root_->GetOpenWindows();
    return std::find(open.begin(), open.end(), window) != open.end();
}

void ZControl::RouteActivation(bool activated, ZControl* related, bool withPopups)
{
    // This window first, then its shown popups (and theirs) in the order they were made; a window that an
    // earlier one's handling closed or destroyed is left out.
    std::vector<ZControl*> tree{this};
    // The list grows while the loop runs over it, which brings in the popups of popups; hence the
    // index, as an iterator would not survive push_back. Without withPopups only this window is
    // told.
    for (size_t i = 0; withPopups && i < tree.size(); ++i)
        for (ZControl* owned : tree[i]->WindowRecord().ownedWindows)
            if (owned->WindowRecord().popup && owned->visible_)
                tree.push_back(owned);
    for (ZControl* window : tree)
    {
        // The open list is tested first, before the window is touched. This window itself is told
        // even when it is hidden.
        if (!ContainsOpenWindow(window) || (window != this && !window->visible_))
            continue;
        ZInputEvent activation;
        activation.kind = ZInputKind::ActivationChange;
        activation.activated = activated;
        activation.related = related;
        window->RouteInputEvent(activation);
    }
}

// Sets the cursor from where the pointer is now, for when things under it changed without a mouse
// move.
void ZControl::UpdateMouseOver()
{
    ZControl* window = GetWindow();
    ZWindowSystem* system = GetSystem();
    if (window == nullptr || window->nativeId_ == 0 || system == nullptr)
        return;
    const ZPoint at = system->GetCursorWindowPos(window->nativeId_);
    system->UpdateWindowCursor(*window, at.x, at.y);
}

// Climbs the owners for as long as the windows are modal, up to and including the first that is
// not. False means an embedded window was met on the way; a plain free window gives true at once.
bool ZControl::IsTopmostModalChain() const
{
    for (const ZControl* window = GetWindow(); window != nullptr; window = window->WindowRecord().owner)
    {
        if (window->WindowRecord().embedded)
            return false;
        if (!window->WindowRecord().modal)
            return true;
    }
    return true;
}
