#pragma once
#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringArray.h"

#include <cstdint>

// The system folder table and the path helpers. Paths inside the system are absolute, use '/' as
// separator and carry no trailing separator (the root folder is "/"); MakeAbsolutePath gives that form.

// Indexes of the system folder table.
enum ZSystemFolderIndex : int32_t
{
    kFolderGlobalData = 0,  // shared data root (".../Tallowby")
    kFolderUserData = 1,  // the user's data root (".../Tallowby")
    kFolderProfile = 2,  // the user's home
    kFolderPublicDocuments = 3,  // documents shared by all users; the user's documents when there are none
    kFolderDocuments = 4,
    kFolderPrograms = 5,
    kFolderSharedPrograms = 6,
    kFolderCommonStartMenu = 7,
    kFolderStartMenu = 8,
    kFolderCommonProgramsMenu = 9,
    kFolderProgramsMenu = 10,
    kFolderPublicDesktop = 11,  // none on this platform: empty
    kFolderDesktop = 12,
    kFolderSystem = 13,
    kFolderLibrary = 14,  // shared data root + "LIB"
    kFolderFonts = 15,
    kFolderDownloads = 16,
    kFolderMusic = 17,
    kFolderVideos = 18,
    kFolderPictures = 19,
    kFolderTemporary = 20,
    kFolderPrivateTemporary = 21,  // user data root + "!temp", created on every request
    kSystemFolderCount = 22,
};

// The table entry (filled on the first call of the process, under its own lock; empty when the folder
// cannot be resolved). Throws "Index out of range." outside 0 .. 21, and the creation error for index 21.
ZString GetSystemFolder(int32_t index);
// The developer folder ("Tallowby") in every all-users data folder, most important first (on Linux the
// entries of XDG_DATA_DIRS: /usr/local/share, then /usr/share). Reads the environment on every call.
ZStringArray GetGlobalDataFolders();
// Empties the table so that the next GetSystemFolder reads the environment again
// (AUROVANE_SYSTEM_ROOT included). For tests and for set-ups that relocate the folders.
void ReloadSystemFolders();

// ---- Path texts ----

// Absolute ('/' or '\' first; otherwise put after the current folder), '\' turned into '/', one trailing
// separator removed (the root "/" stays). Empty stays empty.
ZString MakeAbsolutePath(const ZString& path);
// a and b joined by one '/', with leading "../" parts of b taken off a's end.
ZString CombinePath(const ZString& a, const ZString& b);
// The text before the last separator ("/" for an entry of the root folder); empty when there is none.
ZString GetDirectoryPart(const ZString& path);
// The file name without its last extension.
ZString GetFileTitle(const ZString& path);
// The path with its file name's extension replaced (or appended); extension is given without '.'.
ZString ReplaceExtension(const ZString& path, const ZString& extension);
// Orders two paths as the file system tells names apart: character by character, letter case included (an entry
// of "dejavusans.ttf" is not the file "DejaVuSans.ttf"). Negative, 0 or positive.
int32_t ComparePaths(const ZString& a, const ZString& b);

// ---- File system ----

// True for an empty path; else whether a file, folder or link exists there.
bool FileExists(const ZString& path);
// An existing entry that is not a folder.
bool IsExistingFile(const ZString& path);
// True for an empty path; else whether a folder exists there (a link to a folder counts).
bool DirectoryExists(const ZString& path);
// As DirectoryExists: there are no drives that could be unavailable here.
bool DirectoryExistsOnVolume(const ZString& path);
// The file browser's filter: empty names and names starting with '.' are hidden.
bool IsHiddenFileEntry(const ZString& folder, const ZString& name);
// The file's size in bytes; -1 when it cannot be opened.
int64_t GetFileSizeByPath(const ZString& path);

// Creates the folder and every missing folder above it. Throws "Could not create path \"{0}\"."
// with the system text.
void CreateDirectoryPath(const ZString& path);
// Copies a file, or a folder with everything in it. Links to folders are copied as links, never
// followed, so a link back into the tree cannot make the copy endless. Throws the file errors.
void CopyFileOrFolder(const ZString& source, const ZString& target);
