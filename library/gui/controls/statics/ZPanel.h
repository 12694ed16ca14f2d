#pragma once
// ZPanel: a container of other controls that takes no focus and passes the pointer through. Bordered, the style's
// "panel" element frames it; plain, it paints nothing and hands help requests to its parent. ZFrameInsetLayout
// keeps the room a framed control's frame and caption take free of its other layouts. GUI thread only.

#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"

class ZPanel : public ZControl
{
public:
    ZPanel(ZControl* parent, const ZString& name, bool bordered);
};

// The room inside the frame and below the caption, from the control's style as it is now (a style window changes
// it while it is open); as the control's first layout, the others arrange what is left.
class ZFrameInsetLayout : public ZLayout
{
public:
    explicit ZFrameInsetLayout(ZControl& owner) : ZLayout(owner) {}
    ZRect Arrange(ZControl& owner, const ZRect& free) override;
    void ComputeSize(ZControl& owner, ZLayoutSize& size, bool) override;

private:
    static ZRect Insets(ZControl& owner);
};
