// The road of a value between editor, host and processing, on the plug-in's side.
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/host/ZAudioPluginInterface.h"

#include <algorithm>
#include <cmath>

// ---- Record listeners ----

void ZAudioPluginBase::Parameter::OnValueChanged(ZParameterEventPayload*)
{
    GetOwner()->OnParameterChanged(row, parameter->GetNormalized());
}

void ZAudioPluginBase::Parameter::OnAutomationChanged(ZParameterEventPayload*)
{
    GetOwner()->OnParameterChanged(row, parameter->GetNormalized());
}

void ZAudioPluginBase::Parameter::OnEditedFromGUI(ZParameterEventPayload*)
{
    GetOwner()->SetParameterFromGUI(row, parameter->GetNormalized());
}

void ZAudioPluginBase::Parameter::OnGesture(ZParameterGesturePayload* payload)
{
    auto* gesture = reinterpret_cast<ZGestureRecord*>(uintptr_t(payload->words[1]));
    if (gesture != nullptr)
        TouchAutomation(row, *gesture);
}

void ZAudioPluginBase::Parameter::TouchAutomation(int32_t row, ZGestureRecord& gesture)
{
    ZAudioPluginBase* const owner = GetOwner();
    ZContainExceptions("ZAudioPluginBase::Parameter::TouchAutomation",
                       [&]
                       {
                           if (ZAudioPluginInterface* adapter = owner->GetAdapter())
                               adapter->TouchAutomation(row, gesture);
                           auto valueOf = [&]
                           {
                               const ZParameter* p = owner->GetParameter(row);
                               return p != nullptr ? p->GetNormalized() : 0.0;
                           };
                           switch (gesture.kind)
                           {
                           case ZGestureRecord::kBegin:
                               owner->OnParameterEditBegin(row, valueOf());
                               break;
                           case ZGestureRecord::kEnd:
                               owner->OnParameterEditEnd(row, valueOf());
                               break;
                           case ZGestureRecord::kModifiedClick:
                           {
                               const bool modified = (gesture.buttons & ZGestureRecord::kModifierMask) != 0;
                               if (modified == GetSwapModifiedClicks() &&
                                   owner->ShowParameterMenu(row, gesture.payload))
                                   gesture.kind = ZGestureRecord::kConsumed;
                               break;
                           }
                           default:
                               break;
                           }
                       });
}

// ---- Plug-in side ----

void ZAudioPluginBase::OnParameterChanged(int32_t row, double value)
{
    if (adapter_ == nullptr || automationCounter_.load(std::memory_order_acquire) >= 1)
        return;
    if (row < 0 || row >= records_.GetCount())
        return;
    Parameter& record = *records_[row];
    const double last = record.GetLastValue();
    if (std::fabs(value - last) < 1e-8)
        return;
    if (row < GetHostParameterCount())
        adapter_->SendAutomation(row, value);
    // The host moved the row in the middle of this edit (a drag, or edits within the merge window): what follows
    // undoes to the host's value.
    if (HostMovedOpenStepRow(row, last))
        openStep_ = nullptr;
    UndoStore(row, last);
    NoteOpenStepEdit(row, value);
    record.SetLastValue(value);
}

void ZAudioPluginBase::OnParameterEditEnd(int32_t, double) { openStep_ = nullptr; }

void ZAudioPluginBase::SetParameterFromGUI(int32_t row, double value)
{
    const uint64_t now = clock_->NowMilliseconds();
    const uint64_t last = GetLastBlockTime();
    const uint64_t since = now >= last ? now - last : last - now;
    if (since < 1025)
    {
        // Audio runs: the change is queued and ramped.
        SetParameterEdited(guiRampLength_, row, value);
        return;
    }
    CancelPendingEvent(row);
    if (ZParameter* parameter = GetParameter(row))
        parameter->SetEffectiveNormalized(value);
}

namespace
{
thread_local bool tlsAudioThread = false;
}

void ZAudioPluginBase::MarkAudioThread() noexcept { tlsAudioThread = true; }

bool ZAudioPluginBase::IsAudioThread() noexcept { return tlsAudioThread; }

void ZAudioPluginBase::EndOwnAutomation()
{
    int32_t count = automationCounter_.load(std::memory_order_acquire);
    while (count > 0 && !automationCounter_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
    {
    }
}

bool ZAudioPluginBase::LockParametersForHostRead()
{
    return parameterLock_.Lock(IsAudioThread() ? kLockExclusive : kLockWait | kLockExclusive);
}

void ZAudioPluginBase::DeferHostChange(int32_t row, double value)
{
    const int32_t count = deferredCount_.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i)
        if (deferred_[i].row == row)
        {
            deferred_[i].value = value;
            return;
        }
    if (count < kDeferredHostChanges)
    {
        deferred_[count] = DeferredHostChange{row, value};
        deferredCount_.store(count + 1, std::memory_order_relaxed);
    }
}

void ZAudioPluginBase::ForgetDeferredHostChange(int32_t row)
{
    const int32_t count = deferredCount_.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i)
        if (deferred_[i].row == row)
        {
            deferred_[i] = deferred_[count - 1];
            deferredCount_.store(count - 1, std::memory_order_relaxed);
            return;
        }
}

void ZAudioPluginBase::ApplyDeferredHostChanges()
{
    // Taken first, under the parameter lock (only tried: a block never waits; the changes then wait for the
    // next one): a change that fails again is kept anew.
    if (!parameterLock_.Lock(kLockExclusive))
        return;
    DeferredHostChange changes[kDeferredHostChanges];
    const int32_t count = deferredCount_.load(std::memory_order_relaxed);
    std::copy(deferred_, deferred_ + count, changes);
    deferredCount_.store(0, std::memory_order_relaxed);
    parameterLock_.Unlock(kLockExclusive);
    for (int32_t i = 0; i < count; ++i)
        SetParameterFromHost(0, changes[i].row, changes[i].value);
}

void ZAudioPluginBase::SetParameterFromHost(int32_t time, int32_t row, double value)
{
    // A try alone would drop most edits of a host's UI thread while audio runs: every block holds the
    // processing lock. That thread waits for the block (or load) to end without holding the parameter lock
    // meanwhile, which the audio thread's own host changes and the host's value reads only try.
    const bool audio = IsAudioThread();
    for (;;)
    {
        if (!parameterLock_.Lock(audio ? kLockExclusive : kLockWait | kLockExclusive))
            return;
        // The audio thread waits out a brief hold (a graph rebuilt beside it): the change would be lost.
        bool brief = false;
        if (audio ? GetProcessingLock().TryLockThroughBriefHold(&brief) : GetProcessingLock().Lock(kLockExclusive))
            break;
        // A load's changes are over once it is (the loaded state wins); a brief hold's are kept, under the
        // parameter lock: two threads may run blocks (a host's audio thread, one that ran blocks before it).
        if (audio && brief)
            DeferHostChange(row, value);
        parameterLock_.Unlock(kLockExclusive);
        if (audio)
            return;
        const ZLockGuard wait = ZLockGuard::Wait(GetProcessingLock());
    }
    struct Release
    {
        ZAudioPluginBase& plugin;
        ~Release()
        {
            plugin.GetProcessingLock().Unlock(kLockExclusive);
            plugin.parameterLock_.Unlock(kLockExclusive);
        }
    } release{*this};
    // This change is newer than one the row kept from an earlier block (both locks held).
    if (audio && HasDeferredHostChanges())
        ForgetDeferredHostChange(row);

    const int32_t limit =
        adapter_ != nullptr ? std::min(GetHostParameterCount(), records_.GetCount()) : records_.GetCount();
    if (row < 0 || row >= limit)
        return;
    ZParameter& parameter = *records_[row]->parameter;
    ZAudioPluginRoot* owner = parameter.GetOwner();
    if (owner != nullptr && owner != this)
    {
        if (auto* module = dynamic_cast<ZAudioPluginBase*>(owner))
        {
            module->SetParameterFromHost(time, parameter.GetOwnerRow(), value);
            records_[row]->SetLastValue(parameter.GetNormalized());
            return;
        }
    }
    const bool own = parameter.HasFlag(ZParameter::kFlagImmediate);
    const bool atOnce = (GetPluginFlags() & kFlagHostChangesImmediate) != 0;
    // A point inside the block at the value already set still holds it up to its time: a host draws a step as
    // such a point and the new value after it.
    const bool inBlock = time >= 1 && time != ZAutomationEventNode::kBlockEnd;
    const double effectiveBefore = parameter.GetEffectiveNormalized();
    const bool changed = parameter.SetNormalized(value);
    // The host knows the value it set: it is not sent back, and an undo of a later editor edit returns to it (the
    // change is no step of its own). An atomic store: the audio thread neither waits nor allocates for it.
    records_[row]->SetLastValue(parameter.GetNormalized());
    if (!changed && (own || atOnce || !inBlock))
        return;
    if (atOnce || (own && !inBlock))
    {
        parameter.SetEffectiveNormalized(parameter.GetNormalized());
        parameter.PostValueChanged();
    }
    else
    {
        // An immediate parameter that a host changes inside a block (VST 3 hands changes over with the audio)
        // steps on its own sample, without a ramp: taken at the block's start, the same automation would sound
        // different in every block size. (Switches and lists apply themselves as they are set.)
        if (own && parameter.GetEffectiveNormalized() != effectiveBefore)
            return;
        // The value as the parameter took it: a stepped one holds its step, and a host's point at the value it
        // holds (the start of its next step) moves nothing, where the raw value would glide off the step and back.
        SetParameterEdited(time, row, parameter.GetNormalized(), own);
    }
}
