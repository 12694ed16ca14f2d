/*
 * Gives the GUI factory one builder for each of three element names. Each builder creates its
 * control with an empty name under the given parent, then passes it with the node and layout to
 * PlaceDescribedControl. The lambdas capture nothing, so they hold no reference to this function's
 * locals after it returns.
 */
#include "library/gui/controls/files/ZFileElements.h"

#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/files/ZFileSelector.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/description/ZGUIFactory.h"

void RegisterFileElements()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    factory.SetElementBuilder(ZString("filelistbox"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              { PlaceDescribedControl(*new ZFileListBox(&parent, ZString(), true), node, layout); });
    factory.SetElementBuilder(
        ZString("directorytree"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZDirectoryTree(&parent, ZString(), ZString(), false, true), node, layout); });
    // The null filter has no single extension, so the icons in kElementOptions stay on even though
    // kNoIconsForOneExtension is set too.
    factory.SetElementBuilder(ZString("fileselector"),
                              [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                              {
                                  PlaceDescribedControl(*new ZFileSelector(&parent, ZString(), ZString(), nullptr,
                                                                           ZFileSelector::kElementOptions),
                                                        node, layout);
                              });
}
