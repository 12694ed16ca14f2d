#include "library/params/host/ZParameterArrayStore.h"

#include "library/io/xml/ZVariant.h"
#include "library/params/host/ZAudioPluginBase.h"

namespace
{
constexpr ZXMLKey kKeyShortForm("#");

// A header that ends a part: a panel or a tab group marked as a section header.
bool EndsPart(const ZParameter& p)
{
    const ZParameter::Kind kind = p.GetKind();
    return p.HasFlag(ZParameter::kFlagHeader) && (kind == ZParameter::Kind::Panel || kind == ZParameter::Kind::Tab);
}
}  // namespace

void StoreShortFormMarker(ZStoreContext& context)
{
    if (context.IsSaving())
    {
        context.node->SetAttribute(kKeyShortForm, ZVariant(true));
        return;
    }
    const ZVariant* attribute = context.node->FindAttribute(kKeyShortForm);
    const bool shortKeys = attribute != nullptr && attribute->ToBool();
    context.flags =
        uint8_t(shortKeys ? (context.flags | ZStoreContext::kShortKeys) : (context.flags & ~ZStoreContext::kShortKeys));
}

void SetNotifyOwnerOnChange(ZAudioPluginRoot& plugin, bool on)
{
    for (ZParameter* parameter : plugin.GetDefinedParameters())
        parameter->SetFlagBits(ZParameter::kFlagUpdatesProcessing, on);
}

void ZAudioPluginRoot::Store(ZStoreContext& context)
{
    StoreShortFormMarker(context);
    // The count is read again after every parameter: a load may define further ones.
    for (int32_t i = 0; i < defined_.GetCount(); ++i)
        if (defined_[i]->HasFlag(ZParameter::kFlagStored))
            defined_[i]->LoadStoreState(context, false);
}

bool ZAudioPluginRoot::StoreParts(ZParameter* part, ZStoreContext& context)
{
    StoreShortFormMarker(context);
    const int32_t first = defined_.IndexOf(part);
    if (first < 0)
        return false;
    for (int32_t i = first; i < defined_.GetCount(); ++i)
    {
        ZParameter* parameter = defined_[i];
        if (i > first && EndsPart(*parameter))
            break;
        parameter->LoadStoreState(context, parameter->HasFlag(ZParameter::kFlagCommonKeyForParts));
    }
    return true;
}
