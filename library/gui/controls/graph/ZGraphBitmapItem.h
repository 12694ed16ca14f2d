#pragma once
// ZGraphBitmapItem: a graph item showing a picture over the graph's plot area in its colour and opacity (the
// harmonics generator's picture, an audio file's levels), its own bitmap unless the owner points it at another,
// with the level range the picture maps and the level analysers whose results it shows. GUI thread only.

#include "library/gui/controls/graph/ZGraphItem.h"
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

private:
    uint32_t color_ = 0xFFFFFF;
    float alpha_ = 0.75f;
    ZBitmap bitmap_;
    const ZBitmap* shown_ = &bitmap_;
    double lowDb_ = -140.0;
    double highDb_ = 0.0;
    std::vector<std::unique_ptr<ZGraphLevelAnalyser>> analysers_;
};
