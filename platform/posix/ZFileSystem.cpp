/*
 * Wraps the platform's file calls: path status, folder listing, creating, removing, moving, links,
 * file times and mounted volumes. The calls that change something return 0 or an errno value, so
 * callers need not read errno themselves. DirectoryReader turns to QueryPath where a folder entry
 * does not settle its type, and RenameNoReplace falls back to a copy when the target is on another
 * file system.
 */
#include "platform/ZFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
// lstat looks at the path itself, then stat follows a link, so the folder flag and size describe
// the target. A link to a folder has both isSymlink and isDirectory set; a dangling link still
// counts as existing.
PathStatus QueryPath(const std::string& path)
{
    PathStatus status;
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0)
    {
        status.error = errno;
        return status;
    }
    status.exists = true;
    status.isSymlink = S_ISLNK(info.st_mode);
    if (status.isSymlink)
    {
        struct stat target
        {
        };
        if (::stat(path.c_str(), &target) != 0)
            return status;  // dangling: a link, nothing behind it
        info = target;
    }
    status.isDirectory = S_ISDIR(info.st_mode);
    status.size = static_cast<int64_t>(info.st_size);
    return status;
}

// Follows links, so a link and its target are the same file, as are two hard links. Inode numbers
// are unique only within one file system, hence the device is compared too. If either path cannot
// be queried, the answer is false.
bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat first
    {
    }, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::unique_ptr<DirectoryReader> DirectoryReader::Open(const std::string& path, int& error)
{
    DIR* handle = ::opendir(path.c_str());
    if (handle == nullptr)
    {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<DirectoryReader>(new DirectoryReader(handle, path));
}

DirectoryReader::~DirectoryReader() { ::closedir(static_cast<DIR*>(handle_)); }

// Overwrites item with the next entry and returns false when readdir gives none. The entries "."
// and ".." come through like the others, so a caller that walks down folders has to skip them.
bool DirectoryReader::Next(DirectoryItem& item)
{
    const dirent* entry = ::readdir(static_cast<DIR*>(handle_));
    if (entry == nullptr)
        return false;
    item.name = entry->d_name;
    item.isSymlink = entry->d_type == DT_LNK;
    item.isDirectory = entry->d_type == DT_DIR;
    // Links and file systems without entry types need a look at the entry itself.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
    {
        const PathStatus status = QueryPath(path_ + "/" + item.name);
        item.isSymlink = status.isSymlink;
        item.isDirectory = status.isDirectory;
    }
    return true;
}

int MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int RemoveEmptyDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

int UnlinkFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

namespace
{
// A regular file moved to another file system as the target platform's move does: copied with its permission
// bits and times to a target that must not exist yet, then the source removed. A failed copy leaves no target.
int MoveFileAcross(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat info
    {
    };
    if (::fstat(in, &info) != 0)
    {
        const int error = errno;
        ::close(in);
        return error;
    }
    // O_EXCL makes an existing target fail here with EEXIST, before the cleanup at the end could
    // remove it.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0)
    {
        const int error = errno;
        ::close(in);
        return error;
    }
    // The kernel copies the bytes from file to file.
    int error = 0;
    for (;;)
    {
        // Without an offset, sendfile moves both file positions on, so the next call continues
        // where this one stopped. One call copies at most 1 GiB; 0 means the end of the source.
        const ssize_t count = ::sendfile(out, in, nullptr, size_t(1) << 30);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            error = errno;
        if (count <= 0)
            break;
    }
    // The umask may have cleared bits at creation: 0666 under a umask of 022 gives 0644. Setting
    // the mode again restores them.
    if (error == 0 && ::fchmod(out, info.st_mode & 07777) != 0)
        error = errno;
    // Set after the copy, since writing changes the modification time. Both values come from the
    // fstat before the first read, so the copying itself does not show in the access time.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (error == 0 && ::futimens(out, times) != 0)
        error = errno;
    // close can report a write error that came late, so it is checked before the source is
    // removed.
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    // The source goes only after everything else worked. If it cannot be removed, the new copy is
    // deleted below and the file stays where it was.
    if (error == 0 && ::unlink(from.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(to.c_str());
    return error;
}
}

// Moves with one kernel call that refuses an existing target with EEXIST. Another file system, or
// one that does not know the flag, takes one of the two ways below; other errors go straight back.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error == EXDEV)
    {
        // Another file system: a file (not a folder or a link) is copied and its source removed.
        struct stat info
        {
        };
        if (::lstat(from.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return MoveFileAcross(from, to);
        return error;
    }
    // EINVAL can also mean a folder moved into itself; the plain rename below then reports it
    // again.
    if (error != EINVAL && error != ENOSYS)
        return error;
    // The file system cannot refuse a replacement itself: look first.
    struct stat info
    {
    };
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Recreates the link with the same target text. The target itself is not looked at, so dangling
// and relative links are copied as they are.
int CopySymbolicLink(const std::string& from, const std::string& to)
{
    std::vector<char> target(256);
    for (;;)
    {
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0)
            return errno;
        // readlink cuts a long target silently and adds no terminator, so a full buffer may hold a
        // cut one. A 255-byte target fits into 256 with its zero; a 256-byte one doubles the
        // buffer and is read again.
        if (static_cast<size_t>(length) < target.size())
        {
            target[static_cast<size_t>(length)] = 0;
            break;
        }
        target.resize(target.size() * 2);
    }
    return ::symlink(target.data(), to.c_str()) == 0 ? 0 : errno;
}

std::string CurrentDirectory()
{
    std::vector<char> buffer(512);
    for (;;)
    {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        // ERANGE means the buffer is too small and is tried again with twice the size; any other
        // failure gives an empty string.
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

namespace
{
CivilTime ToCivil(int64_t seconds)
{
    const time_t value = static_cast<time_t>(seconds);
    struct tm parts
    {
    };
    ::gmtime_r(&value, &parts);
    // tm counts years from 1900 and months from 0: second 0 has tm_year 70 and tm_mon 0, which
    // becomes 1970-01-01 in UTC.
    return CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}
}

int QueryFileTimes(const std::string& path, FileTimes& times)
{
    struct statx info
    {
    };
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return errno;
    // The bit is clear when the file system gives no birth time; the last status change then
    // stands in for the creation.
    const bool hasBirth = (info.stx_mask & STATX_BTIME) != 0;
    times.creation = ToCivil(hasBirth ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec);
    times.lastWrite = ToCivil(info.stx_mtime.tv_sec);
    times.lastAccess = ToCivil(info.stx_atime.tv_sec);
    return 0;
}

namespace
{
// A mount table field with its octal escapes ("\040" for a blank) decoded.
std::string DecodeMountField(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3')
        {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A first digit of at most 3 keeps the
            // value within a byte: "\377" is 255.
            text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        }
        else
            text += field[i];
    }
    return text;
}

// Matches whole folder names: "/media/usb" is within "/media", "/media2" is not.
bool StartsWithFolder(const std::string& path, const char* folder)
{
    const std::string prefix(folder);
    return path == prefix ||
           (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/');
}

bool IsNetworkFileSystem(const std::string& type)
{
    for (const char* name : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p"})
        if (type == name)
            return true;
    return false;
}

// The kernel's removable mark of the block device (a partition asks its disk).
bool IsRemovableDevice(const std::string& device)
{
    const std::string name = device.substr(device.find_last_of('/') + 1);
    char resolved[PATH_MAX];
    if (name.empty() || ::realpath(("/sys/class/block/" + name).c_str(), resolved) == nullptr)
        return false;
    std::string folder(resolved);
    // A partition such as sdb1 resolves to a folder inside that of its disk sdb and has no
    // removable file of its own, so the second turn looks one folder up. A whole disk is answered
    // in the first turn.
    for (int level = 0; level < 2 && !folder.empty(); ++level)
    {
        if (FILE* file = ::fopen((folder + "/removable").c_str(), "r"))
        {
            const int value = std::fgetc(file);
            std::fclose(file);
            return value == '1';
        }
        folder.resize(folder.find_last_of('/'));
    }
    return false;
}
}  // namespace

std::vector<MountedVolume> ListMountedVolumes(const std::string& mountTable)
{
    std::vector<MountedVolume> volumes;
    FILE* file = ::fopen(mountTable.c_str(), "re");
    if (file == nullptr)
        return volumes;
    char line[4096];
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        char device[1024], point[1024], type[256];
        if (std::sscanf(line, "%1023s %1023s %255s", device, point, type) != 3)
            continue;
        const std::string path = DecodeMountField(point);
        const std::string source = DecodeMountField(device);
        const bool block = source.compare(0, 5, "/dev/") == 0;
        if (!block && !IsNetworkFileSystem(type))
            continue;
        if (path.empty() || path[0] != '/' || path == "/")
            continue;
        // "/run/media" lies below "/run", which the list of system folders leaves out, so media
        // folders are tested separately and win.
        const bool media = StartsWithFolder(path, "/media") || StartsWithFolder(path, "/run/media");
        bool system = false;
        for (const char* folder : {"/boot", "/snap", "/proc", "/sys", "/dev", "/run", "/efi"})
            system = system || StartsWithFolder(path, folder);
        if (system && !media)
            continue;
        // Several mounts on one path are listed once, with the removable mark of the first.
        bool known = false;
        for (const MountedVolume& volume : volumes)
            known = known || volume.path == path;
        if (known)
            continue;
        volumes.push_back(MountedVolume{path, media || (block && IsRemovableDevice(source))});
    }
    std::fclose(file);
    return volumes;
}
}  // namespace platform
