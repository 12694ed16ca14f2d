#pragma once
// ZGraphBitmapItem: a graph item showing a picture over the graph's plot area in its colour and opacity (the
// harmonics generator's picture, an audio file's levels), its own bitmap unless the owner points it at another,
// with the level range the picture maps and the level analysers whose results it shows. Shown a sample, it draws
// the sample's waveform or spectrogram itself (ZSampleImages) for the visible part, whenever the plot's size, the
// zoom, the view or the sample changed. GUI thread only.

#include "library/gui/controls/graph/ZGraphItem.h"
#include "library/gui/controls/graph/ZSampleImages.h"
#include "library/gui/draw/ZBitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

// A level analysis whose results a bitmap item shows (the audio level conversion of the graph editors).
class ZGraphLevelAnalyser
{
public:
    virtual ~ZGraphLevelAnalyser() = default;
};

class ZGraphBitmapItem : public ZGraphItem
{
public:
    enum class SampleView : int32_t
    {
        Waveform = 0,
        Spectrogram = 1,
    };

    ZGraphBitmapItem();
    // The analysers and the bitmap go; the item leaves its graph.
    ~ZGraphBitmapItem() override;

    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;

    uint32_t GetColor() const { return color_; }
    void SetColor(uint32_t rgb) { color_ = rgb & 0xFFFFFFu; }
    float GetAlpha() const { return alpha_; }
    void SetAlpha(float alpha) { alpha_ = alpha; }
    ZBitmap& GetOwnBitmap() { return bitmap_; }
    // The picture shown (null: the own one); it must outlive its use.
    void UseBitmap(const ZBitmap* bitmap) { shown_ = bitmap != nullptr ? bitmap : &bitmap_; }
    const ZBitmap& GetShownBitmap() const { return *shown_; }
    double GetLowestLevelDb() const { return lowDb_; }
    double GetHighestLevelDb() const { return highDb_; }
    void SetLevelRange(double lowDb, double highDb)
    {
        lowDb_ = lowDb;
        highDb_ = highDb;
    }
    void AddAnalyser(std::unique_ptr<ZGraphLevelAnalyser> analyser) { analysers_.push_back(std::move(analyser)); }
    int32_t GetAnalyserCount() const { return int32_t(analysers_.size()); }

    // The sample drawn into the own bitmap (null: none; it must outlive its use), in a view, all channels or one
    // (channel >= 0). The horizontal zoom picks the samples shown; the vertical one the values (waveform, -1 .. +1
    // at the full range) or the part of the band axis (spectrogram).
    void ShowSample(const ZSampleBuffer* sample, SampleView view, int32_t channel);
    // The sample's contents changed: drawn again at the next paint.
    void MarkSampleChanged() { ++sampleRevision_; }
    void SetWaveformColors(ZColor evenChannels, ZColor oddChannels);
    void SetWaveformScale(ZWaveformScale scale);
    // The spectrogram's levels (-140 .. 0 dB unless changed) and palette; MarkSampleChanged after a change.
    ZSpectrogramSettings& GetSpectrogramSettings() { return spectrogram_; }

private:
    // Draws the sample again when what it was drawn for changed.
    void UpdateSampleImage(ZGraphItemHost& graph, const ZRect& area);

    uint32_t color_ = 0xFFFFFF;
    float alpha_ = 0.75f;
    ZBitmap bitmap_;
    const ZBitmap* shown_ = &bitmap_;
    double lowDb_ = -140.0;
    double highDb_ = 0.0;
    std::vector<std::unique_ptr<ZGraphLevelAnalyser>> analysers_;
    const ZSampleBuffer* sample_ = nullptr;
    SampleView view_ = SampleView::Waveform;
    int32_t channel_ = -1;
    ZColor evenColor_{0xFFFFFFFFu}, oddColor_{0xFFC0C0C0u};
    ZWaveformScale scale_ = ZWaveformScale::Linear;
    ZSpectrogramSettings spectrogram_;
    uint32_t sampleRevision_ = 0;
    // What the own bitmap was last drawn for.
    struct Drawn
    {
        const ZSampleBuffer* sample = nullptr;
        int32_t length = -1, channel = -1, width = 0, height = 0;
        SampleView view = SampleView::Waveform;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        uint32_t revision = 0;
        bool operator==(const Drawn&) const = default;
    } drawn_;
    bool drawnValid_ = false;
};
