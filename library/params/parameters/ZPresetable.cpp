/*
 * Reads a preset's name and carries out storing and loading: the base class settles the name in
 * the XML element, and the serialising class saves or loads the object's state through Store, with
 * the context's flags giving the direction.
 */
#include "library/params/parameters/ZPresetable.h"

namespace
{
constexpr ZXMLKey kKeyName("name");
constexpr ZXMLKey kKeyInfo("info");
}

ZString ZPresetable::LoadName(ZXMLNode& element) { return element.GetAttributeText(kKeyName, "Unnamed preset"); }

bool ZPresetable::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                              const ZString& proposedName)
{
    if (silent)
        return true;
    ZPresetNameDialog* dialog = GetPresetNameDialog();
    if (dialog == nullptr)
        return false;
    // Index 0 offers "Preset 1"; widening before the addition keeps the largest index from
    // overflowing.
    ZString name =
        proposedName.IsEmpty() ? ZString("Preset ") + ZString::FromInteger(int64_t(presetIndex) + 1) : proposedName;
    ZString info = element.GetAttributeText(kKeyInfo, ZString());
    // An empty name asks again. The element is written only after this loop, so cancelling leaves
    // it as it was.
    for (;;)
    {
        if (!dialog->AskPresetName(name, info, parent))
            return false;
        if (!name.IsEmpty())
            break;
    }
    element.SetAttribute(kKeyName, ZVariant(name));
    element.SetAttribute(kKeyInfo, ZVariant(info));
    return true;
}

bool ZSerializerPresetable::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                                        const ZString& proposedName)
{
    if (!ZPresetable::StorePreset(element, presetIndex, parent, silent, proposedName))
        return false;
    ZStoreContext context{ZStoreContext::kSaving, &element};
    Store(context);
    return true;
}

bool ZSerializerPresetable::LoadPreset(ZXMLNode& element)
{
    ZStoreContext context{0, &element};
    Store(context);
    return true;
}
