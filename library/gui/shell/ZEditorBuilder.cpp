#include "library/gui/shell/ZEditorBuilder.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/analysers/ZAnalysisElements.h"
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/controls/skin/ZSkinAttributes.h"
#include "library/gui/controls/skin/ZSkinControlTypes.h"
#include "library/gui/generators/ZSignalGeneratorEditor.h"
#include "library/gui/graphs/ZEnvelopeEditorGraph.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginDefinition.h"

ZEditorBuilder::ZEditorBuilder(ZCustomEditorWindow& window)
    : window_(window), plugin_(window.GetPlugin()), multiParameters_(window.GetMultiParameters())
{
    RegisterSkinControlTypes();
    // The editor's own windows are described with the plain controls.
    InstallStandardElements();
    InstallGraphElements();
    InstallGeneratorElements();
}

bool ZEditorBuilder::IsName(const ZString& text, const char* name)
{
    const ZString literal(name);
    return text.CompareRegion(0, literal, 0, std::max(text.Length(), literal.Length()) + 1) == 0;
}

int32_t ZEditorBuilder::ParseTarget(const ZString& target) { return ParseSkinInteger(target); }

bool ZEditorBuilder::IsNamedTarget(const ZString& target)
{
    for (int32_t i = 0; i < target.Length(); ++i)
        if ((target[i] < u'0' || target[i] > u'9') && target[i] != u'-')
            return true;
    return false;
}

void ZEditorBuilder::BuildControls(ZXMLNode& layout)
{
    const ZString controlName("control");
    for (ZXMLNode* element = layout.GetFirstChild(); element != nullptr; element = element->GetNext())
        if (element->IsNamed(controlName))
            BuildElement(*element);
    window_.SortChildrenByOrder();
    if (analysisObjects_ > 0)
    {
        window_.GetPlugin().PrepareEditorAnalysis(true);
        window_.GetPlugin().GetDefinition()->SetFeedPresent(true);
    }
}

ZEditorBuilder::Built ZEditorBuilder::BuildAnalysisElement(ZXMLNode& element, bool tuner)
{
    Built built;
    ZPluginDefinition* definition = window_.GetPlugin().GetDefinition();
    if (definition == nullptr)
        return built;
    built.control = tuner ? &ZAnalysisElements::BuildTuner(window_, element, *definition)
                          : &ZAnalysisElements::BuildAnalyzer(window_, element, *definition);
    built.extent = ZPoint{300, 100};
    ++analysisObjects_;
    return built;
}

void ZEditorBuilder::BuildElement(ZXMLNode& element)
{
    const ZString type = element.GetAttributeText(ZXMLKey("type"), ZString());
    const ZString target = element.GetAttributeText(ZXMLKey("target"), ZString());
    const ZPoint position = ReadSkinPair(element, ZXMLKey("pos"), ZPoint{0, 0});
    try
    {
        Built built;
        if (IsName(type, "analyzer") || IsName(type, "tuner"))
        {
            built = BuildAnalysisElement(element, IsName(type, "tuner"));
            FollowUp(element, position, built);
            return;
        }
        if (target.IsEmpty() && !IsName(type, "text"))
        {
            ZFormatter message(ZString("Control at position {0} has no target."));
            message.AppendString(
                ZFormatter(ZString("{0.6},{1.6}")).AppendInteger(position.x).AppendInteger(position.y).GetText());
            throw ZException(message.GetText());
        }
        if (IsName(type, "lock"))
            built = BuildLock(element, target);
        else if (IsNamedTarget(target))
            built = BuildShellButton(element, target);
        else
            built = BuildMultiParameterElement(element, type, target, position);
        FollowUp(element, position, built);
    }
    catch (const ZException& e)
    {
        ZFormatter message(ZString("Error loading control {0} of type {1}.\n\nError: {2}"));
        message.AppendString(target).AppendString(type).AppendString(e.GetMessage());
        throw ZException(message.GetText());
    }
}

void ZEditorBuilder::FollowUp(ZXMLNode& element, ZPoint position, Built& built)
{
    if (built.control == nullptr)
        return;
    ZControl& control = *built.control;
    ZMultiParameter* mp = built.multiParameter;
    if (mp != nullptr)
    {
        if (built.help)
            control.SetHelp(mp->GetHelpText());
        if (ReadSkinInteger(element, ZXMLKey("hideonbypass"), 0) != 0)
        {
            mp->HideOnBypass = true;
            window_.HideOnBypass(*mp);
        }
    }
    if (ReadSkinInteger(element, ZXMLKey("static"), 0) != 0)
        control.SetMouseTransparent(true);
    if (element.FindAttribute(ZXMLKey("sortindex")) != nullptr)
        control.SetOrderValue(int8_t(ReadSkinInteger(element, ZXMLKey("sortindex"), 0)));
    if (mp != nullptr && mp->GUIEditorMode == ZCustomEditorWindow::kTitleEnableButton)
        window_.WatchTitleEnable(*mp);
    ZPoint extent = built.extent;
    if (element.FindAttribute(ZXMLKey("size")) != nullptr)
        extent = ReadSkinPair(element, ZXMLKey("size"), extent);
    if (mp != nullptr && !built.linked)
        window_.LinkControl(control, *mp);
    ZCustomEditorWindow::Placement placement;
    placement.control = &control;
    placement.setScale = built.setScale;
    placement.left = position.x;
    placement.top = position.y;
    placement.right = position.x + extent.x - 1;
    placement.bottom = position.y + extent.y - 1;
    window_.AddPlacement(placement);
}
