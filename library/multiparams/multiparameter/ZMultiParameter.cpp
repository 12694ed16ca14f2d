#include "library/multiparams/multiparameter/ZMultiParameter.h"

#include "library/core/ZRandomState.h"
#include "library/multiparams/texts/ZValueModeExpression.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <algorithm>
#include <cmath>

namespace
{
double Clamp01(double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); }

// A unit draw of the shared generator: r / (2^32 - 1), with r = 2^32 - 1 giving 0.
double UnitDraw()
{
    const uint32_t r = uint32_t(ZRandomState::Draw() >> 16);
    return r == 0xFFFFFFFFu ? 0.0 : double(r) / 4294967295.0;
}

double PowerOf(double d, double p)
{
    if (p == 1)
        return d;
    if (p == 2)
        return d * d;
    if (p == 3)
        return d * d * d;
    if (p == 4)
        return d * d * d * d;
    if (p == 0.5)
        return std::sqrt(d);
    return std::pow(d, p);
}

}

// ---- ZMultiParameterValue ----

ZMultiParameterBoundValue::ZMultiParameterBoundValue(ZMultiParameter& owner)
    : ZBoundDouble(ZValueBinding<double>(0.5), 0, 1), owner_(owner)
{
}

ZString ZMultiParameterBoundValue::FormatValue() const { return owner_.ValueToText(GetPosition()); }

ZString ZMultiParameterBoundValue::FormatPosition(double position) const { return owner_.ValueToText(position); }

double ZMultiParameterBoundValue::ParsePosition(const ZString& text) const { return owner_.TextToValue(text); }

bool ZMultiParameterBoundValue::ParseValue(const ZString& text)
{
    const double v = PositionToValue(std::clamp(owner_.TextToValue(text), 0.0, 1.0));
    if (std::fabs(v - Get()) < 1e-10)
        return false;
    Set(std::clamp(v, GetMinimum(), GetMaximum()));
    return true;
}

ZMultiParameterValue::ZMultiParameterValue(ZMultiParameter& owner)
    : ZValueParameter(std::make_unique<ZMultiParameterBoundValue>(owner)), owner_(owner)
{
}

void ZMultiParameterValue::SetEffectiveNormalized(double x)
{
    // An instant switch takes its position when the value takes effect (a host change inside a block: on its
    // sample), not when the host hands it over. A trigger's position still moves with the value set (a trigger
    // fires on the rise its transition makes).
    if (owner_.SwitchTime.GetCurrentValue() <= 1e-10 && owner_.GetMode() != ZMultiParameter::kTrigger)
        owner_.TransitionPosition.store(x, std::memory_order_relaxed);
    ZValueParameter::SetEffectiveNormalized(x);
    owner_.OnValueChanged();
}

bool ZMultiParameterValue::SetNormalized(double x)
{
    if (std::fabs(GetCurrentValue() - x) < 1e-8)
        return false;
    if (owner_.SwitchTime.GetCurrentValue() <= 1e-10 && owner_.GetMode() == ZMultiParameter::kTrigger)
    {
        owner_.TransitionPosition.store(x, std::memory_order_relaxed);
        owner_.NoteMotionChange();
    }
    return ZValueParameter::SetNormalized(x);
}

double ZMultiParameterValue::GetNormalized() const
{
    const double x = ZValueParameter::GetNormalized();
    const int32_t n = GetValueStepCount();
    return n >= 3 ? std::nearbyint(x * (n - 1)) / (n - 1) : x;
}

void ZMultiParameterValue::SetBoth(double v)
{
    const double lo = GetValue().GetMinimum(), hi = GetValue().GetMaximum();
    v = v < lo ? lo : (v > hi ? hi : v);
    GetValue().Set(v);
    StoreEffective(v);
}

ZString ZMultiParameterValue::NormalizedToText(double x) const { return owner_.ValueToText(x); }

double ZMultiParameterValue::TextToNormalized(const ZString& text) const { return owner_.TextToValue(text); }

void ZMultiParameterTimeSetting::SetEffectiveNormalized(double x)
{
    ZValueParameter::SetEffectiveNormalized(x);
    if (ZMultiParameterHost* host = owner_.GetHost())
        host->UpdateMultiParameterFlag();
}

// ---- ZMultiParameter: object ----

ZMultiParameter::ZMultiParameter(ZMultiParameterHost* host, int32_t index)
    : ZModulationPart(host != nullptr ? host->GetPlugin() : nullptr), host_(host), index_(index), value_(*this)
{
    StepCount.GetValue().SetRange(1, 1000);
    if (host_ != nullptr)
        value_.CountEffectiveChanges(&host_->GetRestCounter());
    Reset();
}

void ZMultiParameter::SetMode(int32_t mode)
{
    ModeValue.store(mode, std::memory_order_relaxed);
    if (host_ != nullptr)
        host_->NoteModeChange();
}

void ZMultiParameter::NoteMotionChange()
{
    if (host_ != nullptr)
        host_->NoteRestChange();
}

ZMultiParameter::~ZMultiParameter() = default;

void ZMultiParameter::ClearLinks()
{
    if (links_.empty())
        return;
    ZModulationPart::ClearLinks();
    NoteMotionChange();
}

void ZMultiParameter::Reset()
{
    ZModulationPart::ClearLinks();
    Enabled.SetNames(nullptr, ZString("Enabled"), ZString("~"), ZString());
    Visible.SetNames(nullptr, ZString("Visible"), ZString("~"), ZString());
    Speed.SetNames(nullptr, ZString("Speed"), ZString("~"), ZString());
    SwitchTime.SetNames(nullptr, ZString("Switch time"), ZString("~"), ZString());
    StepCount.SetNames(nullptr, ZString("Step count"), ZString("~"), ZString());
    // The settings are no host parameters unless the registration exposes them: the host sees the Value.
    for (ZParameter* setting :
         {static_cast<ZParameter*>(&Enabled), static_cast<ZParameter*>(&Visible), static_cast<ZParameter*>(&Speed),
          static_cast<ZParameter*>(&SwitchTime), static_cast<ZParameter*>(&StepCount)})
        setting->SetFlagBits(ZParameter::kFlagHostVisible, false);
    Enabled.SetNormalized(1);
    Visible.SetNormalized(1);
    SmoothedValue.store(0.5, std::memory_order_relaxed);
    DefaultValue = 0.5;
    Origin = 0;
    value_.SetBoth(0.5);
    value_.SetFlagBits(ZParameter::kFlagSmooth, true);
    NameValueParameter();
    Speed.GetValue().Set(0);
    Speed.StoreEffective(0);
    SwitchTime.GetValue().Set(0);
    SwitchTime.StoreEffective(0);
    StepCount.GetValue().Set(1);
    SetMode(kNormal);
    Randomizer = ActLikeRandomizer = XYPad4Banks = false;
    XYRatioPower = 3.0;
    BankValuePower = 1.0;
    Suspended.store(false, std::memory_order_relaxed);
    TransitionRunning.store(false, std::memory_order_relaxed);
    TransitionPosition.store(0, std::memory_order_relaxed);
    TransitionRate.store(0, std::memory_order_relaxed);
    LastTriggerValue = 0;
    ValueMode.store(0, std::memory_order_relaxed);
    MinIsOff = MaxIsOff = OriginIsOff = false;
    VMExpression = VMExpressionToValue = ZString();
    ClearBanks();
    Name = Group = Info = ZString();
    GUIEditorMode = GUIPanelType = 0;
    GUISameRow = GUISeparateCollapse = GUICollapsed = false;
    GUIResizable = true;
    GUIResizableY = false;
    GUIShowName = true;
    GUIAllowSteppedContinous = GUIFineControl = GUIAdvanced = false;
    PresetLockState = false;
    GUIRandomizable = MachineLearningEnable = true;
    HideOnBypass = GUIFuncDisabled = false;
    Storable = StorableInPresets = true;
    ControlsMPs = false;
    GenerateDoc = true;
    GUIColor = GUIGroupColor = kNoColor;
    GUISelectedTab = 0;
    UpdateValueSteps();
    NoteMotionChange();
}

bool ZMultiParameter::SteppedAsContinuous() const
{
    return GUIAllowSteppedContinous && host_ != nullptr && host_->SteppedAsContinuous.load(std::memory_order_relaxed);
}

int32_t ZMultiParameter::EffectiveStepCount() const { return SteppedAsContinuous() ? 0 : StepCount.GetCurrentValue(); }

void ZMultiParameter::UpdateValueSteps()
{
    ZBoundDouble& v = value_.GetValue();
    double fine = (v.GetMaximum() - v.GetMinimum()) * (GUIFineControl ? 2.5e-5 : 2.5e-4);
    if (!(fine > 0))
        fine = 1.0;
    v.SetSteps(fine, 10 * fine);
    value_.SetStepCount(EffectiveStepCount());
}

std::unique_ptr<ZParameterRange> ZMultiParameter::CreateLink()
{
    auto link = std::make_unique<ZParameterRange>(owner_);
    link->bankInterpolate = true;
    return link;
}

void ZMultiParameter::AttachLinks()
{
    const ZLockGuard guard = ZLockGuard::Wait(partLock_);
    ZModulationPart::AttachLinks();
    bool smooth = false, immediate = false;
    if (GetMode() == kTrigger && Randomizer)
        immediate = true;
    else
        for (auto& link : links_)
        {
            if (!link->ParameterEnabled.load(std::memory_order_relaxed))
                continue;
            if (ZParameter* target = link->GetTarget())
            {
                smooth = smooth || target->HasFlag(ZParameter::kFlagSmooth);
                immediate = immediate || target->HasFlag(ZParameter::kFlagImmediate);
            }
        }
    value_.SetFlagBits(ZParameter::kFlagSmooth, smooth);
    value_.SetFlagBits(ZParameter::kFlagImmediate, immediate);
    NoteMotionChange();
}

bool ZMultiParameter::HasContent() const
{
    if (GUIEditorMode == 22 || GetMode() == kMeter || !Name.IsEmpty() || !followers_.empty())
        return true;
    for (const auto& link : links_)
        if (link->ParameterEnabled.load(std::memory_order_relaxed))
            return true;
    return false;
}

void ZMultiParameter::ClearBanks()
{
    BankName.clear();
    BankNameCheck.clear();
    BankCount.store(4, std::memory_order_relaxed);
    ResizeBankNames();
    CyclicMode = false;
}

void ZMultiParameter::ResizeBankNames()
{
    const size_t n = size_t(BankCount.load(std::memory_order_relaxed));
    BankName.resize(n);
    BankNameCheck.resize(n);
}

// ---- Followers ----

bool ZMultiParameter::AddDependent(int32_t index)
{
    ZSpinGuard guard(followersLock_);
    if (std::find(followers_.begin(), followers_.end(), index) != followers_.end())
        return false;
    followers_.push_back(index);
    return true;
}

void ZMultiParameter::RemoveDependent(int32_t index)
{
    ZSpinGuard guard(followersLock_);
    auto it = std::find(followers_.begin(), followers_.end(), index);
    if (it == followers_.end())
        return;
    *it = followers_.back();
    followers_.pop_back();
}

void ZMultiParameter::ClearFollowers()
{
    std::vector<int32_t> old;
    ZSpinGuard guard(followersLock_);
    old.swap(followers_);
}

int32_t ZMultiParameter::GetFollowerCount()
{
    ZSpinGuard guard(followersLock_);
    return int32_t(followers_.size());
}

void ZMultiParameter::RegisterDependencies(bool add)
{
    if (host_ == nullptr)
        return;
    const int32_t count = host_->GetCount();
    auto touch = [&](int32_t other)
    {
        if (other < 0 || other >= count)
            return;
        if (add)
            host_->Get(other).AddDependent(index_);
        else
            host_->Get(other).RemoveDependent(index_);
    };
    const ZLockGuard guard = ZLockGuard::Wait(partLock_);
    for (auto& link : links_)
    {
        if (!link->ParameterExpressionEnabled)
            continue;
        std::vector<int32_t> named;
        const bool usable = link->WithExpression(
            [&](ZLinkExpression& e)
            {
                for (const auto& r : e.GetReferences())
                    if (r.kind == 1)
                        named.push_back(r.index);
            });
        if (!usable)
            continue;
        for (int32_t other : named)
            touch(other);
        // A target that is another multiparameter's Value.
        if (ZParameter* target = link->GetTarget())
            for (int32_t i = 0; i < count; ++i)
                if (&host_->Get(i).GetValueParameter() == target)
                    touch(i);
    }
}

// ---- Propagation ----

void ZMultiParameter::RefreshExpressionVariables(ZParameterRange& link)
{
    link.WithExpression(
        [&](ZLinkExpression& e)
        {
            for (auto& r : e.GetReferences())
            {
                r.value = 0;
                if (r.kind == 1)
                {
                    if (ZMultiParameter* other = host_ != nullptr ? host_->Find(r.index) : nullptr)
                        r.value = other->GetEffective();
                }
                else if (r.index >= 0 && r.index < int32_t(links_.size()))
                {
                    if (ZParameter* target = links_[size_t(r.index)]->GetTarget())
                        r.value = target->GetNormalized();
                }
            }
        });
}

double ZMultiParameter::BankValue(ZParameterRange& link, int32_t lower, double f, int32_t nearest) const
{
    const int32_t n = std::clamp(BankCount.load(std::memory_order_relaxed), 1, kMaxBanks);
    const double* b = link.GetBankValues();
    const bool interpolate = link.bankInterpolate &&
                             !(GUIAllowSteppedContinous && !SteppedAsContinuous() && StepCount.GetCurrentValue() < 2);
    double v;
    if (CyclicMode)
    {
        const int32_t l = ((lower % n) + n) % n;
        v = interpolate ? b[l] + (b[(l + 1) % n] - b[l]) * f : b[((nearest % n) + n) % n];
    }
    else
    {
        const int32_t l = std::clamp(lower, 0, n - 1);
        v = interpolate ? (l >= n - 1 ? b[n - 1] : b[l] + (b[l + 1] - b[l]) * f) : b[std::clamp(nearest, 0, n - 1)];
    }
    if (BankValuePower != 1)
        v = std::pow(v, BankValuePower);
    if (link.ShapeEnabled)
        v = link.Shape(v);
    return v;
}

double ZMultiParameter::BankValueAt(ZParameterRange& link, double x) const
{
    const int32_t n = std::clamp(BankCount.load(std::memory_order_relaxed), 1, kMaxBanks);
    const double p = x * (CyclicMode ? n : n - 1);
    const int32_t lower = int32_t(p);
    return BankValue(link, lower, p - lower, int32_t(std::nearbyint(p)));
}

double ZMultiParameter::FirstLinkValueAt(double x)
{
    if (GetMode() == kBanks || links_.empty())
        return x;
    ZParameterRange& link = *links_[0];
    double u = link.ShapeEnabled ? link.Shape(x) : x;
    double s = 2 * Clamp01(u) - 1;
    if (link.Invert)
        s = -s;
    return link.ApplyRange(s, nullptr);
}

void ZMultiParameter::XYWeights(int32_t n, double x, double y, double power, double* w)
{
    if (n == 4)
    {
        w[0] = (1 - y) * (1 - x);
        w[1] = (1 - y) * x;
        w[2] = (1 - x) * y;
        w[3] = x * y;
        return;
    }
    const double pi = 3.14159265358979323846;
    const double b = n == 3 ? -2 * pi / 3 : 2 * pi / n;
    const double a = n == 3 ? -pi / 2 : 0.0;
    double sum = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const double t = a + i * b;
        const double dx = x - (std::cos(t) + 1) / 2, dy = y - (std::sin(t) + 1) / 2;
        const double e = std::max(PowerOf(std::sqrt(dx * dx + dy * dy), power), 1e-10);
        w[i] = 1 / e;
        sum += w[i];
    }
    sum = std::max(sum, 1e-10);
    for (int32_t i = 0; i < n; ++i)
        w[i] /= sum;
}

bool ZMultiParameter::UpdateTargets(bool notify, bool force, bool fromAudio)
{
    if (Suspended.load(std::memory_order_relaxed))
        return false;
    int32_t expected = 0;
    if (!updateGuard_.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return false;
    struct Release
    {
        std::atomic<int32_t>& guard;
        ~Release() { guard.store(0, std::memory_order_release); }
    } release{updateGuard_};

    const int32_t mode = GetMode();
    if (mode == kMeter || (!GUIFuncDisabled && !Enabled.GetState()))
        return false;
    const int32_t count = host_ != nullptr ? host_->GetCount() : 0;
    const int32_t banks = std::clamp(BankCount.load(std::memory_order_relaxed), 1, kMaxBanks);

    // The second axis of an XY pad drives its partner instead of links of its own.
    ZMultiParameter* previous = index_ >= 1 && host_ != nullptr ? host_->Find(index_ - 1) : nullptr;
    if (previous != nullptr && previous->GetMode() == kBanks && previous->BankCount.load() >= 3 &&
        previous->XYPad4Banks && index_ < count)
    {
        previous->UpdateTargets(false, force, fromAudio);
        SmoothedValue.store(GetEffective(), std::memory_order_relaxed);
    }
    else
    {
        double l = 0;
        if (mode == kNormal || mode == kBanks)
        {
            const double v = GetEffective();
            const double smoothed = SmoothedValue.load(std::memory_order_relaxed);
            if (force || std::fabs(smoothed - v) < 1e-10 || Speed.GetCurrentValue() <= 1e-10)
            {
                SmoothedValue.store(v, std::memory_order_relaxed);
                l = v;
            }
            else
                l = smoothed;
        }
        else if (mode == kTrigger)
            l = TransitionPosition.load(std::memory_order_relaxed);
        else
            l = SwitchTime.GetCurrentValue() > 1e-10 ? TransitionPosition.load(std::memory_order_relaxed)
                                                     : GetEffective();
        const int32_t n = EffectiveStepCount();
        if (n >= 2)
            l = std::nearbyint(l * (n - 1)) / (n - 1);

        // The part lock: waited for on the host and GUI threads, tried on the audio thread.
        const ZLockGuard hold = fromAudio ? ZLockGuard::Try(partLock_) : ZLockGuard::Wait(partLock_);
        if (!hold.IsHeld())
        {
            if (fromAudio)
            {
                updateMissed_.store(true, std::memory_order_relaxed);
                if (host_ != nullptr)
                    host_->NoteMissedUpdate();
            }
            return false;
        }
        ZMultiParameter* next = host_ != nullptr ? host_->Find(index_ + 1) : nullptr;
        if (mode == kBanks && banks >= 3 && XYPad4Banks && next != nullptr)
        {
            double w[kMaxBanks];
            XYWeights(banks, GetEffective(), 1 - next->GetEffective(), XYRatioPower, w);
            for (auto& link : links_)
            {
                if (!link->ParameterEnabled.load(std::memory_order_relaxed))
                    continue;
                double s = 0;
                const double* values = link->GetBankValues();
                for (int32_t i = 0; i < banks; ++i)
                    s += values[i] * w[i];
                if (BankValuePower != 1)
                    s = std::pow(s, BankValuePower);
                if (link->ShapeEnabled)
                    s = link->Shape(s);
                link->SetTarget(s);
            }
        }
        else if (mode == kBanks)
        {
            const double p = l * (CyclicMode ? banks : banks - 1);
            const int32_t lower = int32_t(p);
            const int32_t nearest = int32_t(std::nearbyint(p));
            for (auto& link : links_)
                if (link->ParameterEnabled.load(std::memory_order_relaxed))
                    link->SetTarget(BankValue(*link, lower, p - lower, nearest));
        }
        else
            SetTargetsNormalTriggers(l);
    }

    if (notify)
        value_.FireValueChanged();
    value_.PostValueChanged();

    // Followers run while this guard is held, so a chain leading back here stops.
    if (host_ != nullptr)
    {
        int32_t followers[kMaxBanks];
        int32_t followerCount = 0;
        {
            ZSpinGuard guard(followersLock_);
            for (int32_t f : followers_)
                if (followerCount < kMaxBanks)
                    followers[followerCount++] = f;
        }
        for (int32_t i = 0; i < followerCount; ++i)
            if (ZMultiParameter* f = host_->Find(followers[i]))
                f->UpdateTargets(false, false, fromAudio);
    }
    return true;
}

void ZMultiParameter::SetTargetsNormalTriggers(double l)
{
    const bool randomTrigger = GetMode() == kTrigger && Randomizer;
    if (randomTrigger)
    {
        const double p = LastTriggerValue;
        LastTriggerValue = l;
        const int32_t undo = host_ != nullptr ? host_->UndoApplying.load(std::memory_order_relaxed) : 0;
        if (!(undo == 0 && p <= 0.5 && 0.5 < l))
            return;
    }
    for (auto& link : links_)
        if (link->ParameterEnabled.load(std::memory_order_relaxed) && link->ParameterExpressionEnabled)
            RefreshExpressionVariables(*link);
    const ZParameterRange* first = links_.empty() ? nullptr : links_[0].get();
    for (auto& link : links_)
    {
        if (!link->ParameterEnabled.load(std::memory_order_relaxed))
            continue;
        const double x = randomTrigger ? UnitDraw() : l;
        link->SetTarget(link->Apply(x, first));
    }
}

// ---- Motion ----

bool ZMultiParameter::IsMoving()
{
    const int32_t mode = GetMode();
    if (mode == kSwitch || mode == kTrigger)
    {
        const bool running = TransitionRunning.load(std::memory_order_relaxed);
        const bool state = running ? TransitionRate.load(std::memory_order_relaxed) > 0
                                   : TransitionPosition.load(std::memory_order_relaxed) >= 0.5;
        if ((GetEffective() < 0.5) == state)
        {
            TransitionRunning.store(true, std::memory_order_relaxed);
            const bool up = GetEffective() >= 0.5;
            TransitionRate.store(up ? 1.0 : -1.0, std::memory_order_relaxed);
            value_.SetBoth(up ? 1.0 : 0.0);
        }
        return TransitionRunning.load(std::memory_order_relaxed) && !Suspended.load(std::memory_order_relaxed);
    }
    if (mode == kMeter)
        return false;
    return std::fabs(SmoothedValue.load(std::memory_order_relaxed) - GetEffective()) >= 1e-10 || glideTail_ > 0;
}

void ZMultiParameter::ProcessBlock(int32_t n)
{
    const int32_t mode = GetMode();
    if (Suspended.load(std::memory_order_relaxed) || mode == kMeter)
        return;
    const double sr = host_ != nullptr ? host_->GetSampleRate() : 48000.0;
    if (TransitionRunning.load(std::memory_order_relaxed))
    {
        const ZLockGuard hold = ZLockGuard::Try(partLock_);
        if (!hold.IsHeld())
            return;  // the editor is changing the list: the next block advances
        const double d = std::max(sr * SwitchTime.GetCurrentValue(), 1e-10);
        double position = TransitionPosition.load(std::memory_order_relaxed);
        double rate = TransitionRate.load(std::memory_order_relaxed);
        position += n * rate / d;
        if (position < 0)
        {
            position = 0;
            TransitionRunning.store(false, std::memory_order_relaxed);
        }
        else if (position > 1)
        {
            position = 1;
            if (mode == kTrigger)
            {
                TransitionRate.store(-rate, std::memory_order_relaxed);
                value_.SetBoth(value_.GetValue().GetMinimum());
            }
            else
                TransitionRunning.store(false, std::memory_order_relaxed);
        }
        TransitionPosition.store(position, std::memory_order_relaxed);
    }
    else if (mode == kNormal || mode == kBanks)
    {
        const double t = GetEffective();
        double smoothed = SmoothedValue.load(std::memory_order_relaxed);
        if (std::fabs(smoothed - t) < 1e-10)
        {
            // The last step's tail: the glide itself arrives where the step ends.
            if (glideTail_ > 0)
            {
                const int64_t step = std::min<int64_t>(glideTail_, n);
                glideTail_ -= step;
                glideElapsed_ += step;
                const double rate = 1.0 / (std::max(Speed.GetCurrentValue(), 1e-10) * sr);
                glideLinear_ = glideTail_ == 0
                                   ? glideTarget_
                                   : glideTarget_ - std::copysign(double(glideTail_) * rate, glideTarget_ - glideFrom_);
            }
            return;
        }
        const double speed = Speed.GetCurrentValue();
        if (speed > 1e-10)
        {
            // A new target, or a value set from elsewhere, starts the glide again from where the value stands.
            if (t != glideTarget_ || smoothed != glideLast_)
            {
                glideFrom_ = GlideRestartValue(smoothed);
                glideTarget_ = t;
                glideElapsed_ = 0;
            }
            glideTail_ = 0;
            const int64_t before = glideElapsed_;
            glideElapsed_ += n;
            const double rate = 1.0 / (speed * sr);
            const int64_t total = GlideLength(t - glideFrom_, rate);
            glideLinear_ = GlideValueAt(glideElapsed_, total, rate);
            // The value holds through each step of kGlideStep samples at the step's end value, so that targets
            // read once per piece (delay lengths, filter designs) take the same steps however the blocks cut them;
            // ramped targets ramp across the whole step (ZRampHorizon).
            const int64_t at = std::max(glideElapsed_, std::min(total, (before / kGlideStep + 1) * kGlideStep));
            smoothed = GlideValueAt(at, total, rate);
            // The last step holds the target already; its ramps still end where the step ends.
            if (at >= total)
                glideTail_ = std::max<int64_t>(0, total - glideElapsed_);
            glideLast_ = smoothed;
            SmoothedValue.store(smoothed, std::memory_order_relaxed);
        }
    }
    else
        return;
    if (!UpdateTargets(false, false, true))
        value_.PostValueChanged();
}

double ZMultiParameter::GlideRestartValue(double smoothed) const
{
    // The held value runs up to a step ahead of the glide: a new target turns where the glide really stands, so
    // that targets changing piece after piece (a host's ramp) do not speed it up.
    return smoothed == glideLast_ ? glideLinear_ : smoothed;
}

int64_t ZMultiParameter::GlideLength(double distance, double rate)
{
    // Values that went through a host's single precision differ from their double by up to about 1e-7: a glide
    // whose length is a whole number of samples keeps it (up to 0.01 sample under), whichever precision came.
    return int64_t(std::ceil(std::fabs(distance) / rate - 1e-2));
}

void ZMultiParameter::FollowRamps(double before, int32_t n, int32_t horizon)
{
    // A held value set from elsewhere since (a value without a glide, a settle): the pieces since took it up.
    if (before != rampHeld_)
        rampAt_ = before;
    const double held = SmoothedValue.load(std::memory_order_relaxed);
    rampAt_ = horizon <= n || n <= 0 ? held : rampAt_ + (held - rampAt_) * (double(n) / double(horizon));
    rampHeld_ = held;
}

int32_t ZMultiParameter::SamplesToGlideEnd() const
{
    const int32_t mode = GetMode();
    if (Suspended.load(std::memory_order_relaxed) || (mode != kNormal && mode != kBanks))
        return INT32_MAX;
    const double t = GetEffective();
    const double smoothed = SmoothedValue.load(std::memory_order_relaxed);
    // At rest (most multiparameters, most blocks) the speed does not matter.
    const auto tail = [this] { return glideTail_ > 0 ? int32_t(std::min<int64_t>(glideTail_, INT32_MAX)) : INT32_MAX; };
    if (std::fabs(smoothed - t) < 1e-10)
        return tail();
    const double speed = Speed.GetCurrentValue();
    if (speed <= 1e-10)
        return tail();
    const double rate = 1.0 / (speed * (host_ != nullptr ? host_->GetSampleRate() : 48000.0));
    const bool running = t == glideTarget_ && smoothed == glideLast_;
    const double from = running ? glideFrom_ : GlideRestartValue(smoothed);
    const int64_t total = GlideLength(t - from, rate);
    const int64_t elapsed = running ? glideElapsed_ : 0;
    // The pieces of a glide never exceed kGlideStep samples, counted from its start: the targets (gains in
    // particular, which ramp linearly from piece to piece) then follow the same fine steps whatever the host's
    // blocks.
    const int64_t left = std::min(total - elapsed, kGlideStep - elapsed % kGlideStep);
    return int32_t(std::clamp<int64_t>(left, 1, INT32_MAX));
}

bool ZMultiParameter::ProcessMeter()
{
    if (Suspended.load(std::memory_order_relaxed) || GetMode() != kMeter)
        return false;
    const ZLockGuard hold = ZLockGuard::Try(partLock_);
    if (!hold.IsHeld())
        return false;
    ZParameterRange* link = nullptr;
    for (auto& l : links_)
        if (l->ParameterEnabled.load(std::memory_order_relaxed))
        {
            link = l.get();
            break;
        }
    if (link == nullptr)
        return false;
    if (link->ParameterExpressionEnabled)
        RefreshExpressionVariables(*link);
    ZParameter* target = link->GetTarget();
    double b = target != nullptr ? target->GetNormalized() : 0.0;
    if (link->ParameterExpressionEnabled && !link->ParameterExpressionPostProcess)
        b = Clamp01(link->ApplyExpression(b));
    const double v = link->Value.GetEffectiveValue(), m = link->MaxValue.GetEffectiveValue();
    double meter = v == m ? (b >= v ? 1.0 : 0.0) : Clamp01((b - v) / (m - v));
    if (link->ParameterExpressionEnabled && link->ParameterExpressionPostProcess)
        meter = Clamp01(link->ApplyExpression(meter));
    value_.SetBoth(meter);
    value_.PostValueChanged();
    return true;
}

void ZMultiParameter::Setup()
{
    glideTail_ = 0;
    glideLast_ = -1;
    const double v = GetEffective();
    SmoothedValue.store(v, std::memory_order_relaxed);
    TransitionRunning.store(false, std::memory_order_relaxed);
    TransitionPosition.store(v >= 0.5 ? 1.0 : 0.0, std::memory_order_relaxed);
    UpdateValueSteps();
    NoteMotionChange();
}

void ZMultiParameter::SettleGlide()
{
    const int32_t mode = GetMode();
    if ((mode != kNormal && mode != kBanks) || Suspended.load(std::memory_order_relaxed))
        return;
    const double v = GetEffective();
    if (std::fabs(SmoothedValue.load(std::memory_order_relaxed) - v) < 1e-10 && glideTail_ == 0)
        return;
    glideTail_ = 0;
    glideLast_ = -1;
    glideTarget_ = v;
    glideLinear_ = v;
    SmoothedValue.store(v, std::memory_order_relaxed);
    // The ramps end where the values stand, as the plug-in's do (UpdateAsleep).
    rampAt_ = rampHeld_ = v;
    NoteMotionChange();
    if (!UpdateTargets(false, true, true))
        value_.PostValueChanged();
}

bool ZMultiParameter::HoldGlideWhereItStands()
{
    heldAhead_ = std::numeric_limits<double>::quiet_NaN();
    const int32_t mode = GetMode();
    if ((mode != kNormal && mode != kBanks) || Suspended.load(std::memory_order_relaxed))
        return false;
    // Only a glide whose held value is still its own (not one set from elsewhere since) and whose ramps have not
    // arrived; a new target (a change with the sound) turns it from where it stands after this.
    const double smoothed = SmoothedValue.load(std::memory_order_relaxed);
    if (smoothed != glideLast_ || smoothed != rampHeld_ || rampAt_ == smoothed)
        return false;
    // Nothing runs the glide before ReturnGlideToItsStep: its own state stays.
    heldAhead_ = smoothed;
    SmoothedValue.store(rampAt_, std::memory_order_relaxed);
    if (!UpdateTargets(false, false, true))
        value_.PostValueChanged();
    return true;
}

void ZMultiParameter::ReturnGlideToItsStep()
{
    if (std::isnan(heldAhead_))
        return;
    SmoothedValue.store(heldAhead_, std::memory_order_relaxed);
    heldAhead_ = std::numeric_limits<double>::quiet_NaN();
    if (!UpdateTargets(false, false, true))
        value_.PostValueChanged();
}

void ZMultiParameter::Randomize(bool relative)
{
    if (!GUIRandomizable)
        return;
    const double r = UnitDraw();
    const double v = relative ? Clamp01(GetEffective() - 0.1 + 0.2 * r) : r;
    value_.SetBoth(v);
    Suspended.store(false, std::memory_order_relaxed);
    SmoothedValue.store(value_.GetCurrentValue(), std::memory_order_relaxed);
    TransitionRunning.store(false, std::memory_order_relaxed);
    TransitionPosition.store(v >= 0.5 ? 1.0 : 0.0, std::memory_order_relaxed);
    UpdateValueSteps();
    NoteMotionChange();
    value_.FireValueChanged();
    UpdateTargets(true, true);
}

void ZMultiParameter::Press()
{
    const int32_t mode = GetMode();
    const double v = mode == kTrigger ? 1.0 : (value_.GetCurrentValue() < 0.5 ? 1.0 : 0.0);
    value_.SetBoth(v);
    if (((mode == kTrigger && Randomizer) || ActLikeRandomizer) && SwitchTime.GetCurrentValue() < 1e-10)
    {
        // The instant randomizer: one pulse within one step, ending at rest.
        // (The plug-in object records the undo step and holds its locks around this.)
        value_.SetBoth(0);
        LastTriggerValue = 0;
        TransitionPosition.store(1, std::memory_order_relaxed);
        if (ActLikeRandomizer)
        {
            value_.SetBoth(1);
            UpdateTargets(false, false);
            LastTriggerValue = 1;
            TransitionPosition.store(0, std::memory_order_relaxed);
            value_.SetBoth(0);
            UpdateTargets(false, false);
        }
        else
        {
            UpdateTargets(false, false);
            LastTriggerValue = 0;
            TransitionPosition.store(0, std::memory_order_relaxed);
            value_.SetBoth(0);
        }
        NoteMotionChange();
        return;
    }
    if (mode == kSwitch || mode == kTrigger)
    {
        TransitionRunning.store(true, std::memory_order_relaxed);
        TransitionRate.store(v >= 0.5 ? 1.0 : -1.0, std::memory_order_relaxed);
    }
    NoteMotionChange();
    UpdateTargets(false, false);
    value_.FireValueChanged();
    if (host_ != nullptr)
        host_->UpdateAllLinkedControls();
}

// ---- Host ----

void ZMultiParameterHost::CreateMultiParameters(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        list_.push_back(std::make_unique<ZMultiParameter>(this, GetCount()));
    meters_.reserve(list_.size());
    NoteModeChange();
}

double ZMultiParameterHost::GetSampleRate() const
{
    const double rate = plugin_ != nullptr ? plugin_->GetSampleRate() : 0.0;
    return rate > 0 ? rate : 48000.0;
}

void ZMultiParameterHost::UpdateMultiParameterFlag()
{
    bool need = false;
    bool follows = false;
    for (auto& mp : list_)
    {
        if (mp->GetLinkCount() == 0)
            continue;
        const int32_t mode = mp->GetMode();
        follows = follows || mode == ZMultiParameter::kMeter;
        need = need ||
               ((mode == ZMultiParameter::kNormal || mode == ZMultiParameter::kBanks) &&
                mp->Speed.GetCurrentValue() > 1e-10) ||
               (mode == ZMultiParameter::kSwitch && mp->SwitchTime.GetCurrentValue() > 1e-10) ||
               mode == ZMultiParameter::kTrigger || mode == ZMultiParameter::kMeter;
    }
    NeedProcessing.store(need, std::memory_order_relaxed);
    FollowsParameters.store(follows, std::memory_order_relaxed);
    NoteRestChange();
}

void ZMultiParameterHost::UpdateActiveFlag()
{
    bool moving = false, metering = false;
    if (NeedProcessing.load(std::memory_order_relaxed))
    {
        // Read before the walk: a change during it counts after this and makes the next block walk again.
        const uint32_t changes = restChanges_.load(std::memory_order_acquire);
        if (RestCached(changes))
            metering = restMetering_.load(std::memory_order_relaxed);
        else
        {
            bool atRest = true;
            for (auto& mp : list_)
            {
                const int32_t mode = mp->GetMode();
                if (mode == ZMultiParameter::kMeter)
                    metering = true;
                // Switches and triggers start their transitions in IsMoving; one at rest, like a gliding mode at
                // rest, answers inline.
                else if (mode == ZMultiParameter::kSwitch || mode == ZMultiParameter::kTrigger ? !mp->IsSwitchAtRest()
                                                                                               : !mp->IsGlideAtRest())
                {
                    atRest = false;
                    moving = mp->IsMoving() || moving;
                }
            }
            restMetering_.store(metering, std::memory_order_relaxed);
            restAt_.store(changes, std::memory_order_relaxed);
            restKnown_.store(atRest, std::memory_order_relaxed);
        }
    }
    Moving.store(moving, std::memory_order_relaxed);
    Metering.store(moving || metering, std::memory_order_relaxed);
}

void ZMultiParameterHost::ProcessMeters()
{
    // A meter's own value counts as a change but ends no rest: when nothing else moved meanwhile, the cached
    // answer moves on by the meters' writes.
    const uint32_t before = restChanges_.load(std::memory_order_acquire);
    const bool cached = RestCached(before);
    uint32_t written = 0;
    const uint32_t modes = modeChanges_.load(std::memory_order_acquire);
    if (metersKnown_ && metersAt_ == modes)
    {
        for (int32_t index : meters_)
            written += list_[size_t(index)]->ProcessMeter() ? 1u : 0u;
    }
    else
    {
        // Rebuilt while walking; the capacity covers the whole list, so nothing is allocated here.
        meters_.clear();
        bool fits = true;
        for (auto& mp : list_)
            if (mp->GetMode() == ZMultiParameter::kMeter)
            {
                if (meters_.size() < meters_.capacity())
                    meters_.push_back(mp->GetIndex());
                else
                    fits = false;
                written += mp->ProcessMeter() ? 1u : 0u;
            }
        metersAt_ = modes;
        metersKnown_ = fits;
    }
    if (cached && written > 0 && restChanges_.load(std::memory_order_acquire) == before + written)
        restAt_.store(before + written, std::memory_order_relaxed);
}

void ZMultiParameterHost::ProcessSubBlock(int32_t samples)
{
    // A change inside the host's block (a host point at its sample) starts its motion with the sub-block that
    // begins there, not with the next host block: the same automation then moves the same way whatever the
    // host's block size.
    // Each flag read before its exchange: mostly neither is set, and an exchange is a locked write.
    if (settlePending_.load(std::memory_order_relaxed) && settlePending_.exchange(false, std::memory_order_relaxed))
        for (auto& mp : list_)
            mp->SettleGlide();
    UpdateActiveFlag();
    if (missedUpdates_.load(std::memory_order_relaxed) && missedUpdates_.exchange(false, std::memory_order_relaxed))
        for (auto& mp : list_)
            mp->RetryMissedUpdate();
    if (Metering.load(std::memory_order_relaxed))
        ProcessMeters();
    if (Moving.load(std::memory_order_relaxed))
    {
        // The horizon the piece's ramps take: the next turn as the glides stand before it moves them.
        const int32_t turn = SamplesToNextTurn();
        const int32_t horizon = turn == INT32_MAX ? 0 : turn;
        for (auto& mp : list_)
        {
            const double before = mp->SmoothedValue.load(std::memory_order_relaxed);
            mp->ProcessBlock(samples);
            mp->FollowRamps(before, samples, horizon);
        }
    }
}

bool ZMultiParameterHost::HoldGlidesWhereTheyStand()
{
    if (!NeedProcessing.load(std::memory_order_relaxed) || RestCached(restChanges_.load(std::memory_order_acquire)))
        return false;
    bool moved = false;
    for (auto& mp : list_)
        if (!mp->IsGlideAtRest())
            moved = mp->HoldGlideWhereItStands() || moved;
    return moved;
}

void ZMultiParameterHost::ReturnGlidesToTheirSteps()
{
    for (auto& mp : list_)
        mp->ReturnGlideToItsStep();
}

int32_t ZMultiParameterHost::SamplesToNextTurn() const
{
    int32_t samples = INT32_MAX;
    // Not the moving flag: a glide that starts with this piece has not set it yet (its change has moved the
    // rest counter, though).
    if (NeedProcessing.load(std::memory_order_relaxed) && !RestCached(restChanges_.load(std::memory_order_acquire)))
        for (const auto& mp : list_)
            if (!mp->IsGlideAtRest())
                samples = std::min(samples, mp->SamplesToGlideEnd());
    return samples;
}

void ZMultiParameterHost::Setup()
{
    UpdateMultiParameterFlag();
    for (auto& mp : list_)
        mp->Setup();
}
