#pragma once
// ZCaptionButton: a button of a caption bar (Collapse, Minimize, Maximize, Close) showing a standard icon on the
// style's caption button element; after its own click it runs the action the style gave it. GUI thread only.

#include "library/gui/controls/buttons/ZButton.h"

#include <functional>

class ZCaptionButton : public ZButton
{
public:
    ZCaptionButton(ZControl* parent, const ZString& name, int32_t stdIcon, std::function<void()> action);

    void Click(ZPoint windowPoint) override;

    // Installs the caption buttons as the ones the styles make.
    static void Register();

private:
    std::function<void()> action_;
};
