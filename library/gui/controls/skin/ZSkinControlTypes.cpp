/*
 * Fills the GUI factory's table of layout element names with records of function pointers: one
 * makes the control, one loads its skin and one scales it. The templates wrap each concrete class
 * in plain functions of one signature, so the caller can work through ZControl references alone.
 * Loading and scaling cast back to the concrete class, so a control has to go to the functions of
 * the record that created it.
 */
#include "library/gui/controls/skin/ZSkinControlTypes.h"

#include "library/gui/controls/skin/ZSkinCategorySelector.h"
#include "library/gui/controls/skin/ZSkinImage.h"
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/controls/skin/ZSkinLine.h"
#include "library/gui/controls/skin/ZSkinOrderControl.h"
#include "library/gui/controls/skin/ZSkinSlider.h"
#include "library/gui/controls/skin/ZSkinText.h"
#include "library/gui/controls/skin/ZSkinValueDisplay.h"
#include "library/gui/controls/skin/ZSkinValuePair.h"
#include "library/gui/controls/skin/ZSkinXYPad.h"
#include "library/gui/description/ZGUIFactory.h"

namespace
{
template <class Control>
void LoadSkin(ZControl& control, const ZXMLNode& node, ZImageRegistry* images)
{
    // The cast is unchecked: a control of another class here would be undefined behaviour.
    static_cast<Control&>(control).LoadFromXML(node, images);
}

template <class Control>
void SetSkinScale(ZControl& control, double scaleX, double scaleY)
{
    static_cast<Control&>(control).SetScale(ZSkinScale{scaleX, scaleY});
}

// A value control on the value object (borrowed).
template <class Control>
ZControl* CreateValueControl(ZControl& parent, const ZString& name, ZBoundValue* value, ZBoundValue*)
{
    // The final false is valueOwned: the control leaves the value object's lifetime to its owner.
    // The second value is ignored.
    return new Control(&parent, name, value, false);
}

// A control that shows no value of its own.
template <class Control>
ZControl* CreatePlainControl(ZControl& parent, const ZString& name, ZBoundValue*, ZBoundValue*)
{
    return new Control(&parent, name);
}

// A control on both value objects (borrowed): the XY pad's X and Y.
template <class Control>
ZControl* CreatePairControl(ZControl& parent, const ZString& name, ZBoundValue* value, ZBoundValue* second)
{
    return new Control(&parent, name, value, second);
}

template <class Control>
ZLayoutControlType ValueType()
{
    return ZLayoutControlType{&CreateValueControl<Control>, &LoadSkin<Control>, &SetSkinScale<Control>};
}
}  // namespace

void RegisterSkinControlTypes()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    factory.SetLayoutControlType(ZString("knob"), ValueType<ZSkinKnob>());
    factory.SetLayoutControlType(ZString("switch"), ValueType<ZSkinItemSwitch>());
    // The pad takes both value objects, so its record is spelled out; ValueType would drop the
    // second one.
    factory.SetLayoutControlType(
        ZString("xypad"),
        ZLayoutControlType{&CreatePairControl<ZSkinXYPad>, &LoadSkin<ZSkinXYPad>, &SetSkinScale<ZSkinXYPad>});
    factory.SetLayoutControlType(ZString("order"), ValueType<ZSkinOrderControl>());
    factory.SetLayoutControlType(ZString("slider"), ValueType<ZSkinSlider>());
    factory.SetLayoutControlType(ZString("units"), ValueType<ZSkinValueDisplay>());
    factory.SetLayoutControlType(ZString("menu"), ValueType<ZSkinCategorySelector>());
    factory.SetLayoutControlType(ZString("needle"), ValueType<ZSkinLine>());
    // The scale slot is null here, so whoever applies the scale has to test the pointer before
    // calling it.
    factory.SetLayoutControlType(
        ZString("set"), ZLayoutControlType{&CreateValueControl<ZSkinValuePair>, &LoadSkin<ZSkinValuePair>, nullptr});
    // ZSkinImage declares no SetScale of its own, so its scale slot is null as well.
    factory.SetLayoutControlType(ZString("image"),
                                 ZLayoutControlType{&CreatePlainControl<ZSkinImage>, &LoadSkin<ZSkinImage>, nullptr});
    factory.SetLayoutControlType(ZString("text"), ZLayoutControlType{&CreatePlainControl<ZSkinText>,
                                                                     &LoadSkin<ZSkinText>, &SetSkinScale<ZSkinText>});
}
