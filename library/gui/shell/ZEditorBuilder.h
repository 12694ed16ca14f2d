#pragma once
// ZEditorBuilder: turns the "control" elements of a layout into the editor window's controls. Each element goes to
// one handler by its "type" and "target": a number attaches a skinned control to that public multiparameter
// (ZEditorElements.cpp), a name makes a shell button, "lock" a parameter lock (ZShellButtons.cpp), "analyzer" and
// "tuner" an analysis object in the plug-in definition's slots with its display (the analysers' elements); a
// layout that made any sets them up for the plug-in's rate and switches the audio feed on. Every control then
// gets its help, its "static" and "sortindex", its extent (the element's "size" or the control's own) and its
// placement in background pixels; the window's children are sorted by their order values at the end.
//
// Controls are made through the skinned families' types in the GUI description's registry: an element whose type
// no family has installed builds nothing. Failures are ZExceptions "Error loading control {0} of type {1}.\n\n
// Error: {2}" (target, type, message); controls built before one stay children of the window.
//
// GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>
#include <functional>

class ZAudioPlugin;
class ZCustomEditorWindow;
class ZMultiParameter;
class ZMultiParameterHost;
class ZSkinKnob;
class ZXMLNode;

class ZEditorBuilder
{
public:
    // What a handler made of one element.
    struct Built
    {
        ZControl* control = nullptr;  // a child of the window; null: the element builds nothing
        void (*setScale)(ZControl&, double, double) = nullptr;  // the control's skin scale, or none
        ZPoint extent;  // width and height in background pixels
        ZMultiParameter* multiParameter = nullptr;  // attached, for the help, the bypass and the linking
        bool help = false;  // attach the multiparameter's help text
        bool linked = false;  // the control already follows the multiparameter (its binding linked it)
    };

    explicit ZEditorBuilder(ZCustomEditorWindow& window);

    // The controls of the layout element's "control" children, in document order, then the children's order.
    void BuildControls(ZXMLNode& layout);

    // The number an element's "target" names: an optional '-' and decimal digits, anything else ending it.
    static int32_t ParseTarget(const ZString& target);
    // Whether the target names a shell action or lock list (a character other than '0'-'9' and '-').
    static bool IsNamedTarget(const ZString& target);
    // Whether a type or target text is the name, compared as the layout compares names: A to Z as a to z, accented
    // letters as their base letters.
    static bool IsName(const ZString& text, const char* name);

private:
    void BuildElement(ZXMLNode& element);
    Built BuildAnalysisElement(ZXMLNode& element, bool tuner);
    void FollowUp(ZXMLNode& element, ZPoint position, Built& built);

    // ---- ZEditorElements.cpp ----
    Built BuildMultiParameterElement(ZXMLNode& element, const ZString& type, const ZString& target, ZPoint position);
    // Makes the control of a registered type and reads its skin, prepare running between the two; null when no
    // family installed the type.
    Built Create(const ZString& typeName, const ZString& name, const ZXMLNode& element,
                 const std::function<void(ZControl&)>& prepare = {});
    Built BuildXYPad(ZXMLNode& element, const ZString& target, ZMultiParameter& x);
    // An order control: items from the multiparameter's Info text or the skin, switches from "enableparams".
    Built BuildOrder(ZXMLNode& element, const ZString& target, ZMultiParameter& mp);
    void Bind(Built& built, ZMultiParameter& multiParameter);

    // ---- ZShellButtons.cpp ----
    Built BuildShellButton(ZXMLNode& element, const ZString& target);
    // The "presets" element: the current preset's name (ZSkinPresetSelector).
    Built BuildPresetSelector(ZXMLNode& element, const ZString& target);
    Built BuildLock(ZXMLNode& element, const ZString& target);

    ZCustomEditorWindow& window_;
    int32_t analysisObjects_ = 0;
    ZAudioPlugin& plugin_;
    ZMultiParameterHost* multiParameters_;
    // The knob the previous element made ("followprevctrl"); null after any other control.
    ZSkinKnob* previousKnob_ = nullptr;
};
