/*
 * Maps three element names of the description to builders. Each builder creates its edit with new
 * under the given parent, with empty name and text, then hands it to PlaceDescribedControl
 * together with the node and the layout. RegisterEditElements has to run before a description
 * using these names is built.
 */
#include "library/gui/controls/edits/ZEditElements.h"

#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/edits/ZComboEdit.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/description/ZGUIFactory.h"

void RegisterEditElements()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    factory.SetElementBuilder(ZString("edit"),
                              [](ZControl& parent, const ZXMLNode& node, ZLayout* layout) {
                                  PlaceDescribedControl(*new ZEdit(&parent, ZString(), ZString(), true), node, layout);
                              });
    factory.SetElementBuilder(ZString("multilineedit"),
                              [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              {
                                  auto* edit = new ZEdit(&parent, ZString(), ZString(), true);
                                  // Mode, stretch and rows are set before placing, so
                                  // PlaceDescribedControl already receives a multi-line edit five
                                  // rows high.
                                  edit->SetMultiLine(true);
                                  edit->GetCell().stretchY = 100;
                                  edit->SetPreferredRows(5);
                                  PlaceDescribedControl(*edit, node, layout);
                              });
    factory.SetElementBuilder(ZString("comboedit"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { PlaceDescribedControl(*new ZComboEdit(&parent, ZString(), ZString()), node, layout); });
}
