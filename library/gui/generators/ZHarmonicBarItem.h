#pragma once
// ZHarmonicBarItem: one bar per harmonic of a signal generator in an editing graph, from the default value to the
// harmonic's value, the octave harmonics (1st, 2nd, 4th, ...) highlighted and labelled "Fundamental", "+1 oct",
// "+2 oct" ..., edited as every bar graph item. ZHarmonicBars is the editor's pair of them (magnitudes
// and phases) with their shared harmonic-number scale.
//
// GUI thread only: the items write the generator's pending harmonic arrays; the audio side sees them after the
// editor applies the pending settings.

#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/generators/ZBarGraphItem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class ZHarmonicBarItem : public ZBarGraphItem
{
public:
    ZHarmonicBarItem() = default;

    // The generator's array and its harmonic count; neither is owned, both must outlive the item.
    void Bind(float* values, const int32_t* count)
    {
        values_ = values;
        count_ = count;
    }
    int32_t GetBarCount() const override { return values_ != nullptr && count_ != nullptr ? *count_ : 0; }
    double GetBarValue(int32_t index) const override { return double(values_[index]); }

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;

    // "Fundamental" for harmonic 0, "+k oct" where index + 1 = 2^k, else empty.
    static ZString LabelOf(int32_t index);

    int32_t BarColorIndex = 1;
    int32_t HighlightColorIndex = 4;
    int32_t BarAlpha = 220;

protected:
    void StoreBarValue(int32_t index, double value) override { values_[index] = float(value); }

private:
    void PaintLabel(ZDrawer& drawer, const ZRect& bar, const ZRect& plot, int32_t index, ZColor color);

    float* values_ = nullptr;
    const int32_t* count_ = nullptr;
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
