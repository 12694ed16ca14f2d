/*
 * Compiles the constant table of doubles, its values taken from the .inc file.
 */
#include "library/io/ZSincTable.h"

const double kSincTable[kSincTableSize] = {
#include "library/io/ZSincTable.inc"
};
