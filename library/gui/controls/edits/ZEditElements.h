#pragma once
// The description elements of the edits: "edit", "multilineedit" and "comboedit". GUI thread only; installed once
// at start-up.

// Installs their builders into the description's registry (ZGUIFactory).
void RegisterEditElements();
