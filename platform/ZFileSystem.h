#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Folders and file entries for the file utilities: UTF-8 paths, errors as system error numbers
// (0 = success). Symbolic links are reported as such so that tree walks can refuse to follow them.
namespace platform
{
struct PathStatus
{
    int error = 0;  // why the path could not be inspected (exists is then false)
    bool exists = false;
    bool isDirectory = false;  // of the link's target when the path is a link
    bool isSymlink = false;  // the path itself is a symbolic link
    int64_t size = 0;
};

// Inspects path; a symbolic link is followed for isDirectory and size (a dangling link still exists).
PathStatus QueryPath(const std::string& path);

// Both paths name the same file or folder (links followed).
bool IsSameFile(const std::string& a, const std::string& b);

struct DirectoryItem
{
    std::string name;
    bool isDirectory = false;  // a link to a folder counts as a folder
    bool isSymlink = false;
};

// Lists one folder's entries, "." and ".." included, in the system's order.
class DirectoryReader
{
public:
    // Null on failure, with error set.
    static std::unique_ptr<DirectoryReader> Open(const std::string& path, int& error);
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    ~DirectoryReader();

    // The next entry; false at the end.
    bool Next(DirectoryItem& item);

private:
    DirectoryReader(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

// A mounted volume a user browses: a block device's file system or a network share.
struct MountedVolume
{
    std::string path;  // the mount point
    bool removable = false;  // a removable device, or mounted where the desktop puts removable media
};
// The volumes of a mount table in the form of /proc/self/mounts, in its order: pseudo file systems, the root
// itself and the system's own mounts (/boot, /snap, /proc, /sys, /dev, /run other than its media folder) are
// left out, each mount point once. An unreadable table gives none.
std::vector<MountedVolume> ListMountedVolumes(const std::string& mountTable);

int MakeDirectory(const std::string& path);
int RemoveEmptyDirectory(const std::string& path);
// Removes a file or a symbolic link (never what the link points to).
int UnlinkFile(const std::string& path);
// Renames or moves; fails with EEXIST rather than replace an existing target. A file moves to another file system
// as on the target platform (copied with its permission bits and times, then its source removed); a folder or a
// link cannot move there (EXDEV).
int RenameNoReplace(const std::string& from, const std::string& to);
// Creates a link at to with the same contents as the link at from.
int CopySymbolicLink(const std::string& from, const std::string& to);

// The process's current folder; empty when it cannot be read.
std::string CurrentDirectory();

// A moment in UTC, in calendar form.
struct CivilTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct FileTimes
{
    CivilTime creation;  // birth time where the file system keeps it, else the last status change
    CivilTime lastWrite;
    CivilTime lastAccess;
};

int QueryFileTimes(const std::string& path, FileTimes& times);
}
