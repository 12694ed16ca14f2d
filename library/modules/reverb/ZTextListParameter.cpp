/*
 * Keeps a text under a lock and announces its changes: SetText swaps the string, advances the
 * version, marks the owner for a processing update and then raises the events. Loading goes
 * through SetText as well, so a stored text equal to the current one triggers nothing.
 */
#include "library/modules/reverb/ZTextListParameter.h"

#include "library/params/host/ZAudioPluginBase.h"

ZString ZTextListParameter::GetValueText() const
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    return text_;
}

void ZTextListParameter::SetupWithType(ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
                                       const ZString& helpText, const ZString& text, int32_t type, int32_t)
{
    SetNames(owner, name, key, helpText);
    SetFlagBits(kFlagImmediate, true);
    SetFlagBits(kFlagUpdatesProcessing, true);
    type_ = type;
    defaultText_ = text;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        text_ = text;
    }
    version_.fetch_add(1, std::memory_order_acq_rel);
}

void ZTextListParameter::SetText(const ZString& text, bool notify)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        if (text_ == text)
            return;
        text_ = text;
    }
    version_.fetch_add(1, std::memory_order_acq_rel);
    if (HasFlag(kFlagUpdatesProcessing) && owner_ != nullptr)
        owner_->SetProcessingUpdatePending();
    // The lock is already released here, so a listener can call GetValueText or SetText from the
    // event without waiting on a lock this thread holds.
    if (notify)
    {
        ZParameterEventPayload payload = MakePayload();
        GetValueChangedEvent().ExecuteImmediately(&payload);
    }
    PostValueChanged();
}

void ZTextListParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (!TakesPartIn(context))
        return;
    const ZXMLKey key(GetStoreKey(true, commonKey));
    if (context.IsSaving())
    {
        const ZString text = GetValueText();
        // Without commonKey a default text is not written; loading finds no attribute and sets the
        // default again.
        if (!commonKey && text == defaultText_)
            return;
        context.node->SetAttribute(key, ZVariant(text));
        return;
    }
    if (const ZVariant* stored = context.node->FindAttribute(key))
        SetText(stored->ToString(), true);
    else
        SetText(defaultText_, true);
}
