#pragma once
// ZGeneratorSubWindow: what the signal generator editor's floating windows share: a top-level window owned by the
// editor's window (a window control of the editor's root where no window system runs), centred on opening, with
// a "Close" row at the bottom; framed, titled panels whose contents stand below their caption bars (collapsible
// ones fold to the bar); LayOut sizes the window to its contents and places the caption bars. GUI thread only.

#include "library/gui/runtime/ZControl.h"

#include <vector>

class ZButton;
class ZPanel;

class ZGeneratorSubWindow : public ZControl
{
public:
    static constexpr ZTextFlags kLabelText = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;

    // At least its minimum size, laid out, the framed panels' caption bars (titles and switches) in place: before it
    // shows and after its style changed.
    void LayOut();

    // A button with a centred one-line caption.
    static ZButton* NewButton(ZControl& parent, const char* name, const char* caption, const char* help);

protected:
    ZGeneratorSubWindow(ZControl& editor, const ZString& name, const ZString& title);
    ~ZGeneratorSubWindow() override;

    // A framed panel under parent with its title in a caption bar; collapsible ones fold to the bar.
    ZPanel* NewBox(ZControl& parent, const char* name, const char* title, const char* help, bool collapsible = false);

private:
    void OnCloseClicked(ZEvent32::PayloadType*) { OnClose(); }

    std::vector<ZPanel*> captioned_;
    std::vector<ZPanel*> collapsible_;
};
