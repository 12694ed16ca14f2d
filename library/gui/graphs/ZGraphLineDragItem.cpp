/*
 * Decides by the single flag dragging_ which mouse events the item uses: moves and releases count
 * only while it is set, and only a press that the derived Grab accepts sets it.
 */
#include "library/gui/graphs/ZGraphLineDragItem.h"

#include "library/gui/graphs/ZGraphEditorControl.h"

bool ZGraphLineDragItem::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
        // The button is tested first, so Grab is not called for other buttons.
        if (event.button != ZMouseButton::Left || !Grab(editor, event))
            return false;
        dragging_ = true;
        editor.Invalidate();
        return true;
    case ZInputKind::MouseMove:
        if (!dragging_)
            return false;
        Drag(editor, event);
        return true;
    case ZInputKind::MouseUp:
        if (!dragging_ || event.button != ZMouseButton::Left)
            return false;
        dragging_ = false;
        editor.Invalidate();
        return true;
    case ZInputKind::FocusLost:
        // Ends the drag but reports the event as unused.
        ResetState(editor);
        return false;
    default:
        return false;
    }
}

ZCursorKind ZGraphLineDragItem::GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t)
{
    // The flag keeps the resize cursor when the pointer leaves the line during a drag.
    return dragging_ || IsOver(editor, point) ? ZCursorKind::ResizeHorizontal : ZCursorKind::None;
}

void ZGraphLineDragItem::ResetState(ZGraphEditorControl& editor)
{
    // Without a drag there is nothing to take back, so no repaint is asked for.
    if (!dragging_)
        return;
    dragging_ = false;
    // The line and the hint show the drag: both go.
    editor.Invalidate();
}

void ZGraphLineDragItem::Changed(ZGraphEditorControl& editor)
{
    editor.Invalidate();
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    changeEvent_.ExecuteImmediately(&payload);
}
