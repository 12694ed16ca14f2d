/*
 * Moves the loaded preset's identity through a store context; loading rebuilds the display name
 * from the id when none is stored.
 */
#include "library/params/presets/ZCurrentPreset.h"

#include "library/io/xml/ZXMLNode.h"

namespace
{
constexpr ZXMLKey kCurrentPresetId("CurrentPresetID");
constexpr ZXMLKey kCurrentPresetName("CurrentPresetName");
}  // namespace

void ZCurrentPreset::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (!id.IsEmpty())
            node.SetAttribute(kCurrentPresetId, ZVariant(id));
        return;
    }
    id = node.GetAttributeText(kCurrentPresetId, ZString());
    if (const ZVariant* stored = node.FindAttribute(kCurrentPresetName))
    {
        name = stored->ToString();
        return;
    }
    // "Bass~Deep" has its separator at 4, so Mid(5, 4) gives "Deep"; "~3" gives "3".
    const int32_t separator = id.FindLastChar(u'~');
    name = separator < 0 ? id : id.Mid(separator + 1, id.Length() - separator - 1);
}
