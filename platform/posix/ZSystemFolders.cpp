#include "platform/ZSystemFolders.h"

#include <cstdlib>
#include <fstream>

#include <pwd.h>
#include <unistd.h>

namespace platform
{
namespace
{
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// XDG: a relative value is invalid and is ignored.
std::string AbsoluteVariable(const char* name)
{
    std::string value = Variable(name);
    return !value.empty() && value[0] == '/' ? value : std::string();
}

std::string HomeFolder()
{
    std::string home = AbsoluteVariable("HOME");
    if (!home.empty())
        return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

// One XDG_<KEY>_DIR line of user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes.
std::string ReadUserDirectory(const std::string& file, const std::string& key, const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    const std::string prefix = "XDG_" + key + "_DIR=";
    std::string result;
    while (std::getline(in, line))
    {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(start + prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        // A folder that is the home itself means "not configured".
        if (!value.empty() && value[0] == '/' && value != home && value != home + "/")
            result = value;
    }
    return result;
}
}

SystemLocations LookUpSystemLocations()
{
    SystemLocations locations;
    const std::string root = Variable("AUROVANE_SYSTEM_ROOT");
    const bool relocated = !root.empty();
    // Under the root, every location is the usual one below it and the environment is not consulted.
    const std::string base = relocated ? root : std::string();
    auto pick = [&](const char* name, const std::string& fallback)
    {
        const std::string value = relocated ? std::string() : AbsoluteVariable(name);
        return value.empty() ? fallback : value;
    };

    locations.home = relocated ? base + "/home" : HomeFolder();
    locations.dataHome = pick("XDG_DATA_HOME", locations.home + "/.local/share");
    locations.configHome = pick("XDG_CONFIG_HOME", locations.home + "/.config");
    // XDG's default when the variable is unset or holds no absolute entry.
    const std::string dataDirs = relocated ? std::string() : Variable("XDG_DATA_DIRS");
    for (size_t start = 0; start <= dataDirs.size();)
    {
        size_t end = dataDirs.find(':', start);
        if (end == std::string::npos)
            end = dataDirs.size();
        const std::string entry = dataDirs.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/')
            locations.systemDataDirs.push_back(entry);
        start = end + 1;
    }
    if (locations.systemDataDirs.empty())
        locations.systemDataDirs = {base + "/usr/local/share", base + "/usr/share"};
    locations.systemData = locations.systemDataDirs.front();
    locations.userApplications = locations.dataHome + "/applications";
    locations.systemApplications = locations.systemData + "/applications";

    const std::string userDirs = locations.configHome + "/user-dirs.dirs";
    auto userDirectory = [&](const char* key, const char* variable, const char* defaultName)
    {
        std::string value = relocated ? std::string() : AbsoluteVariable(variable);
        if (value.empty())
            value = ReadUserDirectory(userDirs, key, locations.home);
        if (value.empty() && defaultName != nullptr)
            value = locations.home + "/" + defaultName;
        return value;
    };
    locations.documents = userDirectory("DOCUMENTS", "XDG_DOCUMENTS_DIR", "Documents");
    locations.publicShare = userDirectory("PUBLICSHARE", "XDG_PUBLICSHARE_DIR", nullptr);
    locations.desktop = userDirectory("DESKTOP", "XDG_DESKTOP_DIR", "Desktop");
    locations.download = userDirectory("DOWNLOAD", "XDG_DOWNLOAD_DIR", "Downloads");
    locations.music = userDirectory("MUSIC", "XDG_MUSIC_DIR", "Music");
    locations.videos = userDirectory("VIDEOS", "XDG_VIDEOS_DIR", "Videos");
    locations.pictures = userDirectory("PICTURES", "XDG_PICTURES_DIR", "Pictures");

    locations.programs = base + "/opt";
    locations.sharedPrograms = base + "/usr/local/lib";
    locations.systemFolder = base + "/usr";
    locations.fonts = base + "/usr/share/fonts";
    locations.temporary = relocated ? base + "/tmp" : AbsoluteVariable("TMPDIR");
    if (locations.temporary.empty())
        locations.temporary = "/tmp";
    return locations;
}
}
