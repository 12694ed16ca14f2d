#include "library/gui/controls/values/ZValueElements.h"

#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZSwitcher.h"
#include "library/gui/controls/values/ZTracker.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/controls/values/ZVerticalTracker.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/runtime/layouts/ZLayout.h"

namespace
{
// The control made under the parent is placed in the layout, then loaded: the description overrides the
// constructor's defaults.
void Place(ZControl& control, const ZXMLNode& node, ZLayout* layout)
{
    if (layout != nullptr)
        layout->Add(control);
    control.LoadFromXML(node);
    if (layout != nullptr)
        layout->LoadChildAttributes(control, node);
}
}  // namespace

void RegisterValueElements()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    factory.SetElementBuilder(ZString("switcher"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { Place(*new ZSwitcher(&parent, ZString(), nullptr, false, false), node, layout); });
    factory.SetElementBuilder(
        ZString("tracker"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { Place(*new ZTracker(&parent, ZString(), nullptr, false, nullptr, false), node, layout); });
    factory.SetElementBuilder(ZString("knob"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { Place(*new ZKnob(&parent, ZString(), nullptr, false), node, layout); });
    factory.SetElementBuilder(ZString("rotator"),
                              [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              {
                                  auto* knob = new ZKnob(&parent, ZString(), nullptr, false);
                                  knob->MakeRotator();
                                  Place(*knob, node, layout);
                              });
    factory.SetElementBuilder(ZString("valuebutton"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { Place(*new ZValueButton(&parent, ZString(), nullptr, false), node, layout); });
    factory.SetElementBuilder(ZString("vtracker"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { Place(*new ZVerticalTracker(&parent, ZString(), nullptr, false), node, layout); });
}
