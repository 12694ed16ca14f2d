/*
 * Connects the "listbox" description element to its control: the registered builder creates a
 * ZItemListBox under the given parent, then passes it to PlaceDescribedControl with the node and
 * layout.
 */
#include "library/gui/controls/lists/ZListElements.h"

#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/lists/ZListBox.h"
#include "library/gui/description/ZGUIFactory.h"

void RegisterListElements()
{
    ZGUIFactory::Get().SetElementBuilder(ZString("listbox"),
                                         [](ZControl& parent, const ZXMLNode& node, ZLayout* layout) {
                                             PlaceDescribedControl(*new ZItemListBox(&parent, ZString()), node, layout);
                                         });
}
