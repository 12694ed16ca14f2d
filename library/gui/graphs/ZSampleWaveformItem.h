#pragma once
// ZSampleWaveformItem: an audio sample drawn in an editing graph: for every column of the plot the lowest and the
// highest sample of the part of the sample that column covers, as a vertical bar, over the view's share of the
// sample along X (the view's 0 .. 1 is the whole sample) and of the amplitudes -1 .. 1 along Y. All channels, or
// one. The sample is not owned and may change between paints. GUI thread only.

#include "library/gui/graphs/ZGraphEditorItem.h"

#include <cstdint>

class ZSampleBuffer;

class ZSampleWaveformItem : public ZGraphEditorItem
{
public:
    ZSampleWaveformItem();

    // Null shows nothing; the buffer must outlive its use.
    void SetSample(const ZSampleBuffer* sample) { sample_ = sample; }
    const ZSampleBuffer* GetSample() const { return sample_; }
    // -1: every channel.
    int32_t Channel = -1;

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;

private:
    const ZSampleBuffer* sample_ = nullptr;
};
