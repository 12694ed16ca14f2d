/*
 * Moves a style's colour scheme between the style object and the presets of an XML file. Storing
 * and loading pass through the preset manager, with this object as its target, so the style must
 * be set first; previews and ReadScheme work from preset nodes alone. Each access by position or
 * name re-reads the file first.
 */
#include "library/gui/styles/ZStyleSettings.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZStyleHelpers.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <memory>

using stylehelp::BoolAttribute;
using stylehelp::MainColorKey;

ZStyleSettings::ZStyleSettings() { presets_.SetTarget(this, nullptr, ZString("StyleSettings"), ZString()); }

ZStyleSettings::~ZStyleSettings() = default;

void ZStyleSettings::SetStyleName(const ZString& name)
{
    presets_.SetTarget(this, ZString("StyleSettings_") + name, ZString());
}

bool ZStyleSettings::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                                 const ZString& proposedName)
{
    // Without a style nothing is written, and a refusal by the base leaves the element without
    // scheme attributes.
    if (style_ == nullptr || !ZPresetable::StorePreset(element, presetIndex, parent, silent, proposedName))
        return false;
    for (int32_t i = 0; i < 5; ++i)
        element.SetAttribute(MainColorKey(i), ZVariant(style_->GetConfiguredMainColor(i).ToHexString()));
    element.SetAttribute(ZXMLKey("InvertColors"), ZVariant(style_->IsInvertColors()));
    element.SetAttribute(ZXMLKey("EnableUpperCase"), ZVariant(style_->IsEnableUpperCase()));
    return true;
}

bool ZStyleSettings::LoadPreset(ZXMLNode& element)
{
    if (style_ == nullptr)
        return false;
    // Runs before style_ is used, since the hook may swap in another style through SetStyle; the
    // pointer must not be cached above this call.
    if (beforeChange_)
        beforeChange_();
    ZColor colors[5];
    ZStyle::ReadMainColors(element, colors);
    style_->SetSchemeValues(colors, BoolAttribute(element, "InvertColors", false),
                            BoolAttribute(element, "EnableUpperCase", true));
    return true;
}

void ZStyleSettings::RenderPreview(const ZXMLNode& preset, ZBitmap& out)
{
    ZColor colors[5];
    ZStyle::ReadMainColors(preset, colors);
    out.Free();
    out.SetSize(5 * kPreviewCell, kPreviewCell);
    // Integer division picks the stripe: with cells of 24, x = 23 gives colour 0, x = 24 colour 1
    // and x = 119 colour 4.
    for (int32_t y = 0; y < kPreviewCell; ++y)
        for (int32_t x = 0; x < 5 * kPreviewCell; ++x)
            out.PixelAt(x, y) = colors[x / kPreviewCell].GetARGB();
}

void ZStyleSettings::RenderPreview(const ZXMLNode& preset, ZCaption& caption)
{
    // Shared ownership lets the caption keep the bitmap after this function returns.
    auto picture = std::make_shared<ZBitmap>();
    RenderPreview(preset, *picture);
    caption.Edit().SetOwnedBitmap(std::move(picture));
}

bool ZStyleSettings::PreviewPreset(const ZXMLNode& preset, ZCaption& caption) const
{
    RenderPreview(preset, caption);
    return true;
}

void ZStyleSettings::LoadFile()
{
    // The manager keeps its document when the file is damaged; the reader's message is what the user needs.
    const ZString path = presets_.GetDocumentPath();
    if (FileExists(path))
    {
        // Parsed only for the exception it may throw, then discarded; a throw here leaves presets_
        // not reloaded.
        ZXMLNode probe;
        ZXMLDocument::LoadFromFile(probe, path);
    }
    presets_.LoadXML();
}

void ZStyleSettings::LoadScheme(int32_t index)
{
    LoadFile();
    ZXMLNode settings;
    presets_.GetPresetSettings(index, settings);
    if (!presets_.ApplyPreset(settings, nullptr))
        throw ZException("The color scheme could not be applied.");
}

void ZStyleSettings::SaveScheme(const ZString& name)
{
    // Reading first makes the new scheme join those now on disk instead of an older document in
    // memory.
    LoadFile();
    presets_.CreatePreset(nullptr, name);
}

void ZStyleSettings::ReadScheme(const ZString& styleName, int32_t index, ZXMLNode& out)
{
    // A temporary object without a style is enough, because the settings are copied out and not
    // applied.
    ZStyleSettings schemes;
    schemes.SetStyleName(styleName.IsEmpty() ? ZString("Neon") : styleName);
    schemes.LoadFile();
    schemes.presets_.GetPresetSettings(index, out);
}
