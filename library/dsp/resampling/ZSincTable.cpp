#include "library/dsp/resampling/ZSincTable.h"

const double kSincTable[kSincTableSize] = {
#include "library/dsp/resampling/ZSincTable.inc"
};
