#pragma once
// ZHarmonicBarItem: one bar per harmonic of a signal generator in an editing graph, from the default value to the
// harmonic's value, the octave harmonics (1st, 2nd, 4th, ...) highlighted and labelled "Fundamental", "+1 oct",
// "+2 oct" ... Dragging over the bars draws the values (with Ctrl, finely on the bar where the drag began); a
// right press or drag with Ctrl resets the bars it meets. ZHarmonicBars is the editor's pair of them (magnitudes
// and phases) with their shared harmonic-number scale.
//
// GUI thread only: the items write the generator's pending harmonic arrays; the audio side sees them after the
// editor applies the pending settings.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class ZHarmonicBarItem : public ZGraphEditorItem
{
public:
    // The item's own flag bits: harmonics along X and values along Y (clear: the axes swapped), and bars drawn
    // without the per-bar alpha factor.
    static constexpr uint8_t kVerticalBars = 0x10;
    static constexpr uint8_t kPlainColor = 0x20;
    // Relative change of a fine (Ctrl) drag per pixel, of the value range.
    static constexpr double kFineStep = 0.001;

    ZHarmonicBarItem();

    // The generator's array and its harmonic count; neither is owned, both must outlive the item.
    void Bind(float* values, const int32_t* count)
    {
        values_ = values;
        count_ = count;
    }
    int32_t GetCount() const { return values_ != nullptr && count_ != nullptr ? *count_ : 0; }
    float GetValue(int32_t index) const { return values_[index]; }

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;

    // The harmonic back to the default value, announced.
    void ResetBar(ZGraphEditorControl& editor, int32_t index);
    // Payload {item, harmonic index}, at once.
    ZEvent32& GetChangeEvent() { return changeEvent_; }

    // "Fundamental" for harmonic 0, "+k oct" where index + 1 = 2^k, else empty.
    static ZString LabelOf(int32_t index);
    // The bar under a point of the editor (-1: none) and the value the point stands for.
    int32_t BarAt(const ZGraphEditorControl& editor, ZPoint point) const;
    double ValueAt(const ZGraphEditorControl& editor, ZPoint point) const;

    double Minimum = 0.0;
    double Maximum = 1.0;
    double Default = 0.0;
    // 1: continuous; above 1 values snap to that many levels.
    int32_t StepCount = 1;
    int32_t BarColorIndex = 1;
    int32_t HighlightColorIndex = 4;
    int32_t BarAlpha = 220;

private:
    bool Vertical() const { return (GetFlags() & kVerticalBars) != 0; }
    // The bar's rectangle (inclusive) and whether the harmonic axis gives it at least one pixel.
    ZRect BarRect(const ZGraphEditorControl& editor, int32_t index, double value) const;
    void SetBar(ZGraphEditorControl& editor, int32_t index, double value);
    // Every bar between the last point and this one takes the value along the line between them.
    void DrawStroke(ZGraphEditorControl& editor, ZPoint from, ZPoint to);
    void PaintLabel(ZDrawer& drawer, const ZRect& bar, const ZRect& plot, int32_t index, ZColor color);

    float* values_ = nullptr;
    const int32_t* count_ = nullptr;
    bool leftDrag_ = false;
    bool rightDrag_ = false;
    bool fine_ = false;
    int32_t lockedBar_ = -1;
    ZPoint last_;
    ZEvent32 changeEvent_;
    // Turned label texts by harmonic index, rendered again only when the text changes.
    std::map<int32_t, std::pair<ZString, std::unique_ptr<ZAlphaMask>>> labelMasks_;
};

// The editor's two bar items and the harmonic-number scale they share.
class ZHarmonicBars
{
public:
    ZHarmonicBars();

    // Labels 0 .. count at positions k / count.
    void RebuildLabels(int32_t count);

    ZHarmonicBarItem Magnitudes;
    ZHarmonicBarItem Phases;
    std::unique_ptr<ZScale> Scale;
};
