/*
 * Loads and saves the XML configuration files and keeps one set of plug-in flags for the whole
 * process. The first ReadPluginConfiguration fills the flags from the shared file, and later calls
 * return the same object without touching the disk. One lock guards the flags and the mark that
 * they are read.
 */
#include "library/plugin/config/ZPluginConfiguration.h"

#include "library/core/ZException.h"
#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/runtime/ZModule.h"

namespace
{
// A static inside a function is built at its first use, so callers that run during static
// initialisation find it ready.
ZLock& FlagsLock()
{
    static ZLock lock;
    return lock;
}

ZPluginConfigurationFlags& Flags()
{
    static ZPluginConfigurationFlags flags;
    return flags;
}

bool& ReadDone()
{
    static bool done = false;
    return done;
}

void LoadOrEmpty(ZXMLNode& document, const ZString& path)
{
    try
    {
        // A ZException ends here and leaves a named document; ReadInt then supplies its absent
        // value for each attribute it does not find.
        ZXMLDocument::LoadFromFile(document, path);
    }
    catch (const ZException&)
    {
        document.SetName(ZString("Configuration"));
    }
}

int32_t ReadInt(ZXMLNode& document, const ZXMLKey& key, int32_t absent)
{
    const ZVariant* stored = document.FindAttribute(key);
    return stored != nullptr ? stored->ToInt32() : absent;
}
}  // namespace

void ZPluginConfiguration::LoadPluginConfiguration(ZXMLNode& document)
{
    LoadOrEmpty(document, ZModule::GetDataPath_File_UserShared(ZString("ZPluginConfiguration.xml"), false));
}

void ZPluginConfiguration::LoadGlobalConfiguration(const ZModule& module, ZXMLNode& document)
{
    LoadOrEmpty(document, ZModule::GetDataPath_File_User(module, ZString("GlobalConfiguration.xml"), false));
}

void ZPluginConfiguration::SaveGlobalConfiguration(const ZModule& module, ZXMLNode& document)
{
    // The same root name that LoadOrEmpty gives a document it could not load.
    document.SetName(ZString("Configuration"));
    ZXMLDocument::SaveToFile(document,
                             ZModule::GetDataPath_File_User(module, ZString("GlobalConfiguration.xml"), false), true);
}

const ZPluginConfigurationFlags& ZPluginConfiguration::ReadPluginConfiguration()
{
    // Held during the file read as well, so threads that arrive together wait and the file is read
    // once.
    const ZLockGuard guard = ZLockGuard::Wait(FlagsLock());
    if (ReadDone())
        return Flags();
    ZXMLNode document;
    LoadPluginConfiguration(document);
    ZPluginConfigurationFlags& flags = Flags();
    flags.acm = ReadInt(document, "ACM", 0);
    flags.surround = ReadInt(document, "Surround", 0);
    flags.ambisonics = ReadInt(document, "Ambisonics", 0);
    flags.confirmationEnabled = ReadInt(document, "ConfirmationEnabled", 1);
    flags.defaultColorsByType = ReadInt(document, "DefaultColorsByType", 1);
    flags.allowStyleChangeToFit = ReadInt(document, "AllowStyleChangeToFit", 1);
    // Set only after all the flags are filled: if an exception leaves earlier, the next call reads
    // again.
    ReadDone() = true;
    return flags;
}

bool ZPluginConfiguration::IsRead()
{
    const ZLockGuard guard = ZLockGuard::Wait(FlagsLock());
    return ReadDone();
}

void ZPluginConfiguration::ForgetForTesting()
{
    const ZLockGuard guard = ZLockGuard::Wait(FlagsLock());
    ReadDone() = false;
    Flags() = ZPluginConfigurationFlags();
}

void ZPluginConfiguration::OverrideForTesting(const ZPluginConfigurationFlags& flags)
{
    const ZLockGuard guard = ZLockGuard::Wait(FlagsLock());
    Flags() = flags;
    // Marks the flags as read, so the next ReadPluginConfiguration returns these instead of
    // loading the file over them.
    ReadDone() = true;
}
