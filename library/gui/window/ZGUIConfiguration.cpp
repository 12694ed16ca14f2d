/*
 * Holds the process's one settings object and exchanges it with the attributes of an XML element.
 * Store works in both directions, chosen by the context: saving writes the values that differ from
 * their defaults, and loading puts the default in place of a missing attribute. The start values
 * from before a load are a separate set and do not match those defaults throughout.
 */
#include "library/gui/window/ZGUIConfiguration.h"

#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZModule.h"

#include <algorithm>

namespace
{
template <class T>
void StoreNumber(const ZStoreContext& context, const char* name, std::atomic<T>& value, T defaultValue)
{
    ZXMLNode& node = context.Node();
    const ZXMLKey key(name);
    if (context.IsSaving())
    {
        const T current = value.load();
        // Removing the attribute also clears an older value: once FPS is back at 40, a 60 left in
        // the element would return with the next load.
        if (current == defaultValue)
            node.RemoveAttribute(key);
        else
            node.SetAttribute(key, ZVariant(current));
        return;
    }
    // The lookup also selects what GetCachedAttribute returns, so no other attribute may be looked
    // up between the two.
    if (!node.HasAttribute(key))
    {
        value.store(defaultValue);
        return;
    }
    if constexpr (std::is_same_v<T, bool>)
        value.store(node.GetCachedAttribute().ToBool());
    else
        value.store(node.GetCachedAttribute().ToInt32());
}
}  // namespace

ZGUIConfiguration& GetGUIConfiguration()
{
    static ZGUIConfiguration configuration;
    return configuration;
}

// These values must not be confused with the defaults in Store. Loading an element without
// attributes turns enable from 2 to 1, sampleMaxMemory from 10000 to 4000 and
// enablePluginKeyboardInput from false to true; saving the start values writes those three out.
void ZGUIConfiguration::ResetToStartValues()
{
    enable = 2;
    hdpi = true;
    fps = 40;
    enablePluginKeyboardInput = false;
    forwardPluginKeyboardInput = true;
    pluginSleepOnSilence = true;
    checkForUpdates = true;
    saturationAntialiasing = true;
    samplePreloadingLength = 1;
    sampleMaxMemory = 10000;
    sampleMinimizeSize = true;
    disableZBX = false;
    parallelLoadingThreads = 4;
    tabletMode = false;
    sampleRoot = ZString();
}

ZString ZGUIConfiguration::GetDefaultSampleRoot() { return CombinePath(GetSystemFolder(kFolderPrograms), "Samples"); }

ZString ZGUIConfiguration::GetFilePath() { return ZModule::GetDataPath_File_UserShared("GPU.xml", false); }

void ZGUIConfiguration::Store(const ZStoreContext& context)
{
    StoreNumber(context, "Enable", enable, 1);
    StoreNumber(context, "HDPI", hdpi, true);
    StoreNumber(context, "FPS", fps, 40);
    StoreNumber(context, "EnablePluginKeyboardInput", enablePluginKeyboardInput, true);
    StoreNumber(context, "ForwardPluginKeyboardInput", forwardPluginKeyboardInput, true);
    StoreNumber(context, "PluginSleepOnSilence", pluginSleepOnSilence, true);
    StoreNumber(context, "CheckForUpdates", checkForUpdates, true);
    StoreNumber(context, "SaturationAntialiasing", saturationAntialiasing, true);
    StoreNumber(context, "SamplePreloadingLength", samplePreloadingLength, 1);
    StoreNumber(context, "SampleMaxMemory", sampleMaxMemory, 4000);
    StoreNumber(context, "SampleMinimizeSize", sampleMinimizeSize, true);
    StoreNumber(context, "DisableZBX", disableZBX, false);
    StoreNumber(context, "ParallelLoadingThreads", parallelLoadingThreads, 4);

    const ZString defaultRoot = GetDefaultSampleRoot();
    ZXMLNode& node = context.Node();
    const ZXMLKey rootKey{ZString("SampleRoot")};
    if (context.IsSaving())
    {
        if (sampleRoot == defaultRoot)
            node.RemoveAttribute(rootKey);
        else
            node.SetAttribute(rootKey, ZVariant(sampleRoot));
    }
    else
        sampleRoot = node.HasAttribute(rootKey) ? node.GetCachedAttribute().ToString() : defaultRoot;
    StoreNumber(context, "TabletMode", tabletMode, false);

    // Runs after the attribute was written, so saving stores the path as it was set and only the
    // value in memory becomes absolute.
    if (!sampleRoot.IsEmpty())
        sampleRoot = MakeAbsolutePath(sampleRoot);
    // Only loading falls back to the default folder. Saving leaves the user's choice alone even if
    // that folder cannot be found at the moment.
    if (context.IsLoading() && !sampleRoot.IsEmpty() && !DirectoryExists(sampleRoot))
        sampleRoot = defaultRoot;
}

// 40 FPS gives 25 ms, 60 gives 16 ms and 0 gives 1000 ms.
int32_t ZGUIConfiguration::GetTimerIntervalMs() const { return 1000 / std::max<int32_t>(1, fps.load()); }

// Switching off forgets which OpenGL mode was set: from 1, two toggles go to 0 and then to 2.
void ZGUIConfiguration::ToggleGPUAcceleration() { enable = enable.load() == 0 ? 2 : 0; }
