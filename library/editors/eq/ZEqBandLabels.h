#pragma once
// ZEqBandLabels: a strip of labelled frequency ranges over an equaliser graph, each a filled and outlined box from
// its lower to its upper edge (positions along the graph's axis, 0 .. 1, by each edge value's own mapping) in rows
// counted up from the plot's bottom (or down from its top), its name centred inside, or over it in lines when the
// first word does not fit. Reversed renumbers the rows in use upside down; fill-height shares the plot's height
// among them. The module that embeds the equaliser decides the entries, or shows its equaliser's frequency areas
// through ShowAreas. The strip paints under its own lock, so the owner may change the entries from another thread
// under the same lock. GUI thread.

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/graphs/ZGraphEditorItem.h"
#include "library/params/values/ZBoundValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZGraphSettings;

struct ZEqBandLabel
{
    ZString name;
    // Each edge's position is its value's by the value's mapping; a value of an empty range is at 0. Without a
    // value the edge stands at its own position.
    const ZBoundValue* lower = nullptr;
    const ZBoundValue* upper = nullptr;
    double lowerPosition = 0.0;
    double upperPosition = 0.0;
    ZColor color{0xFF808080u};
    int32_t row = 0;
    int32_t span = 1;
    // Empty: always shown.
    std::function<bool()> visible;
    // The row it is painted in, set by each paint.
    int32_t workingRow = 0;

    bool IsVisible() const { return !visible || visible(); }
};

class ZEqBandLabels : public ZGraphEditorItem
{
public:
    ZEqBandLabels();

    ZLock& GetLock() { return lock_; }
    // Under the lock.
    std::vector<std::unique_ptr<ZEqBandLabel>>& Entries() { return entries_; }
    ZEqBandLabel& Add(std::unique_ptr<ZEqBandLabel> entry);
    // From now on every paint shows these frequency areas with their row layout (read under their lock), in place
    // of the entries; null goes back to the entries (none).
    void ShowAreas(ZGraphSettings* areas);

    // The position of an edge value (0 .. 1).
    static double EdgePosition(const ZBoundValue* value);
    // The outline colour of a box filled at that alpha: black or white against a fill of alpha 128 or more (by
    // its luminance), otherwise the text colour, each at the outline opacity.
    static ZColor OutlineColor(ZColor fill, uint8_t fillAlpha, ZColor text, uint8_t fillOpacity,
                               uint8_t outlineOpacity);

    int32_t rowHeight = 14;  // unscaled
    bool fromTop = false;
    bool reversed = false;
    bool fillHeight = false;
    double fillOpacity = 0.35;
    double outlineOpacity = 0.8;

    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;

private:
    // Under both locks: the entries and the layout from the areas.
    void TakeAreas();

    ZGraphSettings* areas_ = nullptr;
    ZLock lock_;
    std::vector<std::unique_ptr<ZEqBandLabel>> entries_;
};
