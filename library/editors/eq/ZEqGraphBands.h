#pragma once
// ZEqGraphBands: the band list an equaliser graph shows and edits, seen through the fields the graph knows (point,
// width, switch, type, dynamic gain, selection), with the graph's value-to-pixel mapping. The parametric
// equaliser's bands (ZEqualizerGraphBands, here) and the dynamic equaliser's implement it, so that one graph item
// edits both. GUI thread only.

#include "library/dsp/eq/ZEqualizer.h"

#include <cstdint>

class ZEqBandParameterList;
class ZParameter;

class ZEqGraphBands
{
public:
    enum Field : int32_t
    {
        kFrequencyField,
        kGainField,
        kWidthField,
        kEnableField,
        kTypeField,
        kHarmonicsField,
        kDynamicGainField
    };
    // A band as the graph sees it: log10 Hz, dB, width 0 .. 1, dynamic gain in dB.
    struct Band
    {
        double x = 0.0, y = 0.0, width = 0.0, dynamicGain = 0.0;
        bool enabled = false, selected = false;
        bool hasWidth = true;  // the width bars and handles apply to its type
        bool dynamic = false;  // it has a dynamic gain to show (on, a gain type, its dynamics active)
    };

    virtual ~ZEqGraphBands() = default;
    virtual int32_t GetCount() const = 0;
    virtual Band Get(int32_t index) const = 0;
    virtual void SetSelected(int32_t index, bool selected) = 0;
    // The ranges (X log10 Hz, Y dB) and the mapping onto the plot.
    virtual ZEqualizerGraph& GetMapping() = 0;
    const ZEqualizerGraph& GetMapping() const { return const_cast<ZEqGraphBands*>(this)->GetMapping(); }
    // The host parameter of a band's field; null when it has none (the edit then writes the field).
    virtual ZParameter* ParameterOf(int32_t band, Field field) const = 0;
    // The number of entries of the type parameter's list (its normalised values are (type + 0.5) / count).
    virtual int32_t GetTypeCount() const = 0;
    // Writes a field that has no parameter (the value already in range) under the owner's processing lock, and
    // tells the owner.
    virtual void Write(int32_t band, Field field, double value) = 0;
    // A band brought back by a double click: what no parameter carries goes back to its default.
    virtual void PrepareBrought(int32_t band) = 0;
    // The band's effective (applied) values from its values, after edits through parameters.
    virtual void SyncEffective(int32_t band) = 0;
    // The width line of the drag text ("Q 0.71").
    virtual ZString WidthText(int32_t band) const = 0;
    // The band a press holds (-1 on release), and whether the drag steers its width (Alt + Shift): what the
    // owner auditions while editing. Nothing by default.
    virtual void SetPressedBand(int32_t) {}
    virtual void SetSteering(bool) {}
};

// The parametric equaliser's bands, through its band parameters when there are any.
class ZEqualizerGraphBands : public ZEqGraphBands
{
public:
    ZEqualizerGraphBands(ZEqualizer& equalizer, ZEqBandParameterList* parameters);

    int32_t GetCount() const override { return equalizer_.GetBandListLength(); }
    Band Get(int32_t index) const override;
    void SetSelected(int32_t index, bool selected) override { equalizer_.GetBand(index).selected = selected; }
    ZEqualizerGraph& GetMapping() override { return equalizer_.GetBandGraph(); }
    ZParameter* ParameterOf(int32_t band, Field field) const override;
    int32_t GetTypeCount() const override;
    void Write(int32_t band, Field field, double value) override;
    void PrepareBrought(int32_t band) override;
    void SyncEffective(int32_t band) override { equalizer_.GetBand(band).CopyToEffective(); }
    ZString WidthText(int32_t band) const override;

private:
    ZEqualizer& equalizer_;
    ZEqBandParameterList* parameters_;
};
