#pragma once
// The process-wide GUI settings of GPU.xml in the shared user data folder. Written by the GUI root's
// constructor and afterwards on the GUI thread only; other threads read single values (the audio thread reads
// PluginSleepOnSilence, document saving reads DisableZBX).

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZStoreContext.h"

#include <atomic>
#include <cstdint>

struct ZGUIConfiguration
{
    // 0 software drawing, 1 OpenGL, 2 OpenGL without framebuffer objects.
    std::atomic<int32_t> enable{2};
    std::atomic<bool> hdpi{true};
    std::atomic<int32_t> fps{40};
    std::atomic<bool> enablePluginKeyboardInput{false};
    std::atomic<bool> forwardPluginKeyboardInput{true};
    std::atomic<bool> pluginSleepOnSilence{true};
    std::atomic<bool> checkForUpdates{true};
    std::atomic<bool> saturationAntialiasing{true};
    std::atomic<int32_t> samplePreloadingLength{1};
    std::atomic<int32_t> sampleMaxMemory{10000};
    std::atomic<bool> sampleMinimizeSize{true};
    std::atomic<bool> disableZBX{false};
    std::atomic<int32_t> parallelLoadingThreads{4};
    std::atomic<bool> tabletMode{false};
    // GUI thread only.
    ZString sampleRoot;

    // Puts every key back to the value it has before any file was read.
    void ResetToStartValues();
    // Loads or saves every key on the context's element; a saved key equal to its default is removed.
    void Store(const ZStoreContext& context);
    // The GUI timer's interval: 1000 / FPS, integer division. FPS below 1 counts as 1 (a zero or negative
    // interval would stop or spin the timer).
    int32_t GetTimerIntervalMs() const;
    // "GPU acceleration" of the main menu: 0 becomes 2, every other value 0.
    void ToggleGPUAcceleration();

    // The folder "Samples" inside the program-files folder.
    static ZString GetDefaultSampleRoot();
    // GPU.xml in the shared user data folder.
    static ZString GetFilePath();
};

// The one configuration of the process.
ZGUIConfiguration& GetGUIConfiguration();
