#pragma once
// Which preset is loaded: its display name and its id, the full name that finds it again in the preset document
// (folder names and the preset's name joined by "~", or "~" and its index in the flat list).

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZStoreContext.h"

class ZCurrentPreset
{
public:
    ZString name;
    ZString id;

    // Saving writes "CurrentPresetID" (only when id is not empty; the name is never written). Loading reads the id
    // (empty when absent) and the name from "CurrentPresetName", or else the text after the id's last "~" (the
    // whole id when it has none).
    void Store(ZStoreContext& context);
    void Clear()
    {
        name = ZString();
        id = ZString();
    }
};
