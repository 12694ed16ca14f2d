#pragma once
// ZCaptionListValue: an editor selector's value whose items are captions; the current index lives in
// the owner's variable. Typed text selects the first item with exactly that text. GUI thread.

#include "library/params/values/ZBoundValue.h"
#include "library/params/values/ZGuiSeams.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZCaptionListValue : public ZBoundSetting
{
public:
    // index: the owner's current index (must outlive the value).
    explicit ZCaptionListValue(std::atomic<int32_t>& index) : index_(index) {}

    void SetItems(std::vector<ZCaptionText> items) { items_ = std::move(items); }
    int32_t GetItemCount() const { return int32_t(items_.size()); }

    // The current item's text or caption; empty when the index lies outside the items.
    ZString GetText() const override;
    ZCaptionText GetCaption() const;
    // Selects the first item whose text equals text; true when the index changed.
    bool SetFromText(const ZString& text);
    void SetText(const ZString& text) override { SetFromText(text); }
    // The item at knob position x (nearest, ties to even, limited to the items); empty without items.
    ZCaptionText GetPositionCaption(double x) const;
    ZString FormatPosition(double x) const { return GetPositionCaption(x).text; }
    // The knob position of item i: i / (n - 1), 0 for a single item or none.
    double PositionOf(int32_t i) const;

    // Back to the default index (0 unless set).
    bool ResetToDefault() override;
    void SetDefaultIndex(int32_t index) { default_ = index; }
    int32_t GetDefaultIndex() const { return default_; }
    bool IsChanged() const { return changed_; }
    void ClearChanged() { changed_ = false; }

private:
    int32_t IndexAt(double x) const;

    std::atomic<int32_t>& index_;
    int32_t default_ = 0;
    bool changed_ = false;
    std::vector<ZCaptionText> items_;
};
