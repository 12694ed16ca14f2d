// ZPresetManager::Randomize: a new setting made of the user's own presets, one chosen by weight with more of the
// same source mixed into it.
#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// The next 32-bit output of the shared generator (bits 16 .. 47 of its state).
uint32_t RandomOutput() { return uint32_t(ZRandomState::Draw() >> 16); }

// A missing weight counts as 100, so an unmarked item competes evenly with one marked 100.
int32_t WeightOf(const ZXMLNode& node, const ZXMLKey& key)
{
    const ZVariant* weight = node.FindAttribute(key);
    return weight != nullptr ? weight->ToInt32() : 100;
}

// A null node and a missing attribute both give the fallback, so the source folder can be passed
// unchecked.
int32_t IntegerOf(const ZXMLNode* node, const char* name, int32_t fallback)
{
    if (node == nullptr)
        return fallback;
    const ZVariant* value = node->FindAttribute(ZXMLKey(ZString(name)));
    return value != nullptr ? value->ToInt32() : fallback;
}

ZXMLNode* TopFolder(ZXMLNode& root, const char* name)
{
    return root.FindSubItemWithAttribute(ZString("Directory"), ZString("Name"), ZVariant(ZString(name)));
}
}  // namespace

// How many further presets to mix in, remaining being those left once the first is taken. "Merge"
// = 0 outranks everything, then an explicit "Iterations" (a negative one becomes 0), and only then
// do the formulas apply. The result may exceed remaining; Randomize stops when its list runs
// empty.
int32_t ZPresetManager::RandomMixCount(const ZXMLNode* source, bool multi, int32_t remaining)
{
    if (IntegerOf(source, "Merge", 1) == 0)
        return 0;
    if (source != nullptr && source->FindAttribute(ZXMLKey("Iterations")) != nullptr)
        return std::max(IntegerOf(source, "Iterations", 0), 0);
    const int32_t m = std::max(remaining, 0);
    // With 10 remaining this gives max(3, 5) = 5, with 2 it gives 2, and from 16 on it stays at 8.
    if (multi)
        return std::max(std::min(m, 3), std::min(m / 2, 8));
    // 10 remaining give 10^0.4 = 2.51, so 2 mixes; 100 give 6.
    return std::max(std::min(int32_t(std::trunc(std::pow(double(m), 0.4))), 7), 1);
}

int32_t ZPresetManager::Randomize()
{
    if (!IsActive())
        return 0;
    // The reload comes before any lookup because source, folders and list all hold pointers into
    // document_.
    LoadXML();
    ZXMLNode& root = document_;
    ZXMLNode* source = TopFolder(root, ZPresetKeys::kRandomizerFolder);
    bool multi = false;
    // Without the first folder the multi folder is tried with no draw. With it, an odd output asks
    // for the multi folder, and source stays as it was if that one is missing. With neither, the
    // presets come from the whole document.
    if (source == nullptr || (RandomOutput() & 1u) != 0)
        if (ZXMLNode* other = TopFolder(root, ZPresetKeys::kRandomizerMultiFolder))
        {
            source = other;
            multi = true;
        }
    const ZXMLKey key(ZString("Probability") + ProbabilityKeySuffix);

    // A sub-folder by weight: the first whose weight reaches what is left of the draw.
    bool postProcess = true;
    ZXMLNode* settingsSource = source;
    if (source != nullptr)
    {
        std::vector<ZXMLNode*> folders;
        for (ZXMLNode* child = source->GetFirstChild(); child != nullptr; child = child->GetNext())
            if (IsPresetFolderElement(*child))
                folders.push_back(child);
        if (!folders.empty())
        {
            int64_t total = 0;
            for (const ZXMLNode* folder : folders)
                total += WeightOf(*folder, key);
            // Weights 100 and 50 give d in 0 .. 149: up to 100 takes the first folder, the rest
            // the second. A total of zero or less becomes d itself, so zero weights all round pick
            // the first.
            int64_t d = total > 0 ? int64_t(RandomOutput() % uint64_t(total)) : total;
            for (ZXMLNode* folder : folders)
            {
                const int32_t weight = WeightOf(*folder, key);
                if (weight >= d)
                {
                    settingsSource = folder;
                    postProcess = IntegerOf(folder, "AllowPostProcessing", 1) != 0;
                    break;
                }
                d -= weight;
            }
        }
    }

    ZPresetList list;
    CollectPresets(settingsSource != nullptr ? *settingsSource : root, list, true);
    int32_t read = 0;
    bool loaded = true;
    // With fewer than two presets nothing is mixed or passed to LoadPreset, yet the steps after
    // this block still run and 0 is returned.
    if (list.size() >= 2)
    {
        size_t first = 0;
        // The first preset alone decides the method: with the attribute on it the draw goes by
        // weight, presets lacking it counting 100; without it the weights are ignored.
        if (list.front()->FindAttribute(key) != nullptr)
        {
            int64_t total = 0;
            for (const ZXMLNode* preset : list)
                total += WeightOf(*preset, key);
            int64_t d = total > 0 ? int64_t(RandomOutput() % uint64_t(total)) : 0;
            first = list.size() - 1;
            for (size_t i = 0; i < list.size(); ++i)
            {
                d -= WeightOf(*list[i], key);
                if (d < 1)
                {
                    first = i;
                    break;
                }
            }
        }
        else
            first = RandomOutput() % uint32_t(list.size());
        ZXMLNode result;
        GetPresetSettingsDocument(*list[first], result);
        CopySharedAttributes(*list[first], result);
        // Drawn presets leave the list, so no element is mixed in twice.
        list.erase(list.begin() + std::ptrdiff_t(first));
        read = 1;
        const int32_t mixes = RandomMixCount(settingsSource, multi, int32_t(list.size()));
        for (int32_t k = 0; k < mixes && !list.empty(); ++k)
        {
            const size_t index = RandomOutput() % uint32_t(list.size());
            ZXMLNode mixed;
            GetPresetSettingsDocument(*list[index], mixed);
            CopySharedAttributes(*list[index], mixed);
            list.erase(list.begin() + std::ptrdiff_t(index));
            result.RandomMerge(mixed, true);
            CopySharedAttributes(mixed, result);
            ++read;
        }
        if (settingsSource != nullptr)
            CopySharedAttributes(*settingsSource, result);
        result.SubItem(ZString("ActivePreset")).SetAttribute(ZXMLKey("Edit"), ZVariant(true));
        result.SetFlags(uint8_t(result.GetFlags() | 3u));
        try
        {
            // Without a target nothing counts as loaded, and onSettingsLoaded_ stays silent.
            loaded = target_ != nullptr && target_->LoadPreset(result);
        }
        catch (const ZException&)
        {
            // A target that refuses part of a mix keeps what it took: still a load.
            loaded = true;
        }
        result.SetFlags(uint8_t(result.GetFlags() & ~2u));
    }
    ClearCurrentPreset();
    if (postProcess && target_ != nullptr)
        target_->Randomize();
    FireEvent(onRandomized_, this);
    if (loaded)
        FireEvent(onSettingsLoaded_, control_);
    // Counts the presets read, whether or not the target accepted the result.
    return read;
}
