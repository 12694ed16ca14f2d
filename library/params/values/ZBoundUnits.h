#pragma once
// The value variants with units and shapes: percentages, pan positions, stereo widths, times,
// frequencies, gains, ratios, values with an end caption and signed values. Each is a ZBoundDouble
// that replaces its display text and parsing, its shape (linear fraction of the range -> knob
// position), its mouse-wheel step, its popup editor and its reaction to a duration.
//
// Wheel steps: a value step adds count x the fine step to the value; a position step moves the knob by
// count x 0.00025 of its travel, whatever the unit.

#include "library/params/values/ZBoundValue.h"

#include <cstdint>

enum class ZValueShape : uint8_t
{
    kLinear,  // position = fraction
    kQuadratic,  // position = sqrt(fraction)
    kQuartic,  // position = fraction^(1/4)
};

enum class ZWheelStep : uint8_t
{
    kValue,
    kPosition,
};

// A double with a shape and a wheel-step kind; the base of every variant.
class ZBoundShapedDouble : public ZBoundDouble
{
public:
    double ShapePosition(double fraction) const override;
    double UnshapePosition(double position) const override;
    void UnshapePositions(double* positions, int32_t count) const override;
    void UnshapePositions(float* positions, int32_t count) const override;
    bool StepFine(int32_t count) override;
    const void* GetPositionReach() const override { return &shape_; }

    ZValueShape GetShape() const { return shape_; }

    // The special caption some variants show at one end of the range ("Off", "Peak", "Mono"), kept as a tiny string:
    // an instance holds thousands of shaped values, nearly all without one.
    ZString GetCaptionText() const { return caption_.ToString(); }
    void SetCaptionText(const ZTinyString& caption) { caption_ = caption; }

protected:
    ZBoundShapedDouble(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape,
                       ZWheelStep wheel);

    // Position-step rule: the knob moves by count x 0.00025.
    bool StepPosition(int32_t count);

    ZValueShape shape_;
    ZWheelStep wheel_;
    ZTinyString caption_;
};

// ---- Percentages and positions ----

// A fraction shown as a percentage (1 = 100 %); typed text is read as a percentage.
class ZBoundPercent : public ZBoundShapedDouble
{
public:
    ZBoundPercent(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundPercent(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kValue)
    {
    }

protected:
    ZBoundPercent(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape,
                  ZWheelStep wheel)
        : ZBoundShapedDouble(binding, minimum, maximum, shape, wheel)
    {
    }
    ZString FormatNumber(double value) const override;
    ZParsedNumber<double> ParseNumber(const ZString& text) const override;
};

class ZBoundPercentQuadratic : public ZBoundPercent
{
public:
    ZBoundPercentQuadratic(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundPercent(binding, minimum, maximum, ZValueShape::kQuadratic, ZWheelStep::kPosition)
    {
    }
};

// A 32-bit ratio (1 = 100%) shown and typed as a percentage: "50.0%", "0.50%" below 1%; typed text is read as a
// number of percent (',' as the decimal point too).
class ZBoundFloatPercent : public ZBoundFloat
{
public:
    using ZBoundFloat::ZBoundFloat;

protected:
    ZString FormatNumber(float value) const override;
    ZParsedNumber<float> ParseNumber(const ZString& text) const override;
};

// A pan position (negative = left) shown as "center" or "n% left/right"; typed text is a percentage.
class ZBoundPanorama : public ZBoundPercent
{
public:
    ZBoundPanorama(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundPercent(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kValue)
    {
    }

protected:
    ZString FormatNumber(double value) const override;
};

// A stereo width: "Mono" at the minimum, else a percentage; the origin lies where the width is 0.
class ZStereoWidthValue : public ZBoundPercent
{
public:
    ZStereoWidthValue(const ZValueBinding<double>& binding, double minimum, double maximum);

    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;
};

// ---- Times (seconds, typed in milliseconds) ----

class ZBoundTime : public ZBoundShapedDouble
{
public:
    // Quartic shape.
    ZBoundTime(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundTime(binding, minimum, maximum, ZValueShape::kQuartic, ZWheelStep::kPosition)
    {
    }

    // The tempo-sync editor.
    ZParameterView* CreatePopupEditor(ZParameterView* parent) override;
    // The duration becomes the value.
    bool SetFromDuration(double seconds) override;

protected:
    ZBoundTime(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape,
               ZWheelStep wheel)
        : ZBoundShapedDouble(binding, minimum, maximum, shape, wheel)
    {
    }
    ZString FormatNumber(double value) const override;
    ZParsedNumber<double> ParseNumber(const ZString& text) const override;
};

class ZBoundTimeLinear : public ZBoundTime
{
public:
    ZBoundTimeLinear(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundTime(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kValue)
    {
    }
};

class ZBoundTimeQuadratic : public ZBoundTime
{
public:
    ZBoundTimeQuadratic(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundTime(binding, minimum, maximum, ZValueShape::kQuadratic, ZWheelStep::kPosition)
    {
    }
};

// A time with a caption at the minimum (the owners set "Off" or "Peak"); quadratic shape.
class ZBoundTimeOff : public ZBoundTime
{
public:
    ZBoundTimeOff(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundTimeOff(binding, minimum, maximum, ZValueShape::kQuadratic)
    {
    }

    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;

protected:
    ZBoundTimeOff(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape)
        : ZBoundTime(binding, minimum, maximum, shape, ZWheelStep::kPosition)
    {
        caption_ = "Off";
    }
};

class ZBoundTimeOffQuartic : public ZBoundTimeOff
{
public:
    ZBoundTimeOffQuartic(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundTimeOff(binding, minimum, maximum, ZValueShape::kQuartic)
    {
    }
};

// ---- Frequencies (hertz) ----

// Hertz with the plain number display; its constructor is the base part of every frequency class:
// steps 1 and 100, or 1 % and 10 % of a range narrower than 100 Hz.
class ZBoundFrequency : public ZBoundShapedDouble
{
public:
    ZBoundFrequency(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundFrequency(binding, minimum, maximum, ZValueShape::kLinear)
    {
    }

protected:
    ZBoundFrequency(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape);
};

// Frequencies shown as "440.0 Hz" or "12.3 kHz", typed with or without "kHz"; they offer the note
// editor (for ranges that reach into 20 .. 20000 Hz) and take the reciprocal of a duration.
class ZBoundFrequencyText : public ZBoundFrequency
{
public:
    ZParameterView* CreatePopupEditor(ZParameterView* parent) override;
    bool SetFromDuration(double seconds) override;

protected:
    ZBoundFrequencyText(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape)
        : ZBoundFrequency(binding, minimum, maximum, shape)
    {
    }
    ZString FormatNumber(double value) const override;
    ZParsedNumber<double> ParseNumber(const ZString& text) const override;
};

class ZBoundFrequencyQuartic : public ZBoundFrequencyText
{
public:
    ZBoundFrequencyQuartic(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundFrequencyText(binding, minimum, maximum, ZValueShape::kQuartic)
    {
    }
};

class ZBoundFrequencyLinear : public ZBoundFrequencyText
{
public:
    ZBoundFrequencyLinear(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundFrequencyText(binding, minimum, maximum, ZValueShape::kLinear)
    {
    }
};

// Logarithmic frequency: position = (ln v - ln min) / (ln max - ln min), not limited above. The minimum
// must be positive (a smaller one is taken as 1e-10 for the logarithm).
class ZBoundLogFrequency : public ZBoundFrequencyText
{
public:
    ZBoundLogFrequency(const ZValueBinding<double>& binding, double minimum, double maximum);

    double ShapePosition(double fraction) const override { return fraction; }
    double UnshapePosition(double position) const override { return position; }
    void UnshapePositions(double*, int32_t) const override {}
    void UnshapePositions(float*, int32_t) const override {}
    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    void PositionsToValues(double* positions, int32_t count) const override;
    void PositionsToValues(float* positions, int32_t count) const override;
    void RangeChanged() override;

    double GetLogMinimum() const { return logMinimum_; }
    double GetLogMaximum() const { return logMaximum_; }

private:
    void UpdateLogarithms();

    double logMinimum_ = 0;
    double logMaximum_ = 0;
};

// The caption (set by the owner) at the minimum.
class ZBoundLogFrequencyOff : public ZBoundLogFrequency
{
public:
    ZBoundLogFrequencyOff(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundLogFrequency(binding, minimum, maximum)
    {
        caption_ = "Off";
    }
    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;
};

// The caption (set by the owner) at the maximum.
class ZBoundLogFrequencyMaxText : public ZBoundLogFrequency
{
public:
    ZBoundLogFrequencyMaxText(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundLogFrequency(binding, minimum, maximum)
    {
        caption_ = "Off";
    }
    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;
};

// ---- Gains, ratios and the rest ----

// The square root of a linear gain, shown in decibels of the gain; typed text is decibels.
class ZBoundGain : public ZBoundShapedDouble
{
public:
    ZBoundGain(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundGain(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kValue)
    {
    }

protected:
    ZBoundGain(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape,
               ZWheelStep wheel)
        : ZBoundShapedDouble(binding, minimum, maximum, shape, wheel)
    {
    }
    ZString FormatNumber(double value) const override;
    ZParsedNumber<double> ParseNumber(const ZString& text) const override;
};

class ZBoundGainQuadratic : public ZBoundGain
{
public:
    ZBoundGainQuadratic(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundGain(binding, minimum, maximum, ZValueShape::kQuadratic, ZWheelStep::kPosition)
    {
    }
};

// A ratio code: from 1 up compression code : 1, below 1 expansion 1 : (2 - code), 20 infinite.
class ZBoundRatio : public ZBoundShapedDouble
{
public:
    ZBoundRatio(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundShapedDouble(binding, minimum, maximum, ZValueShape::kQuadratic, ZWheelStep::kPosition)
    {
    }

    ZString FormatValue() const override { return FormatPosition(GetPosition()); }
    ZString FormatPosition(double position) const override;
    double ParsePosition(const ZString& text) const override;
    bool ParseValue(const ZString& text) override { return SetPosition(ParsePosition(text)); }

protected:
    ZBoundRatio(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape)
        : ZBoundShapedDouble(binding, minimum, maximum, shape, ZWheelStep::kPosition)
    {
    }
};

class ZBoundRatioQuartic : public ZBoundRatio
{
public:
    ZBoundRatioQuartic(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundRatio(binding, minimum, maximum, ZValueShape::kQuartic)
    {
    }
};

// A value with a caption (set by the owner) at the maximum, else the plain or formatted number; quartic.
class ZBoundMaxText : public ZBoundShapedDouble
{
public:
    ZBoundMaxText(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundMaxText(binding, minimum, maximum, ZValueShape::kQuartic)
    {
    }

    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;

protected:
    ZBoundMaxText(const ZValueBinding<double>& binding, double minimum, double maximum, ZValueShape shape)
        : ZBoundShapedDouble(binding, minimum, maximum, shape, ZWheelStep::kPosition)
    {
        caption_ = "Off";
    }
};

class ZBoundMaxTextQuadratic : public ZBoundMaxText
{
public:
    ZBoundMaxTextQuadratic(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundMaxText(binding, minimum, maximum, ZValueShape::kQuadratic)
    {
    }
};

// A signed value ("pitch"): "0" at zero, else the format "{0;+.02}"; origin in the middle.
class ZBoundSignedDouble : public ZBoundShapedDouble
{
public:
    ZBoundSignedDouble(const ZValueBinding<double>& binding, double minimum, double maximum);

protected:
    ZString FormatNumber(double value) const override;
};

// ---- Stepped values, gains and logarithmic frequencies of descriptions ----

// A double held on a grid of "step" (0.01 unless described): every clamp first snaps the value to the nearest
// multiple of the step, then holds it inside the range.
class ZBoundStepDouble : public ZBoundDouble
{
public:
    ZBoundStepDouble(const ZValueBinding<double>& binding, double minimum, double maximum);

    // The generic keys, then "step" (a step that is not a positive finite number is ignored).
    void LoadDescription(ZXMLNode& node) override;
    void Clamp() override;

    double GetGridStep() const { return gridStep_; }
    void SetGridStep(double step);

private:
    double gridStep_ = 0.01;
    double reciprocal_ = 100.0;
};

// A linear gain (1 = 0 dB) shown in decibels ("silence" below 1e-10); typed text is decibels.
class ZBoundVolume : public ZBoundShapedDouble
{
public:
    ZBoundVolume(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundShapedDouble(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kValue)
    {
    }

protected:
    ZString FormatNumber(double value) const override;
    ZParsedNumber<double> ParseNumber(const ZString& text) const override;
};

// The base-10 logarithm of a frequency in hertz, positions linear in the logarithm; shown and typed as hertz. A
// typed frequency that is not above 0 is refused; a duration becomes the logarithm of its reciprocal.
class ZBoundLog10Frequency : public ZBoundShapedDouble
{
public:
    ZBoundLog10Frequency(const ZValueBinding<double>& binding, double minimum, double maximum)
        : ZBoundShapedDouble(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kValue)
    {
    }

    // The note editor, over the range in hertz where it reaches into 20 .. 20000 Hz.
    ZParameterView* CreatePopupEditor(ZParameterView* parent) override;
    bool SetFromDuration(double seconds) override;

protected:
    ZString FormatNumber(double value) const override;
    ZParsedNumber<double> ParseNumber(const ZString& text) const override;
};
