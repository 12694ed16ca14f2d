/*
 * Gives a control type its keyword by position: index 8 is "button" as Button is 8, so order and
 * count must match the enum.
 */
#include "library/gui/runtime/ZControlKinds.h"

const char* const kControlTypeNames[kControlTypeCount] = {
    "empty",       "nobackground", "window",        "panel",    "control",  "display",  "editor",
    "static",      "button",       "captionbutton", "checkbox", "tracker",  "vtracker", "rotator",
    "knob",        "hscrollbar",   "vscrollbar",    "edit",     "switcher", "value",    "selector",
    "progressbar", "tabset",       "menu",          "menubar"};
