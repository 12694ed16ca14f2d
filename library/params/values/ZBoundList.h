#pragma once
// Choice settings: bound values whose value is the index of one item of a list of names, stored by
// name. Also the MIDI-note integer, and the labels with which menus and file lists show such items.

#include "library/params/values/ZBoundValue.h"

#include <cstdint>
#include <memory>
#include <span>

// A list of 8-bit names with an index bound like any other value. The names are not owned: they are a
// constant table of the owner (or one the owner keeps alive while the list lives).
class ZBoundList : public ZBoundValue
{
public:
    // Option bits.
    static constexpr uint8_t kStoreByText = 1;  // the owning list parameter stores the item text

    // An empty list, index 0.
    ZBoundList();
    // names[0 .. count - 1]; the index is the binding's (its variable, or its own value) and starts at
    // defaultIndex when the binding carries no value yet.
    ZBoundList(const char* const* names, int32_t count, int32_t defaultIndex,
               const ZValueBinding<int32_t>& binding = ZValueBinding<int32_t>());

    // ---- ZBoundSetting ----
    ZString GetText() const override { return FormatValue(); }
    void SetText(const ZString& text) override;
    bool ResetToDefault() override;
    bool IsDefault() const override { return Get() == default_; }

    // ---- ZBoundValue ----
    void LoadDescription(ZXMLNode& node) override;
    const ZEditFilter& GetTextFilter() const override { return ZEditFilter::Unrestricted(); }
    ZString FormatValue() const override { return GetItemText(Get()); }
    // The first name equal to text (ignoring case and accents) becomes the index; no clamp. False when no
    // name matches (nothing changes).
    bool ParseValue(const ZString& text) override;
    void Clamp() override;
    bool StepBy(int32_t count, int32_t shift) override;
    bool StepFine(int32_t count) override;
    double ValueToPosition(double) const override { return 0; }
    double GetPosition() const override;
    bool SetPosition(double position) override;
    ZString FormatPosition(double position) const override { return GetItemText(IndexOfPosition(position)); }
    double ParsePosition(const ZString& text) const override;
    int32_t GetStepCount() const override { return count_; }
    ZCaptionText GetStepCaption(int32_t index) const override { return ZCaptionText{GetItemText(index)}; }
    // Writes index (callers pass 0 .. count - 1); no clamp.
    bool SetStep(int32_t index) override;
    void RangeChanged() override { Clamp(); }
    double PositionToValue(double position) const override { return IndexOfPosition(position); }
    void PositionsToValues(double* positions, int32_t count) const override;
    void PositionsToValues(float* positions, int32_t count) const override;
    double GetValueAsDouble() const override { return Get(); }
    bool IsSet() const override { return binding_.IsSet(); }
    void MarkSet() override { binding_.MarkSet(); }

    // ---- The list ----
    int32_t Get() const { return binding_.Get(); }
    void Set(int32_t index) { binding_.Set(index); }
    std::atomic<int32_t>& Variable() { return binding_.Variable(); }
    int32_t GetCount() const { return count_; }
    int32_t GetDefault() const { return default_; }
    void SetDefault(int32_t index) { default_ = index; }
    // The name at index; empty outside the list.
    ZString GetItemText(int32_t index) const;
    // Index of the first name equal to text (ignoring case and accents), or -1.
    int32_t FindItem(const ZString& text) const;
    // Replaces the names (the index is clamped to the new count).
    void SetItems(const char* const* names, int32_t count);
    // The index that position p selects: round(count x p - 0.5), ties to even, limited to the list.
    int32_t IndexOfPosition(double position) const;

    uint8_t GetOptions() const { return options_; }
    void SetOptions(uint8_t options) { options_ = options; }
    bool StoresByText() const { return (options_ & kStoreByText) != 0; }

private:
    int32_t count_ = 0;
    int32_t default_ = 0;
    ZValueBinding<int32_t> binding_;
    const char* const* names_ = nullptr;
    uint8_t options_ = 0;
};

// The tuner's pitch-detection mode: "Robust", "Spectrum", "Loudest frequency"; a name that is not in the
// table gives mode 0. The mode starts at defaultIndex when the binding carries no value yet.
class ZPitchDetectionModeValue : public ZBoundValue
{
public:
    explicit ZPitchDetectionModeValue(int32_t defaultIndex = 0,
                                      const ZValueBinding<int32_t>& binding = ZValueBinding<int32_t>());

    ZString GetText() const override { return FormatValue(); }
    void SetText(const ZString& text) override;
    bool ResetToDefault() override;
    bool IsDefault() const override { return Get() == default_; }

    // Reads "id", then "default" and "value" (names), then clamps.
    void LoadDescription(ZXMLNode& node) override;
    const ZEditFilter& GetTextFilter() const override { return ZEditFilter::Unrestricted(); }
    ZString FormatValue() const override { return NameOf(Get()); }
    // Any text selects a mode: one that names none selects 0.
    bool ParseValue(const ZString& text) override;
    void Clamp() override;
    bool StepBy(int32_t count, int32_t shift) override;
    bool StepFine(int32_t count) override;
    double ValueToPosition(double) const override { return 0; }
    double GetPosition() const override { return Get() * 0.5; }
    bool SetPosition(double position) override;
    ZString FormatPosition(double position) const override { return NameOf(IndexOfPosition(position)); }
    double ParsePosition(const ZString& text) const override;
    int32_t GetStepCount() const override { return 3; }
    ZCaptionText GetStepCaption(int32_t index) const override { return ZCaptionText{NameOf(index)}; }
    bool SetStep(int32_t index) override;
    void RangeChanged() override { Clamp(); }
    double PositionToValue(double position) const override { return IndexOfPosition(position); }
    void PositionsToValues(double* positions, int32_t count) const override;
    void PositionsToValues(float* positions, int32_t count) const override;
    double GetValueAsDouble() const override { return Get(); }
    bool IsSet() const override { return binding_.IsSet(); }
    void MarkSet() override { binding_.MarkSet(); }

    int32_t Get() const { return binding_.Get(); }
    int32_t GetDefault() const { return default_; }

private:
    static ZString NameOf(int32_t index);
    // Index of the name, 0 when it names no mode.
    static int32_t ModeOf(const ZString& text);
    static int32_t IndexOfPosition(double position);

    ZValueBinding<int32_t> binding_;
    int32_t default_ = 0;
};

// A MIDI note, -1 meaning none: "Off", or the number and its note name, "60 (C4)".
class ZBoundMIDINote : public ZBoundInt
{
public:
    // Range -1 .. 127: the bound variable is clamped into it; steps 1 and 10.
    explicit ZBoundMIDINote(const ZValueBinding<int32_t>& binding);

    ZString FormatValue() const override { return FormatNote(Get()); }
    // Step i selects note minimum + i: step 0 is "Off".
    ZCaptionText GetStepCaption(int32_t index) const override { return ZCaptionText{FormatNote(minimum_ + index)}; }
    // The piano editor.
    ZParameterView* CreatePopupEditor(ZParameterView* parent) override;

    static ZString FormatNote(int32_t note);
};

// The rich-text row of a menu item: an icon cell (empty for icon -1 or an index outside iconNames) and the
// text with XML specials escaped, "<b>" in front when bold.
ZString FormatLabelledRow(const ZString& text, int32_t iconIndex, bool bold, std::span<const char* const> iconNames);

// An icon a list item may own (the drawing layer's bitmap).
class ZListItemIcon
{
public:
    virtual ~ZListItemIcon() = default;
};

// An item of a file list: its name, a second text and an icon. Items sort in natural order (numbers by
// value, case and accents ignored): "take 2" before "take 10".
class ZFileListItem
{
public:
    ZFileListItem(const ZString& name, const ZString& secondText, std::unique_ptr<ZListItemIcon> icon = nullptr)
        : name_(name), secondText_(secondText), icon_(std::move(icon))
    {
    }

    ZString GetText() const { return name_; }
    const ZString& GetSecondText() const { return secondText_; }
    ZListItemIcon* GetIcon() const { return icon_.get(); }
    // < 0, 0 or > 0 as the item's name sorts before, with or after text.
    int32_t Compare(const ZString& text) const;

private:
    ZString name_;
    ZString secondText_;
    std::unique_ptr<ZListItemIcon> icon_;
};
