#pragma once
// ZStepSequenceItem: the steps of a step sequence as bars from level 0, levels -1 .. +1, edited as every bar graph
// item. With a signal generator it paints what the generator's step sequencer renders from the steps instead (the
// step shapes included), filled down to level 0. GUI thread only.

#include "library/gui/generators/ZBarGraphItem.h"

#include <cstdint>
#include <vector>

class ZSignalGenerator;

class ZStepSequenceItem : public ZBarGraphItem
{
public:
    ZStepSequenceItem();

    // The owner's step count and 32 levels, and the generator (null: none); none is owned.
    void Bind(int32_t* count, double* levels, ZSignalGenerator* generator)
    {
        count_ = count;
        levels_ = levels;
        generator_ = generator;
    }
    int32_t GetBarCount() const override { return count_ != nullptr && levels_ != nullptr ? *count_ : 0; }
    double GetBarValue(int32_t index) const override { return levels_[index]; }

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;

    // The step type the type buttons choose (-1: none).
    int32_t SelectedType = -1;
    int32_t FillAlpha = 220;

protected:
    // Levels are kept at single precision.
    void StoreBarValue(int32_t index, double value) override { levels_[index] = double(float(value)); }

private:
    void PaintBars(ZGraphEditorControl& editor, ZDrawer& drawer);
    void PaintPreview(ZGraphEditorControl& editor, ZDrawer& drawer);

    int32_t* count_ = nullptr;
    double* levels_ = nullptr;
    ZSignalGenerator* generator_ = nullptr;
    std::vector<float> preview_;
};
