#pragma once
// ZSkinPresetSelector: the layout's "presets" element, the name of the current preset of one preset set drawn
// with the element's font attributes in its rectangle ("size" required; the upper-case option applies). The main
// set (no "presetid") names the preset manager's current preset, after its folder when the definition's
// "presetfoldersshow" is set; another set names its current preset file, which the plug-in keeps. It reads the
// name as it paints and repaints whenever the preset manager tells of another current preset, so presets loaded
// by the arrows, the host's program calls or a state show at once. Nothing is drawn while no preset is current.
// A left click opens the set's presets window, or closes the plug-in's presets window while one shows (the
// presets layer installs the opener); Alt-click randomises a set other than the main one (Ctrl too: small
// steps). GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/skin/ZSkinText.h"

class ZAudioPlugin;
class ZPresetManager;

class ZSkinPresetSelector : public ZSkinText
{
public:
    // A child of parent (which owns it), showing the preset set presetID (empty: the main one) of the plug-in,
    // which outlives the control.
    ZSkinPresetSelector(ZControl* parent, const ZString& name, ZAudioPlugin& plugin, const ZString& presetID);
    ~ZSkinPresetSelector() override;

    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;

    // Opens or closes the plug-in's presets window over the clicked selector; null: a click does nothing.
    using WindowOpener = void (*)(ZSkinPresetSelector& clicked);
    static void SetWindowOpener(WindowOpener opener);
    // The text painted now (empty when the set's preset cannot be read).
    ZString GetShownName() const;

    ZAudioPlugin& GetPlugin() const { return plugin_; }
    const ZString& GetPresetID() const { return presetID_; }
    // The plug-in's preset manager (null without one): it keeps the plug-in's one presets window.
    ZPresetManager* GetPresetManager() const { return presets_; }

private:
    void OnCurrentPresetChanged(ZEvent24::PayloadType*) { Invalidate(); }
    ZString GetCurrentText() const;

    ZAudioPlugin& plugin_;
    ZString presetID_;
    ZPresetManager* presets_;
};
