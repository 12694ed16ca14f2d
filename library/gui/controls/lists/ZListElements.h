#pragma once
// The description element of the list box: "listbox". GUI thread only; installed once at start-up.

// Installs its builder into the description's registry (ZGUIFactory).
void RegisterListElements();
