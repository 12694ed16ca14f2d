#pragma once
// The description elements of the value controls: "switcher", "tracker", "knob", "rotator", "valuebutton" and
// "vtracker". GUI thread only; installed once at start-up.

// Installs their builders into the description's registry (ZGUIFactory).
void RegisterValueElements();
