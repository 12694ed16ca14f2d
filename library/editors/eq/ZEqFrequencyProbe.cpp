/*
 * Turns a press and drag over the graph into a probe frequency and level written to the equaliser,
 * and shows the frequency as a hint. The equaliser's probing flag carries the state between
 * events: a press sets it, moves are followed while it is set, and End clears it.
 */
#include "library/editors/eq/ZEqFrequencyProbe.h"

#include "library/core/strings/ZValueText.h"
#include "library/editors/eq/ZEqualizerGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"

#include <algorithm>
#include <cmath>

ZEqFrequencyProbe::ZEqFrequencyProbe(ZEqualizer& equalizer) : equalizer_(equalizer)
{
    Name = ZString("Frequency probe");
}

void ZEqFrequencyProbe::Paint(ZGraphEditorControl& editor, ZDrawer&)
{
    // Passed on at each paint, so a changed probeMode reaches the band graph only with the next
    // one.
    if (bandGraph != nullptr)
        bandGraph->rubberBand = !probeMode;
    if (!equalizer_.probing)
        return;
    ZString text = FormatFrequency(equalizer_.probeFrequency);
    text += ZString("\n");
    text += FormatFrequencyAsNoteCents(equalizer_.probeFrequency);
    editor.SetHint(text, ZColor(0));
}

void ZEqFrequencyProbe::Follow(ZGraphEditorControl& editor, ZPoint at)
{
    const ZRect plot = editor.GetPlotRect();
    const double width = std::max(1, plot.right - plot.left), height = std::max(1, plot.bottom - plot.top);
    // Clamping lets a drag leave the plot while the probe stays on the axis. The middle, d = 0.5,
    // is 20 * sqrt(1000), about 632 Hz.
    const double d = std::clamp(
        editor.GetMinX() + (editor.GetMaxX() - editor.GetMinX()) * double(at.x - plot.left) / width, 0.0, 1.0);
    // Measured from the bottom edge because pixel rows grow downward.
    const double level = std::clamp(
        editor.GetMinY() + (editor.GetMaxY() - editor.GetMinY()) * double(plot.bottom - at.y) / height, 0.0, 1.0);
    // 20 Hz * 1000^d: the graph's three decades.
    equalizer_.probeFrequency = std::exp(d * std::log(1000.0) + std::log(20.0));
    equalizer_.probeLevel = level;
    equalizer_.recompute = true;
    editor.InvalidateItem(*this);
    editor.Invalidate();
}

void ZEqFrequencyProbe::End(ZGraphEditorControl& editor)
{
    // Cleared before Update, so the update already runs without the probe. Frequency and level
    // keep their last values.
    equalizer_.probing = false;
    equalizer_.Update();
    editor.Invalidate();
}

bool ZEqFrequencyProbe::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    const ZPoint at{event.x, event.y};
    const ZRect plot = editor.GetPlotRect();
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    {
        const bool inside = at.x >= plot.left && at.x <= plot.right && at.y >= plot.top && at.y <= plot.bottom;
        // Returning false leaves the press unhandled here; without probeMode, Shift is needed to
        // start.
        if (event.button != ZMouseButton::Left || !inside || !(probeMode || (event.modifiers & kModifierShift) != 0))
            return false;
        equalizer_.probing = true;
        Follow(editor, at);
        return true;
    }
    case ZInputKind::MouseMove:
        if (!equalizer_.probing)
            return false;
        Follow(editor, at);
        return true;
    case ZInputKind::MouseUp:
        if (!equalizer_.probing || event.button != ZMouseButton::Left)
            return false;
        End(editor);
        return true;
    case ZInputKind::FocusLost:
        if (equalizer_.probing)
            End(editor);
        // Reported as unhandled even after the probe has ended here.
        return false;
    default:
        return false;
    }
}

// Ends a probe still running, so a reset does not leave the equaliser probing.
void ZEqFrequencyProbe::ResetState(ZGraphEditorControl& editor)
{
    if (equalizer_.probing)
        End(editor);
}
