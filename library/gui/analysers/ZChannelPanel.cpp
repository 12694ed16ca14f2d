/*
 * Builds the controls of one level meter and keeps them in step with its curve. CreatePanel makes
 * the panel, label, button and displays, ProcessUpdate later copies levels from the curve into
 * them, and clicks come back through OnClicked. The meter does not own these controls, so both
 * sides hold plain pointers and clear each other's: the controls report their end through
 * OnPanelGone and OnDisplayGone, and the meter's destructor calls Forget on those still there.
 * Settings may arrive before the panel exists; they are stored, and CreatePanel applies them at
 * its end.
 */
#include "library/gui/analysers/ZChannelPanel.h"

#include "library/gui/analysers/ZTimeGraph.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZInputEvent.h"

#include <algorithm>

namespace
{
constexpr ZTextFlags kLeftLine = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
constexpr ZTextFlags kCentredLine = kLeftLine | ZTextFlags::Centre;

// The modifiers of the press that led to a click, which the click event does not carry.
uint32_t ModifiersOf(const ZInputEvent& event, uint32_t previous)
{
    // Other event kinds return the previous value, so a mouse move between press and click does
    // not wipe the remembered modifiers.
    return event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::MouseUp ? event.modifiers : previous;
}

// A control that paints with the analysers' look where its window has no style.
template <class Base>
class ZLookLending : public Base
{
public:
    using Base::Base;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override
    {
        // The lend has to stay in scope until Base::Paint has returned, since it is the base that
        // reads the drawer's colours.
        const ZAnalyserLook::Lend lend(drawer, look_, this);
        Base::Paint(drawer, clip);
    }

private:
    mutable ZAnalyserLook look_;
};

// The content button: a click tells the panel whether Control was held.
class ZChannelContentButton final : public ZLookLending<ZButton>
{
public:
    ZChannelContentButton(ZControl* parent, ZChannelPanel& meter)
        : ZLookLending<ZButton>(parent, ZString("Content"), ZCaption(ZString(" "), kLeftLine)), meter_(meter)
    {
    }
    bool OnInputEvent(const ZInputEvent& event) override
    {
        // Stored before the base sees the event, so that a Click raised from inside
        // ZButton::OnInputEvent already reads this event's modifiers.
        modifiers_ = ModifiersOf(event, modifiers_);
        return ZButton::OnInputEvent(event);
    }
    void Click(ZPoint windowPoint) override
    {
        ZButton::Click(windowPoint);
        meter_.OnClicked((modifiers_ & kModifierCtrl) != 0);
    }

private:
    ZChannelPanel& meter_;
    uint32_t modifiers_ = 0;
};

}  // namespace

// The panel: tells its meter when it goes.
class ZChannelPanelControl final : public ZPanel
{
public:
    ZChannelPanelControl(ZControl* parent, ZChannelPanel& meter)
        : ZPanel(parent, meter.GetName(), false), meter_(&meter)
    {
    }
    ~ZChannelPanelControl() override
    {
        // Null once the meter has gone first and called Forget.
        if (meter_ != nullptr)
            meter_->OnPanelGone();
    }
    void Forget() { meter_ = nullptr; }

private:
    ZChannelPanel* meter_;
};

ZChannelDisplay::ZChannelDisplay(ZControl* parent, const ZString& name, bool withText, bool beside, ZFontSlot font,
                                 int32_t widthPx, ZChannelPanel& meter)
    : ZValueDisplay(parent, name, withText, beside, font, widthPx, 16), meter_(&meter)
{
    for (ZValueDisplayBar* bar : {&current, &maximum})
    {
        bar->colorIndex1 = 1;
        bar->colorIndex2 = 2;
        bar->override1 = bar->override2 = ZColor(0x00FFFFFFu);
        // Only a starting value: SetChannel replaces it with the meter's record levels at each
        // update.
        bar->threshold = 0.5;
        AddPainter(*bar);
    }
    GetClickEvent().Connect(this, &ZChannelDisplay::OnTextClicked);
}

ZChannelDisplay::~ZChannelDisplay()
{
    // The bars are members and are destroyed before the ZValueDisplay base, so they leave its
    // painters while they still exist.
    RemovePainter(current);
    RemovePainter(maximum);
    if (meter_ != nullptr)
        meter_->OnDisplayGone(*this);
}

void ZChannelDisplay::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    const ZAnalyserLook::Lend lend(drawer, look_, this);
    ZValueDisplay::Paint(drawer, clip);
}

bool ZChannelDisplay::OnInputEvent(const ZInputEvent& event)
{
    const bool left = event.button == ZMouseButton::Left;
    // The release acts and the press is merely consumed below, so the base handles neither half of
    // a click on a clickable display. With clickable off, everything goes to the base.
    if (clickable && meter_ != nullptr && left && event.kind == ZInputKind::MouseUp)
    {
        meter_->OnClicked((event.modifiers & kModifierCtrl) != 0);
        return true;
    }
    if (clickable && left && event.kind == ZInputKind::MouseDown)
        return true;
    return ZValueDisplay::OnInputEvent(event);
}

// The text part's click carries no modifiers: it restarts every meter.
void ZChannelDisplay::OnTextClicked(ZEvent24::PayloadType*)
{
    if (clickable && meter_ != nullptr)
        meter_->OnClicked(false);
}

// The curve is held by reference and must outlive the meter.
ZChannelPanel::ZChannelPanel(const ZString& name, ZBufferedGraphCurve& curve) : ZMeterSource(name), curve_(curve) {}

ZChannelPanel::~ZChannelPanel()
{
    if (owner_ != nullptr)
        owner_->RemoveMeterPanel(*this);
    // The controls belong to the panel's parent and may outlive the meter.
    for (ZChannelDisplay* display : channelControls_)
        display->Forget();
    // The cast holds because CreatePanel is the one place that sets panel_ to an object, and that
    // object is a ZChannelPanelControl.
    if (panel_ != nullptr)
        static_cast<ZChannelPanelControl*>(panel_)->Forget();
}

// The content button is a child of the panel, so its pointer is dropped too. The displays are not
// cleared here: each one takes itself out of the list from its own destructor.
void ZChannelPanel::OnPanelGone()
{
    panel_ = nullptr;
    content_ = nullptr;
}

void ZChannelPanel::OnDisplayGone(ZChannelDisplay& display) { std::erase(channelControls_, &display); }

void ZChannelPanel::SetFormat(int32_t channels, double)
{
    // A negative count becomes 0, which hides every channel display.
    channels_ = std::max(0, channels);
    ApplySettings();
}

// Nothing is repainted here; the new thresholds reach the bars with the next ProcessUpdate.
void ZChannelPanel::SetRecordLevels(double first, double second)
{
    recordLevels_[0] = first;
    recordLevels_[1] = second;
}

bool ZChannelPanel::HandleMenuCommand(uint64_t command)
{
    // False tells the caller that the command was not handled here.
    if (command != kCommandDisplayMaximum)
        return false;
    SetDisplayMaximum(!IsDisplayingMaximum());
    return true;
}

// Resets the curve only; the displays show the result at the next ProcessUpdate.
void ZChannelPanel::ResetPeaks() { curve_.ResetLevels(); }

ZPanel* ZChannelPanel::CreatePanel(ZControl& parent)
{
    const ZTimeGraph* owner = owner_;
    // A meter without a time graph still gets a panel, built from the fallback values given here.
    const uint8_t flags = owner != nullptr ? owner->panelFlags : ZTimeGraph::kPanelContentButton;
    const int32_t labelFont = owner != nullptr ? owner->labelFont : 1;
    const int32_t contentFont = owner != nullptr ? owner->contentFont : 0;
    const int32_t contentWidth = owner != nullptr ? owner->contentWidth : 40;
    const int32_t labelWidth = owner != nullptr ? owner->labelWidth : 80;
    const bool horizontal = (flags & ZTimeGraph::kPanelHorizontal) != 0;
    builtFlags_ = flags;

    // While a panel exists, a further call builds nothing and returns null; GetPanel gives the
    // existing one.
    if (panel_ != nullptr)
        return nullptr;
    panel_ = new ZChannelPanelControl(&parent, *this);
    // Slots are built for the largest channel count, so a later change of format only shows or
    // hides displays. With 8 slots and 2 channels, displays 0 and 1 show and six stay hidden. A
    // curve that displays one channel needs a single slot.
    const int32_t slots = curve_.GetDisplayedChannels() == 1 ? 1 : (owner != nullptr ? owner->maxChannels : 8);

    if (!name_.IsEmpty())
    {
        auto* label = new ZLookLending<ZStaticControl>(panel_, ZString("name"), ZCaption(name_, kCentredLine), false);
        label->SetFontIndex(ZFontSlot(labelFont));
        ZSideLayout& side = panel_->AddLayout<ZSideLayout>(horizontal ? ZSideLayout::kLeft : ZSideLayout::kTop);
        // Equal minimum and maximum fix the label's width, while the huge maximum height leaves
        // its height free.
        if (horizontal)
            label->SetMinimumSize(labelWidth, 0), label->SetMaximumSize(labelWidth, 1 << 20);
        side.Add(*label);
    }
    content_ = nullptr;
    // Per-channel displays carry their own texts, so the overall button is left out when they are
    // built. With both flags set, 8 slots give no button but 1 slot does.
    if ((flags & ZTimeGraph::kPanelContentButton) != 0 &&
        (slots < 2 || (flags & ZTimeGraph::kPanelChannelControls) == 0))
    {
        content_ = new ZChannelContentButton(panel_, *this);
        content_->SetFontIndex(ZFontSlot(contentFont));
        content_->SetMinimumSize(contentWidth, 16);
        if (!horizontal)
            content_->GetCell().stretchX = 100, content_->GetCell().stretchY = 0;
        ZSideLayout& side = panel_->AddLayout<ZSideLayout>(horizontal ? ZSideLayout::kRight : ZSideLayout::kBottom);
        side.Add(*content_);
    }
    // A horizontal panel stacks its channels' horizontal bars; a vertical one sets its rising bars side by side.
    ZLineLayout& row = panel_->AddLayout<ZLineLayout>(horizontal);

    // The index in this list is the channel number that ProcessUpdate asks the curve for, so it
    // has to start empty.
    channelControls_.clear();
    const bool perChannel = slots > 1 && (flags & ZTimeGraph::kPanelChannelControls) != 0;
    for (int32_t c = 0; c < slots; ++c)
    {
        auto* display = new ZChannelDisplay(panel_, ZString("Channel") + ZString::FromInteger(c), perChannel,
                                            horizontal, ZFontSlot(contentFont), contentWidth, *this);
        display->SetOrientation(horizontal ? 1 : 2);
        display->clickable = perChannel;
        row.Add(*display);
        display->SetVisible(c < channels_);
        channelControls_.push_back(display);
    }
    ApplySettings();
    return panel_;
}

void ZChannelPanel::ApplySettings()
{
    if (panel_ == nullptr)
        return;
    panel_->SetVisible(shown_);
    // 50 per shown channel but at least 100: one or two channels give 100, six give 300. Stacked
    // horizontal bars need the share in height, rising bars in width.
    const int32_t size = std::max(100, 50 * std::min(curve_.GetDisplayedChannels(), channels_));
    if ((builtFlags_ & ZTimeGraph::kPanelHorizontal) != 0)
        panel_->GetCell().stretchY = size;
    else
        panel_->GetCell().stretchX = size;
    for (size_t c = 0; c < channelControls_.size(); ++c)
        channelControls_[c]->SetVisible(int32_t(c) < channels_);
}

// The slot is not checked: it must be below the number of displays.
void ZChannelPanel::SetChannel(int32_t slot, double value, double maximum)
{
    ZChannelDisplay& r = *channelControls_[size_t(slot)];
    r.current.threshold = recordLevels_[0];
    r.maximum.threshold = recordLevels_[1];
    r.current.startValue.Set(0.0);
    r.current.endValue.Set(value);
    // The held maximum is a thin mark at its level.
    r.maximum.startValue.Set(std::max(0.0, maximum - 0.01));
    // A maximum of 0.5 marks 0.49 to 0.5; one of 0.005 marks 0 to 0.005, because the start is held
    // at 0.
    r.maximum.endValue.Set(maximum);
    r.Invalidate();
}

void ZChannelPanel::ProcessUpdate()
{
    if (panel_ == nullptr || curve_.GetProcessingChannels() == 0 || channelControls_.empty())
        return;
    const bool withUnit = (builtFlags_ & ZTimeGraph::kPanelFormatterOption) != 0;
    // A lone display shows the curve's overall level and peak; with two or more, each shows its
    // own channel. Bars take values converted by ToDisplay, whereas the texts format the
    // unconverted level.
    if (channelControls_.size() == 1)
        SetChannel(0, curve_.ToDisplay(curve_.GetLevel()), curve_.ToDisplay(curve_.GetPeak()));
    if ((builtFlags_ & ZTimeGraph::kPanelContentButton) != 0 && content_ != nullptr)
    {
        const double value = IsDisplayingMaximum() ? curve_.GetMaximum() : curve_.GetLevel();
        content_->SetCaption(ZCaption(curve_.FormatLevel(value, withUnit), kLeftLine));
    }
    // Hidden slots are filled as well.
    if (channelControls_.size() >= 2)
        for (size_t i = 0; i < channelControls_.size(); ++i)
        {
            const int32_t c = int32_t(i);
            SetChannel(c, curve_.ToDisplay(curve_.GetChannelLevel(c)), curve_.ToDisplay(curve_.GetChannelPeak(c)));
        }
    if ((builtFlags_ & ZTimeGraph::kPanelChannelControls) != 0)
        for (size_t i = 0; i < channelControls_.size(); ++i)
        {
            const int32_t c = int32_t(i);
            // The flag can be set while there is only one slot, and that display is built without
            // a text part, hence the null check.
            ZButton* text = channelControls_[i]->GetTextButton();
            if (text == nullptr)
                continue;
            const double value = IsDisplayingMaximum() ? curve_.GetChannelMaximum(c) : curve_.GetChannelLevel(c);
            text->SetCaption(ZCaption(curve_.FormatLevel(value, withUnit), kLeftLine));
        }
}

void ZChannelPanel::OnClicked(bool controlHeld)
{
    // A meter without an owner has no others to restart, so a plain click then resets just this
    // one.
    if (!controlHeld && owner_ != nullptr)
        owner_->Refresh();
    else
        ResetPeaks();
}
