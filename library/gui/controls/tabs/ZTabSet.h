#pragma once
// ZTabSet ("tabset"): a row of tabs of which one is selected. With fit all buttons the tabs share the whole width;
// otherwise each keeps its caption's width, the row shifts by a scroll offset and the repeating "Left" and
// "Right" buttons at the borders scroll it tab by tab, and a right click opens a menu of all tabs. A click or the
// Left and Right keys select a tab; the selection is kept in the stored state. GUI thread only.

#include "library/gui/runtime/ZControl.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZDrawer;
class ZPopupMenu;
class ZRepeaterButton;

// One tab: its caption and its natural width (0 until measured).
struct ZTabSetItem
{
    ZCaption caption;
    int32_t extent = 0;
};

class ZTabSet : public ZControl
{
public:
    ZTabSet(ZControl* parent, const ZString& name, bool fitAllButtons);
    ~ZTabSet() override;

    // The control's attributes, then "fitallbuttons" and a tab per "item" of "items" (an empty "items" is added
    // when the element has none).
    void LoadFromXML(const ZXMLNode& node) override;
    // Measures the tabs (their extents): the sum with fit all buttons, else the widest; 0 x 0 without tabs.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    // The other tabs in order, the selected one last (over its neighbours' overlap).
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    // The hand over a tab that is not selected.
    ZCursorKind GetCursorAt(ZPoint point) const override;
    // "selected": the clamped selected index.
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;
    void StoreHelp(ZXMLNode& node) const override;

    // One tab's caption into its rectangle, the drawer's state set to the paint state meanwhile.
    virtual void PaintTab(ZDrawer& drawer, int32_t position, const ZRect& rect, ZControlState state) const;
    // A menu of every tab at the pointer, shown without a loop of its own; a choice selects the tab and is
    // announced even when that tab was selected already.
    virtual void ShowContextMenu();
    ZPopupMenu* GetContextMenu() const { return contextMenu_.get(); }
    int32_t GetHotTab() const { return hot_; }

    ZTabSetItem& AddTab(const ZCaption& caption);
    int32_t GetTabCount() const { return int32_t(tabs_.size()); }
    ZTabSetItem& GetTab(int32_t position) { return *tabs_[size_t(position)]; }
    // Where the tabs lie: the client rectangle, narrowed to the room between the scroll buttons when the row
    // scrolls.
    ZRect GetTabArea() const;
    // The tab's rectangle as the row is laid out now (the tab area without tabs).
    ZRect GetTabRect(int32_t position) const;
    // The first tab whose rectangle holds the point (edges included); -1 when none does or the point lies
    // outside the tab area.
    int32_t GetTabAt(ZPoint point) const;
    // Shifts the row so that the tab is wholly visible, no space left after the last tab.
    void ScrollToTab(int32_t position);
    // Shown and enabled where there is something to scroll to.
    void UpdateScrollButtons();
    // Clamped to the tabs; the change event is queued when notify is set and the tab changed.
    void SelectTab(int32_t value, bool notify);
    // Brings the selected tab into view (each layout).
    void Actualise();

    int32_t GetSelected() const { return selected_; }
    // The selected index limited to the tabs (0 without tabs).
    int32_t GetClampedSelected() const;
    int32_t GetScrollOffset() const { return scrollOffset_; }
    bool FitsAllButtons() const { return fitAllButtons_; }
    ZRepeaterButton& GetLeftButton() const { return *left_; }
    ZRepeaterButton& GetRightButton() const { return *right_; }
    // The left and right space around a tab's caption and the overlap of neighbouring tabs (the style's).
    struct Spacing
    {
        int32_t left = 0, right = 0, overlap = 0;
    };
    Spacing GetSpacing() const;

private:
    class ActualiseLayout;
    ZRepeaterButton* MakeScrollButton(const char* name, int32_t icon, int32_t side);
    void OnScrollLeft(ZEvent32::PayloadType*);
    void OnScrollRight(ZEvent32::PayloadType*);
    void OnContextMenuChoice(ZEvent40::PayloadType* payload);
    void SetHot(int32_t hot);

    std::vector<std::unique_ptr<ZTabSetItem>> tabs_;
    int32_t selected_ = 0;
    int32_t scrollOffset_ = 0;
    int32_t hot_ = -1;
    int32_t actualiseDepth_ = 0;
    ZRepeaterButton* left_ = nullptr;
    ZRepeaterButton* right_ = nullptr;
    std::unique_ptr<ZPopupMenu> contextMenu_;
    bool fitAllButtons_ = true;
};

// Installs the builder of the element "tabset": a tab set with all buttons fitted, loaded from the element.
void RegisterTabSetElement();
