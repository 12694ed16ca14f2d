#include "library/params/parameters/ZPresetPieces.h"

ZPresetManager::ZPresetManager() = default;

// The members go in reverse declaration order; the watch list notifies last.
ZPresetManager::~ZPresetManager() = default;

void ZPresetManager::SetTarget(ZPresetable* owner, const ZString& baseName, const ZString& customPath)
{
    owner_ = owner;
    if (baseName == baseName_ && customPath == customPath_)
        return;
    presetTree_.Clear();
    baseName_ = baseName;
    customPath_ = customPath;
    part_.reset();
}
