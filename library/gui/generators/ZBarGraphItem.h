#pragma once
// ZBarGraphItem: the bar editing that the harmonic bars and the step sequence share: one bar per entry of an
// owner's array in an editing graph, from a default value to the entry's value. A left drag draws the values
// along its stroke (with Ctrl, finely on the first bar it meets, 0.001 of the range a pixel); a right press or
// drag with Ctrl alone resets the bars it meets, any other right press opens the menu "Default value" (and "Help"
// when the graph has a help text); the GUI-wide swap of modified clicks exchanges the two. Values snap to a number
// of levels when asked. Subclasses say where the values live and paint them. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

#include <cstdint>
#include <memory>

class ZPopupMenu;

class ZBarGraphItem : public ZGraphEditorItem
{
public:
    // The item's own flag bits: bars along X and values along Y (clear: the axes swapped), and bars drawn in one
    // colour.
    static constexpr uint8_t kVerticalBars = 0x10;
    static constexpr uint8_t kPlainColor = 0x20;
    static constexpr double kFineStep = 0.001;

    ZBarGraphItem();
    ~ZBarGraphItem() override;

    virtual int32_t GetBarCount() const = 0;
    virtual double GetBarValue(int32_t index) const = 0;

    bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event) override;
    ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers) override;

    // The bar back to the default value, announced.
    void ResetBar(ZGraphEditorControl& editor, int32_t index);
    // The right button's menu of the last press that opened one (null before); its entries' values are 1 "Default
    // value" and 2 "Help".
    ZPopupMenu* GetMenu() const { return menu_.get(); }
    // Deletes the menu; an owner whose item outlives the GUI root calls it first.
    void CloseMenu();
    // Payload {item, bar index}, at once, for every bar an edit wrote.
    ZEvent32& GetChangeEvent() { return changeEvent_; }

    // The bar under a point of the editor (-1: none) and the value the point stands for (snapped to the levels).
    int32_t BarAt(const ZGraphEditorControl& editor, ZPoint point) const;
    double ValueAt(const ZGraphEditorControl& editor, ZPoint point) const;
    // The value on the nearest of the levels (ties to even); the value itself with fewer than 2 levels.
    double Snap(double value) const;
    // The bar's rectangle (inclusive) from the default value to value.
    ZRect BarRect(const ZGraphEditorControl& editor, int32_t index, double value) const;
    // The fraction of the value axis a value takes (0 at the minimum).
    double Fraction(double value) const;

    double Minimum = 0.0;
    double Maximum = 1.0;
    double Default = 0.0;
    // 1: continuous; above 1 drawn values snap to that many levels.
    int32_t Levels = 1;

protected:
    bool Vertical() const { return (GetFlags() & kVerticalBars) != 0; }
    bool Dragging() const { return leftDrag_ || rightDrag_; }
    // Writes the value (already within the range) of an existing bar.
    virtual void StoreBarValue(int32_t index, double value) = 0;

private:
    void SetBar(ZGraphEditorControl& editor, int32_t index, double value);
    // Every bar between the two points takes the value of the stroke over it (or is reset by a right drag).
    void DrawStroke(ZGraphEditorControl& editor, ZPoint from, ZPoint to);
    // A right press or drag over a bar: a reset at once, or the menu.
    void RightButton(ZGraphEditorControl& editor, ZPoint at, uint32_t keys);
    void OpenMenu(ZGraphEditorControl& editor, int32_t bar);

    // Hears the menu's choice (the item itself is no watch list).
    struct MenuListener : ZWatchList
    {
        explicit MenuListener(ZBarGraphItem& item) : owner(item) {}
        ~MenuListener() override { NotifyDestroyed(); }
        void OnChoice(ZEvent40::PayloadType* payload);
        ZBarGraphItem& owner;
    };

    bool leftDrag_ = false;
    bool rightDrag_ = false;
    int32_t lockedBar_ = -1;
    ZPoint last_;
    ZEvent32 changeEvent_;
    std::unique_ptr<ZPopupMenu> menu_;
    ZGraphEditorControl* menuEditor_ = nullptr;
    int32_t menuBar_ = -1;
    MenuListener menuListener_{*this};
};
