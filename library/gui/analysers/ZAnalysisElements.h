#pragma once
// The editor layout's "analyzer" and "tuner" elements: each makes an analysis object in the plug-in
// definition's slot its "source" names (1 .. 16, replacing the one there) and the control that shows it in the
// editor window. Errors are ZExceptions and leave the slot as it was. GUI thread.

#include "library/gui/runtime/ZControl.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/plugin/definition/ZPluginDefinition.h"

namespace ZAnalysisElements
{
// "source" (required, else "Analyzer has invalid source."), and the element's text: stored analyser settings
// ('$' and base64, or hexadecimal pairs). Returns the graph control, a child of window.
ZControl& BuildAnalyzer(ZControl& window, ZXMLNode& element, ZPluginDefinition& definition);
// "source" (required, else "Tuner has invalid source."), "notes" (up to six MIDI notes, ',' between them) and
// "polytuner" (0: the note view only). Returns the tuner display, a child of window.
ZControl& BuildTuner(ZControl& window, ZXMLNode& element, ZPluginDefinition& definition);
}  // namespace ZAnalysisElements
