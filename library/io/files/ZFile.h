#pragma once
#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZFileTypeFilter;

namespace platform
{
class DirectoryReader;
struct DirectoryItem;
}

// One item handed out by ZFile::FindNext. The caller creates it empty and passes the same entry to
// every FindNext of one enumeration; entries of the directory tree derive from it and keep more.
class ZFileEntry
{
public:
    virtual ~ZFileEntry() = default;
    // The directory attribute (value 16) of the lowest attribute byte; FindNext passes the item's
    // attribute bits. Stores whether it is set as isDirectory and returns it.
    static constexpr uint32_t kAttributeDirectory = 0x10;
    virtual bool SetAttributes(const uint32_t* attributes);
    // Takes what the entry keeps from the listed item (the base: its attribute bits, then is-link).
    virtual void SetFromFindData(const platform::DirectoryItem& item);

    ZString name;  // the item's name; in the root list the root "/" or a standard folder's full path
    bool isDirectory = false;  // a link to a folder counts as a folder
    bool isFullPath = false;
    bool isSpecial = false;  // a standard folder of the root list
    bool isLink = false;  // the item is a symbolic link
    bool isRemovable = false;  // a removable volume of the root list
};

// The state of one enumeration; reads ahead by exactly one item.
class ZFileFindState
{
public:
    ZFileFindState();
    ~ZFileFindState();
    ZFileFindState(const ZFileFindState&) = delete;
    ZFileFindState& operator=(const ZFileFindState&) = delete;
    // The system's error code when the folder exists but could not be opened for reading (it then lists as
    // empty); 0 otherwise.
    int32_t GetOpenError() const { return openError_; }

private:
    friend class ZFile;

    ZString path_;
    bool includeFolders_ = false;
    bool includeFiles_ = false;
    const ZFileTypeFilter* filter_ = nullptr;  // not owned
    int32_t rootPhase_ = -1;  // position in the standard folders of the root list
    std::unique_ptr<platform::DirectoryReader> reader_;
    std::unique_ptr<platform::DirectoryItem> item_;  // the item the next FindNext examines
    std::vector<ZString> drives_;  // the root list's drives
    std::vector<bool> removable_;  // of each drive
    int32_t driveCursor_ = -1;  // next drive; -1 when not listing the root
    int32_t openError_ = 0;
};

// The common first part of a file-browser item.
class ZFileListEntry
{
public:
    // What a browser item may carry; owned ones are deleted with the entry.
    class Attachment
    {
    public:
        virtual ~Attachment() = default;
    };
    static constexpr int32_t kOwnedAttachment = 2;

    explicit ZFileListEntry(const ZFileEntry& entry);
    virtual ~ZFileListEntry();
    ZFileListEntry(const ZFileListEntry&) = delete;
    ZFileListEntry& operator=(const ZFileListEntry&) = delete;

    ZString name;
    ZString displayName;
    bool isDirectory = false;
    bool isFullPath = false;
    bool isSpecial = false;
    int32_t attachmentKind = 0;
    Attachment* attachment = nullptr;
    int32_t value = 0;  // set by the deriving item
};

// The file system's static utilities. Paths are absolute, '/'-separated, without trailing separator.
// Failing deletes, creations, renames and removals throw ZException with the path and the system's
// error text; listings swallow failures. No shared state: any thread.
// What a file list holds; combine with |.
enum ZFileListFlags : uint32_t
{
    kListFolders = 1u << 0,
    kListFiles = 1u << 1,
    kListRecursive = 1u << 2,  // enter folders (never through links)
};
constexpr ZFileListFlags operator|(ZFileListFlags a, ZFileListFlags b)
{
    return ZFileListFlags(uint32_t(a) | uint32_t(b));
}

class ZFile
{
public:
    // Visits one file (isFolder false) or, after everything inside it, one folder.
    using TreeVisitor = void (*)(const ZString& path, void* context, bool isFolder);

    ZFile() = delete;

    // The part after the last '\', or without one after the last '/'; the whole path without either.
    static ZString GetFileName(const ZString& path);
    // The text after the last '.' of the file name, without the dot; empty without a dot.
    static ZString GetExtension(const ZString& path);

    // Starts listing path; the empty path lists the root: the drives (GetDrives) and then the home, desktop,
    // documents and downloads folders. Throws "Could not access path \"{0}\" to get file list." when path is no folder.
    static ZFileFindState& FindFirst(ZFileFindState& state, const ZString& path, bool includeFolders, bool includeFiles,
                                     const ZFileTypeFilter* filter);
    // The next item ("." and ".." skipped; files must pass the filter); false at the end.
    static bool FindNext(ZFileFindState& state, ZFileEntry& entry);
    // Ends an enumeration early.
    static void FindClose(ZFileFindState& state);

    // Appends the items of path (relative to base when base is not empty), then sorts the whole list in
    // natural order. A path that is a file adds itself when it passes. Never throws for file-system reasons.
    static void GetFileList(ZFileListFlags what, const ZString& base, const ZString& path, ZStringArray& list,
                            const ZFileTypeFilter* filter);
    // The walk behind GetFileList: depth first, a folder's contents right after it. Linked folders are
    // listed but not entered.
    static void GetFileListRecursed(ZFileListFlags what, const ZString& folder, const ZString& prefix,
                                    ZStringArray& list, const ZFileTypeFilter* filter);
    // path relative to base ("../x" form); path unchanged when they have nothing in common.
    static ZString GetRelativePath(const ZString& path, const ZString& base);
    // The roots of the file systems: "/", then the mounted volumes of the mount table (block devices and
    // network shares, the system's own mounts left out); removable, when given, gets each one's removable mark.
    static void GetDrives(ZStringArray& list, std::vector<bool>* removable = nullptr,
                          const ZString& mountTable = ZString("/proc/self/mounts"));

    // Deletes a file (or a symbolic link). "Could not delete file \"{0}\"."
    static void Delete(const ZString& path);
    // Creates one folder whose parent exists; an existing folder is left alone. "Could not create path \"{0}\"."
    static void CreateDirectory(const ZString& path);
    // Renames or moves; never replaces an existing target. Does nothing when from and to are the same
    // text. "Could not rename file \"{0}\" to \"{1}\"."
    static void Rename(const ZString& from, const ZString& to);
    // Removes an empty folder. "Could not remove directory \"{0}\"."
    static void RemoveDirectory(const ZString& path);
    // Visits every file and folder of the tree, each folder after its contents (the root unless keepRoot).
    // Symbolic links are visited as files and never entered.
    static void WalkTree(ZString path, TreeVisitor visitor, void* context, bool keepRoot);
    // Deletes a file, or a folder with everything in it; a link inside is removed, not followed.
    // Stops at the first failure.
    static void DeleteTree(const ZString& path);
    static void DeleteTreeEntry(const ZString& path, void* context, bool isFolder);
    // Copies one file's bytes; a target that exists is replaced. Copying a file onto itself changes nothing.
    static void Copy(const ZString& source, const ZString& target);

    // ---- Programs, documents and addresses (ZFileShell.cpp) ----

    // Starts a program, or opens a document, folder or address with the desktop's opener. Unless
    // shellOnly, file is first started as a program (searched on the PATH when it holds no '/') with the
    // parameters as its further arguments, each passed exactly as it is: no shell ever reads them. When
    // there is no such program (or it cannot be executed), the opener (GetShellOpener) is started with
    // file as one argument, followed by the parameters. folder, when not empty, is the started process's
    // working folder; this process's own folder never changes. wait: returns the exit code of the
    // process started (the program, or the opener); otherwise 0 at once. Throws (code 0) "Could not
    // execute file \"{0}\"." followed by the system's text when nothing could be started, and when file
    // is neither an address ("scheme:...") nor an existing path.
    static int32_t Execute(const ZString& file, const ZStringArray* parameters, const ZString& folder, bool wait,
                           bool shellOnly);
    // Opens a web address (or a folder in the file manager) without waiting; failures are swallowed.
    // An empty address does nothing.
    static void ExecuteWWW(const ZString& address);
    // Opens a new mail: "mailto: " + address, then "?subject=" + subject when there is one, neither
    // escaped. Failures are swallowed.
    static void ExecuteMail(const ZString& address, const ZString& subject);
    // The desktop's opener: the program named by the environment variable AUROVANE_SHELL_OPENER when it
    // is set and not empty (tests point it at a harmless program), else "xdg-open".
    static ZString GetShellOpener();

    // ---- File icons (ZFileShell.cpp) ----

    // The picture that stands for a file or folder in the directory tree and the file lists. Turning a
    // kind into a bitmap (and caching it) is the drawing layer's part.
    enum class IconKind : int32_t
    {
        FolderPicture,  // the folder's own picture: a ".directoryicon" PNG in it or in a folder above
        Home,
        Documents,
        Downloads,
        Desktop,
        Folder,
        AudioFile,
        ImageFile,
        TextFile,
        File,
    };
    // For an existing folder: FolderPicture with picturePath set to the nearest ".directoryicon" file
    // of the folder or its ancestors, else the standard folder's kind (home, documents, downloads,
    // desktop; compared ignoring case) or Folder. For anything else: the first of the shared audio, image
    // and text filters that accepts the extension, else File. picturePath is emptied otherwise.
    static IconKind GetFileIconKind(const ZString& path, ZString& picturePath);
};

// ZStringArray::Join: the elements with separator between two of them; empty for an empty array.
ZString JoinStrings(const ZStringArray& list, const ZString& separator);
