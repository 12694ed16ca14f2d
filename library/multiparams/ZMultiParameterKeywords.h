#pragma once
// The keyword lists of the multiparameter stores and value texts, one shared table per list (the
// engine is ZKeywordTable). The order of each list is part of the stored formats.

#include "library/core/strings/ZKeywordTable.h"

namespace ZMultiParameterKeywords
{
// "Mode": "Normal", "Switch", "Trigger", "Banks", "Meter"
ZKeywordTable<5>& Mode();
// "ValueMode": the ten value modes, "Percents" .. "Expression"
ZKeywordTable<10>& ValueMode();
// "GUIEditorMode2" / "GUIEditorMode": the 33 editor modes, "Normal" .. "Order big"
ZKeywordTable<33>& EditorMode();
// "GUIPanelType": the 19 panel types, "Panel 1" .. "None"
ZKeywordTable<19>& PanelType();
// unit word inside "{" ... "}" of a multiparameter value text
ZKeywordTable<10>& UnitWord();
}
