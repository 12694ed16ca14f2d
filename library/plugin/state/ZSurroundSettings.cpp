#include "library/plugin/state/ZSurroundSettings.h"

#include "library/io/xml/ZStoreFields.h"

#include <algorithm>
#include <cmath>

void StoreValueArray(ZStoreContext& context, double* values, int32_t count, const char* prefix, int32_t first,
                     double defaultValue)
{
    ZXMLNode& node = context.Node();
    // A name is built only where it is written or can be found: most saves hold defaults and most loads an
    // empty element.
    const bool saving = context.IsSaving();
    const bool nothingToRead = !saving && node.GetAttributeCount() == 0 && node.GetChildCount() == 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (saving && !(std::fabs(values[i] - defaultValue) >= 1e-10))
            continue;
        if (nothingToRead)
        {
            values[i] = defaultValue;
            continue;
        }
        const ZString name = ZString(prefix) + ZString::FromInteger(first + i);
        const ZXMLKey key(name);
        if (saving)
        {
            node.SetAttribute(key, ZVariant(values[i]));
            continue;
        }
        if (ZXMLNode* child = node.FindSubItem(name))
            values[i] = child->GetRequiredAttribute("value").ToDouble();
        else if (const ZVariant* attribute = node.FindAttribute(key))
            values[i] = attribute->ToDouble();
        else
            values[i] = defaultValue;
    }
}

void ZSurroundSettings::Resize(int32_t channels)
{
    enabled.SetCount(channels);
    volumes.SetCount(channels);
    for (int32_t i = 0; i < channels; ++i)
    {
        enabled[i] = 1;
        volumes[i] = 1.0;
    }
}

int32_t ZSurroundSettings::GetAmbisonicsChannelCount() const
{
    if (ambisonicsOrder >= 7 || ambisonicsOrder < 0)
        return customChannels;
    return (ambisonicsOrder + 2) * (ambisonicsOrder + 2);
}

void ZSurroundSettings::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const int32_t count = enabled.GetCount();
    if (context.IsSaving())
    {
        bool anyOff = false;
        ZString text;
        for (int32_t i = 0; i < count; ++i)
        {
            anyOff = anyOff || enabled[i] == 0;
            text += enabled[i] != 0 ? ZString("1") : ZString("0");
        }
        if (anyOff)
            node.SetAttribute("SurroundChannelsEnable", ZVariant(text));
    }
    else if (const ZVariant* attribute = node.FindAttribute("SurroundChannelsEnable"))
    {
        const ZString text = attribute->ToString();
        for (int32_t i = 0; i < std::min(count, text.Length()); ++i)
            enabled[i] = text[i] != u'0' ? 1 : 0;
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            enabled[i] = 1;
    }
    zstore::Int(context, "AmbisonicsOrder", ambisonicsOrder, 0);
    ambisonicsOrder = std::clamp(ambisonicsOrder, 0, 7);
    zstore::Int(context, "AmbisonicsCustomChannels", customChannels, 10);
    // A damaged document must not give a channel count the chain cannot size.
    customChannels = std::clamp(customChannels, 1, 64);
    ZXMLNode missingVolume;
    ZXMLNode& volumeNode = StoreChildOf(context, node, ZString("SurroundVolume"), missingVolume);
    ZStoreContext volumeContext = context.For(volumeNode);
    StoreValueArray(volumeContext, volumes.Items(), volumes.GetCount(), "Channel", 0, 1.0);
    if (volumeNode.GetAttributeCount() == 0 && volumeNode.GetChildCount() == 0)
        volumeNode.Delete();
}
