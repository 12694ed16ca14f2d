#pragma once
// ZGraphEditorControl: the graph editor that users work in. Over the frame of ZGraphEditor (items, zoom bars,
// layers) it lays out a plot rectangle with margins for its axis labels, paints axes, labels, grids, diagonals,
// cursor lines, hints and the Alt-drag zoom rectangle (ZGraphEditorControlPaint.cpp), zooms with the wheel, Alt
// double clicks and the Alt rectangle, scrolls with Alt+Ctrl drags, the wheel with Shift or Ctrl and the arrow
// keys, passes input to its items first, and stores its items' window state. Its view is the visible part of the
// unit square, in its own storage or bound to a ZGraphView. GUI thread only.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/graph/ZGraphEditor.h"
#include "library/gui/graphs/ZGraphEditorItem.h"
#include "library/gui/graphs/ZGraphView.h"

#include <cstdint>

class ZGlyphLayout;
class ZLock;
class ZScale;

class ZGraphEditorControl : public ZGraphEditor
{
public:
    // Options and drag state.
    static constexpr uint32_t kZoomRectDragging = 1u << 0;
    static constexpr uint32_t kScrollDragging = 1u << 1;
    static constexpr uint32_t kShowZoomerX = 1u << 2;
    static constexpr uint32_t kShowZoomerY = 1u << 3;
    static constexpr uint32_t kShowBottomLabels = 1u << 4;
    static constexpr uint32_t kShowLeftLabels = 1u << 5;
    static constexpr uint32_t kShowRightLabels = 1u << 6;
    static constexpr uint32_t kLeftLabelsFollowView = 1u << 7;
    static constexpr uint32_t kRightLabelsFollowView = 1u << 8;
    static constexpr uint32_t kVerticalGrid = 1u << 9;
    static constexpr uint32_t kHorizontalGrid = 1u << 10;
    static constexpr uint32_t kAxisLines = 1u << 11;
    static constexpr uint32_t kRisingDiagonal = 1u << 12;
    static constexpr uint32_t kFallingDiagonal = 1u << 13;
    static constexpr uint32_t kShowCursorValue = 1u << 14;
    static constexpr uint32_t kVerticalCursorLine = 1u << 15;
    static constexpr uint32_t kHorizontalCursorLine = 1u << 16;
    static constexpr uint32_t kDefaultOptions = 0x0FBC;
    // Hint position meaning "near the mouse".
    static constexpr int32_t kNearMouse = 0x7FFFFFFF;

    using ValueFormatter = void (*)(ZString& text, const ZGraphEditorControl& editor, double value);
    using PointFormatter = void (*)(ZString& text, const ZGraphEditorControl& editor, double x, double y);

    ZGraphEditorControl(ZControl* parent, const ZString& name);
    ~ZGraphEditorControl() override;

    // Appends the item; the first with takeRanges hands the editor its X and left value ranges.
    void AddItem(ZGraphEditorItem& item, bool takeRanges);
    // The editing items in list order (input order; painting runs backwards).
    int32_t GetItemCount() const { return int32_t(items_.size()); }
    ZGraphEditorItem& GetItem(int32_t index) const { return *items_[size_t(index)]; }

    // ZControl
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void OnSizeChanged() override;
    void StoreHelp(ZXMLNode& node) const override;
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

    // ZGraphItemHost: the plot rectangle.
    ZRect GetGraphArea() const override { return plot_; }

    // Places the plot, frame and layer rectangles and the zoom bars; every item hears of the view.
    void Layout();
    // Binds the view and the zoom locks to the record (null: own storage again) and lays out.
    void SetView(ZGraphView* view);
    // The view from the zoom bars (the vertical one counts from the top); the items hear of it.
    void ApplyZoomers();
    // Axes bit 0: X, bit 1: Y. Over the left labels only Y zooms, below the plot only X (locks ignored).
    void ZoomInAt(ZPoint point, uint32_t axes);
    void ZoomOutAt(ZPoint point, uint32_t axes);
    // The grid position of the last paint nearest to a normalised value (unchanged without grid values).
    double SnapX(double x);
    double SnapY(double y);
    // Items call it from their paint: drawn after every item, near the mouse.
    void SetHint(const ZString& text, ZColor color);
    void InvalidateItem(ZGraphItem& item);
    // A hint box of the size at the point inside the plot: below right, flipped where it would leave the plot.
    void PlaceHintBox(ZRect& box, ZPoint point, ZPoint size, bool offsetX, bool offsetY) const;
    // A plot without zoom bars, axis lines or labels, so no margins.
    void MakeBare();
    // The help manual asks the items for their pages (one level deeper).
    void ExportSubWindowPages(void* manualBuilder);

    void SetXFormatter(ValueFormatter formatter) { xFormatter_ = formatter; }
    void SetYFormatter(ValueFormatter formatter) { yFormatter_ = formatter; }
    void SetRightFormatter(ValueFormatter formatter) { rightFormatter_ = formatter; }
    void SetPointFormatter(PointFormatter formatter) { pointFormatter_ = formatter; }
    ZString FormatXValue(double value) const;
    ZString FormatYValue(double value) const;
    ZString FormatRightValue(double value) const;
    ZString FormatPointValue(double x, double y) const;
    // "x\ny" through the X and Y formatters: the default point formatter.
    static void FormatPoint(ZString& text, const ZGraphEditorControl& editor, double x, double y);

    // Normalised value and pixel of the plot (the view's mapping).
    double PixelToNormalX(double px) const;
    double PixelToNormalY(double py) const;
    double NormalToPixelX(double x) const;
    double NormalToPixelY(double y) const;

    uint32_t Options = kDefaultOptions;
    bool Has(uint32_t option) const { return (Options & option) != 0; }
    double XRange[2] = {0, 1};
    double LeftRange[2] = {0, 1};
    double RightRange[2] = {0, 1};
    int32_t LabelSpacingX = 60, LabelSpacingY = 30;
    int32_t SubdivisionsX = 4, SubdivisionsY = 4;
    uint32_t LabelColor = 0;
    uint32_t GridColor = 0;
    // Taken while the axes are painted; an item may lend its own.
    ZLock* ScaleLock = nullptr;
    // The axes' tick-label scales (not owned): the owner sets the primaries, an item may set the overrides, which
    // win. Without one an axis labels evenly spaced values and its grid records no snap positions.
    ZScale* ScaleX = nullptr;
    ZScale* ScaleXOverride = nullptr;
    ZScale* ScaleLeft = nullptr;
    ZScale* ScaleLeftOverride = nullptr;
    ZScale* ScaleRight = nullptr;
    ZScale* ScaleRightOverride = nullptr;

    double GetMinX() const { return GetVisibleValue(0); }
    double GetMaxX() const { return GetVisibleValue(1); }
    double GetMinY() const { return GetVisibleValue(2); }
    double GetMaxY() const { return GetVisibleValue(3); }
    const ZRect& GetPlotRect() const { return plot_; }
    const ZRect& GetFrameRect() const { return frame_; }
    const ZRect& GetLayerRect() const { return layer_; }
    ZPoint GetMousePosition() const { return mouse_; }
    // The zoom rectangle's corners (x0, y0, x1, y1), normalised.
    const double* GetZoomRectangle() const { return zoomRect_; }
    const ZString& GetHint() const { return hint_; }
    ZEvent24& GetBeforePaintEvent() { return beforePaint_; }
    // The room the axis labels take on each side of the plot (left, top, right, bottom).
    ZRect GetMargins() const;
    // A length at 100 % through the style's scaling of the editor's window.
    double ScaleSize(double value) const;

private:
    friend class ZGraphEditorPainter;
    void OnZoomersChanged(ZEvent24::PayloadType*);
    void OnItemRemoved(ZGraphItem& item) override;
    void NotifyViewChanged();
    bool HandleZoomEvent(const ZInputEvent& event);
    bool HandleWheelAndKeys(const ZInputEvent& event);
    void ZoomAt(ZPoint point, uint32_t axes, bool in);
    static double Snap(ZArray<double, 0>& values, bool& sorted, double x);

    std::vector<ZGraphEditorItem*> items_;
    ZRect plot_{0, 0, -1, -1};
    ZRect frame_{0, 0, -1, -1};
    ZRect layer_{0, 0, -1, -1};
    ValueFormatter xFormatter_ = nullptr;
    ValueFormatter yFormatter_ = nullptr;
    ValueFormatter rightFormatter_ = nullptr;
    PointFormatter pointFormatter_ = nullptr;
    mutable ZArray<double, 0> snapX_, snapY_;
    mutable bool snapXSorted_ = false, snapYSorted_ = false;
    double zoomRect_[4] = {};
    ZEvent24 beforePaint_;
    ZPoint mouse_{-1, -1};
    uint32_t modifiers_ = 0;
    mutable ZString hint_;
    mutable uint32_t hintColor_ = 0xFFFFFFFF;
    mutable ZPoint hintPosition_{kNearMouse, 0};
};
