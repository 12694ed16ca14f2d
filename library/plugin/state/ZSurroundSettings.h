#pragma once
// What a plug-in in the "Surround" or "Ambisonics" channel mode needs beyond the mode: which channels take
// part, the ambisonics channel count and a gain per channel. Sized when the plug-in creates its parts (set-up
// thread); the store never resizes.

#include "library/core/containers/ZArray.h"
#include "library/params/parameters/ZPresetable.h"

#include <cstdint>

// Stores or loads count doubles as the attributes prefix + (first + i) of the context's element; a child element
// of that name (the older form) gives its required attribute "value".
void StoreValueArray(ZStoreContext& context, double* values, int32_t count, const char* prefix, int32_t first,
                     double defaultValue);

class ZSurroundSettings : public ZPresetable
{
public:
    // Every channel enabled, every volume 1.0.
    void Resize(int32_t channels);
    int32_t GetChannelCount() const { return enabled.GetCount(); }

    void Store(ZStoreContext& context) override;

    // The ambisonics channel count of the order index ((index + 2)^2; 7: the custom count).
    int32_t GetAmbisonicsChannelCount() const;

    ZArray<uint8_t> enabled;
    ZArray<double> volumes;
    int32_t ambisonicsOrder = 0;
    int32_t customChannels = 10;
};
