#pragma once
// ZFrameInsetLayout: the room a framed control keeps free inside its frame and below its caption bar, read from its
// style as it is at each layout (a style may change while the control is open). The control's later layouts
// arrange what is left. Without a style it keeps nothing free. GUI thread only.

#include "library/gui/runtime/layouts/ZLayout.h"

class ZFrameInsetLayout : public ZLayout
{
public:
    explicit ZFrameInsetLayout(ZControl& owner) : ZLayout(owner) {}
    ZRect Arrange(ZControl& owner, const ZRect& free) override;
    void ComputeSize(ZControl& owner, ZLayoutSize& size, bool) override;

    // The frame's 8 by 6 pixels (scaled), the caption bar's height above (with half the frame's height below it).
    static ZRect Insets(ZControl& owner);
};
