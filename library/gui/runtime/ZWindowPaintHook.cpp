#include "library/gui/runtime/ZWindowPaintHook.h"

#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZControlDrawer.h"

bool ZWindowPaintHook::MergeDirtyRect(ZControl& control, const ZRect& rect)
{
    if (ContainsRect(control.pendingRect_, rect))
        return false;
    control.pendingRect_ = UnionRect(control.pendingRect_, rect);
    control.pendingFlag_ = true;
    ZControl* window = control.GetWindow();
    if (forwarding_ && window != nullptr && window != &control)
    {
        const ZPoint o = control.GetOriginInWindow();
        const ZRect inWindow = IntersectRect(
            ZRect{rect.left + o.x, rect.top + o.y, rect.right + o.x, rect.bottom + o.y}, window->GetVisibleRect());
        if (!inWindow.IsEmpty() && !ContainsRect(window->pendingRect_, inWindow))
        {
            window->pendingRect_ = UnionRect(window->pendingRect_, inWindow);
            window->pendingFlag_ = true;
        }
    }
    return true;
}

void ZWindowPaintHook::PaintControl(const ZControl& control, ZDrawer& windowDrawer, const ZRect& part)
{
    ZControlDrawer context(windowDrawer, control, style_);
    context.SetClipRect(part);
    // The style paints the background by the control's type; the control's content follows unless the style
    // painted it already (a slider's pointer goes over the value text).
    const bool content = style_ == nullptr || style_->PaintBackground(control, context);
    if (content && !control.IsCollapsed())
        control.Paint(context, part);
}

ZWindowPaintHook& ZWindowPaintHook::Standard()
{
    static ZWindowPaintHook standard;
    return standard;
}
