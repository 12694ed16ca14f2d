#pragma once
// ZParameterDisplayValue: a control's display copy of a parameter's value: the normalised position the control
// shows and edits, with the parameter's texts, steps and default. Editing it changes only the copy; the binding
// that owns it sends the change to the parameter. GUI thread only.

#include "library/params/values/ZBoundValue.h"

class ZParameter;

class ZParameterDisplayValue : public ZBoundValue
{
public:
    // Starts at the parameter's value.
    explicit ZParameterDisplayValue(ZParameter& parameter);

    // Takes the model's position without an edit (a host change shown at the tick).
    void Show(double position);
    ZParameter& GetParameter() const { return parameter_; }

    // ---- ZBoundSetting ----
    ZString GetText() const override;
    void SetText(const ZString& text) override;
    bool ResetToDefault() override;
    bool IsDefault() const override;

    // ---- ZBoundValue ----
    void LoadDescription(ZXMLNode&) override {}
    const ZEditFilter& GetTextFilter() const override;
    ZString FormatValue() const override { return FormatPosition(position_); }
    // The parameter's reading of the text; true when the position moved.
    bool ParseValue(const ZString& text) override;
    void Clamp() override;
    // Steps of the parameter's value object (its fine step shifted, at most its coarse one); a stepped parameter
    // moves whole steps.
    bool StepBy(int32_t count, int32_t shift) override;
    bool StepFine(int32_t count) override { return StepBy(count, 0); }
    double ValueToPosition(double value) const override;
    double GetPosition() const override { return position_; }
    double GetSteppedPosition() const override;
    bool SetPosition(double position) override;
    ZString FormatPosition(double position) const override;
    double ParsePosition(const ZString& text) const override;
    double GetDefaultPosition() const override;
    int32_t GetStepCount() const override;
    ZCaptionText GetStepCaption(int32_t index) const override;
    void RangeChanged() override {}
    double PositionToValue(double position) const override;
    void PositionsToValues(double* positions, int32_t count) const override;
    void PositionsToValues(float* positions, int32_t count) const override;
    double GetValueAsDouble() const override { return PositionToValue(position_); }
    bool IsSet() const override { return true; }
    void MarkSet() override {}

private:
    ZParameter& parameter_;
    double position_ = 0;
};
