#pragma once
// The object a window paints its controls through: it merges a control's dirty rectangles into the control's
// pending area (and the window's), and paints one control at a time through a ZControlDrawer placed at the
// control's origin and clipped to the part being painted, so that every Paint works in its own coordinates.
// A window makes the standard hook when it gets its native window; a window may install its own. GUI thread
// only; MergeDirtyRect runs under the paint lock, on any thread.

#include "library/gui/draw/ZDrawTypes.h"

class ZControl;
class ZDrawer;
class ZStyleQueries;

class ZWindowPaintHook
{
public:
    // forwarding: a control's dirty rectangles are also merged into its window's pending area.
    explicit ZWindowPaintHook(bool forwarding = true) : forwarding_(forwarding) {}
    virtual ~ZWindowPaintHook() = default;
    ZWindowPaintHook(const ZWindowPaintHook&) = delete;
    ZWindowPaintHook& operator=(const ZWindowPaintHook&) = delete;

    // Merges the rectangle (control coordinates, not empty) into the control's pending area; false when that
    // already held it. A forwarding hook merges it into the window's too, in window coordinates cut to the
    // window's visible part. Called under the paint lock.
    virtual bool MergeDirtyRect(ZControl& control, const ZRect& rect);
    // Paints the part of the control (own coordinates, inside its visible part) into the window's drawer: a
    // ZControlDrawer at the control's origin, its clip the part, then the control's Paint unless collapsed.
    virtual void PaintControl(const ZControl& control, ZDrawer& windowDrawer, const ZRect& part);

    // The style that answers the paint contexts' queries (null: the window's drawer answers them).
    void SetStyle(ZStyleQueries* style) { style_ = style; }
    ZStyleQueries* GetStyle() const { return style_; }

    // The hook of a window that has none of its own.
    static ZWindowPaintHook& Standard();

private:
    bool forwarding_;
    ZStyleQueries* style_ = nullptr;
};
