#pragma once
// The font engine's process state, shared by the font files of this folder only.
#include "library/core/threads/ZLock.h"
#include "library/gui/text/ZFont.h"

#include <memory>
#include <vector>

namespace fontglobals
{
struct State
{
    int32_t useCount = 0;
    bool started = false;  // FreeType came up
    bool scanned = false;
    std::vector<std::unique_ptr<ZFontFaceInfo>> table;
    ZLock faceListLock;
    std::vector<ZFontFace*> faces;  // registered, under faceListLock
};

State& Get();
}  // namespace fontglobals
