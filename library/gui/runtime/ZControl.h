#pragma once
// The root class of every control: the tree, geometry, visibility, invalidation and painting, input routing
// and focus, windows (ZControlWindow.cpp), sizes and window moving (ZControlMove.cpp), in-GUI drag and drop
// (ZControlDragDrop.cpp), collapse groups (ZControlCollapse.cpp). GUI thread only, except InvalidateRect and
// Invalidate, which any thread may call.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/runtime/ZControlKinds.h"
#include "library/gui/runtime/ZControlLook.h"
#include "library/gui/runtime/ZWindowState.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZCursorImage.h"
#include "library/gui/window/ZInputEvent.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZBitmap;
class ZButtonItem;
class ZControl;
class ZDrawer;
class ZKeyShortcuts;
class ZLayout;
class ZWindowPaintHook;
class ZWindows;
class ZWindowSystem;
class ZXMLNode;
struct ZNativeWindowOptions;

// The help window of a control (the editor shell's F1 window), installed once at start-up; none: F1 and the "Help"
// entries of the parameter menus open nothing.
using ZControlHelpHandler = void (*)(ZControl& control);
void SetControlHelpHandler(ZControlHelpHandler handler);
ZControlHelpHandler GetControlHelpHandler();

struct ZResizableAxes
{
    static constexpr uint8_t kHorizontal = 1;
    static constexpr uint8_t kVertical = 2;
    static constexpr uint8_t kBoth = 3;
};

// The fields only a window needs (GUI thread): ownership, opening, modal and activation state, window moving
// and sizing, and the controls its input goes to.
struct ZControlWindowRecord
{
    ZControl* owner = nullptr;
    std::vector<ZControl*> ownedWindows;
    int32_t modalResult = 0;
    bool modal = false, asyncModal = false, modalLoopRunning = false;
    bool shown = false, opening = false, embedded = false, centreOnOpen = false;
    bool maximized = false, popup = false;
    bool closesWhenDeactivated = false;
    bool active = false;
    bool activateOnAnyClick = false;
    bool reactsWithoutActivation = false;
    ZRect restoreRect;  // inclusive, screen pixels
    bool resizableX = false, resizableY = false, movableByDrag = false, fixedPosition = false;
    bool moving = false, windowDrag = false;
    int8_t resizeBorderWidth = 24;
    ZResizeBorders grabbedBorders = ZResizeBorders::None;
    ZPoint grabPoint;
    ZPoint grabDistance;
    ZRect draggedRect;  // screen pixels
    ZControl* focus = nullptr;
    ZControl* hover = nullptr;
    ZControl* capture = nullptr;
    ZControl* pressed = nullptr;
    std::unique_ptr<ZKeyShortcuts> shortcuts;
};

class ZControl : public ZWatchList
{
public:
    // A child of parent (null: a parentless root). The parent owns its children.
    ZControl(ZControl* parent, const ZString& name);
    ~ZControl() override;
    ZControl(const ZControl&) = delete;
    ZControl& operator=(const ZControl&) = delete;

    // ---- What a control author overrides ----
    // Paints the control. The drawer's origin is the control's top-left pixel and its clip is clip, the part to
    // paint (own coordinates); its style queries answer for this control and its state. Paint is const: it reads
    // view state.
    virtual void Paint(ZDrawer& drawer, const ZRect& clip) const;
    // An input event in own coordinates; true when handled. The base takes the activation changes.
    virtual bool OnInputEvent(const ZInputEvent& event);
    // The cursor kind shown over the point (own coordinates); None lets the parent decide.
    virtual ZCursorKind GetCursorAt(ZPoint point) const;
    // Reads the common attributes of a control element, then builds its child elements; an override reads its
    // own attributes and calls the base.
    virtual void LoadFromXML(const ZXMLNode& node);
    // Called on the control whose SetCollapsed ran (not on the other group members).
    virtual void OnCollapseChanged() {}
    // The control's size changed: a window's through UpdateWindowBounds, a child's through the layout placing it.
    virtual void OnSizeChanged() {}
    // In-GUI drag and drop of a text: whether the control would take the text at the point (own coordinates),
    // taking the dropped text (the base asks the parent for both), and the source told that its drag ended
    // (target null or the control that cancelled it).
    virtual bool OnDragOver(ZControl* source, const ZString& text, ZPoint point);
    virtual bool AcceptDrop(ZControl* source, const ZString& text, ZPoint point);
    virtual void OnDragFinished(ZControl* target, const ZString& text, ZPoint point, bool accepted);
    // Files dropped on the control from another application (absolute paths), once it takes dropped files
    // (AcceptDroppedFiles): whether it took them. The base hands them to the parent; false at the top.
    virtual bool AcceptFiles(const std::vector<ZString>& paths);
    // Window state (ZWindowState.cpp): writes the state into node (true when a value or a sub-element was
    // written), reads it from node and applies it, and is told on a sub-control for which a loaded state holds
    // no element.
    virtual bool StoreWindowState(ZXMLNode& node);
    virtual void LoadWindowState(ZXMLNode& node);
    virtual void StoreSubControlState();
    // Whether the window may close now (Escape); the base agrees.
    virtual bool QueryClose() { return true; }
    // Called on a window that paints without a style when a window is made over it (menus, boxes, dialogs): a
    // window that owns a style for such windows gives it (a style set on the new one later replaces it); without
    // one the new window's system paints it blank. The base gives none.
    virtual void StyleOwnedWindow(ZControl& /*window*/) {}
    // Hides the window (and its owned windows) and releases the mouse.
    virtual void OnClose();
    // The size the content asks for (device pixels, inside the element's borders); the base asks for 0 x 0.
    // The layout pass takes it, with the style's borders around it, as a floor of the control's minimum size.
    virtual void GetPreferredSize(int32_t& widthPx, int32_t& heightPx);
    // For a control a description marks plastic: the client width it needs for a client height (forHeight), or the
    // client height for a width. A class that can be plastic overrides it; the base throws ZException.
    virtual int32_t GetPlasticSize(bool forHeight, int32_t extentPx);
    // While the user resizes the window with the mouse: the size to take for the proposed one (already within
    // the window's minimum and maximum). The base takes it as it is.
    virtual ZPoint ConstrainWindowSize(ZPoint size);
    // The axes along which the content can use more room than its minimum (ZResizableAxes bits: 1 horizontal,
    // 2 vertical); the base answers the bitwise or of its visible children's.
    virtual uint8_t GetResizableAxes() const;
    // The base width of the strips along a resizable window's edges in which a press starts a resize.
    virtual int32_t GetResizingBorderSize() const { return WindowRecord().resizeBorderWidth; }
    // The paint state bits (enabled in the tree, focused, hovered, pressed); a switch adds its own.
    virtual ZControlState GetStateBits() const;
    // The change event {dispatcher, control, 0}: ExecuteOnChange runs it at once, QueueChange at the next tick.
    virtual void ExecuteOnChange();
    // The control's page of the help window: its help text as "info"; controls add "controlname" and their
    // "controlitem" lines.
    virtual void StoreHelp(ZXMLNode& node) const;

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
    // The control's place among its siblings when they are sorted: ascending, equal values keeping their order.
    void SetOrderValue(int8_t order) { orderValue_ = order; }
    int8_t GetOrderValue() const { return orderValue_; }
    // Sorts the children by their order values (stable); painting and hit tests follow the new order.
    void SortChildrenByOrder();
    // Moves the control under another parent (null: none, the caller owns it then); the old window forgets its
    // links into the control's subtree.
    void SetParent(ZControl* parent);

    // ---- Windows ----
    bool IsWindowControl() const { return isWindow_; }
    void SetWindowControl(bool window) { isWindow_ = window; }
    bool IsOpen() const { return open_; }
    bool HasNativeWindow() const { return nativeId_ != 0; }
    uint64_t GetNativeId() const { return nativeId_; }
    // Whole-window repaint: every visible control paints at each pass and invalidation only raises a flag.
    // Windows start in partial repaint, collecting rectangles: a software window's back buffer keeps the last
    // frame, and a GL window without a framebuffer that keeps it is painted whole at each frame begin.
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
    // What the control's own layouts left of the client rectangle when they last arranged their children (the
    // client rectangle before that): where a control paints its own content beside bars it lays out.
    ZRect GetLayoutFreeRect() const { return layoutArranged_ ? layoutFree_ : GetClientRect(); }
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
        int32_t columnSpan = 1, rowSpan = 1;  // grid layouts
        int32_t stretchX = 100, stretchY = 100;  // shares of the free length; 0 keeps the size
        int32_t extraSpace = 0;  // added after the child in side and line layouts
        int32_t borderX = 0, borderY = 0;  // kept free on each side of the child ("layoutborderx", "layoutbordery")
        // Where a child sits in its cell along an axis without weight: bit 0 left, 1 right, 2 top, 3 bottom
        // (neither of a pair: centred); kFillCell fills the cell whatever the weights.
        static constexpr uint8_t kFillCell = 16;
        uint8_t placement = 1;
        bool countExcluded = false;  // does not make a strip exist
        ZLayout* layout = nullptr;  // the layout that holds the child
    };
    Cell& GetCell() { return cell_; }
    const Cell& GetCell() const { return cell_; }

    // Layout pass: minimum sizes bottom-up, then placement top-down.
    void ComputeMinimumSizes();
    void Relayout();
    // The larger of the minimum size set and the one the layout computed from the children, at most the
    // maximal size.
    int32_t GetRequiredWidth() const;
    int32_t GetRequiredHeight() const;

    // ---- State ----
    // False (and no change) when the control may not be shown; true when the bit changed.
    bool SetVisible(bool visible);
    bool IsVisible() const { return visible_; }
    // Tells the control and its visible children that they are no longer shown (a Hidden input event).
    void NotifyHidden();
    // Any thread: SetVisible at the next GUI tick.
    void ShowFromAnyThread(bool show);
    // Visible itself and every ancestor visible.
    bool IsShownInTree() const;
    void SetMayBeShown(bool may) { mayBeShown_ = may; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    // Whether the children show enabled as far as this control goes (its own enabled flag aside); off, they paint
    // disabled while this control keeps its state. Repaints.
    void SetSubControlsEnabled(bool enabled);
    bool AreSubControlsEnabled() const { return subControlsEnabled_; }
    // The collapsed size, then SetCollapsed.
    void SetCollapsed(bool collapsed, int32_t collapsedWidth, int32_t collapsedHeight);
    bool IsCollapsed() const { return collapsed_; }
    void SetCollapsedSize(int32_t widthPx, int32_t heightPx);
    // Collapses or expands the control and every member of its collapse group, then lays the window out again.
    // A window that grew when the control expanded shrinks by as much when it collapses.
    void SetCollapsed(bool collapsed);
    void ToggleCollapsed() { SetCollapsed(!collapsed_); }
    // Joins other's collapse group: both take other's state now and share every later change.
    void ShareCollapseStateWith(ZControl& other);
    void LeaveCollapseGroup();
    void SetTitle(const ZString& title);
    const ZString& GetTitle() const { return title_; }
    void SetHelp(const ZString& help) { help_ = help; }
    const ZString& GetHelp() const { return help_; }
    // What the styles choose a look by.
    ZControlType GetControlType() const { return controlType_; }
    void SetControlType(ZControlType type) { controlType_ = type; }
    // What the style reads of the control's caption, borders, upper case, inversion and shadow.
    ZControlLook& GetLook() { return look_; }
    const ZControlLook& GetLook() const { return look_; }
    // The control whose enabled and visible bits follow this one's (a row's label); null for none. Either
    // control may be deleted first.
    void SetLinkedControl(ZControl* linked);
    ZControl* GetLinkedControl() const { return linked_; }

    // ---- Header button items ----
    // Appends an item (owned by the control from here) that the style draws as a button in the control's caption;
    // the item's owner becomes the control, and an item without a colour of its own (alpha 0) takes the control's.
    ZButtonItem& AttachBinding(std::unique_ptr<ZButtonItem> item);
    // In the order they were attached.
    const std::vector<std::unique_ptr<ZButtonItem>>& GetButtonItems() const { return buttonItems_; }

    // ---- Labelled rows (ZControlRows.cpp) ----
    // One row of a two-column grid (made as the last layout when the control has none): a label named after
    // the control with "Label" appended, taking no extra room, and the control, taking the extra width. The
    // label follows the control's enabled and visible bits. Returns the label (owned by this control).
    ZControl* AddLabelledRow(const ZString& caption, ZControl& control);

    // ---- Windows (ZControlWindow.cpp) ----
    // Turns the control into a window owned by owner's window (null: none) and creates its native window, hidden
    // until shown. A position with a coordinate above 0 replaces the control's own, with the size when the
    // width is at least 2. Sizes are raised to 16 and to the root's size step.
    void MakeWindow(ZControl* owner, const ZString& title, ZPoint position, int32_t widthPx, int32_t heightPx,
                    const ZNativeWindowOptions& options);
    // The plug-in editor's way: a window of the control's own title, position and size; false when it already
    // has a native window.
    bool OpenAsNativeWindow(const ZNativeWindowOptions& options);
    ZControl* GetOwnerWindow() const { return WindowRecord().owner; }
    const std::vector<ZControl*>& GetOwnedWindows() const { return WindowRecord().ownedWindows; }
    void SetOwnerWindow(ZControl* owner);
    // The opening pass: the layout, centring on the monitor once, the rectangle handed to the native window.
    void Open();
    // Opens when needed, focuses the first focusable control, shows the native window and the owned windows
    // that were shown with it.
    void Show();
    // Hides the owned windows, then the window (which then takes no input for 100 ms).
    void HideWindowTree();
    // Closes the owned windows first; a modal window ends its run with result 2.
    void CloseWindow();
    // Ends the modal run (or hides an asynchronous modal window) with the result.
    void EndModal(int32_t result);
    // Shows the window modally and serves a nested loop until it ends; 2 without a native window. Runs nest.
    virtual int32_t ExecuteModal();
    // Shows the window as modal and returns at once; it ends through its own close.
    virtual void ShowModalAsync();
    bool IsModal() const { return WindowRecord().modal; }
    bool IsModalLoopRunning() const { return WindowRecord().modalLoopRunning; }
    int32_t GetModalResult() const { return WindowRecord().modalResult; }
    // Set by Show, cleared by HideWindowTree: owned windows come back with their owner.
    bool IsShownBitSet() const { return WindowRecord().shown; }
    // The native window exists and is visible.
    bool IsWindowShown() const;
    // Hands position and size to the native window, fitted to the monitor's work area and the size step.
    void UpdateWindowBounds();
    // Paints the window now.
    void RepaintNow();
    // Title-bar buttons. A maximised window fills the work area of its monitor (our windows draw their own
    // caption, so no window manager is asked); Restore gives back the rectangle it had.
    void CloseByButton();
    void ToggleMaximize();
    void Maximize();
    void Restore();
    void Minimize();
    bool IsMaximized() const { return WindowRecord().maximized; }
    // Draws the whole window into the bitmap (its size), in the root's hover mode.
    void TakeWindowScreenshot(ZBitmap& bitmap);
    // After a change of the display scale: the size follows the ratio and the window is laid out again.
    void ApplyScaleChange(double oldScale, double newScale);
    // Destroys the native window and leaves the window lists.
    void UnregisterWindow();
    // Moves the native window to the position, inside the work area of the monitor there; the point used.
    ZPoint ClampToWorkArea(ZPoint position);
    // Places this window centred under (below) or over the anchor, inside the work area.
    void PlacePopupNear(const ZControl& anchor, bool below);
    // Whether the window takes input while modal windows are open.
    bool IsInputAllowed() const;
    // The modal window that holds the input instead of this one (null when this one may take it).
    ZControl* FindBlockingModalWindow() const;
    // The first modal, shown window among the owned windows (depth first).
    ZControl* FindOpenModalWindow() const;
    // False when a window up the modal owner chain is embedded in a host's window.
    bool IsTopmostModalChain() const;
    // ---- Activation ----
    // Activates the window, or natively the modal window that holds the input instead: the owner's window and
    // its popups are told they lost the activation, the native window takes the focus, the control gets
    // WindowActivated and the window its active bit. A popup takes no activation of its own: the window it
    // belongs to is activated, and the popup shares the activation with it. Only for windows with a native window.
    void ActivateWindow();
    bool IsActiveWindow() const { return WindowRecord().active; }
    // An override-redirect popup (menus, popup windows).
    bool IsPopupWindow() const { return WindowRecord().popup; }
    // The window whose activation this control's window shares: the first owner up the chain that is no popup
    // (the topmost popup when all are).
    ZControl* GetActivationWindow() const;
    // The window that takes the activation instead of this one's window while a modal window holds the input
    // (the window a modal popup belongs to); null when this one may take it.
    ZControl* FindBlockingActivationWindow() const;
    // Tells the window (and with popups, its shown popups and theirs) that it gained or lost the activation;
    // related is the window that takes it, when one of ours.
    void RouteActivation(bool activated, ZControl* related, bool withPopups);
    // Shows the cursor of the control under the pointer (the arrow while the window is inactive).
    void UpdateMouseOver();
    // An inactive window is activated by any mouse button event, not only by presses.
    void SetActivatesOnAnyClick(bool activates) { MakeWindowRecord().activateOnAnyClick = activates; }
    bool ActivatesOnAnyClick() const { return WindowRecord().activateOnAnyClick; }
    // Over this control an inactive window takes the mouse without being activated.
    void SetTakesMouseWhenInactive(bool takes) { mouseWhenInactive_ = takes; }
    bool TakesMouseWhenInactive() const { return mouseWhenInactive_; }
    // The window shows its cursors while inactive when plug-in keyboard input is off.
    void SetReactsWithoutActivation(bool reacts) { MakeWindowRecord().reactsWithoutActivation = reacts; }
    bool ReactsWithoutActivation() const { return WindowRecord().reactsWithoutActivation; }
    // Focus changes repaint the control (the default).
    void SetRepaintsOnFocus(bool repaints) { repaintsOnFocus_ = repaints; }
    void SetCentreOnOpen(bool centre) { MakeWindowRecord().centreOnOpen = centre; }
    // A modal window that ends its run with result 2 when it loses the activation, or when the user clicks
    // another of our windows while it holds the input (a menu).
    void SetClosesWhenDeactivated(bool closes) { MakeWindowRecord().closesWhenDeactivated = closes; }
    bool ClosesWhenDeactivated() const { return WindowRecord().closesWhenDeactivated; }
    bool IsEmbedded() const { return WindowRecord().embedded; }

    // ---- Sizes and window moving (ZControlMove.cpp) ----
    // Sets the size; a window reopens and keeps within the monitor's work area.
    void SetSize(int32_t widthPx, int32_t heightPx);
    // The size a user or a placement asks for, never below the minimum; a width or height below 1 restores it.
    void SetClientSize(int32_t widthPx, int32_t heightPx);
    void SetFixedSize(int32_t widthPx, int32_t heightPx);
    void SetResizable(bool horizontally, bool vertically);
    bool IsResizableHorizontally() const { return WindowRecord().resizableX; }
    bool IsResizableVertically() const { return WindowRecord().resizableY; }
    // both: resizable in both directions, else in either; never while collapsed.
    bool IsResizable(bool both) const;
    void SetMovableByDrag(bool movable) { MakeWindowRecord().movableByDrag = movable; }
    void SetFixedPosition(bool fixed) { MakeWindowRecord().fixedPosition = fixed; }
    // A signed byte, as the layout key "ResizingBorderSize" gives it; 0 (popup windows) resizes from no edge.
    void SetResizeBorderWidth(int32_t widthPx)
    {
        MakeWindowRecord().resizeBorderWidth = int8_t(std::clamp(widthPx, -128, 127));
    }
    // The borders of a window under the point; None over a child.
    ZResizeBorders HitTestResizeBorder(int32_t x, int32_t y);
    // Starts a mouse drag that moves (borders None) or resizes the window.
    virtual void BeginWindowMove(ZPoint grab, ZResizeBorders borders);
    // Starts moving the window by a grab point inside it.
    void BeginMoveDrag(ZPoint grab);
    // The rectangle (screen pixels) the drag gives for the mouse point (window coordinates).
    void MoveBy(ZPoint point);
    ZRect GetDraggedRect() const { return WindowRecord().draggedRect; }
    bool IsWindowDragActive() const { return WindowRecord().windowDrag; }
    bool IsMoving() const { return WindowRecord().moving; }
    ZResizeBorders GetGrabbedBorders() const { return WindowRecord().grabbedBorders; }
    // A left button down no child took: a border starts a resize, elsewhere a movable window starts moving.
    virtual bool HandleWindowMouseDown(const ZInputEvent& event);
    // A mouse move and the release while a window drag runs; true when they belonged to it.
    bool DragWindow(const ZInputEvent& event);
    bool EndWindowDrag(const ZInputEvent& event);

    // ---- In-GUI drag and drop of a text (ZControlDragDrop.cpp) ----
    // Starts a drag from this control: the following mouse events go to the control under the mouse.
    void StartDragDrop(const ZString& text);

    // ---- Files dropped from other applications (ZControlDragDrop.cpp) ----
    // The control takes dropped files: it and its ancestors up to its window are marked, and the window becomes a
    // drop target of other applications (at once when it is open, else when it opens).
    void AcceptDroppedFiles();
    bool TakesDroppedFiles() const { return takesFiles_; }
    // On a window: files dropped at the point (window coordinates) go to the first control that takes files, from
    // the enabled control under the point up (its AcceptFiles). False when none took them, or when a modal window
    // keeps input from this one.
    bool DeliverDroppedFiles(const std::vector<ZString>& paths, ZPoint point);
    // Whether the control and all its ancestors are enabled.
    bool IsEnabledInTree() const;

    // ---- Change notification ----
    ZEvent24& GetChangeEvent() { return changeEvent_; }
    void QueueChange();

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
    // Paints each control through the window's paint hook, in the control's own coordinates.
    void PaintTree(ZDrawer& drawer, ZRect& painted);
    // The window's paint hook (on a window: its own once it has a native window, else the standard one).
    ZWindowPaintHook& GetPaintHook() const;
    void SetPaintHook(std::unique_ptr<ZWindowPaintHook> hook);
    // Whether a window has something to hand over at the next flush (tests).
    bool HasPendingFlush() const;

    // ---- Input ----
    // On a window: routes a window-coordinate event to the capture, hover and focus chains.
    bool RouteInputEvent(const ZInputEvent& event);
    // The deepest shown, enabled-for-hit control under the point (own coordinates); this when no child. A
    // pointer-passive control is passed through to its parent (its children still take the pointer).
    ZControl* HitTest(int32_t x, int32_t y);
    // The control under the point (own coordinates) among the siblings beneath this one, hit-tested into its
    // children; null when none lies there (a switch whose transparent corner lets a press through).
    ZControl* FindSiblingAt(ZPoint point);
    // Hands a mouse event (own coordinates) to another control of the same window as if it had landed there: a
    // press moves the window's pressed control and capture to it, so that its release follows. Returns whether
    // the target (or one of its parents) took it.
    bool SendMouseEventTo(ZControl& target, const ZInputEvent& event);
    // A control the mouse passes through: hit tests skip it (and its children), so that its events reach the
    // control beneath (a picture over a panel).
    void SetMouseTransparent(bool transparent) { mouseTransparent_ = transparent; }
    bool IsMouseTransparent() const { return mouseTransparent_; }
    // A control whose own area passes the mouse to its parent (its children still take it).
    void SetPointerPassive(bool passive) { pointerPassive_ = passive; }
    bool IsPointerPassive() const { return pointerPassive_; }
    bool CanReceiveFocus() const;
    void SetFocusable(bool focusable) { focusable_ = focusable; }
    void SetFocus();
    bool HasFocus() const;
    // Tab chain: focusable controls of the window in tree order.
    bool FocusNext(bool backwards);
    std::vector<ZControl*> BuildTabChain() const;
    ZControl* GetFocusControl() const { return WindowRecord().focus; }
    ZControl* GetHoverControl() const { return WindowRecord().hover; }
    ZControl* GetCaptureControl() const { return WindowRecord().capture; }
    void SetCapture(ZControl* control);
    // Releases mouse, hover, focus and pressed state of a window.
    void ResetInputState();
    // The control's key shortcut table (a window's own table serves its pre-filter), made on first use.
    ZKeyShortcuts& GetKeyShortcuts();
    bool HasKeyShortcuts() const { return WindowRecord().shortcuts != nullptr; }

    // ---- Description loading ----
    // GetControlType: the control type keyword's (Window for an unknown name; Control by default).
    bool IsTabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
    void SetUsesParentHelp(bool uses) { useParentHelp_ = uses; }
    ZFontSlot GetFontIndex() const { return font_; }
    void SetFontIndex(ZFontSlot slot) { font_ = slot; }
    uint32_t GetColorize() const { return colorize_; }
    bool UsesParentHelp() const { return useParentHelp_; }
    // In an ancestor's help the control stands for its sub-controls' entries; its own help is not listed.
    void SetHelpRoot(bool root) { helpRoot_ = root; }
    bool IsHelpRoot() const { return helpRoot_; }
    // The control's help lists its sub-controls (default on); it is listed in its parent's help (default on).
    void SetShowsSubControlHelp(bool shows) { showSubControlHelp_ = shows; }
    bool ShowsSubControlHelp() const { return showSubControlHelp_; }
    void SetListedInParentHelp(bool listed) { listedInParentHelp_ = listed; }
    bool IsListedInParentHelp() const { return listedInParentHelp_; }
    // A window whose F1 (any modifiers) or Ctrl+H opens the help of the control under the mouse (the window itself
    // when none is), through the installed help handler.
    void SetWindowF1Help(bool on) { windowF1Help_ = on; }
    bool HasWindowF1Help() const { return windowF1Help_; }
    bool ClosesOnEscape() const { return closeOnEscape_; }
    void SetClosesOnEscape(bool closes) { closeOnEscape_ = closes; }

    // ---- Window state (ZWindowState.cpp) ----
    ZWindowStateOptions& GetWindowStateOptions() { return windowState_; }
    const ZWindowStateOptions& GetWindowStateOptions() const { return windowState_; }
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
    friend class ZWindows;
    friend class ZControlDetacher;
    friend class ZWindowPaintHook;

private:
    void ForgetDescendant(ZControl* control);
    void HideWindowTreeFrom(bool direct);
    void Refresh();
    void MoveFocusPast(ZControl* leaving);
    void ApplyCollapse(bool collapsed);
    void FinishDragDrop(const ZInputEvent& windowEvent);
    void CancelDragDrop(ZControl* by);
    void ApplyDraggedRect();
    ZWindowSystem* GetSystem() const;
    void CollectTabChain(std::vector<ZControl*>& chain) const;
    bool IsInSubtreeOf(const ZControl* ancestor) const;
    void PlaceTree();
    bool DeliverMouse(ZControl* target, const ZInputEvent& windowEvent);
    // The steps of RouteInputEvent on a window: the mouse through window drags, hover, drag and drop, press and
    // release; keys through the pre-filter, the focus chain and what no control claimed (Tab, Escape).
    bool RouteMouseEvent(const ZInputEvent& event);
    void MoveHover(ZControl* target, const ZInputEvent& event);
    void PressOn(ZControl* target);
    void ReleaseAfterLastButton();
    bool RouteKeyEvent(const ZInputEvent& event);
    // dragging: a drag was running when the key came.
    bool HandleUnclaimedKey(const ZInputEvent& event, ZControl& target, bool dragging);
    // Focus and activation events: the control's own state first, then its handler.
    bool DispatchStateEvent(const ZInputEvent& event);
    void EndWindowHover();
    bool ContainsOpenWindow(const ZControl* window) const;
    // On a window being activated: every other window gives up the mouse capture.
    void ReleaseOtherCaptures();

    ZControl* parent_ = nullptr;
    std::vector<ZControl*> children_;
    int8_t orderValue_ = 0;
    ZString name_;
    ZWindows* root_ = nullptr;
    ZString title_;
    ZString help_;
    std::vector<std::unique_ptr<ZLayout>> layouts_;
    Cell cell_;

    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int32_t minWidth_ = 0, minHeight_ = 0, maxWidth_ = INT32_MAX, maxHeight_ = INT32_MAX;
    int32_t layoutMinWidth_ = 0, layoutMinHeight_ = 0;
    ZRect layoutFree_{};
    bool layoutArranged_ = false;
    int32_t collapsedWidth_ = 0, collapsedHeight_ = 0;
    ZRect visibleRect_;
    ZPoint origin_;

    bool visible_ = true;
    bool mayBeShown_ = true;
    bool enabled_ = true;
    bool subControlsEnabled_ = true;
    bool collapsed_ = false;
    bool focusable_ = false;
    bool mouseTransparent_ = false;
    bool takesFiles_ = false;
    bool isWindow_ = false;
    bool wholeWindowMode_ = false;
    ZControlType controlType_ = ZControlType::Control;
    ZControlLook look_;
    bool tabStop_ = true;
    ZFontSlot font_ = ZFontSlot::Normal;
    uint32_t colorize_ = 0x808080;
    bool useParentHelp_ = false;
    bool helpRoot_ = false;
    bool showSubControlHelp_ = true;
    bool listedInParentHelp_ = true;
    bool windowF1Help_ = false;
    bool closeOnEscape_ = true;

    // Collapse group: every member's collapsed bit follows the group. The reduced bits: the window grew when
    // the control expanded, so it shrinks when the control collapses.
    std::shared_ptr<std::vector<ZControl*>> collapseGroup_;
    bool windowWidthReduced_ = false, windowHeightReduced_ = false;

    // A control moved out into a window of its own: its former parent still owns it.
    ZControl* formerParent_ = nullptr;
    class ZControlDetacher* detacher_ = nullptr;
    std::vector<ZControl*> detachedChildren_;

    std::atomic<int32_t> boundsGuard_{0};
    bool mouseWhenInactive_ = false;
    bool repaintsOnFocus_ = true;
    std::vector<std::unique_ptr<ZButtonItem>> buttonItems_;

    // Painting state, under the paint lock.
    ZRect pendingRect_;
    ZRect paintRect_;
    bool pendingFlag_ = false;
    bool paintFlag_ = false;
    // Window controls only: window coordinates.
    ZRect flushRect_;
    bool flushFlag_ = false;
    std::unique_ptr<ZWindowPaintHook> paintHook_;

    // Window controls only (GUI thread).
    std::atomic<bool> open_{false};  // read by invalidations from any thread
    uint64_t nativeId_ = 0;
    ZWindowStateOptions windowState_;
    ZControl* linked_ = nullptr;  // follows this control
    ZControl* linkedBy_ = nullptr;  // the control this one follows
    bool pointerPassive_ = false;
    // What only a window needs (GUI thread), made on the first write: a control without one reads the defaults,
    // so most controls carry a pointer instead of the fields. What other threads read (open, native id, flush
    // state, paint hook) stays on the control.
    const ZControlWindowRecord& WindowRecord() const { return window_ != nullptr ? *window_ : NoWindowRecord(); }
    ZControlWindowRecord& MakeWindowRecord();
    static const ZControlWindowRecord& NoWindowRecord();
    std::unique_ptr<ZControlWindowRecord> window_;

    // Declared last: destroyed first, so no listener hears a control half gone.
    ZEvent24 changeEvent_;
};
