#include "library/editors/dynamiceq/ZDynamicEqGraphItems.h"

#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/window/ZInputEvent.h"

#include <cmath>
#include <memory>

namespace
{
// A cut filter's frequency as a line while the filter is on. The line drags a copy of the value; each drag is one
// gesture of the frequency's parameter, every move an edit of it. The parameters are found at each use (the owner
// may define them again).
class CutFrequencyLine : public ZEqFrequencyLine
{
public:
    CutFrequencyLine(ZDynamicEqualizer& equalizer, bool highPass) : equalizer_(equalizer), highPass_(highPass)
    {
        SetValue(&value_);
    }

    void GetDefaultRange(double& xMin, double& xMax, double& yMin, double& yMax) const override
    {
        xMin = ZEqPointList::kMinX;
        xMax = ZEqPointList::kMaxX;
        yMin = equalizer_.points.MinY;
        yMax = equalizer_.points.MaxY;
    }
    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override
    {
        ZValueParameter* frequency = Frequency();
        if (frequency == nullptr)
            return;
        if (!IsDragging())
            value_ = frequency->GetCurrentValue();
        ZEqFrequencyLine::Paint(editor, drawer);
    }
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override
    {
        ZValueParameter* frequency = Frequency();
        if (frequency == nullptr && !IsDragging())
            return false;
        const bool wasDragging = IsDragging();
        if (!wasDragging && frequency != nullptr)
            value_ = frequency->GetCurrentValue();
        const double before = value_;
        const bool used = ZEqFrequencyLine::OnMouseEvent(editor, event);
        if (frequency == nullptr)
            return used;
        if (!wasDragging && IsDragging())
            Gesture(*frequency, ZGestureRecord::kBegin);
        if (value_ != before)
        {
            // As an editor change: the host hears it, the equaliser takes it, undo records it.
            frequency->SetNormalized(frequency->GetValue().ValueToPosition(value_));
            frequency->SetValueNotify(true, false, true);
        }
        if (wasDragging && !IsDragging())
            Gesture(*frequency, ZGestureRecord::kEnd);
        return used;
    }

private:
    // The frequency parameter while its filter is on, else null.
    ZValueParameter* Frequency() const
    {
        ZCutSlopeParameter* slope =
            highPass_ ? equalizer_.highPassSlopeParameter.get() : equalizer_.lowPassSlopeParameter.get();
        if (slope == nullptr || slope->GetIndex() == 0)
            return nullptr;
        return highPass_ ? static_cast<ZValueParameter*>(equalizer_.highPassParameter.get())
                         : static_cast<ZValueParameter*>(equalizer_.lowPassParameter.get());
    }
    static void Gesture(ZParameter& parameter, int32_t kind)
    {
        ZGestureRecord gesture;
        gesture.kind = kind;
        parameter.SendGesture(gesture);
    }

    ZDynamicEqualizer& equalizer_;
    bool highPass_;
    double value_ = ZEqPointList::kMinX;
};
}  // namespace

ZDynamicEqGraphItems::ZDynamicEqGraphItems(ZDynamicEqualizer& equalizer)
    : bandGraph_(equalizer), first_(equalizer), second_(equalizer)
{
    second_.GetGraph().SetChannel(1);
    cutLines_[0] = std::make_unique<CutFrequencyLine>(equalizer, true);
    cutLines_[1] = std::make_unique<CutFrequencyLine>(equalizer, false);
    for (ZDynamicEqShapeGraphItem* curve : {&first_, &second_})
        curve->fillOpacity = 0.4;
    areas_.ShowAreas(&equalizer.graphSettings);
}

ZDynamicEqGraphItems::~ZDynamicEqGraphItems() { NotifyDestroyed(); }

void ZDynamicEqGraphItems::Install()
{
    ZModelGraphItems::factory = [](Kind kind, void* model) -> std::unique_ptr<ZModelGraphItems>
    {
        if (kind == Kind::DynamicEqualizer)
            return std::make_unique<ZDynamicEqGraphItems>(*static_cast<ZDynamicEqualizer*>(model));
        return nullptr;
    };
}

void ZDynamicEqGraphItems::Remove() { ZModelGraphItems::factory = nullptr; }

ZDynamicEqGraphItems* ZDynamicEqGraphItems::Of(ZDynamicEqualizer& equalizer)
{
    // The factory above makes every equaliser's items.
    return static_cast<ZDynamicEqGraphItems*>(equalizer.GetGraphItems());
}

void ZDynamicEqGraphItems::ShowIn(ZGraphEditorControl& editor)
{
    if (editorEvent_ != nullptr && IsWatching(editorEvent_))
        editorEvent_->Disconnect(this);
    // The lines take presses before the band graph's rubber band; the first gives the editor the ranges.
    editor.AddItem(*cutLines_[0], true);
    editor.AddItem(*cutLines_[1], false);
    editor.AddItem(bandGraph_, false);
    editor.AddItem(first_, false);
    editor.AddItem(second_, false);
    ZDynamicEqualizer& equalizer = bandGraph_.GetEqualizer();
    while (GetBandCurveCount() < equalizer.points.GetCount())
    {
        // Thin and faint: the total stands out over them.
        const int32_t band = GetBandCurveCount();
        auto curve = std::make_unique<ZDynamicEqShapeGraphItem>(equalizer);
        curve->GetGraph().SetBand(band);
        curve->OwnColor = ZEqualizerGraphItem::BandColor(band).GetARGB();
        curve->fillOpacity = 0.15;
        curve->lineOpacity = 0.8;
        curve->lineWidth = 1;
        curve->shownWhen = &equalizer.bandCurvesShown;
        bandCurves_.push_back(std::move(curve));
    }
    for (auto& curve : bandCurves_)
        editor.AddItem(*curve, false);
    editor.AddItem(areas_, false);
    bandGraph_.SetUpAxes(editor);
    editor_ = &editor;
    editorEvent_ = &editor.GetChangeEvent();
    editorEvent_->Connect(this, &ZDynamicEqGraphItems::OnEditorChanged);
}

void ZDynamicEqGraphItems::Invalidate()
{
    if (editorEvent_ != nullptr && IsWatching(editorEvent_))
        editor_->Invalidate();
}

void ZDynamicEqGraphItems::SetColor(uint32_t color)
{
    first_.OwnColor = color;
    second_.OwnColor = color;
    Invalidate();
}
