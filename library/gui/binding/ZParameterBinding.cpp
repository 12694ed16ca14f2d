#include "library/gui/binding/ZParameterBinding.h"

#include "library/gui/window/ZTimer.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/params/parameters/ZParameter.h"

#include <algorithm>
#include <cmath>

// ---- ZBindingSet ----

ZBindingSet::ZBindingSet(ZTimer& timer) { timer.GetTickEvent().Connect(this, &ZBindingSet::OnTick); }

ZBindingSet::~ZBindingSet()
{
    NotifyDestroyed();
    for (const Entry& entry : bindings_)
        if (entry.binding != nullptr)
            entry.binding->ForgetSet();
}

int32_t ZBindingSet::GetBindingCount() const
{
    return int32_t(
        std::count_if(bindings_.begin(), bindings_.end(), [](const Entry& entry) { return entry.binding != nullptr; }));
}

void ZBindingSet::Add(ZParameterBinding& binding)
{
    const ZParameter& parameter = binding.GetParameter();
    bindings_.push_back(Entry{&binding, &parameter, parameter.GetChangeCount()});
}

void ZBindingSet::Remove(ZParameterBinding& binding)
{
    const auto found =
        std::find_if(bindings_.begin(), bindings_.end(), [&](const Entry& entry) { return entry.binding == &binding; });
    if (found == bindings_.end())
        return;
    if (polling_ > 0)
    {
        // The running poll walks the list by index: the place stays until it ends.
        found->binding = nullptr;
        holes_ = true;
        return;
    }
    bindings_.erase(found);
}

void ZBindingSet::WatchRefresh(ZParameter& parameter)
{
    for (auto& [watched, count] : refreshes_)
        if (watched == &parameter)
        {
            ++count;
            return;
        }
    refreshes_.emplace_back(&parameter, 1);
}

void ZBindingSet::UnwatchRefresh(ZParameter& parameter)
{
    for (auto it = refreshes_.begin(); it != refreshes_.end(); ++it)
        if (it->first == &parameter)
        {
            if (--it->second == 0)
                refreshes_.erase(it);
            return;
        }
}

void ZBindingSet::Poll()
{
    // Queued here, the refreshes run when the tick releases its queued events, after the bindings have looked.
    for (const auto& [parameter, count] : refreshes_)
        if (parameter->TakeDeferredRefresh())
            parameter->PostValueChanged();
    // By index: a repaint may close a window and a binding go with its control (its place stays empty), and
    // one bound meanwhile is appended.
    ++polling_;
    for (size_t i = 0; i < bindings_.size(); ++i)
    {
        if (bindings_[i].binding == nullptr)
            continue;
        const uint32_t changes = bindings_[i].parameter->GetChangeCount();
        if (changes == bindings_[i].seenChanges)
            continue;
        bindings_[i].seenChanges = changes;
        // The binding keeps its own count too: one inside a gesture shows the change when the gesture ends.
        bindings_[i].binding->Poll();
    }
    if (--polling_ == 0 && holes_)
    {
        holes_ = false;
        std::erase_if(bindings_, [](const Entry& entry) { return entry.binding == nullptr; });
    }
}

// ---- ZParameterBinding ----

ZParameterBinding::ZParameterBinding(ZValueControl& control, ZParameter& parameter, ZBindingSet& set)
    : control_(control), display_(parameter), set_(&set), seenChanges_(parameter.GetChangeCount())
{
    set.Add(*this);
}

ZParameterBinding::~ZParameterBinding()
{
    if (gestureOpen_)
        SendGesture(ZGestureRecord::kEnd);
    attachment_.Detach();
    if (set_ != nullptr)
    {
        for (ZParameter* parameter : watched_)
            set_->UnwatchRefresh(*parameter);
        set_->Remove(*this);
    }
}

ZParameterBinding& ZParameterBinding::Install(std::unique_ptr<ZParameterBinding> binding, bool maximum)
{
    ZParameterBinding& installed = *binding;
    installed.maximum_ = maximum;
    if (maximum)
        installed.control_.SetMaximumBinding(std::move(binding));
    else
        installed.control_.SetBinding(std::move(binding));
    return installed;
}

ZParameterBinding& ZParameterBinding::Bind(ZValueControl& control, ZParameter& parameter, ZBindingSet& set)
{
    ZParameterBinding& binding =
        Install(std::unique_ptr<ZParameterBinding>(new ZParameterBinding(control, parameter, set)), false);
    binding.attachment_ = parameter.AttachControl(binding);
    parameter.UpdateControlState();
    return binding;
}

ZParameterBinding& ZParameterBinding::Bind(ZValueControl& control, ZMultiParameter& multiParameter, ZBindingSet& set)
{
    return BindMultiParameter(control, multiParameter, set, false);
}

ZParameterBinding& ZParameterBinding::BindMaximum(ZValueControl& control, ZMultiParameter& multiParameter,
                                                  ZBindingSet& set)
{
    return BindMultiParameter(control, multiParameter, set, true);
}

ZParameterBinding& ZParameterBinding::BindMultiParameter(ZValueControl& control, ZMultiParameter& multiParameter,
                                                         ZBindingSet& set, bool maximum)
{
    ZParameterBinding& binding = Install(
        std::unique_ptr<ZParameterBinding>(new ZParameterBinding(control, multiParameter.GetValueParameter(), set)),
        maximum);
    for (ZParameter* watched :
         {static_cast<ZParameter*>(&multiParameter.GetValueParameter()),
          static_cast<ZParameter*>(&multiParameter.Enabled), static_cast<ZParameter*>(&multiParameter.Visible)})
    {
        set.WatchRefresh(*watched);
        binding.watched_.push_back(watched);
    }
    binding.attachment_ = multiParameter.AddLinkedControl(binding);
    return binding;
}

void ZParameterBinding::SendGesture(int32_t kind)
{
    ZGestureRecord gesture;
    gesture.kind = kind;
    GetParameter().SendGesture(gesture);
}

void ZParameterBinding::Perform(double position)
{
    ZParameter& parameter = GetParameter();
    parameter.SetNormalized(position);
    // As an editor change: the host hears it (the value-changed event), processing ramps to it (the apply
    // request), the displays refresh.
    parameter.SetValueNotify(true, false, true);
    // The display shows what the parameter took (a stepped multiparameter holds its step).
    display_.Show(parameter.GetNormalized());
    seenChanges_ = parameter.GetChangeCount();
}

void ZParameterBinding::OnGestureBegin(ZValueControl&)
{
    if (gestureOpen_)
        return;
    gestureOpen_ = true;
    SendGesture(ZGestureRecord::kBegin);
}

void ZParameterBinding::OnValueEdited(ZValueControl& control)
{
    const double position = display_.GetPosition();
    if (std::fabs(position - GetParameter().GetNormalized()) < 1e-12)
        return;
    if (gestureOpen_)
    {
        Perform(position);
        return;
    }
    SendGesture(ZGestureRecord::kBegin);
    Perform(position);
    SendGesture(ZGestureRecord::kEnd);
    control.InvalidateValue();
}

void ZParameterBinding::OnGestureEnd(ZValueControl& control)
{
    if (!gestureOpen_)
        return;
    gestureOpen_ = false;
    SendGesture(ZGestureRecord::kEnd);
    // Changes that came while the gesture ran are shown now.
    Poll();
    control.InvalidateValue();
}

void ZParameterBinding::Poll()
{
    if (gestureOpen_)
        return;
    ZParameter& parameter = GetParameter();
    const uint32_t changes = parameter.GetChangeCount();
    if (changes == seenChanges_)
        return;
    seenChanges_ = changes;
    const double position = parameter.GetNormalized();
    if (position == display_.GetPosition())
        return;
    display_.Show(position);
    control_.InvalidateValue();
}

void ZParameterBinding::SetEnabled(bool enabled) { control_.SetEnabled(enabled); }

int32_t ZParameterBinding::SetVisible(bool visible) { return control_.SetVisible(visible) ? 1 : 0; }

void ZParameterBinding::SetEnabledBit(bool enabled) { control_.SetEnabled(enabled); }
