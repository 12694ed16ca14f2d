/*
 * Connects element names of the GUI description with the value controls they create. Each builder
 * makes a control under the given parent without a value object, then hands it to
 * PlaceDescribedControl together with its node and layout. The builders capture nothing, so the
 * factory can keep them after this function has returned.
 */
#include "library/gui/controls/values/ZValueElements.h"

#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZSwitcher.h"
#include "library/gui/controls/values/ZTracker.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/controls/values/ZVerticalTracker.h"
#include "library/gui/description/ZGUIFactory.h"

void RegisterValueElements()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    factory.SetElementBuilder(
        ZString("switcher"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZSwitcher(&parent, ZString(), nullptr, false, true), node, layout); });
    // With no maximum object the control starts as a plain tracker, because IsInterval tests for
    // that object.
    factory.SetElementBuilder(
        ZString("tracker"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZTracker(&parent, ZString(), nullptr, false, nullptr, false), node, layout); });
    factory.SetElementBuilder(ZString("knob"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { PlaceDescribedControl(*new ZKnob(&parent, ZString(), nullptr, false), node, layout); });
    factory.SetElementBuilder(ZString("rotator"),
                              [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              {
                                  // A rotator is a ZKnob switched over by MakeRotator. The switch
                                  // comes before the placement, so PlaceDescribedControl already
                                  // receives a rotator.
                                  auto* knob = new ZKnob(&parent, ZString(), nullptr, false);
                                  knob->MakeRotator();
                                  PlaceDescribedControl(*knob, node, layout);
                              });
    factory.SetElementBuilder(
        ZString("valuebutton"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZValueButton(&parent, ZString(), nullptr, false), node, layout); });
    factory.SetElementBuilder(
        ZString("vtracker"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZVerticalTracker(&parent, ZString(), nullptr, false), node, layout); });
}
