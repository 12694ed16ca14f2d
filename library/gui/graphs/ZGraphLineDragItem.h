#pragma once
// ZGraphLineDragItem: what the graph items share that the user drags by a vertical line (the position mark, the
// equaliser's frequency line): a left press the item grabs starts the drag, moves step it, the left release or a lost
// focus ends it, and the cursor shows a horizontal resize over what a press would grab and while it drags. The
// derived item decides what a press grabs and what a move does, and announces its value through the change event.
// GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

class ZGraphLineDragItem : public ZGraphEditorItem
{
public:
    bool IsDragging() const { return dragging_; }
    // {dispatcher null, the item, 0} after every step of a drag that changed the value.
    ZEvent24& GetChangeEvent() { return changeEvent_; }

    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;
    void ResetState(ZGraphEditorControl& editor) override;

protected:
    // A press (a left button down or double click): true when it grabs the line, which then drags.
    virtual bool Grab(ZGraphEditorControl& editor, const ZInputEvent& event) = 0;
    // A move while the line drags.
    virtual void Drag(ZGraphEditorControl& editor, const ZInputEvent& event) = 0;
    // Whether a press at the point would grab the line.
    virtual bool IsOver(const ZGraphEditorControl& editor, ZPoint point) const = 0;
    // After the value changed: the graph repaints and the change event runs at once.
    void Changed(ZGraphEditorControl& editor);

private:
    bool dragging_ = false;
    ZEvent24 changeEvent_;
};
