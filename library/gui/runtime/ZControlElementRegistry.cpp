/*
 * Builds controls and layouts from a tree of XML elements. LoadChildElements walks the children of
 * an element, finds a creator for each name and calls it; a layout's creator calls
 * LoadChildElements again for its own children, so nesting in the description becomes recursion
 * here. Layouts nested this way attach to the same parent control, and the parent's newest layout
 * is the one that takes the next control.
 */
#include "library/gui/runtime/ZControlElementRegistry.h"

#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/layouts/ZCornerLayout.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZXMLNode.h"

#include <cctype>

namespace
{
// The key form of a name, used both when registering and when finding. The cast matters for bytes
// above 127: std::tolower is undefined for a negative char.
std::string Lowered(const ZString& name)
{
    std::string text = name.ToUTF8String();
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A layout element: the new layout becomes the parent's current one, reads its own attributes and takes the
// controls of the element's children.
template <class Layout, class... Args>
void BuildLayout(ZControl& parent, const ZXMLNode& element, Args... args)
{
    Layout& layout = parent.AddLayout<Layout>(args...);
    layout.LoadFromXML(element);
    // Passing the layout, not null, is what makes the child controls join a layout; its attributes
    // are already read by then.
    LoadChildElements(parent, element, &layout);
}
}  // namespace

ZControlElementRegistry& ZControlElementRegistry::Get()
{
    static ZControlElementRegistry registry;
    return registry;
}

ZControlElementRegistry::ZControlElementRegistry()
{
    Register("control",
             [](ZControl& parent, const ZXMLNode& element, ZLayout* layout)
             {
                 // The name is a placeholder until LoadFromXML reads the element. The control
                 // joins the layout before it loads, and the layout reads its own attributes for
                 // the control from the same element last.
                 auto* control = new ZControl(&parent, ZString("IDNotDefined"));
                 if (layout != nullptr)
                     layout->Add(*control);
                 control->LoadFromXML(element);
                 if (layout != nullptr)
                     layout->LoadChildAttributes(*control, element);
             });
    Register("overlay", [](ZControl& parent, const ZXMLNode& element, ZLayout*)
             { BuildLayout<ZOverlayLayout>(parent, element, true); });
    Register("occupyborder", [](ZControl& parent, const ZXMLNode& element, ZLayout*)
             { BuildLayout<ZOccupyBorderLayout>(parent, element, 0, 0, 0, 0); });
    // The last argument picks the side: 0 left, 1 right, 2 top, 3 bottom.
    Register("left", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZSideLayout>(p, e, 0); });
    Register("right", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZSideLayout>(p, e, 1); });
    Register("top", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZSideLayout>(p, e, 2); });
    Register("bottom", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZSideLayout>(p, e, 3); });
    Register("horizontal", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZLineLayout>(p, e, false); });
    Register("vertical", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZLineLayout>(p, e, true); });
    Register("corner", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZCornerLayout>(p, e); });
    // One column until the element's "columns" sets the count.
    Register("grid", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZGridLayout>(p, e, 1); });
}

void ZControlElementRegistry::Register(const ZString& name, Creator creator) { creators_[Lowered(name)] = creator; }

ZControlElementRegistry::Creator ZControlElementRegistry::Find(const ZString& name) const
{
    // An installed lookup decides alone: its null is returned as it is, with no second try here.
    // FindOwn does not consult the lookup, so a lookup may call it without coming back to itself.
    return lookup_ != nullptr ? lookup_(name) : FindOwn(name);
}

ZControlElementRegistry::Creator ZControlElementRegistry::FindOwn(const ZString& name) const
{
    const auto found = creators_.find(Lowered(name));
    return found == creators_.end() ? nullptr : found->second;
}

void LoadChildElements(ZControl& parent, const ZXMLNode& element, ZLayout* layout)
{
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
        if (const auto creator = ZControlElementRegistry::Get().Find(child->GetName()))
        {
            // A control always joins the parent's current layout: after a layout element nested in this one,
            // that is the nested element's layout.
            if (layout != nullptr && !parent.GetLayouts().empty())
                layout = parent.GetLayouts().back().get();
            // For a horizontal element holding control A, a vertical element and control B, A
            // joins the horizontal layout and B the vertical one.
            creator(parent, *child, layout);
        }
}
