#pragma once
// ZMenuBar: a horizontal bar of menu titles (the "menubar" element). A title opens its popup menu below itself, or
// fires at once when it has none. Once a menu is open, pointing at another title or pressing Left or Right (in
// the bar, or in the open menu, which hands them on) switches to that title's menu; Enter opens the highlighted
// title's menu, Escape in the menu closes it and leaves the title highlighted. A chosen command is reported by the
// bar's item-chosen event. The style paints each title's box ("menubar" items) under its caption. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZPopupMenu;
class ZStyle;

class ZMenuBarItem : public ZWatchList
{
public:
    // The item's caption (the caller's handle keeps its reference), its menu (null: the title fires directly),
    // whether the item deletes the menu, whether it is enabled.
    ZMenuBarItem(const ZCaption& caption, ZPopupMenu* popup, bool ownsPopup, bool enabled);
    ~ZMenuBarItem() override;

    ZCaption& GetCaption() { return caption_; }
    const ZCaption& GetCaption() const { return caption_; }
    // Null once the menu was destroyed elsewhere: the title then fires directly.
    ZPopupMenu* GetPopup() const { return popup_; }
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // The caption's size as the bar measured it.
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    // {dispatcher, item, 0}: queued when the title without a menu is clicked.
    ZEvent24& GetClickedEvent() { return clickedEvent_; }

private:
    friend class ZMenuBar;
    void OnPopupDestroyed(ZEvent24::PayloadType*) { popup_ = nullptr; }

    ZCaption caption_;
    ZPopupMenu* popup_ = nullptr;
    bool ownsPopup_ = false;
    bool enabled_ = true;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // Declared last: destroyed first.
    ZEvent24 clickedEvent_;
};

class ZMenuBar : public ZControl
{
public:
    ZMenuBar(ZControl* parent, const ZString& name);
    ~ZMenuBar() override;

    // The control's attributes, then one title per "item" child (its caption's attributes, "enabled"), with a
    // menu of the child's own "item" children when it has any.
    void LoadFromXML(const ZXMLNode& node) override;
    // (0, 0) without titles; else the titles side by side, overlapping by the style's metric, and the tallest.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint point) const override;

    ZMenuBarItem& AddItem(std::unique_ptr<ZMenuBarItem> item);
    int32_t GetItemCount() const { return int32_t(items_.size()); }
    ZMenuBarItem* GetItem(int32_t index) const;
    int32_t GetHighlighted() const { return highlighted_; }
    bool IsMenuActive() const { return menuActive_; }
    // The open title's menu (null: none).
    ZPopupMenu* GetOpenPopup() const;

    // Each title's caption measured (for the height it has when it wraps).
    void MeasureItems(int32_t heightPx);
    // The title at the point (own coordinates); -1 outside the titles. In an overlap the left title wins.
    int32_t HitTest(int32_t x, int32_t y) const;
    // The title's box: from its left edge to its right one, the bar's full height.
    ZRect GetItemBox(int32_t index) const;
    // Highlights the title (-1: none): the open menu closes when the title changes or no menu is active, and the
    // title's menu opens while a menu is active.
    void SetHighlight(int32_t index);
    void OpenItemMenu(int32_t index);

    // {dispatcher, bar, 0, popup menu or null, chosen menu item or title}: queued for each command chosen.
    ZEvent40& GetItemChosenEvent() { return itemChosenEvent_; }

protected:
    // Paints the title's caption into its caption rectangle in the state.
    virtual void PaintItem(ZDrawer& drawer, int32_t index, const ZRect& captionRect, ZControlState state) const;

private:
    ZStyle* FindStyle() const;
    ZRect GetInnerRect() const;
    int32_t GetLeft(int32_t index) const;
    void CloseOpenPopup();
    void EnsureMeasured() const;

    std::vector<std::unique_ptr<ZMenuBarItem>> items_;
    int32_t highlighted_ = -1;
    bool menuActive_ = false;
    bool popupOpen_ = false;
    bool forwardingToPopup_ = false;
    mutable int32_t measuredHeight_ = -1;
    // Declared last: destroyed first.
    ZEvent40 itemChosenEvent_;
};
