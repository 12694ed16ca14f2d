#pragma once
// A crossover point of a multiband plug-in: log10 of the frequency in Hz over 20 Hz .. 20 kHz. Under the crossover
// kinds that are no frequency split the same position means a level, a stereo position or a spectral threshold,
// and the parameter shows and reads its text through a display form (a decibel, pan or percent parameter) that
// the crossover rebuild attaches. The form is swapped atomically, so attaching it is safe on the audio thread and
// a text conversion on another thread sees either form whole.

#include "library/params/parameters/ZStandardParameters.h"

#include <atomic>

class ZBandLimitParameter : public ZLogFrequencyParameter
{
public:
    static constexpr double kLog10Min = 1.3010299956639813;  // log10 20
    static constexpr double kLog10Max = 4.301029995663981;  // log10 20000
    static constexpr double kLog10Default = 2.6434526764861874;  // log10 440

    ZBandLimitParameter();

    // The display form, or null for frequencies.
    void SetDelegate(const ZParameter* form) { delegate_.store(form, std::memory_order_release); }
    const ZParameter* GetDelegate() const { return delegate_.load(std::memory_order_acquire); }

    ZString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;

    // Sets value and effective value at once (band defaults and loads), marking the parameter changed.
    void Assign(double log10Hz);

private:
    std::atomic<const ZParameter*> delegate_{nullptr};
};
