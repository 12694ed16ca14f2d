#pragma once
// The preset benchmarks' document and target: 10 000 presets in 500 folders of 20, each named from a word list and
// numbered, with an information text naming its author, two values and a module, normalised as the manager stores it.
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetDocument.h"

#include <cstdint>
#include <string>

namespace benchpresets
{
constexpr int kFolders = 500;
constexpr int kPerFolder = 20;
constexpr int kPresets = kFolders * kPerFolder;
inline const char* const kWords[] = {"Warm",   "Dark", "Bright", "Hall", "Room",  "Plate", "Chamber", "Shimmer",
                                     "Frozen", "Vast", "Small",  "Airy", "Dense", "Soft",  "Metal",   "Glass"};

// Takes whatever a preset holds; the cost measured is the manager's.
class SinkTarget : public ZPresetable
{
public:
    bool LoadPreset(ZXMLNode& element) override
    {
        loaded += element.GetAttributeCount();
        return true;
    }
    int64_t loaded = 0;
};

inline void BuildDocument(ZXMLNode& root)
{
    for (int f = 0; f < kFolders; ++f)
    {
        ZXMLNode& folder = root.AppendChild("Directory");
        const std::string folderName = std::string(kWords[f % 16]) + " " + std::to_string(f);
        folder.SetAttribute(ZXMLKey("Name"), ZVariant(ZString::FromCString(folderName.c_str())));
        for (int p = 0; p < kPerFolder; ++p)
        {
            ZXMLNode& preset = folder.AppendChild("preset");
            const int n = f * kPerFolder + p;
            const std::string name =
                std::string(kWords[n % 16]) + " " + kWords[(n / 16) % 16] + " " + std::to_string(n);
            preset.SetAttribute(ZXMLKey("name"), ZVariant(ZString::FromCString(name.c_str())));
            const std::string info = "Author: A" + std::to_string(n % 37) + "\nA " + kWords[(n / 7) % 16] + " space";
            preset.SetAttribute(ZXMLKey("info"), ZVariant(ZString::FromCString(info.c_str())));
            preset.SetAttribute(ZXMLKey("size"), ZVariant(0.5 + 0.001 * n));
            preset.SetAttribute(ZXMLKey("decay"), ZVariant(1.2 + 0.002 * n));
            preset.AppendChild("module").SetAttribute(ZXMLKey("type"), ZVariant(ZString("Deepverb")));
        }
    }
    NormalizePresetDocument(root);
}
}  // namespace benchpresets
