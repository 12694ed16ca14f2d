#pragma once
// ZSkinPresetSelector: the layout's "presets" element, the name of the plug-in's current preset drawn with the
// element's font attributes in its rectangle ("size" required; the upper-case option applies). It reads the name
// as it paints and repaints whenever the preset manager tells of another current preset, so presets loaded by
// the arrows, the host's program calls or a state show at once. Nothing is drawn while no preset is current. A
// left click opens the presets window, or closes it while it shows (the presets layer installs the opener).
// GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/skin/ZSkinText.h"

class ZPresetManager;

class ZSkinPresetSelector : public ZSkinText
{
public:
    // A child of parent (which owns it); presets is the plug-in's (outlives the control), or null for none.
    ZSkinPresetSelector(ZControl* parent, const ZString& name, ZPresetManager* presets);
    ~ZSkinPresetSelector() override;

    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;

    // Opens or closes the manager's presets window over the clicked control; null: a click does nothing.
    using WindowOpener = void (*)(ZPresetManager& presets, ZControl& clicked);
    static void SetWindowOpener(WindowOpener opener);
    // The text painted now.
    ZString GetShownName() const;

private:
    void OnCurrentPresetChanged(ZEvent24::PayloadType*) { Invalidate(); }

    ZPresetManager* presets_;
};
