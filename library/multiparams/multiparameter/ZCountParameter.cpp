#include "library/multiparams/multiparameter/ZCountParameter.h"

#include <cmath>

ZString ZCountValue::FormatValue() const { return Get() > GetMinimum() ? ZString::FromInteger(Get()) : special_; }

ZString ZCountValue::FormatPosition(double position) const
{
    if (position <= 1e-10)
        return special_;
    return ZString::FromInteger(int64_t(std::nearbyint(PositionToValue(position))));
}

namespace
{
bool IsSpecial(const ZString& text, const ZString& special)
{
    ZString t = text;
    t.Trim();
    return t.EqualsNoCase(special);
}
}

double ZCountValue::ParsePosition(const ZString& text) const
{
    if (IsSpecial(text, special_))
        return 0;
    return ZBoundInt::ParsePosition(text);
}

bool ZCountValue::ParseValue(const ZString& text)
{
    if (IsSpecial(text, special_))
        return StoreClamped(GetMinimum());
    return ZBoundInt::ParseValue(text);
}

ZCountParameter::ZCountParameter(int32_t minimum, int32_t maximum, int32_t defaultValue, const ZString& special)
    : ZIntegerParameter(std::make_unique<ZCountValue>(special))
{
    value_->SetRange(minimum, maximum);
    value_->SetDefault(defaultValue);
    value_->Set(defaultValue);
}
