/*
 * Gives the program its one shared graph-item factory pointer.
 */
#include "library/params/values/ZGuiSeams.h"

// Null is set before any dynamic initialiser runs, so it overwrites none.
ZModelGraphItems::Factory ZModelGraphItems::factory = nullptr;
