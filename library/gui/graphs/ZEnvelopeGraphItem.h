#pragma once
// ZEnvelopeGraphItem: the editable view of a ZEnvelope in a graph editor. It paints the compiled curve (optionally
// filled down to the envelope's BaseY), the points, the curvature handles, the smoothing bars and the selection
// rectangle, and edits with the mouse: select and drag points or the selection (finely with Ctrl or Shift), drag
// curvature handles, segments and smoothing widths, rectangle selection, double clicks that insert, delete or
// reset, drawing strokes (Ctrl or the middle button), erasing strokes (Ctrl and the right button), smoothing with
// the wheel, Ctrl+A and Delete (ZEnvelopeGraphItemEdit.cpp). Every edit runs under the envelope's lock; the change
// counter is raised and the envelope's change event runs after the lock is released. GUI thread only.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/graphs/ZGraphEditorItem.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/io/envelope/ZEnvelopeCurve.h"

#include <cstdint>
#include <vector>

class ZLock;

// What editors of an envelope reach through: the envelope, its lock and the change announcement.
class ZEnvelopeHolder
{
public:
    virtual ZEnvelope& GetEnvelope() = 0;
    virtual ZLock* GetEnvelopeLock() = 0;
    virtual void NotifyEnvelopeChanged() = 0;

protected:
    ~ZEnvelopeHolder() = default;
};

class ZEnvelopeGraphItem : public ZGraphEditorItem, public ZEnvelopeHolder
{
public:
    // The item's own flag bits: follow the editor's view horizontally, vertically.
    static constexpr uint8_t kFollowViewX = 0x20;
    static constexpr uint8_t kFollowViewY = 0x40;
    // ItemFlags.
    static constexpr uint8_t kOwnsEnvelope = 0x01;
    static constexpr uint8_t kAnnounceEveryStep = 0x04;
    static constexpr uint8_t kFillArea = 0x10;
    static constexpr uint8_t kDefaultItemFlags = 0x3E;
    static constexpr int32_t kPointers = 16;

    enum DragMode : int32_t
    {
        kRectangle = 0,
        kOnePoint = 1,
        kSelection = 2,
        kCurvature = 3,
        kSegment = 4,
        kSmoothingLeft = 5,
        kSmoothingRight = 6,
    };

    struct DragState
    {
        int32_t Index = -1;
        int32_t Mode = kOnePoint;
        bool Modified = false;
        int32_t LastX = 0, LastY = 0;
        bool Fine = false;
    };

    // The envelope menu of a right click: the points it acts on and whether it was opened on a point.
    using MenuHandler = void (*)(ZEnvelopeGraphItem& item, ZGraphEditorControl& editor, ZPoint position,
                                 const std::vector<int32_t>& points, bool onPoint);
    // The envelope menu (ZEnvelopeGraphMenu) unless replaced; none: right clicks open nothing.
    static MenuHandler menuHandler;

    using PointTextCallback = ZString (*)(const ZEnvelopeGraphItem& item, int32_t point);

    // With an envelope of its own.
    ZEnvelopeGraphItem();
    ~ZEnvelopeGraphItem() override;

    void CreateOwnEnvelope();
    // The caller keeps a borrowed envelope alive for the item's lifetime.
    void SetEnvelope(ZEnvelope& envelope, bool owned);

    // ZEnvelopeHolder
    ZEnvelope& GetEnvelope() override { return *envelope_; }
    ZLock* GetEnvelopeLock() override { return &envelope_->GetLock(); }
    void NotifyEnvelopeChanged() override { NotifyAll(); }

    // ZGraphEditorItem
    void GetDefaultRange(double& xMinimum, double& xMaximum, double& yMinimum, double& yMaximum) const override;
    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;
    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;
    void StoreHelp(ZXMLNode& node) const override;
    void OnViewChanged(ZGraphEditorControl& editor) override;
    // Rebuilds the units scales from the envelope's unit counts and makes them the editor's override scales (none
    // for a count outside 3 to 100), under the editor's scale lock. The item outlives the editor, as every item.
    void UpdateUnits(ZGraphEditorControl& editor);
    bool StoreState(ZXMLNode& node) override;
    void LoadState(ZXMLNode& node) override;

    // The envelope into a preset element with its four ranges, and back (announced).
    bool StorePreset(ZXMLNode& node);
    bool LoadPreset(ZXMLNode& node);
    // The envelope's curve as a one-pixel line in the drawer's colour 1 (a drawer wider and higher than 2 pixels).
    static void PlotEnvelope(const ZEnvelope& envelope, ZDrawer& drawer, ZBlendMode mode);

    // A point where the menu was opened (its "Insert points"), then the mouse's drag state back to idle.
    void InsertPointAtMouse(ZGraphEditorControl& editor, ZPoint at);

    // Announcements: the counter raised once, the change event run with {this, point index}.
    void NotifyAll() { NotifyPoint(-1); }
    void NotifyPoint(int32_t index);

    // The pixel mapping of the last OnViewChanged.
    double XToPixel(double x) const { return (x + x_.offset) * x_.scale + x_.origin; }
    double YToPixel(double y) const { return (y + y_.offset) * y_.scale + y_.origin; }
    double PixelToX(double pixel, bool snap) const;
    double PixelToY(double pixel, bool snap) const;

    // Hit tests in editor pixels (-1: none); tolerances doubled for touch pointers.
    int32_t HitTestPoint(ZPoint at, int32_t pointer) const;
    int32_t HitTestHandle(ZPoint at, int32_t pointer) const;
    int32_t HitTestSegment(ZPoint at, int32_t pointer);
    int32_t HitTestSmoothing(ZPoint at, int32_t pointer, bool& leftSide) const;
    // Where the curvature handle of segment i sits, in envelope units.
    void GetHandlePosition(int32_t segment, double& x, double& y);
    void GetSmoothingLimits(int32_t point, double& left, double& right) const;

    const DragState& GetDragState(int32_t pointer) const { return drags_[pointer]; }
    double SelectionX0 = 0, SelectionY0 = 0, SelectionX1 = 0, SelectionY1 = 0;
    int32_t MinPoints = 0;
    int32_t MaxPoints = 2147483647;
    PointTextCallback PointText = nullptr;
    uint8_t ItemFlags = kDefaultItemFlags;
    int32_t StepCount = -1;
    double StepValues[32] = {};
    // The grid of the envelope's own unit counts (OverrideUnitsX, OverrideUnitsY: 3 to 100), which the item makes
    // its editor's override scales when it maps the view; and the lock it lends the editor when that has none.
    ZScale UnitsScaleX, UnitsScaleY;
    ZLock ScaleLock;

private:
    struct Axis
    {
        double offset = 0, scale = 1, inverse = 1, origin = 0, normalise = 1;
    };

    double Scaled(double length) const;
    bool IsDraggable(const ZEnvelopePoint& point) const;
    void ResetDrag(int32_t pointer, ZPoint at);
    void NotifyDrag(int32_t pointer);
    void Repaint();
    bool MoveMouseCursor(ZPoint at);
    void GetVisibleRange(double& x0, double& x1, double& y0, double& y1) const;
    ZString PointTextOf(int32_t index) const;
    ZString FormatPositionText(ZPoint pixel) const;
    void SetHintText();

    bool OnLeftDown(const ZInputEvent& event, ZPoint at);
    bool OnRightUp(const ZInputEvent& event, ZPoint at);
    bool OnDoubleClick(ZPoint at);
    bool OnWheel(const ZInputEvent& event, ZPoint at);
    bool OnKeyUp(const ZInputEvent& event);
    void Drag(int32_t pointer, const ZInputEvent& event, ZPoint at);
    void DragPoints(DragState& state, const ZInputEvent& event, ZPoint at);
    void DragCurvature(DragState& state, const ZInputEvent& event, ZPoint at);
    void DragSegment(DragState& state, const ZInputEvent& event, ZPoint at);
    void DragSmoothing(DragState& state, ZPoint at);
    void EndRectangle(const ZInputEvent& event);
    void DrawStroke(int32_t pointer, int32_t x, int32_t y, int32_t lastX);
    void EraseStroke(int32_t pointer, int32_t x, int32_t lastX);
    bool InsertPointAt(int32_t pointer, int32_t x, int32_t y, int32_t direction, bool onCurve);
    bool DeletePointAt(int32_t pointer, ZPoint at);
    int32_t IndexOf(const ZEnvelopePoint* point) const;
    void OpenMenu(ZPoint at, const std::vector<int32_t>& points, bool onPoint);
    std::vector<int32_t> SelectionOrAll() const;

    void PaintCurve(ZDrawer& drawer, ZColor color, const ZRect& clip);
    void PaintHandles(ZDrawer& drawer, ZColor color);

    ZEnvelope* envelope_ = nullptr;
    ZGraphEditorControl* editor_ = nullptr;
    DragState drags_[kPointers];
    ZEnvelopeCurve curve_;
    ZEnvelope copy_;
    Axis x_, y_;
    ZArray<ZPointF> fill_;
    ZArray<double, 0> samples_;
    ZRect plot_{0, 0, -1, -1};
};
