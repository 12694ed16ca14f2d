#pragma once
// The root class of every control: the tree, geometry, visibility, invalidation and painting, input routing
// and focus. GUI thread only, except InvalidateRect and Invalidate, which any thread may call.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/runtime/ZInputEvent.h"
#include "library/gui/runtime/ZWindowState.h"
#include "library/gui/runtime/layouts/ZLayout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZDrawer;
class ZKeyShortcuts;
class ZLayout;
class ZWindows;
class ZXMLNode;

// Per-edge union and intersection of inclusive rectangles; an empty operand leaves the other.
ZRect UnionRect(const ZRect& a, const ZRect& b);
ZRect IntersectRect(const ZRect& a, const ZRect& b);
bool ContainsRect(const ZRect& outer, const ZRect& inner);

class ZControl : public ZWatchList
{
public:
    // A child of parent (null: a parentless root). The parent owns its children.
    ZControl(ZControl* parent, const ZString& name);
    ~ZControl() override;
    ZControl(const ZControl&) = delete;
    ZControl& operator=(const ZControl&) = delete;

    // ---- Tree ----
    ZControl* GetParent() const { return parent_; }
    const std::vector<ZControl*>& GetChildren() const { return children_; }
    const ZString& GetName() const { return name_; }
    void SetName(const ZString& name) { name_ = name; }
    // The nearest ancestor (or this) that is a window; null when none.
    ZControl* GetWindow() const;
    ZControl* FindChild(const ZString& name) const;  // depth first
    // Deletes the children from index start on.
    void DeleteContents(int32_t start = 0);

    // ---- Windows ----
    bool IsWindowControl() const { return isWindow_; }
    void SetWindowControl(bool window) { isWindow_ = window; }
    bool IsOpen() const { return open_; }
    bool HasNativeWindow() const { return nativeId_ != 0; }
    uint64_t GetNativeId() const { return nativeId_; }
    bool IsWholeWindowMode() const { return wholeWindowMode_; }
    void SetWholeWindowMode(bool whole) { wholeWindowMode_ = whole; }
    ZWindows* GetRoot() const { return root_; }
    void SetRoot(ZWindows* root) { root_ = root; }

    // ---- Geometry (parent coordinates; sizes in pixels) ----
    void SetBounds(int32_t x, int32_t y, int32_t widthPx, int32_t heightPx);
    int32_t GetX() const { return x_; }
    int32_t GetY() const { return y_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    // Collapsed controls use the larger of width and collapsed width, and the collapsed height.
    int32_t GetEffectiveWidth() const { return collapsed_ ? std::max(width_, collapsedWidth_) : width_; }
    int32_t GetEffectiveHeight() const { return collapsed_ ? collapsedHeight_ : height_; }
    ZRect GetClientRect() const { return ZRect{0, 0, GetEffectiveWidth() - 1, GetEffectiveHeight() - 1}; }
    // The part not cut off by the ancestors, in own coordinates; computed by UpdatePlacement.
    const ZRect& GetVisibleRect() const { return visibleRect_; }
    ZPoint GetOriginInWindow() const { return origin_; }
    // Recomputes origins and visible rectangles of this subtree.
    void UpdatePlacement();

    // Minimum size and the layout that places the children.
    void SetMinimumSize(int32_t widthPx, int32_t heightPx);
    int32_t GetMinimumWidth() const { return minWidth_; }
    int32_t GetMinimumHeight() const { return minHeight_; }
    void SetMaximumSize(int32_t widthPx, int32_t heightPx);
    int32_t GetMaximumWidth() const { return maxWidth_; }
    int32_t GetMaximumHeight() const { return maxHeight_; }
    // The layouts in the order they take their parts of the client rectangle; the control owns them.
    template <class Layout, class... Args>
    Layout& AddLayout(Args&&... args)
    {
        auto layout = std::make_unique<Layout>(*this, std::forward<Args>(args)...);
        Layout& added = *layout;
        layouts_.push_back(std::move(layout));
        return added;
    }
    const std::vector<std::unique_ptr<ZLayout>>& GetLayouts() const { return layouts_; }
    // What the child's layouts read of it.
    struct Cell
    {
        int32_t column = 0, row = 0, columnSpan = 1, rowSpan = 1;  // grid layouts
        int32_t stretchX = 100, stretchY = 100;  // shares of the free length; 0 keeps the size
        int32_t extraSpace = 0;  // added after the child in side and line layouts
        bool countExcluded = false;  // does not make a strip exist
        ZLayout* layout = nullptr;  // the layout that holds the child
    };
    Cell& GetCell() { return cell_; }
    const Cell& GetCell() const { return cell_; }

    // Layout pass: minimum sizes bottom-up, then placement top-down.
    void ComputeMinimumSizes();
    void Relayout();
    // The larger of the minimum size set and the one the layout computed from the children.
    int32_t GetRequiredWidth() const;
    int32_t GetRequiredHeight() const;

    // ---- State ----
    // False (and no change) when the control may not be shown; true when the bit changed.
    bool SetVisible(bool visible);
    bool IsVisible() const { return visible_; }
    // Any thread: SetVisible at the next GUI tick.
    void ShowFromAnyThread(bool show);
    // Visible itself and every ancestor visible.
    bool IsShownInTree() const;
    void SetMayBeShown(bool may) { mayBeShown_ = may; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    void SetCollapsed(bool collapsed, int32_t collapsedWidth, int32_t collapsedHeight);
    bool IsCollapsed() const { return collapsed_; }
    void SetTitle(const ZString& title);
    const ZString& GetTitle() const { return title_; }
    void SetHelp(const ZString& help) { help_ = help; }
    const ZString& GetHelp() const { return help_; }
    // Bit 0 disabled, bit 1 pressed, bit 2 hovered, bit 3 focused.
    uint8_t GetStateBits() const;

    // ---- Painting ----
    // Any thread: collects the rectangle (own coordinates) for the next tick.
    void InvalidateRect(const ZRect& rect);
    virtual void Invalidate();
    bool AddWindowDirtyRect(const ZRect& rect);
    void AddWholeDirtyRect();
    // On a window: hands the collected area to the native window.
    void FlushInvalidation();
    // On a window: paints the collected area (or everything in whole-window mode) through the drawer, whose
    // pixels are the window's. Returns the painted area in window coordinates (inclusive).
    ZRect PerformPaintDispatch(ZDrawer& drawer);
    void TakePendingDirtyRects(const ZRect* extra);
    void PaintTree(ZDrawer& drawer, ZRect& painted);
    // Paints the control; clip is the part to paint, in own coordinates. Paint is const: it reads view state.
    virtual void Paint(ZDrawer& drawer, const ZRect& clip) const;
    // Whether a window has something to hand over at the next flush (tests).
    bool HasPendingFlush() const;

    // ---- Input ----
    // Nonzero when handled.
    virtual int32_t OnInputEvent(const ZInputEvent& event);
    // On a window: routes a window-coordinate event to the capture, hover and focus chains.
    int32_t RouteInputEvent(const ZInputEvent& event);
    // The deepest shown, enabled-for-hit control under the point (own coordinates); this when no child.
    ZControl* HitTest(int32_t x, int32_t y);
    bool CanReceiveFocus() const;
    void SetFocusable(bool focusable) { focusable_ = focusable; }
    void SetFocus();
    bool HasFocus() const;
    // Tab chain: focusable controls of the window in tree order.
    bool FocusNext(bool backwards);
    std::vector<ZControl*> BuildTabChain() const;
    ZControl* GetFocusControl() const { return focus_; }
    ZControl* GetHoverControl() const { return hover_; }
    ZControl* GetCaptureControl() const { return capture_; }
    void SetCapture(ZControl* control);
    // Releases mouse, hover, focus and pressed state of a window.
    void ResetInputState();
    // The cursor kind shown over the point (own coordinates); -1 lets the parent decide.
    virtual int32_t GetCursorAt(ZPoint point) const;
    // The control's key shortcut table (a window's own table serves its pre-filter), made on first use.
    ZKeyShortcuts& GetKeyShortcuts();
    bool HasKeyShortcuts() const { return shortcuts_ != nullptr; }

    // ---- Description loading ----
    // Reads the common attributes of a control element, then builds its child elements.
    virtual void LoadFromXML(const ZXMLNode& node);
    // The control type keyword's index ("window" 2 for an unknown name; "control" 4 by default).
    int32_t GetControlType() const { return controlType_; }
    bool IsTabStop() const { return tabStop_; }
    int32_t GetFontIndex() const { return font_; }
    uint32_t GetColorize() const { return colorize_; }
    bool UsesParentHelp() const { return useParentHelp_; }
    bool ClosesOnEscape() const { return closeOnEscape_; }

    // ---- Window state (ZWindowState.cpp) ----
    ZWindowStateOptions& GetWindowStateOptions() { return windowState_; }
    const ZWindowStateOptions& GetWindowStateOptions() const { return windowState_; }
    // Writes the state into node; true when a value or a sub-element was written.
    virtual bool StoreWindowState(ZXMLNode& node);
    // Reads the state from node and applies it.
    virtual void LoadWindowState(ZXMLNode& node);
    // Called on a sub-control for which a loaded state holds no element.
    virtual void StoreSubControlState();
    // "Window_{name}.winstate" in the user data folder.
    ZString GetWindowStateFileName() const;
    // Writes the state file: 0 on success, 1 on failure (nothing is reported).
    int32_t SaveControlState();
    // Applies the state file when it exists; a missing, damaged or foreign file changes nothing. True when applied.
    bool LoadWindowStateFile();
    // The state as the "state" child of a preset or settings node; loading never moves or resizes the window.
    void StoreStateToXML(ZXMLNode& node);
    void LoadStateFromXML(ZXMLNode& node);

protected:
    // The window's per-native-window hooks, called by the window system.
    friend class ZWindowSystem;
    friend class ZWindows;

private:
    void ForgetDescendant(ZControl* control);
    void CollectTabChain(std::vector<ZControl*>& chain) const;
    bool IsInSubtreeOf(const ZControl* ancestor) const;
    void PlaceTree();
    int32_t DeliverMouse(ZControl* target, const ZInputEvent& windowEvent);

    ZControl* parent_ = nullptr;
    std::vector<ZControl*> children_;
    ZString name_;
    ZWindows* root_ = nullptr;
    ZString title_;
    ZString help_;
    std::vector<std::unique_ptr<ZLayout>> layouts_;
    Cell cell_;

    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int32_t minWidth_ = 0, minHeight_ = 0, maxWidth_ = INT32_MAX, maxHeight_ = INT32_MAX;
    int32_t layoutMinWidth_ = 0, layoutMinHeight_ = 0;
    int32_t collapsedWidth_ = 0, collapsedHeight_ = 0;
    ZRect visibleRect_;
    ZPoint origin_;

    bool visible_ = true;
    bool mayBeShown_ = true;
    bool enabled_ = true;
    bool collapsed_ = false;
    bool focusable_ = false;
    bool isWindow_ = false;
    bool wholeWindowMode_ = false;
    int32_t controlType_ = 4;
    bool tabStop_ = true;
    int32_t font_ = 0;
    uint32_t colorize_ = 0x808080;
    bool useParentHelp_ = false;
    bool closeOnEscape_ = true;

    // Painting state, under the paint lock.
    ZRect pendingRect_;
    ZRect paintRect_;
    bool pendingFlag_ = false;
    bool paintFlag_ = false;
    // Window controls only: window coordinates, exclusive right and bottom.
    ZRect flushRect_;
    bool flushFlag_ = false;

    // Window controls only (GUI thread).
    bool open_ = false;
    uint64_t nativeId_ = 0;
    ZControl* focus_ = nullptr;
    ZControl* hover_ = nullptr;
    ZControl* capture_ = nullptr;
    ZControl* pressed_ = nullptr;

    std::unique_ptr<ZKeyShortcuts> shortcuts_;
    ZWindowStateOptions windowState_;
};
