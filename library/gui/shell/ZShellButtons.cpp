// The layout's shell buttons (undo, redo, A/B, presets, bypass, ...) and parameter locks. GUI thread only.

#include "library/gui/shell/ZEditorBuilder.h"

ZEditorBuilder::Built ZEditorBuilder::BuildShellButton(ZXMLNode&, const ZString&)
{
    previousKnob_ = nullptr;
    return Built{};
}

ZEditorBuilder::Built ZEditorBuilder::BuildLock(ZXMLNode&, const ZString&)
{
    previousKnob_ = nullptr;
    return Built{};
}
