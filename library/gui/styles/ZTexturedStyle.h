#pragma once
// ZTexturedStyle: the concrete style, "Universal textured style using XML definition". It loads its definition
// from the built-in resource "zstyle" or from style files beside the module (".zstyle", else ".zrf" resource
// libraries), and keeps per-window instances: a window whose scale differs from the one the style was built for
// paints with a second textured style built at that scale, one per distinct scale. The elements that paint each
// control type join the definition with the styles' painting; until then a type has no element (no border, no
// caption) and backgrounds paint nothing. GUI thread only.

#include "library/gui/styles/ZStyle.h"
#include "library/io/xml/ZXMLNode.h"

#include <memory>
#include <vector>

class ZTexturedStyle : public ZStyle
{
public:
    ZTexturedStyle() = default;
    ~ZTexturedStyle() override;

    ZStyleDescription GetDescription() const override;
    // The style itself when the window's scale is within 1e-10 of the built-for scale, else the instance of that
    // scale (built on first need; the style itself when it cannot be built).
    ZStyle& GetInstanceForWindow(const ZControl& window) override;
    ZStyle& GetInstanceForScale(double scale);
    // Loads the style file the settings name ("Style"), else "Neon", else the first style file of the folder,
    // then applies the settings; nothing for a style holding the built-in definition. Throws "No styles are
    // available. Please reinstall the software." when the folder holds no style.
    void ApplySettings(ZXMLNode& settings) override;
    void StoreSettings(ZXMLNode& settings) override;
    bool HasSameSettings(ZXMLNode& settings) override;
    // A new, empty textured style.
    std::unique_ptr<ZStyle> Clone() const override;
    // Drops the instances, then builds the tables from the definition.
    void LoadDefinition(ZWindowsModule* owner) override;

    int32_t GetCaptionHeight(ZControlType controlType, int32_t captionSize, bool windowBorder) override;
    ZPoint GetElementBorder(ZControlType controlType, int32_t selector) override;
    bool PaintBackground(const ZControl& control, ZDrawer& drawer) override;

    const ZString& GetStyleName() const { return styleName_; }
    double GetBuiltForScale() const { return builtForScale_; }
    int32_t GetInstanceCount() const { return int32_t(instances_.size()); }

private:
    // Reads the resources from a style file; false when it cannot be read.
    bool TryLoadStyleFile(const ZString& path);

    ZString styleName_;
    ZXMLNode settingsCopy_;
    double builtForScale_ = 1.0;
    std::vector<std::unique_ptr<ZTexturedStyle>> instances_;
};
