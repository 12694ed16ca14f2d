#pragma once
// ZGeneratorSampleLoader: the audio-file prompt of the signal generator's windows (a custom sample, a sample to
// analyse). The prompt lives in the presets layer above and installs itself; without it nothing loads. GUI thread.

#include "library/core/strings/ZString.h"

class ZControl;
class ZSampleBuffer;

class ZGeneratorSampleLoader
{
public:
    // Loads the chosen file into the buffer under the title and the window-state purpose, the chosen path into
    // path (may be null); false when cancelled or failed (the prompt tells the user of a failure).
    using Loader = bool (*)(ZControl& owner, ZSampleBuffer& buffer, const ZString& title, const ZString& purpose,
                            ZString* path);
    static void Set(Loader loader);
    static bool IsInstalled();
    // The installed prompt; false without one.
    static bool Load(ZControl& owner, ZSampleBuffer& buffer, const ZString& title, const ZString& purpose,
                     ZString* path);
};
