/*
 * Holds a band limit as log10 Hz and converts its text through the attached form or, without one,
 * as a frequency.
 */
#include "library/plugin/multiband/ZBandLimitParameter.h"

#include <algorithm>

ZBandLimitParameter::ZBandLimitParameter()
    : ZLogFrequencyParameter(std::make_unique<ZBoundDouble>(ZValueBinding<double>(kLog10Default), kLog10Min, kLog10Max))
{
    value_->SetDefault(kLog10Default);
}

ZString ZBandLimitParameter::NormalizedToText(double x) const
{
    // Loaded once, so a concurrent detach cannot null the pointer between test and call.
    if (const ZParameter* form = GetDelegate())
        return form->NormalizedToText(x);
    return ZLogFrequencyParameter::NormalizedToText(x);
}

double ZBandLimitParameter::TextToNormalized(const ZString& text) const
{
    if (const ZParameter* form = GetDelegate())
        return form->TextToNormalized(text);
    return ZLogFrequencyParameter::TextToNormalized(text);
}

void ZBandLimitParameter::Assign(double log10Hz)
{
    // Takes a log10: 3.0 is 1 kHz, and 1000 would clamp to 20 kHz.
    const double v = std::clamp(log10Hz, value_->GetMinimum(), value_->GetMaximum());
    StoreEffective(v);
    value_->MarkSet();
    value_->Set(v);
}
