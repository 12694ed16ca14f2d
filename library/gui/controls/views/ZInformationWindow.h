#pragma once
// ZInformationWindow: a top-level window that shows a long text in a text viewer sized for reading, with a
// "Close" button or a pair of dialog buttons (their kinds as ZButton::ZButtonOfKind takes them). The editor's
// information and help dialogs are built on it. GUI thread only.

#include "library/gui/runtime/ZControl.h"

class ZCaption;
class ZTextViewer;

class ZInformationWindow : public ZControl
{
public:
    // Owned by the owner's window; an empty title reads "Information". Without buttons the first kind is the
    // close button's (2: "Close"); with buttons both kinds make the pair.
    ZInformationWindow(ZControl* owner, const ZString& name, const ZCaption& caption, const ZString& title,
                       bool withButtons, int32_t firstKind, int32_t secondKind);
    ZTextViewer& GetViewer() const { return *viewer_; }

private:
    ZTextViewer* viewer_ = nullptr;
};
