#include "library/multiparams/links/ZParameterRange.h"

#include "library/core/ZException.h"
#include "library/multiparams/links/ZValueStore.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
// Flag keys, hashed at compile time.
constexpr ZXMLKey kInvertKey("Invert");
constexpr ZXMLKey kUseFirstRangeKey("UseFirstRange");
constexpr ZXMLKey kParameterExpressionEnabledKey("ParameterExpressionEnabled");
constexpr ZXMLKey kParameterExpressionPostProcessKey("ParameterExpressionPostProcess");
constexpr ZXMLKey kShapeEnabledKey("ShapeEnabled");
constexpr ZXMLKey kValueKey("Value");
constexpr ZXMLKey kMaxValueKey("MaxValue");
constexpr ZXMLKey kRangeKey("Range");
// The other attributes' keys, hashed at compile time as well (a load reads thousands of links).
constexpr ZXMLKey kParameterEnabledKey("ParameterEnabled");
constexpr ZXMLKey kParameterNameKey("ParameterName");
constexpr ZXMLKey kNameKey("Name");
constexpr ZXMLKey kFullRangeKey("FullRange");
constexpr ZXMLKey kParameterExpressionKey("ParameterExpression");

double Clamp01(double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); }

ZString Trimmed(const ZString& text)
{
    int32_t begin = 0, end = text.Length();
    while (begin < end && text[begin] <= 32)
        ++begin;
    while (end > begin && text[end - 1] <= 32)
        --end;
    return text.Mid(begin, end - begin);
}

ZString AsciiLower(const ZString& text)
{
    ZString lower;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        lower.Append(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
    }
    return lower;
}
}

// ---- ZLinkExpression ----

double ZLinkExpression::Evaluate(double x)
{
    const unsigned mode = platform::GetFloatingPointMode();
    const auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    bool known = lastKnown_ && same(x, lastX_) && mode == lastMode_;
    for (size_t i = 0; known && i < references_.size(); ++i)
        known = same(references_[i].value, references_[i].lastValue);
    if (known)
        return lastResult_;
    xSlot_ = x;
    lastResult_ = program_->Evaluate();
    lastX_ = x;
    lastMode_ = mode;
    for (Reference& r : references_)
        r.lastValue = r.value;
    lastKnown_ = true;
    return lastResult_;
}

void ZLinkExpression::Clear()
{
    lastKnown_ = false;
    program_.reset();
    invalid_ = true;
    bindings_.Clear();
    references_.clear();
}

void ZLinkExpression::Build(const ZString& text)
{
    const ZString lower = AsciiLower(Trimmed(text));
    lastText_ = text;
    if (lower == ZString("x"))
    {
        Clear();
        return;
    }
    Clear();
    // Every p<n> and mp<n> in the text becomes a variable; repeats of the same name share one.
    for (int32_t h = lower.FindNoCase(ZString("p"), 0); h >= 0;)
    {
        int32_t c = 0, n = 0;
        bool negative = false;
        while (c < 4 && h + 1 + c < lower.Length())
        {
            const char16_t ch = lower[h + 1 + c];
            if (c == 0 && ch == '-')
                negative = true;
            else if (ch >= '0' && ch <= '9')
                n = n * 10 + (ch - '0');
            else
                break;
            ++c;
        }
        if (negative && c == 1)
            c = 0;  // a lone '-' is not part of the name
        const bool mp = h > 0 && lower[h - 1] == 'm';
        Reference r;
        r.start = mp ? h - 1 : h;
        r.length = mp ? c + 2 : c + 1;
        r.index = c > 0 ? (negative ? -n : n) - 1 : -1;
        r.kind = mp ? 1 : 0;
        const bool known = std::any_of(references_.begin(), references_.end(),
                                       [&](const Reference& e) { return e.index == r.index && e.kind == r.kind; });
        if (!known)
            references_.push_back(r);
        h = lower.FindNoCase(ZString("p"), h + c + 1);
    }
    bindings_.ResizeVariables(int32_t(references_.size()) + 1);
    bindings_.AddVariable(ZString("x"), &xSlot_);
    for (Reference& r : references_)
        bindings_.AddVariable(lower.Mid(r.start, r.length), &r.value);
    program_ = ZExpression::Compile(lower, bindings_);
    invalid_ = false;
}

// ---- ZParameterRange ----

ZParameterRange::ZParameterRange(ZAudioPluginBase* owner) : owner(owner)
{
    Value.SetNames(nullptr, ZString("Value"), ZString(), ZString());
    MaxValue.SetNames(nullptr, ZString("MaxValue"), ZString(), ZString());
    Range.SetNames(nullptr, ZString("Range"), ZString(), ZString());
}

ZParameterRange::~ZParameterRange() { delete[] bankValues_.load(std::memory_order_relaxed); }

double* ZParameterRange::MakeBankValues()
{
    double* banks = bankValues_.load(std::memory_order_relaxed);
    if (banks == nullptr)
    {
        banks = new double[kBankSlots];
        std::copy(zparameterrange_detail::kUnsetBankValues.begin(), zparameterrange_detail::kUnsetBankValues.end(),
                  banks);
        bankValues_.store(banks, std::memory_order_release);
    }
    return banks;
}

void ZParameterRange::ResetBankValues()
{
    if (double* banks = bankValues_.load(std::memory_order_relaxed))
        std::copy(zparameterrange_detail::kUnsetBankValues.begin(), zparameterrange_detail::kUnsetBankValues.end(),
                  banks);
}

double ZParameterRange::MapRange(double s, int32_t mode, double v, double r, double m)
{
    const double g = (s + 1) / 2;
    switch (mode)
    {
    case 0:
        return v + s * std::min({r / 2, v, 1 - v});
    case 1:
        return std::max(r / 2, std::min(1 - r / 2, v)) + s * r / 2;
    case 2:
        return v + g * std::min(r, 1 - v);
    case 3:
        return v - g * std::min(r, v);
    case 4:
        return v + g * (m - v);
    default:
        return v;
    }
}

double ZParameterRange::ApplyRange(double s, const ZParameterRange* first) const
{
    const ZParameterRange& settings = (first != nullptr && first != this && UseFirstRange) ? *first : *this;
    return Clamp01(MapRange(s, settings.FullRange, settings.Value.GetCurrentValue(), settings.Range.GetCurrentValue(),
                            settings.MaxValue.GetCurrentValue()));
}

double ZParameterRange::ApplyExpression(double x)
{
    WithExpression([&](ZLinkExpression& e) { x = e.Evaluate(x); });
    return x;
}

double ZParameterRange::Apply(double u, const ZParameterRange* first)
{
    if (ShapeEnabled)
        u = Shape(u);
    if (!ParameterExpressionPostProcess)
    {
        if (ParameterExpressionEnabled)
            u = ApplyExpression(u);
        u = Clamp01(u);
    }
    double s = 2 * u - 1;
    if (Invert)
        s = -s;
    double y = ApplyRange(s, first);
    if (ParameterExpressionPostProcess)
    {
        if (ParameterExpressionEnabled)
            y = ApplyExpression(y);
        y = Clamp01(y);
    }
    return y;
}

bool ZParameterRange::ResolveTarget()
{
    if (ParameterName.IsEmpty())
    {
        ParameterEnabled.store(false, std::memory_order_relaxed);
        targetIndex.store(0, std::memory_order_relaxed);
        return false;
    }
    // A name that resolves to nothing keeps -1: the link stays (and is stored back) but drives nothing.
    // Only the exact name and the owner's conversions of older names count (each conversion a line of the
    // replacement log); the plug-in's similarity fallback would bind the link to an unrelated parameter.
    int32_t row = -1;
    if (owner != nullptr)
    {
        if (const int32_t* found = owner->LookupParameterName(ParameterName))
            row = *found;
        else if ((row = owner->FindParameter(ParameterName, nullptr, ZParameterSearch::kConversionsOnly)) >= 0)
            ParameterName = owner->GetParameterFullName(row);
    }
    targetIndex.store(row, std::memory_order_relaxed);
    return true;
}

template <class Number>
ZParameter* ZLinkNumber<Number>::GetLinkTarget() const
{
    return link_.GetTarget();
}

template <class Number>
const void* ZLinkNumber<Number>::GetHolderObject() const
{
    return link_.owner;
}

template class ZLinkNumber<ZBoundPercent>;
template class ZLinkNumber<ZBoundDouble>;

ZParameter* ZParameterRange::GetTarget() const
{
    const int32_t row = targetIndex.load(std::memory_order_relaxed);
    if (owner == nullptr || row < 0 || row >= owner->GetParameterCount())
        return nullptr;
    return owner->GetParameter(row);
}

void ZParameterRange::SetTarget(double t)
{
    if (ZParameter* target = GetTarget())
        if (target->SetNormalized(t))
            target->SetEffectiveNormalized(t);
}

void ZParameterRange::UpdateExpression(bool rethrow)
{
    {
        ZSpinGuard guard(expressionLock_);
        if (expression_ != nullptr && expression_->GetLastText() == ParameterExpression)
            return;
    }
    // Compile off the lock; install in one swap; the old holder dies outside the lock.
    auto fresh = std::make_unique<ZLinkExpression>();
    try
    {
        fresh->Build(ParameterExpression);
    }
    catch (const ZException&)
    {
        fresh->Clear();
        {
            ZSpinGuard guard(expressionLock_);
            expression_.swap(fresh);
        }
        if (rethrow)
            throw;
        return;
    }
    ZSpinGuard guard(expressionLock_);
    expression_.swap(fresh);
}

void ZParameterRange::LoadStore(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();
    if (saving)
    {
        if (!ParameterEnabled.load(std::memory_order_relaxed))
            node.SetAttribute(kParameterEnabledKey, ZVariant(false));
        node.SetAttribute(kParameterNameKey, ZVariant(ParameterName));
        if (!Name.IsEmpty())
            node.SetAttribute(kNameKey, ZVariant(Name));
    }
    else
    {
        const ZVariant* enabled = node.FindAttribute(kParameterEnabledKey);
        ParameterEnabled.store(enabled == nullptr || enabled->ToBool(), std::memory_order_relaxed);
        const ZVariant* parameterName = node.FindAttribute(kParameterNameKey);
        ParameterName = parameterName != nullptr ? parameterName->ToString() : ZString();
        if (ParameterName.IsEmpty())
        {
            ParameterEnabled.store(false, std::memory_order_relaxed);
            targetIndex.store(0, std::memory_order_relaxed);
            return;
        }
        ResolveTarget();
        const ZVariant* name = node.FindAttribute(kNameKey);
        Name = name != nullptr ? name->ToString() : ZString();
    }
    ZValueStore::LoadStoreXML(context, Value, kValueKey, 0.5);
    ZValueStore::LoadStoreXML(context, MaxValue, kMaxValueKey, 1.0);
    ZValueStore::LoadStoreXML(context, Range, kRangeKey, 1.0);
    if (saving)
        node.SetAttribute(kFullRangeKey, ZVariant(int32_t(FullRange)));
    else
    {
        const ZVariant* fullRange = node.FindAttribute(kFullRangeKey);
        FullRange = fullRange != nullptr ? fullRange->ToInt32() : 0;
    }
    ZValueStore::LoadStoreFlag(context, kInvertKey, Invert, false);
    ZValueStore::LoadStoreFlag(context, kUseFirstRangeKey, UseFirstRange, false);
    ZValueStore::LoadStoreFlag(context, kParameterExpressionEnabledKey, ParameterExpressionEnabled, false);
    ZValueStore::LoadStoreFlag(context, kParameterExpressionPostProcessKey, ParameterExpressionPostProcess, false);
    if (saving)
    {
        if (ParameterExpression != ZString("x"))
            node.SetAttribute(kParameterExpressionKey, ZVariant(ParameterExpression));
    }
    else
    {
        const ZVariant* expression = node.FindAttribute(kParameterExpressionKey);
        ParameterExpression = expression != nullptr ? expression->ToString() : ZString("x");
    }

    // The shape: without a "Shape" child a load reads no ShapeEnabled.
    const ZString shapeName("Shape");
    ZXMLNode* const loadedShape = saving ? nullptr : node.FindSubItem(shapeName);
    if (saving || loadedShape != nullptr)
    {
        ZValueStore::LoadStoreFlag(context, kShapeEnabledKey, ShapeEnabled, false);
        if (ShapeEnabled && shape_ != nullptr)
        {
            ZStoreContext child = context.For(saving ? node.SubItem(shapeName) : *loadedShape);
            shape_->Store(child);
        }
    }
    if (!saving && ParameterExpressionEnabled)
        UpdateExpression(true);
}
