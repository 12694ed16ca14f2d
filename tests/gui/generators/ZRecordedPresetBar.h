#pragma once
// A presets bar factory that only records what it was asked to carry: the manager and the owner of the last bar.
#include "library/core/threads/ZWatchList.h"
#include "library/gui/graphs/ZEnvelopePresets.h"

#include <memory>

class ZControl;
class ZPresetManager;

namespace generatorview
{
struct RecordedPresetBar
{
    static ZPresetManager*& Manager()
    {
        static ZPresetManager* manager = nullptr;
        return manager;
    }
    static ZControl*& Owner()
    {
        static ZControl* owner = nullptr;
        return owner;
    }
    static std::unique_ptr<ZWatchList> Make(ZPresetManager& manager, ZControl& owner)
    {
        Manager() = &manager;
        Owner() = &owner;
        return std::make_unique<ZWatchList>();
    }
};
}  // namespace generatorview
