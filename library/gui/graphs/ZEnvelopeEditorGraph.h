#pragma once
// ZEnvelopeEditorGraph: an envelope editor any panel can place: an editing graph named "EnvelopeEditorGraph" that
// shows one envelope (someone else's, or one of its own while none is given, when the control is disabled),
// repaints on the envelope's changes and passes them on as its own change event. Its axes are percent scales of the
// envelope's ranges as they were at construction (0 to 100 % without an envelope); Presets, its envelope presets,
// carries its bar in the control's header. ZGraphEditorElement is the one
// the description element "grapheditor" builds: enabled, with an envelope of its own rising from 0 to 1.
// InstallGraphElements registers the element. GUI thread only.

#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZEnvelopeEditorGraph : public ZControl
{
public:
    // envelope may be null; an empty title sets none; a minimum size of 0 or less leaves the graph's alone.
    ZEnvelopeEditorGraph(ZControl* parent, const ZString& name, ZEnvelope* envelope, const ZString& title,
                         int32_t minimumSize);
    ~ZEnvelopeEditorGraph() override;

    // Another envelope (null: an own one, and the control disabled); the envelope must outlive the control.
    void SetEnvelope(ZEnvelope* envelope);
    ZEnvelopeGraphItem& GetItem() { return item_; }
    ZGraphEditorControl& GetGraphEditor() const { return *graph_; }

    ZScale PercentScaleX, PercentScaleY;
    ZEnvelopePresets Presets{item_};

private:
    void OnEnvelopeChanged(ZEvent24::PayloadType* payload);
    void Disconnect();

    ZEnvelopeGraphItem item_;
    ZGraphEditorControl* graph_ = nullptr;
    ZEnvelope* connected_ = nullptr;
};

class ZGraphEditorElement final : public ZEnvelopeEditorGraph
{
public:
    // number: the title's integer; option: the graph's minimum size (0: none).
    ZGraphEditorElement(ZControl* parent, const ZString& name, int32_t number, int32_t option);
};

// Percent scales from round(100 x the minimum) to round(100 x the maximum) of the envelope's ranges (0 to 100 %
// without one), labelled every 20 %, made the graph's axes.
void MakePercentScales(ZGraphEditorControl& graph, const ZEnvelope* envelope, ZScale& x, ZScale& y);

// Registers the description elements "grapheditor" and "vector2deditor" (a vector editor of its own pair, a tab
// stop that keeps its size); once, on the GUI thread, before descriptions load.
void InstallGraphElements();
