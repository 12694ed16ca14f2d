#include "library/editors/dynamiceq/ZDynamicEqGraphItems.h"

#include "library/gui/graphs/ZGraphEditorControl.h"

#include <memory>

ZDynamicEqGraphItems::ZDynamicEqGraphItems(ZDynamicEqualizer& equalizer)
    : bandGraph_(equalizer), first_(equalizer), second_(equalizer)
{
    second_.GetGraph().SetChannel(1);
    for (ZDynamicEqShapeGraphItem* curve : {&first_, &second_})
        curve->fillOpacity = 0.4;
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
    editor.AddItem(bandGraph_, true);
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
