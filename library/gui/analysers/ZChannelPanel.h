#pragma once
// The meter of a level history as the user sees it in a time graph's meters panel: a panel with an optional name
// label, an optional content button showing the overall value, and one value display per channel slot with the
// channel's current level and held maximum. The panel is built when the time graph adds the meter, follows the
// channel count, takes its values from the history at every GUI update, and a click restarts the held values
// (of every meter of the time graph; with Control held, of this meter only). GUI thread only.

#include "library/gui/analysers/ZAnalyserLook.h"
#include "library/gui/analysers/ZMeterSource.h"
#include "library/gui/controls/values/ZValueDisplay.h"
#include "library/params/feeds/ZTimeGraphFeed.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZButton;
class ZChannelPanel;
class ZPanel;
class ZTimeGraph;

// One channel slot's value display: its current-level bar and held-maximum mark, and clicks (on the bar, or on
// its text part) handed to the meter while they are on. Meter and display forget each other when either goes.
class ZChannelDisplay final : public ZValueDisplay
{
public:
    ZChannelDisplay(ZControl* parent, const ZString& name, bool withText, bool beside, ZFontSlot font, int32_t widthPx,
                    ZChannelPanel& meter);
    ~ZChannelDisplay() override;
    bool OnInputEvent(const ZInputEvent& event) override;
    // In a window without a style (the skinned product editor) the analysers' look lends its colours.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    void Forget() { meter_ = nullptr; }

    ZValueDisplayBar current;
    ZValueDisplayBar maximum;
    bool clickable = false;

private:
    void OnTextClicked(ZEvent24::PayloadType*);

    ZChannelPanel* meter_;
    mutable ZAnalyserLook look_;
};

class ZChannelPanel : public ZMeterSource, public ZTimeGraphDisplay
{
public:
    ZChannelPanel(const ZString& name, ZBufferedGraphCurve& curve);
    ~ZChannelPanel() override;

    void SetOwner(ZTimeGraph* owner) { owner_ = owner; }
    ZTimeGraph* GetOwner() const { return owner_; }
    ZBufferedGraphCurve& GetCurve() const { return curve_; }

    // The channels shown (at most the slots built) and the rate; shows or hides the channel controls.
    void SetFormat(int32_t channels, double sampleRateHz);
    int32_t GetChannelCount() const { return channels_; }
    // Shown flag, the panel's share of the room and the channel controls' visibility.
    void ApplySettings();
    void Apply() override { ApplySettings(); }
    // Held values of the history back to its floor.
    void ResetPeaks();
    // Builds the panel in parent from the owning time graph's panel layout; returns it.
    ZPanel* CreatePanel(ZControl& parent);
    // The channel controls' values and texts from the history.
    void ProcessUpdate();
    // A click on the panel's controls: without Control every meter of the time graph restarts its held values,
    // with it only this one.
    void OnClicked(bool controlHeld);

    bool IsShown() const { return shown_; }
    ZPanel* GetPanel() const { return panel_; }
    ZButton* GetContentButton() const { return content_; }
    int32_t GetChannelSlots() const { return int32_t(channelControls_.size()); }
    ZChannelDisplay* GetChannelControl(int32_t slot) const { return channelControls_[size_t(slot)]; }

    // ZTimeGraphDisplay
    void SetShown(bool shown) override { shown_ = shown; }
    void SetRecordLevels(double first, double second) override;
    bool HandleMenuCommand(uint64_t command) override;

private:
    friend class ZChannelDisplay;
    friend class ZChannelPanelControl;
    // The controls went with their parent.
    void OnPanelGone();
    void OnDisplayGone(ZChannelDisplay& display);
    void SetChannel(int32_t slot, double value, double maximum);

    ZBufferedGraphCurve& curve_;
    ZTimeGraph* owner_ = nullptr;
    int32_t channels_ = 2;
    bool shown_ = true;
    ZPanel* panel_ = nullptr;
    ZButton* content_ = nullptr;
    std::vector<ZChannelDisplay*> channelControls_;
    double recordLevels_[2] = {0.5, 8.0 / 9.0};
    // Layout of the panel when it was built: horizontal, content button, per-channel controls, formatter option.
    uint8_t builtFlags_ = 0;
};
