#pragma once
// The description elements of the plain controls ("panel", "static", "button", "treecontrol", "menubar", ...):
// one row {element name, builder} per element of the standard controls, installed into the description's
// registry (ZGUIFactory::SetElementBuilder) by InstallStandardElements together with the value controls', scroll
// bars' and edits' own elements. Every builder constructs its control under the parent with an empty name and
// the class's construction settings, then places it in the layout it stands in and lets it read its element
// (PlaceDescribedControl).
//
// A registered element whose control no layer offers ("tabset", "listbox" until their families install theirs)
// refuses to build with a ZException naming it, rather than leaving a hole in the window. GUI thread only.

#include "library/gui/description/ZGUIFactory.h"

#include <cstdint>
#include <span>

struct ZStandardElement
{
    const char* name;
    ZGUIElementCreator::Builder build;
};

// The rows of this family, in the registry's element order.
std::span<const ZStandardElement> GetStandardElements();
// The registered elements of the plain controls that no family builds yet; each refuses until one installs it.
std::span<const char* const> GetPendingStandardElements();

// Installs into the process's registry every row, the value controls', scroll bars' and edits' elements, and the
// refusal of each pending element that has no builder yet (one installed later replaces it). Returns how many
// rows of this family were installed. Installing again changes nothing.
int32_t InstallStandardElements();
