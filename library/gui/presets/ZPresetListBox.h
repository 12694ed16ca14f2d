#pragma once
// ZPresetListBox: the presets window's list of presets. Each row stands for one "preset" element of the preset
// document (the element stays the document's). Rows drag out as "preset" onto the folder tree; a double click or
// Enter asks for the selected preset to be loaded (the activation event). After a drag that hovered over other
// folders, the tree's selection goes back to the listed folder. GUI thread only.

#include "library/gui/controls/lists/ZListBox.h"
#include "library/io/xml/ZXMLNode.h"

#include <functional>

// A row: the caption and the preset element it shows.
class ZPresetListItem : public ZCaptionListItem
{
public:
    ZPresetListItem(const ZCaption& caption, ZXMLNode& preset) : ZCaptionListItem(caption), preset_(&preset) {}
    ZXMLNode& GetPreset() const { return *preset_; }

private:
    ZXMLNode* preset_;
};

class ZPresetListBox : public ZListBox
{
public:
    ZPresetListBox(ZControl* parent, const ZString& name);

    ZArrayItemSource& GetItems() const { return *static_cast<ZArrayItemSource*>(GetSource()); }
    // The row's preset; null outside the rows.
    ZXMLNode* GetPresetAt(int32_t row) const;
    // The selected row's preset, null when the index names no row.
    ZXMLNode* GetSelectedPreset() const { return GetPresetAt(GetCurrent()); }
    // The first row showing the element, -1 when none.
    int32_t FindRow(const ZXMLNode* preset) const;

    bool OnItemDoubleClicked(int32_t row) override;
    // The caption's title and items follow the width (a moved splitter, a resized window).
    void OnSizeChanged() override;
    void OnDragFinished(ZControl* target, const ZString& text, ZPoint point, bool accepted) override;
    // Run after the list's own handling of a drag's end (the window puts the tree's selection back).
    void SetDragFinishedHandler(std::function<void()> handler) { onDragFinished_ = std::move(handler); }

private:
    std::function<void()> onDragFinished_;
};
