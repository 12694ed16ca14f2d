#pragma once
// What the VST editors translate for the host. Sizes: a length of 4 pixels or less is reported as 0.
// Keys: the keys a VST host hands the editor (VST 2 effEditKeyDown/effEditKeyUp, VST 3 IPlugView::onKeyDown/onKeyUp):
// a character and a VST virtual key, turned into the editor window's character, key-down and key-up events.
// A key no control takes answers 0, so the host keeps it.
//
// GUI thread only.

#include <cstdint>

class ZControl;

// Nonzero when the window used the key. modifiers: the GUI runtime's modifier bits (0x40 Shift).
int32_t ProcessVSTKeyDown(ZControl* window, int32_t character, int32_t virtualKey, bool keyDown, uint32_t modifiers);
// The Windows key code of a VST virtual key (VKEY_*), 0 for one that is not translated.
int32_t TranslateVSTVirtualKey(int32_t virtualKey);

// An editor length as VST hosts are told it.
inline int32_t ReportedEditorLength(int32_t length) { return length <= 4 ? 0 : length; }
