#pragma once
// ZPresetPreview: a preset target whose presets show as a picture instead of their name (the colour schemes' five
// stripes, a colour preset's swatch). A list of presets (the presets window, a bar's menu) asks its target for it:
//
//   if (auto* preview = dynamic_cast<const ZPresetPreview*>(manager.GetTarget()))
//       preview->PreviewPreset(preset, caption);
//
// GUI thread only.

class ZCaption;
class ZXMLNode;

class ZPresetPreview
{
public:
    virtual ~ZPresetPreview() = default;
    // Sets the preset's picture as the caption's bitmap; false (caption unchanged) when the preset has none.
    virtual bool PreviewPreset(const ZXMLNode& preset, ZCaption& caption) const = 0;
};
