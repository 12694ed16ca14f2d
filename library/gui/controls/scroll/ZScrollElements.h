#pragma once
// The description elements of the scroll bars: "scrollbar" and "zoomer". GUI thread only; installed once at
// start-up.

// Installs their builders into the description's registry (ZGUIFactory).
void RegisterScrollElements();
