#pragma once
#include <string>
#include <vector>

// The user's and the system's standard folders as the desktop names them (XDG base and user
// directories). The variable AUROVANE_SYSTEM_ROOT relocates all of them under one folder: then no other
// variable and nothing outside that folder is read, so tests and portable set-ups never see the real home.
namespace platform
{
struct SystemLocations
{
    std::string home;
    std::string dataHome;  // $XDG_DATA_HOME
    std::string configHome;  // $XDG_CONFIG_HOME
    std::string systemData;  // first of $XDG_DATA_DIRS
    std::vector<std::string> systemDataDirs;  // every absolute entry of $XDG_DATA_DIRS, in order
    std::string userApplications;  // menu entries of the user
    std::string systemApplications;  // menu entries of all users
    std::string documents;  // the user folders of user-dirs.dirs; an unset one is empty
    std::string publicShare;
    std::string desktop;
    std::string download;
    std::string music;
    std::string videos;
    std::string pictures;
    std::string programs;  // installed programs
    std::string sharedPrograms;  // shared program parts (plug-in folders live here)
    std::string systemFolder;
    std::string fonts;
    std::string temporary;  // $TMPDIR
};

// Reads the environment (and user-dirs.dirs) now; the caller keeps the result.
SystemLocations LookUpSystemLocations();
}
