#pragma once
// The skinned families' control types of the product editor's layout, installed in the GUI description's registry
// (ZGUIFactory::SetLayoutControlType): each type says how its control is made, how it reads its skin and how it
// takes the editor's scale. The editor builder installs them once before it builds; a type whose family is not
// built yet stays empty and its elements build nothing. GUI thread only.

// Installs every built family's types; calling it again changes nothing.
void RegisterSkinControlTypes();
