/*
 * Lets descriptions create the two scroll-bar controls: each builder makes one under the given
 * parent and passes it on with its node and layout.
 */
#include "library/gui/controls/scroll/ZScrollElements.h"

#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/description/ZGUIFactory.h"

void RegisterScrollElements()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    factory.SetElementBuilder(
        ZString("scrollbar"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZScrollBar(&parent, ZString(), false, 0, 100, 0, 10), node, layout); });
    // The zoomer arrives here without inner bar and buttons; its LoadFromXML builds them.
    factory.SetElementBuilder(ZString("zoomer"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { PlaceDescribedControl(*ZZoomScrollBar::CreateForDescription(parent), node, layout); });
}
