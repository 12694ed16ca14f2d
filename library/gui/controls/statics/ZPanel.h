#pragma once
// ZPanel: a container of other controls that takes no focus and passes the pointer through. Bordered, the style's
// "panel" element frames it; plain, it paints nothing and hands help requests to its parent. GUI thread only.

#include "library/gui/runtime/ZControl.h"

class ZPanel : public ZControl
{
public:
    ZPanel(ZControl* parent, const ZString& name, bool bordered);
};
