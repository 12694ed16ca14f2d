#pragma once
// ZDynamicEqGraphItems: the graph items a dynamic equaliser's core keeps for its editor: the band graph, the total
// response curve of each of the two channels (filled at 0.4), each band's own curve in its colour under them while
// the equaliser's band curves are shown, the high-pass and low-pass frequencies as lines while those filters are on
// (each drag one gesture of the frequency's parameter), the equaliser's frequency areas as a band-label strip under
// them all, and, through the band graph, the axes (frequency across, decibels up). The core makes them through the
// editor layer's factory at its first ask and owns them; an editor shows them with ShowIn, and the core's display
// refresh repaints them there while that editor lives. GUI thread only.

#include "library/core/threads/ZWatchList.h"
#include "library/editors/dynamiceq/ZDynamicEqShapeGraphItem.h"
#include "library/editors/dynamiceq/ZDynamicEqualizerGraph.h"
#include "library/editors/eq/ZEqBandLabels.h"
#include "library/editors/eq/ZEqFrequencyLine.h"
#include "library/params/values/ZGuiSeams.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZGraphEditorControl;

class ZDynamicEqGraphItems : public ZModelGraphItems, public ZWatchList
{
public:
    explicit ZDynamicEqGraphItems(ZDynamicEqualizer& equalizer);
    ~ZDynamicEqGraphItems() override;

    // The editor layer's factory of the module cores' graph items (set up once at start-up), and its removal.
    static void Install();
    static void Remove();
    // An equaliser's items (made at the first call); null before Install.
    static ZDynamicEqGraphItems* Of(ZDynamicEqualizer& equalizer);

    // Puts the items in an editor (once): the cut lines first, then the band graph (painted over the curves and
    // pressed before them), the channels' curves, a curve for every band the equaliser has now, the frequency areas,
    // the axes and ranges.
    void ShowIn(ZGraphEditorControl& editor);
    ZDynamicEqualizerGraph& GetBandGraph() { return bandGraph_; }
    ZDynamicEqShapeGraphItem& GetCurve(int32_t channel) { return channel == 0 ? first_ : second_; }
    // 0 the high-pass frequency, 1 the low-pass.
    ZEqFrequencyLine& GetCutLine(int32_t side) { return *cutLines_[side != 0 ? 1 : 0]; }
    ZEqBandLabels& GetAreas() { return areas_; }
    int32_t GetBandCurveCount() const { return int32_t(bandCurves_.size()); }
    ZDynamicEqShapeGraphItem& GetBandCurve(int32_t band) { return *bandCurves_[size_t(band)]; }

    // ZModelGraphItems
    void Invalidate() override;
    void SetColor(uint32_t color) override;

private:
    void OnEditorChanged(ZEvent24::PayloadType*) {}

    ZDynamicEqualizerGraph bandGraph_;
    ZDynamicEqShapeGraphItem first_;
    ZDynamicEqShapeGraphItem second_;
    std::vector<std::unique_ptr<ZDynamicEqShapeGraphItem>> bandCurves_;
    std::unique_ptr<ZEqFrequencyLine> cutLines_[2];
    ZEqBandLabels areas_;
    // The editor that shows the items, and its event this list watches: the list forgets the event when the editor
    // goes, and the items then leave the pointer alone.
    ZGraphEditorControl* editor_ = nullptr;
    ZEvent24* editorEvent_ = nullptr;
};
