#pragma once
// ZStyleSettings: the colour schemes of a style, the presets of the preset file "StyleSettings_" + style name. A
// scheme holds the five main colours, "InvertColors" and "EnableUpperCase"; the object is its own preset target
// and reads and changes the style it was given. Scheme n is the n-th top-level preset of the file, counted from 0.
// GUI thread only.
//
//   ZStyleSettings schemes;
//   schemes.SetStyle(&style);
//   schemes.SetStyleName(ZString("Neon"));
//   schemes.LoadScheme(2);    // the style's colours now those of the third scheme; reload the style to show them

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"
#include "library/gui/styles/ZPresetPreview.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"

#include <cstdint>
#include <functional>

class ZBitmap;
class ZCaption;
class ZStyle;
class ZXMLNode;

class ZStyleSettings : public ZPresetable, public ZPresetPreview
{
public:
    // The preview cell of a scheme: five stripes of this width, as high.
    static constexpr int32_t kPreviewCell = 24;

    // Base name "StyleSettings", no style yet.
    ZStyleSettings();
    ~ZStyleSettings() override;

    // The style the presets are stored from and loaded into (not owned; null: none).
    void SetStyle(ZStyle* style) { style_ = style; }
    ZStyle* GetStyle() const { return style_; }
    // The schemes of the named style are listed ("StyleSettings_" + name).
    void SetStyleName(const ZString& name);
    ZPresetManager& GetPresetManager() { return presets_; }
    // Called before a preset changes the style (the configuration window copies a shared style there).
    void SetBeforeChange(std::function<void()> hook) { beforeChange_ = std::move(hook); }

    // ---- The preset target ----
    // Names the preset like any presetable, then writes the configured main colours, InvertColors and
    // EnableUpperCase.
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override;
    // The scheme's colours into both the effective and the configured main colours of the style, its
    // InvertColors (off when absent) and EnableUpperCase (on when absent). False without a style.
    bool LoadPreset(ZXMLNode& element) override;
    // The preview of a scheme: its five main colours side by side, alpha included.
    static void RenderPreview(const ZXMLNode& preset, ZBitmap& out);
    // The same as the caption's own picture.
    static void RenderPreview(const ZXMLNode& preset, ZCaption& caption);
    // ZPresetPreview: the stripes, for the lists of schemes.
    bool PreviewPreset(const ZXMLNode& preset, ZCaption& caption) const override;

    // ---- Schemes by position ----
    // Loads scheme index into the style (fires the manager's OnSettingsLoaded). A preset file that cannot be read
    // throws its reader's message, a missing scheme "Preset hasn't been found."; the style is then unchanged.
    void LoadScheme(int32_t index);
    // Adds the style's current colours as a new scheme named name at the end and writes the file.
    void SaveScheme(const ZString& name);
    // The settings of scheme index of the named style ("Neon" when empty) into out: what a style merges in when
    // its settings ask for their scheme's colours. Throws as LoadScheme.
    static void ReadScheme(const ZString& styleName, int32_t index, ZXMLNode& out);

private:
    // Reads the file into the document; throws the reader's message when the file exists and cannot be read.
    void LoadFile();

    ZPresetManager presets_;
    ZStyle* style_ = nullptr;
    std::function<void()> beforeChange_;
};
