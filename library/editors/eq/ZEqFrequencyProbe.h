#pragma once
// ZEqFrequencyProbe: an equaliser graph's frequency probe. A left press on the plot (with Shift, or always while
// probe mode is on) that no band took replaces the equaliser's bands by one band-pass at the pointer, 20 Hz at the
// plot's left edge to 20 kHz at its right, as wide as the pointer is high, so the user hears that frequency range
// alone; the hint shows the frequency and its note. The release ends it and redesigns the bands. Put it after the
// band graph in the editor, so that presses on bands stay theirs. GUI thread only.

#include "library/dsp/eq/ZEqualizer.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

class ZEqualizerGraphItem;

class ZEqFrequencyProbe : public ZGraphEditorItem
{
public:
    explicit ZEqFrequencyProbe(ZEqualizer& equalizer);

    // A plain left press probes too (else only with Shift).
    bool probeMode = false;
    // The band graph under the probe: its rubber band is off while probe mode is on (set at each paint).
    ZEqualizerGraphItem* bandGraph = nullptr;
    bool IsProbing() const { return equalizer_.probing; }

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    void ResetState(ZGraphEditorControl& editor) override;

private:
    void Follow(ZGraphEditorControl& editor, ZPoint at);
    void End(ZGraphEditorControl& editor);

    ZEqualizer& equalizer_;
};
