#pragma once
// The control help window: the help of a control (or of the ancestor it defers to), the entries of its listed
// sub-controls and a hint, as rich text in a modal box titled "Help" with a "Close" button, over the control's
// window. F1 (or Ctrl+H) in a window with the F1-help flag, an edit's F1 and the "Help" entries of the parameter
// menus open it through the control help handler that InstallControlHelpWindow sets. GUI thread only.

#include "library/core/strings/ZString.h"

#include <memory>

class ZControl;

namespace ZControlHelpWindow
{
// The ten help tag aliases ("<name>", "<shortcut>", ...) every help text starts with.
extern const char* const kTagSet;
extern const char* const kHint;

// The entries the control's help lists: each visible sub-control's help ("<p><s/><left>" + its "info"), a help
// root's sub-controls in its place; empty when the control shows no sub-control help.
ZString CollectSubControlHelp(const ZControl& control);
// The whole text of the control's help window (tag set, own help, entries, hint), and the control the help is
// for; empty when there is nothing to show.
ZString ComposeHelp(ZControl& control, ZControl*& target);
// The box for the control, not yet shown; null when there is nothing to show. Its owner is the target's window.
std::unique_ptr<ZControl> Create(ZControl& control);
// Creates the box and runs it modally; returns when it has been closed. Markup the engine refuses is shown in a
// warning box.
void Show(ZControl& control);
// A help text (the tag set put in front) in the same box over the control's window, run modally; markup the
// engine refuses is shown in a warning box.
void ShowText(ZControl& over, const ZString& helpText);
// Makes Show the control help handler.
void Install();
}  // namespace ZControlHelpWindow
