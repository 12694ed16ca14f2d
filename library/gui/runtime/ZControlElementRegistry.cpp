#include "library/gui/runtime/ZControlElementRegistry.h"

#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/layouts/ZCornerLayout.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cctype>

namespace
{
std::string Lowered(const ZString& name)
{
    std::string text = name.ToUTF8String();
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Spaces and borders held where the layout arithmetic cannot overflow (no editor is wider than 65536 pixels).
int32_t IntAttribute(const ZXMLNode& node, const char* name, int32_t fallback)
{
    constexpr int32_t kMaxLength = 65536;
    const ZString text = node.GetAttributeText(ZXMLKey(name), ZString());
    return text.IsEmpty() ? fallback : std::clamp(ZVariant(text).ToInt32(), -kMaxLength, kMaxLength);
}

template <class Layout, class... Args>
void BuildLayout(ZControl& parent, const ZXMLNode& element, Args... args)
{
    Layout& layout = parent.AddLayout<Layout>(args...);
    layout.SetLayoutSpace(IntAttribute(element, "layoutspace", 0));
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
                 auto* control = new ZControl(&parent, ZString("IDNotDefined"));
                 if (layout != nullptr)
                     layout->Add(*control);
                 control->LoadFromXML(element);
                 if (layout != nullptr)
                     layout->LoadChildAttributes(*control, element);
             });
    Register("overlay", [](ZControl& parent, const ZXMLNode& element, ZLayout*)
             { BuildLayout<ZOverlayLayout>(parent, element, true); });
    Register("occupyborder",
             [](ZControl& parent, const ZXMLNode& element, ZLayout*)
             {
                 const int32_t y1 = IntAttribute(element, "y1", 0);
                 BuildLayout<ZOccupyBorderLayout>(parent, element, IntAttribute(element, "x1", 0), y1,
                                                  IntAttribute(element, "x2", 0), y1);
             });
    Register("left", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZSideLayout>(p, e, 0); });
    Register("right", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZSideLayout>(p, e, 1); });
    Register("top", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZSideLayout>(p, e, 2); });
    Register("bottom", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZSideLayout>(p, e, 3); });
    Register("horizontal", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZLineLayout>(p, e, false); });
    Register("vertical", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZLineLayout>(p, e, true); });
    Register("corner", [](ZControl& p, const ZXMLNode& e, ZLayout*) { BuildLayout<ZCornerLayout>(p, e); });
    Register("grid",
             [](ZControl& p, const ZXMLNode& e, ZLayout*)
             {
                 // "verticalfill" is read before the cells.
                 auto& grid = p.AddLayout<ZGridLayout>(IntAttribute(e, "columns", 1));
                 grid.SetLayoutSpace(IntAttribute(e, "layoutspace", 0));
                 grid.SetVerticalFill(ZVariant(e.GetAttributeText(ZXMLKey("verticalfill"), ZString())).ToBool());
                 LoadChildElements(p, e, &grid);
             });
}

void ZControlElementRegistry::Register(const ZString& name, Creator creator) { creators_[Lowered(name)] = creator; }

ZControlElementRegistry::Creator ZControlElementRegistry::Find(const ZString& name) const
{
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
            creator(parent, *child, layout);
}
