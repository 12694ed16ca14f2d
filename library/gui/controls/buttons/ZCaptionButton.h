#pragma once
// ZCaptionButton: a button of a caption bar (Collapse, Minimize, Maximize, Close) showing a standard icon on the
// style's caption button element; after its own click it runs the action the style gave it. GUI thread only.

#include "library/gui/controls/buttons/ZButton.h"

#include <functional>

class ZButtonItem;

class ZCaptionButton : public ZButton
{
public:
    ZCaptionButton(ZControl* parent, const ZString& name, int32_t stdIcon, std::function<void()> action);
    ZCaptionButton(ZControl* parent, const ZString& name, const ZCaption& face, std::function<void()> action);

    void Click(ZPoint windowPoint) override;

    // The button of a header item: its face, name and help; a switch item's button shows and toggles the item's
    // bool (its first state caption while on, when the item asks) and its second state as the alternate caption;
    // a click tells the item's clicked event, and a switch's its changed event.
    static ZCaptionButton* MakeForItem(ZControl& panel, ZButtonItem& item);
    // Installs the caption buttons as the ones the styles make.
    static void Register();

private:
    std::function<void()> action_;
};
