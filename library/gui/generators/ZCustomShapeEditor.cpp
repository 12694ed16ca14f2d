/*
 * Opens the general envelope window on the generator's custom shape envelope and relabels its time
 * axis: with the range ends 1 and 5, a point at 3/8 of the period reads 1 + 0.375 * 4 = 2.50.
 */
#include "library/gui/generators/ZCustomShapeEditor.h"

#include "library/core/strings/ZFormatter.h"
#include "library/params/generator/ZSignalGenerator.h"

namespace
{
// Point times as bar positions: two decimals.
void FormatBarPosition(ZString& text, const ZGraphEditorControl&, double value)
{
    ZFormatter f("{0.2}");
    f.AppendDouble(value);
    text = f.GetText();
}
}  // namespace

ZCustomShapeEditor::ZCustomShapeEditor(ZControl* editor, ZSignalGenerator& generator)
    : ZEnvelopeEditorWindow(editor, ZString("SignalGenerator_EnvelopeEditor"), ZString("Edit the signal shape"),
                            generator.ShapeModel.Envelope),
      bars_(ZScale::CreateBarScale())
{
    SetHelp(ZString("<name>Signal generator custom shape editor</name> controls the custom shape. You can edit "
                    "virtually any shape that you can imagine and then blend it with the standard shapes, the step "
                    "sequencer etc."));
    // Four bars of four beats over the period.
    ZGraphEditorControl& graph = GetGraphEditor();
    // bars_ keeps the ownership of the scale; the graph is given only a plain pointer.
    graph.ScaleX = bars_.get();
    graph.XRange[0] = 1.0;
    graph.XRange[1] = 5.0;
    graph.SetXFormatter(&FormatBarPosition);
}
