#pragma once
// ZCustomShapeEditor: the envelope editor window of a signal generator's custom shape, the curve the "Custom"
// knob blends into the main shape. Its time axis reads in bars and beats over the shape's period (1, 1.2, 1.3,
// 1.4, 2 ... 5) with point times shown between 1.00 and 5.00. Every edit reaches the generator through the
// window's change event. GUI thread only.

#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/graphs/ZEnvelopeEditorWindow.h"

#include <memory>

class ZSignalGenerator;

class ZCustomShapeEditor : public ZEnvelopeEditorWindow
{
public:
    // A window of the editor's window over the generator's custom shape; the generator must outlive it.
    ZCustomShapeEditor(ZControl* editor, ZSignalGenerator& generator);

    const ZScale& GetBarScale() const { return *bars_; }

private:
    std::unique_ptr<ZScale> bars_;
};
