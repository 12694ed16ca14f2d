#pragma once
// ZEqualizerGraphItem: an equaliser on an editing graph. It draws the equaliser's total response (the designed
// sections' magnitude at every pixel column, filled down to 0 dB and lined) and its bands as points, frequency
// (log10 Hz) across and gain (dB) up, in the band palette; enabled bands filled, disabled ones as rings, the
// selected ones haloed. A press selects the band alone (a selected one keeps the selection; with Shift it toggles
// the band's selection), a plain press on empty ground draws a rubber band that selects the bands on inside it. A
// drag moves the pressed band's frequency and gain (Ctrl fine, Shift only the gain, Alt only the frequency) and
// every other selected band by the same change (Alt and Shift together: the frequency follows the pointer and a
// vertical move turns the width, downwards widening), the wheel over a band changes its width (Q), a double click
// switches it on or off, and one on empty ground brings the nearest band that is off there (reset to a peak, the press
// then dragging it); a right press and release on the same band asks for its type menu (a queued event, the band's
// index in the payload). With the equaliser's band parameters the edits go through them, each a gesture the host
// records (and undo takes back); without, they write the band fields. Where the dynamic-gain options show them, a
// band with active dynamics has bars up and down from its point for its dynamic gain, dragged by handles there (a
// double click on one puts the gain back to 0 dB). GUI thread only.

#include "library/editors/eq/ZEqGraphBands.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ZEqBandParameterList;
class ZParameter;
class ZScale;

class ZEqualizerGraphItem : public ZGraphEditorItem
{
public:
    static constexpr int32_t kPaletteSize = 10;
    // Band i's colour (palette entry i mod 10), opaque.
    static ZColor BandColor(int32_t index);

    // The parametric equaliser's graph: its bands and its total response.
    explicit ZEqualizerGraphItem(ZEqualizer& equalizer, ZEqBandParameterList* parameters = nullptr);
    // The graph of another band list: its points only (a curve item beside it draws the response).
    explicit ZEqualizerGraphItem(std::unique_ptr<ZEqGraphBands> bands);

    ~ZEqualizerGraphItem() override;

    // The editor's axes for the equaliser: a frequency scale across (the values are log10 Hz), decibels up, and the
    // same texts for the values the editor shows. The scales are the item's; it must outlive the editor's use.
    void SetUpAxes(ZGraphEditorControl& editor);

    ZEqGraphBands& GetBands() const { return *bands_; }
    int32_t radius = 8;  // unscaled point radius

    // The band whose point lies within (3 scaled radius) / 2 of the position: the first enabled one, else the last
    // disabled one; -1 when none.
    int32_t HitTest(ZPoint at) const;
    // A band's pixel at the last mapping.
    ZPoint PixelOfBand(int32_t index) const;
    // The response curve of the last paint: one (column, row) point per pixel column of the plot. Only the
    // parametric equaliser's graph draws one.
    const EqShapeGraphCurve& GetCurve() const;
    int32_t GetPressedBand() const { return pressed_; }
    // Which channel's response is drawn.
    void SetChannel(int32_t channel) { channel_ = channel & 1; }
    // A plain press on empty ground starts a rubber band (the probe clears it while its probe mode is on).
    bool rubberBand = true;
    bool IsRubberBanding() const { return rubbing_; }
    // {dispatcher, the item, {band index}}, queued: the owner shows the band's filter types.
    ZEvent24& GetTypeMenuEvent() { return typeMenuEvent_; }
    // The same payload, at once unless said: a press on a band (queued; the owner shows its panel); a press that
    // selects a band not selected before; a band's values changed (a press, each move of a drag, the wheel, a reset,
    // the release); a band switched or brought by a double click; a drag started on a band; a width handle pressed.
    ZEvent24& GetPressedEvent() { return pressedEvent_; }
    ZEvent24& GetSelectedEvent() { return selectedEvent_; }
    ZEvent24& GetChangedEvent() { return changedEvent_; }
    ZEvent24& GetEnabledEvent() { return enabledEvent_; }
    ZEvent24& GetDragStartedEvent() { return dragStartedEvent_; }
    ZEvent24& GetWidthPressedEvent() { return widthPressedEvent_; }
    // Whether a filter type has a width (all but the first-order cuts).
    static bool HasWidth(int32_t type);
    // The band whose width handle lies at the point: the first that is on and has a width, within a radius of its
    // row and its far indicator distance of its column; -1 when none.
    int32_t HitWidthHandle(ZPoint at) const;
    // The distance of a width's indicators from the point, near at width 0 to far at width 1 (scaled pixels).
    int32_t WidthIndicatorDistance(double width) const;
    // The display bits of the dynamic gain (ZDynamicGainHandle's options). The equaliser's own graph leaves them
    // off; the dynamic equaliser shows bipolar handles above and below its points.
    uint8_t dynamicGainOptions = 0;
    // Marker lines of each band that is on, one pixel in the item's colour from its point to plot edges: left,
    // right, up, down (both ways across: the whole width or height). The dynamic equaliser draws one to the left
    // and one through the full height; the parametric equaliser's graph none.
    enum MarkerLine : uint8_t
    {
        kMarkerLeft = 0x02,
        kMarkerRight = 0x04,
        kMarkerUp = 0x08,
        kMarkerDown = 0x10
    };
    uint8_t markerLines = 0;
    // Whether a band shows a dynamic-gain handle: on, a gain type, its dynamics active and the handles shown.
    bool HasDynamicGainHandle(const ZEqGraphBands::Band& band) const;
    // The band whose dynamic-gain handle lies at the point: the first that has one, within a radius of its column
    // and its far indicator distance above or below its point (as the options say); -1 when none.
    int32_t HitDynamicGainHandle(ZPoint at) const;
    // A left press on a dynamic-gain handle (at once).
    ZEvent24& GetDynamicPressedEvent() { return dynamicPressedEvent_; }
    // The band that is off nearest (in values) to a frequency (log10 Hz) and gain; the first on ties; -1: none off.
    int32_t NearestDisabledBand(double x, double y) const;

    // ZGraphEditorItem
    void GetDefaultRange(double& xMin, double& xMax, double& yMin, double& yMax) const override;
    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;
    void ResetState(ZGraphEditorControl& editor) override;
    void OnViewChanged(ZGraphEditorControl& editor) override;
    // The graph's help: how the mouse edits the bands.
    void StoreHelp(ZXMLNode& node) const override;

private:
    using Field = ZEqGraphBands::Field;
    using enum ZEqGraphBands::Field;
    // The parameter of band i's field (null without parameters).
    ZParameter* ParameterOf(int32_t band, Field field) const;
    // Sets a band's field (clamped) as an edit: through its parameter when there is one.
    void Edit(int32_t band, Field field, double value);
    void Gesture(int32_t band, Field field, int32_t kind);
    void EndDrag();
    void Drag(const ZInputEvent& event);
    void Fire(ZEvent24& event, int32_t band);
    // Changed for every band of the drag.
    void NoteDragChanged();
    // The drag's bands (the pressed one and every other selected one) and the gestures of their fields begun.
    void BeginDrag(int32_t band, Field first, Field second);
    // Sets the width of the band and, with a selection, every other selected band's by the same change.
    void EditWidths(int32_t band, double width);
    void PaintWidthIndicators(ZDrawer& drawer, ZPoint at, double width, ZColor color) const;
    void PaintMarkerLines(ZDrawer& drawer, const ZRect& plot, ZPoint at, ZColor color) const;
    void PaintDynamicGainIndicators(ZDrawer& drawer, ZPoint at, double gain, ZColor color) const;
    // Sets the band's dynamic gain and moves every other dragged band's by the same normalised change.
    void EditDynamicGains(int32_t band, double gain);
    // The band's field (and, when it is selected, every selected band's) back to a value, each as a gesture.
    void ResetField(int32_t band, Field field, double value);
    // The values (log10 Hz, dB) at a pixel of the last mapping.
    void ValueAt(ZPoint at, double& x, double& y) const;
    void SelectInRubberBand();
    // A band that was off becomes a peak at the place, on, and the pressed band.
    void BringBand(int32_t band, double x, double y, ZPoint at);
    void PaintResponse(ZGraphEditorControl& editor, ZDrawer& drawer);
    void PaintBands(ZGraphEditorControl& editor, ZDrawer& drawer);
    void Repaint();

    std::unique_ptr<ZEqGraphBands> bands_;
    ZEqualizer* equalizer_ = nullptr;  // the parametric equaliser whose response is drawn; null: none
    ZGraphEditorControl* editor_ = nullptr;
    ZGraphViewport viewport_;
    int32_t scaledRadius_ = 8;
    int32_t channel_ = 0;
    int32_t pressed_ = -1;
    ZPoint last_{0, 0};
    std::unique_ptr<ZScale> frequencyScale_;
    std::unique_ptr<ZScale> gainScale_;
    int32_t rightTarget_ = -1;  // the band a right press hit
    bool rightOnWidth_ = false;  // on its width handle rather than its point
    bool rightOnDynamic_ = false;  // on its dynamic-gain handle
    // The bands whose frequency and gain gestures the drag began.
    std::vector<int32_t> dragged_;
    bool rubbing_ = false;
    int32_t widthPressed_ = -1;  // the band whose width handle is dragged
    bool widthFromLeft_ = false;  // pressed left of the point: dragging left widens
    int32_t dynamicPressed_ = -1;  // the band whose dynamic-gain handle is dragged
    bool dynamicReversed_ = false;  // pressed below the point of a graph that is not bipolar: down raises
    int32_t nearDistance_ = 18, farDistance_ = 58;  // scaled point size + 10 and + 50
    double rubber_[4] = {0, 0, 0, 0};  // start x, y and end x, y in values
    // Declared last: destroyed first.
    ZEvent24 typeMenuEvent_;
    ZEvent24 pressedEvent_;
    ZEvent24 selectedEvent_;
    ZEvent24 changedEvent_;
    ZEvent24 enabledEvent_;
    ZEvent24 dragStartedEvent_;
    ZEvent24 widthPressedEvent_;
    ZEvent24 dynamicPressedEvent_;
};
