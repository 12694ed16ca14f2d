#pragma once
// The description elements of the file controls: "filelistbox" (a file list with icons) and "directorytree" (a
// tree over the whole system). GUI thread only; installed once at start-up.

// Installs their builders into the description's registry (ZGUIFactory).
void RegisterFileElements();
