// The value texts of ZMultiParameter: both directions for the ten value modes.
#include "library/core/strings/ZValueText.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/multiparams/texts/ZValueModeExpression.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kDeadBand = 1e-10;

// Takes an atomic re-entry guard (0 to 1) for the scope; Taken() is false when it was held already.
class ReentryGuard
{
public:
    explicit ReentryGuard(std::atomic<int32_t>& guard) : guard_(guard)
    {
        int32_t expected = 0;
        taken_ = guard_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    ~ReentryGuard()
    {
        if (taken_)
            guard_.store(0, std::memory_order_release);
    }
    bool Taken() const { return taken_; }

private:
    std::atomic<int32_t>& guard_;
    bool taken_;
};

bool StartsLikeNumber(const ZString& s)
{
    if (s.Length() == 0)
        return false;
    const char16_t c = s.At(0);
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+';
}

// The whole number at s[i..] followed by "% "; i moves past both. False without that form.
bool ReadPercentPrefix(const ZString& s, int32_t& i, int32_t& percent)
{
    const int32_t start = i;
    percent = 0;
    while (i < s.Length() && s.At(i) >= u'0' && s.At(i) <= u'9' && percent < 1000)
        percent = percent * 10 + (s.At(i++) - u'0');
    if (i == start || i + 1 >= s.Length() || s.At(i) != u'%' || s.At(i + 1) != u' ')
        return false;
    i += 2;
    return true;
}

// Whether s holds other at s[i..] (ignoring case).
bool HasAt(const ZString& s, int32_t i, const ZString& other)
{
    return i + other.Length() <= s.Length() && s.Mid(i, other.Length()).EqualsNoCase(other);
}

// Everything of s from its first character that is not part of a number.
ZString UnitOf(const ZString& s)
{
    for (int32_t i = 0; i < s.Length(); ++i)
    {
        const char16_t c = s.At(i);
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'))
            return s.Mid(i, s.Length() - i);
    }
    return ZString();
}

// Bisection for the position in [a, b] where the increasing or decreasing f reaches t.
template <class F>
double Bisect(F f, double t, double a, double b, double tolY, double tolX)
{
    double fa = f(a);
    while (std::fabs(fa - t) > tolY && a < b - tolX)
    {
        const double m = (a + b) / 2;
        const double fm = f(m);
        if ((t < fm) != (t <= fa))
            b = m;
        else
        {
            a = m;
            fa = fm;
        }
    }
    return a;
}

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool IsWordChar(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
}

// ---- Text similarity ----

int32_t ZMultiParameter::LongestPrefixMatch(const ZString& a, int32_t start, const ZString& b, int32_t length)
{
    if (length < 1)
        return 0;
    int32_t best = 0;
    for (int32_t i = 0; i < b.Length(); ++i)
    {
        int32_t n = 0;
        while (n < length && start + n < a.Length() && i + n < b.Length() &&
               UpperAscii(a.At(start + n)) == UpperAscii(b.At(i + n)))
            ++n;
        best = std::max(best, n);
    }
    return best;
}

int32_t ZMultiParameter::MatchScore(const ZString& a, const ZString& b)
{
    int64_t count = 0;
    auto containments = [&count](const ZString& hay, const ZString& needle)
    {
        if (needle.Length() == 0)
            return;
        for (int32_t at = hay.FindNoCase(needle, 0); at >= 0; at = hay.FindNoCase(needle, at + 1))
            count += needle.Length();
    };
    containments(a, b);
    containments(b, a);
    if (count >= 1)
        return int32_t(std::min<int64_t>(count * 1000 - a.Length() - b.Length(), 2147483647));
    int32_t sum = 0;
    for (int32_t i = 0; i < a.Length();)
    {
        if (!IsWordChar(a.At(i)))
        {
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < a.Length() && IsWordChar(a.At(end)))
            ++end;
        sum += LongestPrefixMatch(a, i, b, end - i);
        i = end;
    }
    return sum;
}

// ---- Helpers ----

// Under valueModeLock_.
ZValueModeExpression& ZMultiParameter::GetValueModeExpression()
{
    if (valueModeExpression_ == nullptr)
        valueModeExpression_ = std::make_unique<ZValueModeExpression>();
    return *valueModeExpression_;
}

double ZMultiParameter::BankSpan() const
{
    const int32_t n = BankCount.load(std::memory_order_relaxed);
    return CyclicMode ? n : n - 1;
}

ZString ZMultiParameter::BankNameAt(int64_t position) const
{
    const int64_t n = std::min<int64_t>(BankCount.load(std::memory_order_relaxed), int64_t(BankName.size()));
    if (n <= 0)
        return ZString();
    return BankName[size_t(((position % n) + n) % n)];
}

ZString ZMultiParameter::FirstParameterText(double x, double v)
{
    if (links_.empty())
        return FormatPercent(x);
    ZParameter* target = links_[0]->GetTarget();
    return target != nullptr ? target->NormalizedToText(v) : ZString();
}

double ZMultiParameter::FirstTargetTextToNormalized(const ZString& text, ZParameterRange*& link)
{
    link = links_.empty() ? nullptr : links_[0].get();
    if (link == nullptr)
        return 0;
    ZParameter* target = link->GetTarget();
    return target != nullptr ? target->TextToNormalized(text) : 0.0;
}

ZString ZMultiParameter::FormatTemplate(double x)
{
    const double sr = host_ != nullptr ? host_->GetSampleRate() : 0.0;
    ZSpinGuard hold(valueModeLock_);
    return GetValueModeExpression().Format(VMExpression, x, sr);
}

double ZMultiParameter::EvaluateTextToValue(const ZString& text)
{
    const double sr = host_ != nullptr ? host_->GetSampleRate() : 0.0;
    ZSpinGuard hold(valueModeLock_);
    return GetValueModeExpression().Evaluate(VMExpressionToValue, text, sr);
}

// ---- Value to text ----

ZString ZMultiParameter::ValueToText(double x)
{
    const ZBoundDouble& range = value_.GetValue();
    const double width = range.GetMaximum() - range.GetMinimum();
    const double originPosition = width > 0 ? (Origin - range.GetMinimum()) / width : 0.0;
    // Stepped values are read at the step they act as (the targets take that step), the "Off" ends too: a switch
    // at 0.3 is off and reads so.
    bool quantised = false;
    if (!SteppedAsContinuous())
    {
        const int32_t n = StepCount.GetCurrentValue();
        if (n >= 2)
        {
            x = std::nearbyint(x * (n - 1)) / (n - 1);
            quantised = true;
        }
    }
    if ((MinIsOff && x <= kDeadBand) || (MaxIsOff && x + kDeadBand >= 1) ||
        (OriginIsOff && std::fabs(originPosition - x) < kDeadBand))
        return ZString("Off");

    ReentryGuard guard(ValueTextGuard);
    if (!guard.Taken())
        return FormatPercent(x);

    const int32_t valueMode = ValueMode.load(std::memory_order_relaxed);
    if (GetMode() != kBanks)
    {
        switch (valueMode)
        {
        case 9:
            return FormatTemplate(x);
        case 2:
            return FirstParameterText(x, FirstLinkValueAt(x));
        case 1:
            return FormatPercentSigned(2 * x - 1);
        default:
            return FormatPercent(x);
        }
    }

    const double span = BankSpan();
    const int32_t count = BankCount.load(std::memory_order_relaxed);
    auto nameText = [&] { return BankNameAt(std::max<int64_t>(int64_t(std::nearbyint(x * span)), 0)); };
    switch (valueMode)
    {
    case 1:
        return FormatPercentSigned(2 * x - 1);
    case 2:
        return FirstParameterText(x, links_.empty() ? x : BankValueAt(*links_[0], x));
    case 3:
        return nameText();
    case 4:
    {
        const double p = x * span;
        int64_t position = int64_t(std::trunc(p));
        double f = p - double(position);
        if (f > 0.999)
        {
            ++position;
            f = 0;
        }
        const ZString a = position < 0 ? ZString() : BankNameAt(position);
        if (f < 0.001)
            return a;
        const ZString b = BankNameAt(position + 1);
        return ZString::FromInteger(int64_t(std::nearbyint(100 - 100 * f))) + ZString("% ") + a + ZString(", ") +
               ZString::FromInteger(int64_t(std::nearbyint(100 * f))) + ZString("% ") + b;
    }
    case 5:
    case 6:
    {
        if (GUIAllowSteppedContinous && !(host_ != nullptr && host_->SteppedAsContinuous.load()) && !quantised)
            return nameText();
        const double p = x * span;
        const int64_t i = std::clamp<int64_t>(int64_t(std::trunc(p)), 0, std::max(count - 1, 0));
        const double d = p - double(i);
        const ZString a = BankNameAt(i), b = BankNameAt(i + 1);
        if (!StartsLikeNumber(a) || !StartsLikeNumber(b))
            return nameText();
        const double va = a.ToDouble(), vb = b.ToDouble();
        double v;
        if (valueMode == 5)
            v = va + (vb - va) * d;
        else
        {
            const double la = std::max(va, 1e-10), lb = std::max(vb, 1e-10);
            v = la * std::pow(lb / la, d);
        }
        const double magnitude = std::fabs(v);
        ZString text = magnitude >= 1000 ? ZString::FromInteger(int64_t(std::nearbyint(v)))
                                         : ZString::FormatDouble(v, magnitude >= 100 ? 1 : 2);
        if (v > 0.0001 && (a.At(0) == u'+' || b.At(0) == u'+'))
            text = ZString("+") + text;
        return text + UnitOf(a);
    }
    case 7:
        return ZString::FormatDouble(x * span + 1, 2);
    case 8:
        return ZString::FormatDouble(x * span + 1, 2) + ZString(" ") + nameText();
    case 9:
        return FormatTemplate(x);
    default:
        return FormatPercent(x);
    }
}

// ---- Text to value ----

double ZMultiParameter::BankTextToValue(int32_t valueMode, const ZString& text, bool& found)
{
    found = true;
    const double span = BankSpan();
    const int32_t count = BankCount.load(std::memory_order_relaxed);
    auto position = [span](double p) { return span > 0 ? std::clamp(p / span, 0.0, 1.0) : 0.0; };
    switch (valueMode)
    {
    case 2:
    {
        ZParameterRange* link = nullptr;
        double t = FirstTargetTextToNormalized(text, link);
        if (link == nullptr || count < 2)
            break;
        if (link->ShapeEnabled)
            t = Bisect([link](double u) { return link->Shape(u); }, t, 0, 1, 1e-10, 1e-10);
        const int32_t banks = std::min(count, int32_t(ZParameterRange::kBankSlots));
        for (int32_t c = 0; c + 1 < banks; ++c)
        {
            const double b0 = link->GetBankValues()[c], b1 = link->GetBankValues()[c + 1];
            if (std::min(b0, b1) <= t + kDeadBand && t <= std::max(b0, b1) + kDeadBand)
            {
                const double fraction = std::fabs(b1 - b0) < kDeadBand ? 0.0 : (t - b0) / (b1 - b0);
                return position(c + fraction);
            }
        }
        break;
    }
    case 3:
    {
        int32_t best = 0, bestScore = 0;
        for (int32_t c = 0; c < count && c < int32_t(BankName.size()); ++c)
        {
            const int32_t score = MatchScore(BankName[size_t(c)], text);
            if (score > bestScore)
            {
                bestScore = score;
                best = c;
            }
        }
        return span > 0 ? best / span : 0.0;
    }
    case 4:
    {
        // The texts this mode shows: a bank name, or "60% A, 40% B" between two neighbours.
        double v = 0;
        if (BankNameTextToValue(text, v))
            return v;
        if (!StartsLikeNumber(text))
            break;
        return position(text.ToDouble() - 1);
    }
    case 7:
    case 8:
        return position(text.ToDouble() - 1);
    case 5:
    case 6:
    {
        // A bank name that is not a number reads as that bank (these modes show such names as mode 3).
        double named = 0;
        if (!StartsLikeNumber(text) && BankNameTextToValue(text, named))
            return named;
        const double v = text.ToDouble();
        for (int32_t c = 0; c + 1 < count && c + 1 < int32_t(BankName.size()); ++c)
        {
            const double a = BankName[size_t(c)].ToDouble(), b = BankName[size_t(c + 1)].ToDouble();
            double f;
            if (valueMode == 5)
            {
                // Two equal banks match only the value they share.
                if (std::fabs(b - a) < 1e-8)
                    f = std::fabs(v - a) < 1e-8 ? 0.0 : std::nan("");
                else
                    f = (v - a) / (b - a);
            }
            else
            {
                const double la = std::max(a, 1e-10), lb = std::max(b, 1e-10), lv = std::max(v, 1e-10);
                const double ratio = std::log(lb / la);
                if (std::fabs(ratio) < 1e-12)
                    f = std::fabs(std::log(lv / la)) < 1e-12 ? 0.0 : std::nan("");
                else
                    f = std::log(lv / la) / ratio;
            }
            if (f + kDeadBand >= 0 && f <= 1.0000000001)
                return position(c + f);
        }
        if (BankNameTextToValue(text, named))
            return named;
        break;
    }
    default:
        break;
    }
    found = false;
    return 0;
}

bool ZMultiParameter::BankNameTextToValue(const ZString& typed, double& value)
{
    const double span = BankSpan();
    const int32_t count = std::min(BankCount.load(std::memory_order_relaxed), int32_t(BankName.size()));
    auto position = [span](double p) { return span > 0 ? std::clamp(p / span, 0.0, 1.0) : 0.0; };
    ZString text = typed;
    text.Trim();
    if (text.IsEmpty())
        return false;
    for (int32_t c = 0; c < count; ++c)
        if (BankName[size_t(c)].EqualsNoCase(text))
        {
            value = position(c);
            return true;
        }
    int32_t i = 0, first = 0;
    if (!ReadPercentPrefix(text, i, first))
        return false;
    for (int32_t c = 0; c < count; ++c)
    {
        if (!CyclicMode && c + 1 >= count)
            break;
        const ZString& a = BankName[size_t(c)];
        const ZString& b = BankName[size_t((c + 1) % count)];
        if (!HasAt(text, i, a) || !HasAt(text, i + a.Length(), ZString(", ")))
            continue;
        int32_t j = i + a.Length() + 2, second = 0;
        if (!ReadPercentPrefix(text, j, second) || !text.Mid(j, text.Length() - j).EqualsNoCase(b))
            continue;
        value = position(c + std::clamp(second, 0, 100) / 100.0);
        return true;
    }
    return false;
}

double ZMultiParameter::TextToValue(const ZString& text)
{
    ReentryGuard guard(TextValueGuard);
    if (!guard.Taken())
        return 0;
    const double value = TextToValueByMode(text);
    return TypedStep(text, value);
}

double ZMultiParameter::TypedStep(const ZString& text, double value)
{
    // A stepped value typed as one of its steps' texts is that step, also where the value mode cannot read the
    // text back: a switch whose template reads "On" takes "On" as a number, 0, which reads "Off". What the value
    // mode gave stands whenever it reads as typed.
    if (SteppedAsContinuous())
        return value;
    const int32_t n = StepCount.GetCurrentValue();
    constexpr int32_t kMostStepsSearched = 256;
    if (n < 2 || n > kMostStepsSearched)
        return value;
    ZString typed = text;
    typed.Trim();
    const auto readsAsTyped = [&](double x)
    {
        ZString shown = ValueToText(x);
        shown.Trim();
        return shown.EqualsNoCase(typed);
    };
    if (!std::isfinite(value) || readsAsTyped(value))
        return value;
    for (int32_t k = 0; k < n; ++k)
    {
        const double step = double(k) / double(n - 1);
        if (readsAsTyped(step))
            return step;
    }
    return value;
}

double ZMultiParameter::TextToValueByMode(const ZString& text)
{
    const int32_t valueMode = ValueMode.load(std::memory_order_relaxed);
    if (GetMode() == kBanks)
    {
        bool found = false;
        const double v = BankTextToValue(valueMode, text, found);
        if (found)
            return v;
    }
    switch (valueMode)
    {
    case 9:
        return EvaluateTextToValue(text);
    case 2:
        if (!links_.empty())
        {
            ZParameterRange* link = nullptr;
            const double t = FirstTargetTextToNormalized(text, link);
            if (std::fabs(FirstLinkValueAt(0) - t) <= kDeadBand)
                return 0;
            return Bisect([this](double u) { return FirstLinkValueAt(u); }, t, 0, 1, kDeadBand, kDeadBand);
        }
        return text.ToDouble() * 0.01;
    case 1:
        return text.ToDouble() * 0.005 + 0.5;
    default:
        return text.ToDouble() * 0.01;
    }
}
