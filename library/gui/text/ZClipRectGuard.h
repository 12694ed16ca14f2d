#pragma once
// Narrows a drawer's clip rectangle for one scope and puts the saved one back at its end. An empty result
// sets nothing and marks the guard empty, so the caller paints nothing. GUI thread only.
#include "library/gui/draw/ZDrawer.h"

#include <algorithm>

class ZClipRectGuard
{
public:
    // With intersect, clips to the saved clip and the rectangle; otherwise to the rectangle alone.
    ZClipRectGuard(ZDrawer& drawer, const ZRect& rect, bool intersect) : drawer_(drawer), saved_(drawer.GetClipRect())
    {
        ZRect clip = rect;
        if (intersect)
        {
            clip.left = std::max(clip.left, saved_.left);
            clip.top = std::max(clip.top, saved_.top);
            clip.right = std::min(clip.right, saved_.right);
            clip.bottom = std::min(clip.bottom, saved_.bottom);
        }
        if (clip.IsEmpty())
            return;
        drawer_.SetClipRect(clip);
        set_ = true;
    }
    ~ZClipRectGuard() { Restore(); }
    // Puts the saved clip back now; later calls (and the end of the scope) do nothing.
    void Restore()
    {
        if (set_)
            drawer_.SetClipRect(saved_);
        set_ = false;
    }
    ZClipRectGuard(const ZClipRectGuard&) = delete;
    ZClipRectGuard& operator=(const ZClipRectGuard&) = delete;

    bool IsEmpty() const { return !set_; }

private:
    ZDrawer& drawer_;
    ZRect saved_;
    bool set_ = false;
};
