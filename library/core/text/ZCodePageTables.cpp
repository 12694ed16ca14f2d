#include "library/core/text/ZCodePageCodec.h"

// Constant data: initialised before any code runs, so codecs may use it from static initialisers.
constinit const ZCodePage kCodePages[kCodePageCount] = {
#include "library/core/text/ZCodePageTables.inc"
};
