#pragma once
// The two configuration documents a plug-in reads from the user's data folders: the process-wide
// "ZPluginConfiguration.xml" (switches for surround, ambisonics and the editor; read once per process, never
// written) and the per-module "GlobalConfiguration.xml" (the editor layout chosen last).
//
// Threads: the host's UI thread (plug-in construction, editor building).

#include "library/io/xml/ZXMLNode.h"

#include <cstdint>

class ZModule;

// The six process-wide switches of "ZPluginConfiguration.xml".
struct ZPluginConfigurationFlags
{
    int32_t acm = 0;
    int32_t surround = 0;
    int32_t ambisonics = 0;
    int32_t confirmationEnabled = 1;
    int32_t defaultColorsByType = 1;
    int32_t allowStyleChangeToFit = 1;
};

class ZPluginConfiguration
{
public:
    // Reads "ZPluginConfiguration.xml" of the user data folder into document. A missing or broken file is
    // never reported: the element is named "Configuration" and keeps what the failed load left (nothing).
    static void LoadPluginConfiguration(ZXMLNode& document);
    // The same for "GlobalConfiguration.xml" in the module's user folder.
    static void LoadGlobalConfiguration(const ZModule& module, ZXMLNode& document);
    // Names the element "Configuration" and writes it, compressed, to "GlobalConfiguration.xml" in the module's
    // user folder (elements of every name are kept). A write error passes to the caller as a ZException.
    static void SaveGlobalConfiguration(const ZModule& module, ZXMLNode& document);

    // The switches, read from the file by the first call in the process; later calls answer the same values.
    static const ZPluginConfigurationFlags& ReadPluginConfiguration();
    // Whether the file has been read in this process.
    static bool IsRead();
    // Forgets the values read, so the next ReadPluginConfiguration reads the file again (tests).
    static void ForgetForTesting();
    // Replaces the process-wide switches (tests, and the editor's settings once it writes them).
    static void OverrideForTesting(const ZPluginConfigurationFlags& flags);
};
