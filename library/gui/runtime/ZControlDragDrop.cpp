// In-GUI drag and drop of a text: the drag exists exactly while the root's drag source is set; the mouse
// moves it over the controls, the left button up drops it, Escape or any press ends it. Files dropped from other
// applications: the window system hands them to the window, which passes them to the control that takes them.
#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindows.h"

void ZControl::StartDragDrop(const ZString& text)
{
    ZContainExceptions("ZControl::StartDragDrop",
                       [&]
                       {
                           if (root_ == nullptr)
                               return;
                           root_->SetDrag(this, text);
                           root_->SetDragCursorKind(ZCursorKind::HandAlternate);
                           // The following mouse events go to the control under the mouse, not to the source.
                           if (ZControl* window = GetWindow();
                               window != nullptr && window->WindowRecord().capture != nullptr)
                               window->SetCapture(nullptr);
                       });
}

bool ZControl::OnDragOver(ZControl* source, const ZString& text, ZPoint point)
{
    if (parent_ == nullptr || isWindow_)
        return false;
    return parent_->OnDragOver(source, text, ZPoint{point.x + x_, point.y + y_});
}

bool ZControl::AcceptDrop(ZControl* source, const ZString& text, ZPoint point)
{
    if (parent_ == nullptr || isWindow_)
        return false;
    return parent_->AcceptDrop(source, text, ZPoint{point.x + x_, point.y + y_});
}

void ZControl::OnDragFinished(ZControl*, const ZString&, ZPoint, bool) {}

void ZControl::FinishDragDrop(const ZInputEvent& windowEvent)
{
    ZContainExceptions("ZControl::FinishDragDrop",
                       [&]
                       {
                           ZControl* source = root_ != nullptr ? root_->GetDragSource() : nullptr;
                           if (source == nullptr)
                               return;
                           const ZString text = root_->GetDragText();
                           root_->SetDrag(nullptr, ZString());
                           const ZPoint local{windowEvent.x - origin_.x, windowEvent.y - origin_.y};
                           const bool accepted = AcceptDrop(source, text, local);
                           source->OnDragFinished(this, text, local, accepted);
                           for (ZControl* window : {source->GetWindow(), GetWindow()})
                               if (window != nullptr)
                               {
                                   window->MakeWindowRecord().pressed = nullptr;
                                   if (window->WindowRecord().capture != nullptr)
                                       window->SetCapture(nullptr);
                               }
                           source->Invalidate();
                           Invalidate();
                       });
}

void ZControl::CancelDragDrop(ZControl* by)
{
    ZControl* source = root_ != nullptr ? root_->GetDragSource() : nullptr;
    if (source == nullptr)
        return;
    const ZString text = root_->GetDragText();
    root_->SetDrag(nullptr, ZString());
    ZContainExceptions("ZControl::FinishDragDrop",
                       [&]
                       {
                           source->OnDragFinished(by, text, ZPoint{0, 0}, false);
                           source->Invalidate();
                       });
}

bool ZControl::AcceptFiles(const std::vector<ZString>& paths)
{
    if (parent_ == nullptr || isWindow_)
        return false;
    return parent_->AcceptFiles(paths);
}

void ZControl::AcceptDroppedFiles()
{
    ZControl* control = this;
    for (; control != nullptr; control = control->isWindow_ ? nullptr : control->parent_)
    {
        control->takesFiles_ = true;
        if (control->isWindow_ && control->open_ && control->nativeId_ != 0 && control->root_ != nullptr &&
            control->root_->GetWindowSystem() != nullptr)
            control->root_->GetWindowSystem()->SetAcceptsFiles(control->nativeId_, true);
    }
}

bool ZControl::IsEnabledInTree() const
{
    for (const ZControl* control = this; control != nullptr; control = control->isWindow_ ? nullptr : control->parent_)
        if (!control->enabled_)
            return false;
    return true;
}

bool ZControl::DeliverDroppedFiles(const std::vector<ZString>& paths, ZPoint point)
{
    if (!isWindow_ || !IsInputAllowed())
        return false;
    ZControl* control = HitTest(point.x, point.y);
    // A disabled control passes them to the first enabled one above it, which need not take files itself.
    while (control != nullptr && control != this && !control->IsEnabledInTree())
        control = control->parent_;
    for (; control != nullptr; control = control == this ? nullptr : control->parent_)
        if (control->takesFiles_)
            return control->AcceptFiles(paths);
    return false;
}
