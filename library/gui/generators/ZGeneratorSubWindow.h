#pragma once
// ZGeneratorSubWindow: what the signal generator editor's floating windows share: a top-level window owned by the
// editor's window (a window control of the editor's root where no window system runs), centred on opening, with
// a "Close" row at the bottom; framed, titled panels whose contents stand below their caption bars (collapsible
// ones fold to the bar); LayOut sizes the window to its contents and places the caption bars; the window's
// presets with their bar in its caption; the value objects of its knobs over generator fields. GUI thread only.

#include "library/gui/runtime/ZControl.h"
#include "library/params/presets/ZPresetManager.h"

#include <memory>
#include <vector>

class ZBoundDouble;
class ZButton;
class ZPanel;
class ZParameterView;
class ZXMLNode;

class ZGeneratorSubWindow : public ZControl
{
public:
    static constexpr ZTextFlags kLabelText = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;

    // At least its minimum size, laid out, the framed panels' caption bars (titles and switches) in place: before it
    // shows and after its style changed.
    void LayOut();

    // A button with a centred one-line caption.
    static ZButton* NewButton(ZControl& parent, const char* name, const char* caption, const char* help);

    // The presets' operations on the window's part of the generator.
    virtual bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                             const ZString& proposedName) = 0;
    virtual bool LoadPreset(ZXMLNode& element) = 0;
    virtual void Randomize() {}
    ZPresetManager& GetPresets() { return presets_; }

    // The value (owning storage that holds the field) with key "value", steps of 1/4000 and 1/400 of the range,
    // the default; clamped into the range, and the field takes the clamped value. Centred: bipolar from the middle.
    static ZBoundDouble* ShapeValue(ZBoundDouble* value, double& field, double defaultValue, bool centred);

protected:
    ZGeneratorSubWindow(ZControl& editor, const ZString& name, const ZString& title);
    ~ZGeneratorSubWindow() override;

    // A framed panel under parent with its title in a caption bar; collapsible ones fold to the bar.
    ZPanel* NewBox(ZControl& parent, const char* name, const char* title, const char* help, bool collapsible = false);
    // The window's presets under the base name, their bar in its caption once the presets layer installed it (the
    // randomizer's "Random" first).
    void AttachPresets(const ZString& baseName);
    // Names the preset as every presetable does; false when the naming was cancelled.
    bool NamePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                    const ZString& proposedName);

private:
    class Target;
    void OnCloseClicked(ZEvent32::PayloadType*) { OnClose(); }

    std::unique_ptr<Target> target_;
    ZPresetManager presets_;
    std::unique_ptr<ZWatchList> presetBar_;

    std::vector<ZPanel*> captioned_;
    std::vector<ZPanel*> collapsible_;
};
