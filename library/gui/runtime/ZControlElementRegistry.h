#pragma once
// The element names a control description may hold, each with the creator that builds the control or layout
// under its parent and loads it. The layout elements are built in; control elements are registered by the
// layers that define the controls. GUI thread only.
#include "library/core/strings/ZString.h"

#include <map>
#include <string>

class ZControl;
class ZXMLNode;

class ZControlElementRegistry
{
public:
    // Builds what the element describes under parent (and loads it); layout is the layout of the element
    // the child stands in, or null.
    using Creator = void (*)(ZControl& parent, const ZXMLNode& element, class ZLayout* layout);

    static ZControlElementRegistry& Get();
    // Names compare without regard to ASCII case; a second registration replaces the first.
    void Register(const ZString& name, Creator creator);
    // The creator descriptions build by: the installed lookup's (the description layer's registry of every element
    // name), else this registry's own.
    Creator Find(const ZString& name) const;
    // The creators the runtime itself provides (the layouts and the plain control).
    Creator FindOwn(const ZString& name) const;
    using Lookup = Creator (*)(const ZString& name);
    // Installed once at start-up, on the GUI thread; null goes back to the own creators.
    void SetLookup(Lookup lookup) { lookup_ = lookup; }

private:
    ZControlElementRegistry();
    std::map<std::string, Creator> creators_;
    Lookup lookup_ = nullptr;
};

// Loads every child element of element under parent (unknown elements are skipped). With a layout given (the
// children of a layout element), each built control joins the parent's last layout at the time it is built.
void LoadChildElements(ZControl& parent, const ZXMLNode& element, ZLayout* layout);
