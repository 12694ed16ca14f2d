/*
 * Wraps an editing graph around one envelope item and keeps a single change connection to whatever
 * envelope the item currently shows. SetEnvelope is the one place where the envelope is swapped:
 * it drops the old connection, changes the item, connects to the new envelope and refreshes the
 * view. From then on each envelope change repaints the graph and runs the control's own change
 * event. The functions at the end build the percent axes and register the description elements.
 */
#include "library/gui/graphs/ZEnvelopeEditorGraph.h"

#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/graphs/ZVectorEditor.h"
#include "library/gui/runtime/layouts/ZLayout.h"

#include <cmath>

ZEnvelopeEditorGraph::ZEnvelopeEditorGraph(ZControl* parent, const ZString& name, ZEnvelope* envelope,
                                           const ZString& title, int32_t minimumSize)
    : ZControl(parent, name)
{
    SetControlType(ZControlType::Display);
    if (!title.IsEmpty())
        SetTitle(title);
    AddLayout<ZOverlayLayout>(true);
    graph_ = new ZGraphEditorControl(this, ZString("EnvelopeEditorGraph"));
    GetLayouts().back()->Add(*graph_);
    if (minimumSize > 0)
        graph_->SetMinimumSize(minimumSize, minimumSize);
    // The graph keeps the addresses of the two scales, which are members of this control, so they
    // have to live as long as the graph uses them.
    MakePercentScales(*graph_, envelope, PercentScaleX, PercentScaleY);
    SetEnvelope(envelope);
    graph_->AddItem(item_, true);
    Presets.AttachBar(*this);
}

ZEnvelopeEditorGraph::~ZEnvelopeEditorGraph()
{
    // The envelope can belong to someone else and live on, so the connection to this object must
    // be gone before it is.
    Disconnect();
    NotifyDestroyed();
}

void ZEnvelopeEditorGraph::Disconnect()
{
    if (connected_ == nullptr)
        return;
    connected_->GetChangeEvent().Disconnect(this);
    connected_ = nullptr;
}

void ZEnvelopeEditorGraph::SetEnvelope(ZEnvelope* envelope)
{
    // Null is not caught here: each call with null gives the item a new envelope of its own.
    if (envelope != nullptr && envelope == connected_)
        return;
    // Must come before the item changes, because the item deletes an envelope it owns and
    // connected_ would then point to freed memory.
    Disconnect();
    if (envelope != nullptr)
        item_.SetEnvelope(*envelope, false);
    else
        item_.CreateOwnEnvelope();
    SetEnabled(envelope != nullptr);
    connected_ = &item_.GetEnvelope();
    connected_->GetChangeEvent().ConnectUnique(this, &ZEnvelopeEditorGraph::OnEnvelopeChanged);
    if (graph_ != nullptr)
    {
        // CreateOwnEnvelope does not recompute the pixel mapping, so it is done here for both
        // cases.
        item_.OnViewChanged(*graph_);
        graph_->Invalidate();
    }
}

void ZEnvelopeEditorGraph::OnEnvelopeChanged(ZEvent24::PayloadType*)
{
    graph_->Invalidate();
    ExecuteOnChange();
}

ZGraphEditorElement::ZGraphEditorElement(ZControl* parent, const ZString& name, int32_t number, int32_t option)
    : ZEnvelopeEditorGraph(parent, name, nullptr, ZString::FromInteger(number), option)
{
    // The base constructor was given no envelope and therefore disabled the control.
    SetEnabled(true);
    GetItem().GetEnvelope().SetLine(0, 1);
}

void MakePercentScales(ZGraphEditorControl& graph, const ZEnvelope* envelope, ZScale& x, ZScale& y)
{
    // Rounding matters here: 100 * 0.29 is slightly below 29 in floating point and would be cut to
    // 28.
    const auto percent = [](double v) { return int32_t(std::lround(100 * v)); };
    if (envelope != nullptr)
    {
        x.CreatePercentScale(percent(envelope->MinX), percent(envelope->MaxX), 20);
        y.CreatePercentScale(percent(envelope->MinY), percent(envelope->MaxY), 20);
    }
    else
    {
        x.CreatePercentScale(0, 100, 20);
        y.CreatePercentScale(0, 100, 20);
    }
    // Only addresses are stored, so x and y must outlive their use by the graph.
    graph.ScaleX = &x;
    graph.ScaleLeft = &y;
}

void InstallGraphElements()
{
    ZGUIFactory::Get().SetElementBuilder(
        ZString("grapheditor"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZGraphEditorElement(&parent, ZString(), 0, 0), node, layout); });
    ZGUIFactory::Get().SetElementBuilder(ZString("vector2deditor"),
                                         [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
                                         {
                                             auto* editor = new ZVectorEditor(&parent, ZString());
                                             // Makes the editor reachable by the Tab key.
                                             editor->SetTabStop(true);
                                             // Its own size: it does not stretch.
                                             editor->GetCell().stretchX = editor->GetCell().stretchY = 0;
                                             PlaceDescribedControl(*editor, node, layout);
                                         });
}
