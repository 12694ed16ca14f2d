#pragma once
// The description elements of the file controls: "filelistbox" (a file list with icons), "fileselector" (a whole-
// system selector with the tree's buttons and the list's) and "directorytree" (a decorated tree over the whole
// system). GUI thread only; installed once at start-up.

// Installs their builders into the description's registry (ZGUIFactory).
void RegisterFileElements();
