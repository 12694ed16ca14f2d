#include "library/gui/controls/skin/ZSkinControlTypes.h"

#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/description/ZGUIFactory.h"

namespace
{
template <class Control>
void LoadSkin(ZControl& control, const ZXMLNode& node, ZImageRegistry* images)
{
    static_cast<Control&>(control).LoadFromXML(node, images);
}

template <class Control>
void SetSkinScale(ZControl& control, double scaleX, double scaleY)
{
    static_cast<Control&>(control).SetScale(ZSkinScale{scaleX, scaleY});
}

ZControl* CreateKnob(ZControl& parent, const ZString& name, ZBoundValue* value, ZBoundValue*)
{
    return new ZSkinKnob(&parent, name, value, false);
}
}  // namespace

void RegisterSkinControlTypes()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    factory.SetLayoutControlType(ZString("knob"),
                                 ZLayoutControlType{&CreateKnob, &LoadSkin<ZSkinKnob>, &SetSkinScale<ZSkinKnob>});
}
