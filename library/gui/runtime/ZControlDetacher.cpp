/*
 * Detach records the control's parent, layout position and the settings it will change, then turns
 * the control into a top-level window; Reattach undoes this from the same record. While the
 * control is out, record, control and former parent point at one another, and these links must be
 * set and cleared together. The window rectangle outlives each round trip, so a later Detach
 * reopens there.
 */
#include "library/gui/runtime/ZControlDetacher.h"

#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>

ZControlDetacher::~ZControlDetacher() { Reattach(); }

// Cuts the links from both sides; with control_ null, a later Reattach or the destructor does
// nothing.
void ZControlDetacher::ForgetControl(ZControl& control)
{
    if (control.detacher_ != nullptr)
    {
        control.detacher_->control_ = nullptr;
        control.detacher_->parent_ = nullptr;
        control.detacher_->layout_ = nullptr;
        control.detacher_ = nullptr;
    }
    if (control.formerParent_ != nullptr)
    {
        std::erase(control.formerParent_->detachedChildren_, &control);
        control.formerParent_ = nullptr;
    }
}

void ZControlDetacher::Detach(ZControl& control, ZControl* newOwner, const ZString& title)
{
    // Also frees the same control if it is held here, so it passes the next check and reopens at
    // its current rectangle.
    if (control_ != nullptr)
        Reattach();
    if (control.parent_ == nullptr || control.detacher_ != nullptr)
        return;  // a top-level control, or out already
    ZControl* parent = control.parent_;
    parent_ = parent;
    controlType_ = control.controlType_;
    tabStop_ = control.tabStop_;
    layout_ = control.cell_.layout;
    wasVisible_ = control.visible_;
    index_ = -1;
    if (layout_ != nullptr)
    {
        const auto& list = layout_->GetControls();
        const auto found = std::find(list.begin(), list.end(), &control);
        // -1 means not found in the layout's list; Reattach then leaves the control where Add puts
        // it.
        index_ = found == list.end() ? -1 : int32_t(found - list.begin());
    }
    // Linked before the steps that can throw, so after a failure Reattach still knows what to put
    // back.
    control_ = &control;
    control.detacher_ = this;
    control.formerParent_ = parent;
    parent->detachedChildren_.push_back(&control);
    ZControl* oldWindow = parent->GetWindow();
    try
    {
        // Where it was on the screen, unless it was out before.
        ZPoint at{control.origin_.x, control.origin_.y};
        // origin_ is relative to the window: a window at (100, 50) and an origin of (20, 30) give
        // (120, 80).
        if (oldWindow != nullptr)
            at = ZPoint{oldWindow->GetX() + at.x, oldWindow->GetY() + at.y};
        if (layout_ != nullptr)
            layout_->Remove(control);
        control.SetParent(nullptr);
        control.SetBounds(hasRect_ ? rect_.left : at.x, hasRect_ ? rect_.top : at.y, control.GetWidth(),
                          control.GetHeight());
        control.visible_ = true;
        control.MakeWindow(newOwner, title.IsEmpty() ? control.title_ : title, ZPoint{0, 0}, 1, 1,
                           ZNativeWindowOptions{});
        if (hasRect_)
        {
            // The edges are inclusive, hence the + 1: left 100 and right 399 give a width of 300.
            control.SetClientSize(rect_.right - rect_.left + 1, rect_.bottom - rect_.top + 1);
            control.UpdateWindowBounds();
        }
        control.Show();
    }
    catch (const ZException&)
    {
    }
    if (oldWindow != nullptr && oldWindow->IsOpen())
        oldWindow->Refresh();
}

void ZControlDetacher::Reattach()
{
    if (control_ == nullptr)
        return;
    ZControl& control = *control_;
    ZControl* parent = parent_;
    // Read while the control is still a window, before its parent and layout take over its bounds.
    rect_ = ZRect{control.GetX(), control.GetY(), control.GetX() + control.GetWidth() - 1,
                  control.GetY() + control.GetHeight() - 1};
    hasRect_ = true;
    control.detacher_ = nullptr;
    std::erase(parent->detachedChildren_, &control);
    control.formerParent_ = nullptr;
    try
    {
        control.OnClose();
        control.UnregisterWindow();
        control.isWindow_ = false;
        control.MakeWindowRecord().shown = false;
        control.SetParent(parent);
        control.controlType_ = controlType_;
        control.tabStop_ = tabStop_;
        if (layout_ != nullptr)
        {
            layout_->Add(control);
            if (index_ >= 0)
                layout_->MoveControl(control, index_);
        }
        control.visible_ = wasVisible_;
    }
    catch (const ZException&)
    {
    }
    // Without an open window there is nothing to refresh, so only the parent's layout is redone.
    if (ZControl* window = parent->GetWindow(); window != nullptr && window->IsOpen())
        window->Refresh();
    else
        parent->Relayout();
    control_ = nullptr;
    parent_ = nullptr;
    layout_ = nullptr;
}
