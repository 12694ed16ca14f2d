#include "library/gui/draw/ZColorAdjustments.h"

#include "library/io/xml/ZStoreFields.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kAlgorithmNames[] = {"Full brightness", "Linear brightness", "Brightness only saturated"};

ZString AlgorithmText(int32_t index)
{
    const char* name = ZColorAdjustments::AlgorithmName(index);
    return ZString(name, static_cast<int32_t>(std::strlen(name)));
}
}

const char* ZColorAdjustments::AlgorithmName(int32_t value)
{
    return kAlgorithmNames[value >= 0 && value <= 2 ? value : 0];
}

bool ZColorAdjustments::HasAdjustments() const
{
    return std::fabs(brightness) >= 1e-10 || std::fabs(contrast - 1.0) >= 1e-10 || std::fabs(saturation) >= 1e-10 ||
           std::fabs(hue) >= 1e-10;
}

void ZColorAdjustments::Store(const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    zstore::Bool(context, "ColorizeEnable", enable, false);
    if (context.IsSaving())
    {
        if (color.GetARGB() != 0xFF800000u)
            node.SetAttribute("Colorize", ZVariant(color.ToHexString()));
    }
    else
    {
        const ZVariant* attribute = node.FindAttribute("Colorize");
        color = attribute != nullptr ? ZColor::FromHexString(attribute->ToString()) : ZColor(0xFF800000u);
    }
    zstore::Bool(context, "ColorizeSaturation", keepTintSaturation, false);
    zstore::Bool(context, "ColorizeBrightness", combineBrightness, false);
    zstore::Double(context, "AdjustBrightness", brightness, 0.0);
    zstore::Double(context, "AdjustContrast", contrast, 1.0);
    zstore::Double(context, "AdjustSaturation", saturation, 0.0);
    zstore::Double(context, "AdjustHue", hue, 0.0);
    if (context.IsSaving())
    {
        if (algorithm != kFullBrightness)
            node.SetAttribute("ColorizeAlgorithm", ZVariant(AlgorithmText(algorithm)));
        return;
    }
    algorithm = kFullBrightness;
    if (const ZVariant* attribute = node.FindAttribute("ColorizeAlgorithm"))
    {
        const ZString name = attribute->ToString();
        for (int32_t i = 0; i < 3; ++i)
            if (!name.IsEmpty() && name.EqualsNoCase(AlgorithmText(i)))
                algorithm = i;
    }
}

ZString ZColorAdjustments::GetKey() const
{
    ZString key = color.ToHexString();
    if (!enable)
        return key;
    if (HasAdjustments())
    {
        key += ZString::FormatDouble(brightness, 4);
        key += ZString::FormatDouble(contrast, 4);
        key += ZString::FormatDouble(saturation, 4);
        key += ZString::FormatDouble(hue, 4);
    }
    if (keepTintSaturation || combineBrightness)
    {
        key += ZString::FromInteger(keepTintSaturation ? 1 : 0);
        key += ZString::FromInteger(combineBrightness ? 1 : 0);
    }
    if (algorithm != kFullBrightness)
        key += ZString::FromInteger(algorithm);
    return key;
}
