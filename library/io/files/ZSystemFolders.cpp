/*
 * Resolves the system's standard folders to absolute paths, and offers the path-text and
 * file-system helpers that the table is built with. Folder lookups go through one process-wide
 * table, which is filled under its lock on the first request and emptied again by a reload. Raw
 * UTF-8 paths from the platform layer are decoded, made absolute and joined here, and the
 * file-system helpers convert back to UTF-8 before querying. Folder creation and tree copying
 * build on the same join and existence checks.
 */
#include "library/io/files/ZSystemFolders.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZStringArray.h"
#include "library/core/threads/ZLock.h"
#include "library/io/files/ZFile.h"
#include "library/io/streams/ZFileStream.h"
#include "platform/ZFileSystem.h"
#include "platform/ZSystemFolders.h"

#include <algorithm>
#include <string>

namespace
{
// The platform layer hands out byte strings in UTF-8. The length is passed explicitly, so the
// conversion does not depend on a terminating zero.
ZString FromSystemPath(const std::string& path)
{
    return DecodeUTF8Text(reinterpret_cast<const uint8_t*>(path.data()), static_cast<int64_t>(path.size()));
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// lock guards both filled and entries. filled is a separate flag because an empty entry is a valid
// result, meaning that the folder could not be resolved.
struct SystemFolderTable
{
    ZLock lock;
    bool filled = false;
    ZString entries[kSystemFolderCount];
};

SystemFolderTable& Table()
{
    // A function-local static is built on first use, and C++ makes that thread-safe, so callers
    // running during static initialisation also get a finished lock.
    static SystemFolderTable table;
    return table;
}

// Must run with the table's lock held. The order of assignments matters: the fallbacks and derived
// folders near the end read entries set further up.
void FillTable(ZString (&entries)[kSystemFolderCount])
{
    const platform::SystemLocations where = platform::LookUpSystemLocations();
    auto folder = [](const std::string& path) { return MakeAbsolutePath(FromSystemPath(path)); };
    // The empty test is needed because CombinePath returns its second argument when the first is
    // empty, which would turn an unresolved folder into a relative path.
    auto developerFolder = [&](const std::string& path)
    { return path.empty() ? ZString() : CombinePath(folder(path), "Tallowby"); };

    entries[kFolderGlobalData] = developerFolder(where.systemData);
    entries[kFolderUserData] = developerFolder(where.dataHome);
    entries[kFolderProfile] = folder(where.home);
    entries[kFolderPublicDocuments] = folder(where.publicShare);
    entries[kFolderDocuments] = folder(where.documents);
    entries[kFolderPrograms] = folder(where.programs);
    entries[kFolderSharedPrograms] = folder(where.sharedPrograms);
    entries[kFolderCommonStartMenu] = folder(where.systemApplications);
    entries[kFolderStartMenu] = folder(where.userApplications);
    entries[kFolderCommonProgramsMenu] = folder(where.systemApplications);
    entries[kFolderProgramsMenu] = folder(where.userApplications);
    entries[kFolderPublicDesktop] = ZString();
    entries[kFolderDesktop] = folder(where.desktop);
    entries[kFolderSystem] = folder(where.systemFolder);
    // The same guard again: without it, an unresolved data root would give the bare relative name
    // "LIB".
    entries[kFolderLibrary] =
        where.systemData.empty() ? ZString() : CombinePath(developerFolder(where.systemData), "LIB");
    entries[kFolderFonts] = folder(where.fonts);
    entries[kFolderDownloads] = folder(where.download);
    entries[kFolderMusic] = folder(where.music);
    entries[kFolderVideos] = folder(where.videos);
    entries[kFolderPictures] = folder(where.pictures);
    // Reads the documents entry, so it has to stay below that assignment.
    if (entries[kFolderPublicDocuments].IsEmpty())
        entries[kFolderPublicDocuments] = entries[kFolderDocuments];
    entries[kFolderTemporary] = folder(where.temporary);
    if (entries[kFolderTemporary].IsEmpty())
        entries[kFolderTemporary] = CombinePath(entries[kFolderSystem], "temp");
    entries[kFolderPrivateTemporary] = CombinePath(entries[kFolderUserData], "!temp");
}

// Same rule as developerFolder in FillTable: an empty input stays empty and does not become a
// relative folder name.
ZString DeveloperFolder(const std::string& path)
{
    return path.empty() ? ZString() : CombinePath(MakeAbsolutePath(FromSystemPath(path)), "Tallowby");
}

// Used for failed folder creation and failed link copies. The system's text for the error number
// is added to the message.
[[noreturn]] void ThrowCreatePath(const ZString& path, int32_t error)
{
    ZFormatter message("Could not create path \"{0}\".");
    message.AppendString(path);
    throw ZException(ZString(), AppendSystemErrorText(message.GetText(), error), kErrorGeneral);
}
}

ZStringArray GetGlobalDataFolders()
{
    // Bypasses the table and therefore needs no lock. The order of the platform's list is kept,
    // and an empty entry is added as an empty string, not dropped.
    ZStringArray folders;
    for (const std::string& entry : platform::LookUpSystemLocations().systemDataDirs)
        folders.Add(DeveloperFolder(entry));
    return folders;
}

ZString GetSystemFolder(int32_t index)
{
    if (index < 0 || index >= kSystemFolderCount)
        throw ZException("Index out of range.");
    SystemFolderTable& table = Table();
    // The entry is copied out while the lock is held, because a reload on another thread may empty
    // the table right after the block ends.
    ZString entry;
    {
        const ZLockGuard guard = ZLockGuard::Wait(table.lock);
        if (!table.filled)
        {
            FillTable(table.entries);
            // Set only after FillTable has returned. If filling throws, the flag stays false and
            // the next call tries again.
            table.filled = true;
        }
        entry = table.entries[index];
    }
    // Done outside the lock, so slow disk work or a creation error does not hold up other threads
    // asking for folders.
    if (index == kFolderPrivateTemporary)
        CreateDirectoryPath(entry);
    return entry;
}

void ReloadSystemFolders()
{
    SystemFolderTable& table = Table();
    // Clearing the flag and the entries under one lock means a concurrent GetSystemFolder sees
    // either the old table or a freshly filled one.
    const ZLockGuard guard = ZLockGuard::Wait(table.lock);
    table.filled = false;
    for (ZString& entry : table.entries)
        entry.Reset();
}

ZString MakeAbsolutePath(const ZString& path)
{
    if (path.IsEmpty())
        return ZString();
    ZString result;
    if (IsSeparator(path[0]))
    {
        result = path;
    }
    else
    {
        // The recursion ends after one step as long as the current directory starts with a
        // separator or is empty. With "/home" as current folder, "a\b\" becomes "/home/a\b\" here
        // and "/home/a/b" after the steps below.
        result = MakeAbsolutePath(FromSystemPath(platform::CurrentDirectory()));
        if (result.IsEmpty() || result[result.Length() - 1] != u'/')
            result += char16_t(u'/');
        result += path;
    }
    result.ReplaceChar(u'\\', u'/');
    // The length test keeps the root "/" from becoming empty. "." and ".." parts are not resolved.
    if (result.Length() > 1 && result[result.Length() - 1] == u'/')
        result.Delete(result.Length() - 1, 1);
    return result;
}

int32_t ComparePaths(const ZString& a, const ZString& b)
{
    // Compares UTF-16 units without any locale. When one path is the start of the other, the
    // shorter sorts first: "/a" comes before "/a/b".
    const int32_t common = std::min(a.Length(), b.Length());
    for (int32_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return a.Length() == b.Length() ? 0 : a.Length() < b.Length() ? -1 : 1;
}

ZString CombinePath(const ZString& a, const ZString& b)
{
    // An empty or lone-separator b adds nothing, so a is returned unchanged.
    auto isBare = [](const ZString& s) { return s.IsEmpty() || (s.Length() == 1 && IsSeparator(s[0])); };
    if (a.IsEmpty())
        return b;
    if (isBare(b))
        return a;
    // The root is a folder of its own: "/" + "x" is "/x".
    ZString head = a.Length() == 1 && IsSeparator(a[0]) ? ZString("/") : a;
    ZString tail = b;
    if (head[head.Length() - 1] != u'/')
        head += char16_t(u'/');
    if (tail[0] == u'/')
        tail.Delete(0, 1);
    // Each round removes one "../" from tail and one folder from head. "/usr/share" with "../lib"
    // starts as "/usr/share/" and "../lib", then becomes "/usr/" and "lib", giving "/usr/lib". A
    // head of just "/" is too short to enter the loop, so further ".." parts stay in the result.
    while (head.Length() >= 2 && tail.Length() >= 2 && tail[0] == u'.' && tail[1] == u'.' &&
           (tail.Length() == 2 || tail[2] == u'/'))
    {
        const int32_t length = head.Length();
        // head ends with '/'; a final ".." part cannot be taken back.
        if (length >= 3 && head[length - 2] == u'.' && head[length - 3] == u'.' &&
            (length == 3 || head[length - 4] == u'/'))
            break;
        tail.Delete(0, tail.Length() == 2 ? 2 : 3);
        int32_t cut = -1;
        for (int32_t i = length - 2; i >= 0; --i)
        {
            if (head[i] == u'/')
            {
                cut = i;
                break;
            }
        }
        // No earlier separator means head was a single relative part such as "a/", which the ".."
        // cancels completely.
        if (cut < 0)
            head.Reset();
        else
            head.Delete(cut + 1, length - cut - 1);
    }
    return head + tail;
}

ZString GetDirectoryPart(const ZString& path)
{
    int32_t position = path.FindLastChar(u'\\');
    if (position < 0)
        position = path.FindLastChar(u'/');
    if (position < 0)
        return ZString();
    // An entry of the root folder lies in "/", not in "".
    if (position == 0 && path[0] == u'/')
        return ZString("/");
    return path.Left(position);
}

ZString GetFileTitle(const ZString& path)
{
    // Working on the file name alone keeps dots in folder names out of the search.
    // "archive.tar.gz" gives "archive.tar", and ".profile" gives an empty title.
    const ZString name = ZFile::GetFileName(path);
    const int32_t dot = name.FindLastChar(u'.');
    return dot < 0 ? name : name.Left(dot);
}

ZString ReplaceExtension(const ZString& path, const ZString& extension)
{
    int32_t separator = path.FindLastChar(u'\\');
    if (separator < 0)
        separator = path.FindLastChar(u'/');
    const int32_t dot = path.FindLastChar(u'.');
    ZString result;
    // A dot before the last separator belongs to a folder: "/a.b/c" with "txt" becomes
    // "/a.b/c.txt", while "/a/c.doc" becomes "/a/c.txt".
    if (dot >= 0 && (separator <= 0 || dot > separator))
    {
        result = path.Left(dot + 1);
    }
    else
    {
        result = path;
        result += char16_t(u'.');
    }
    result += extension;
    return result;
}

bool FileExists(const ZString& path) { return path.IsEmpty() || platform::QueryPath(path.ToUTF8String()).exists; }

bool IsExistingFile(const ZString& path)
{
    // Unlike FileExists and DirectoryExists, an empty path is false here.
    if (path.IsEmpty())
        return false;
    const platform::PathStatus status = platform::QueryPath(path.ToUTF8String());
    return status.exists && !status.isDirectory;
}

bool DirectoryExists(const ZString& path)
{
    return path.IsEmpty() || platform::QueryPath(path.ToUTF8String()).isDirectory;
}

bool DirectoryExistsOnVolume(const ZString& path) { return DirectoryExists(path); }

bool IsHiddenFileEntry(const ZString& folder, const ZString& name)
{
    // With a folder text shorter than two characters, such as the root "/", nothing is hidden.
    if (folder.Length() < 2)
        return false;
    return name.IsEmpty() || name[0] == u'.';
}

int64_t GetFileSizeByPath(const ZString& path)
{
    try
    {
        ZFileStream file(path, ZFileStream::kRead);
        const int64_t position = file.GetPosition();
        // Origin 2 counts from the end of the file, so the position reached is the size.
        file.Seek(0, 2);
        const int64_t size = file.GetPosition();
        file.Seek(position, 0);
        return size;
    }
    catch (const ZException&)
    {
        return -1;
    }
}

void CreateDirectoryPath(const ZString& path)
{
    // Also covers the empty path, which DirectoryExists reports as present.
    if (DirectoryExists(path))
        return;
    // Creates parents from the top down. For "/a/b/c" the loop creates "/a" and "/a/b", and the
    // call after it creates the full path. Parents that already exist are passed to
    // CreateDirectory as well.
    for (int32_t i = path.Find(u'/'); i >= 0; i = path.Find(u'/', i + 1))
    {
        if (i == 0)
            continue;  // the root exists
        ZFile::CreateDirectory(path.Left(i));
    }
    ZFile::CreateDirectory(path);
    // Success is judged by whether the folder is there at the end, not by the single creation
    // steps.
    if (!DirectoryExists(path))
        ThrowCreatePath(path, platform::QueryPath(path.ToUTF8String()).error);
}

void CopyFileOrFolder(const ZString& source, const ZString& target)
{
    const platform::PathStatus status = platform::QueryPath(source.ToUTF8String());
    // Must come before the folder branch, because a link to a folder also reports isDirectory and
    // would otherwise be descended into.
    if (status.isSymlink && status.isDirectory)
    {
        const int error = platform::CopySymbolicLink(source.ToUTF8String(), target.ToUTF8String());
        if (error != 0)
            ThrowCreatePath(target, error);
        return;
    }
    if (!status.isDirectory)
    {
        ZFile::Copy(source, target);
        return;
    }
    // The target folder has to exist before its entries are copied into it. An empty source folder
    // therefore still produces an empty target folder.
    CreateDirectoryPath(target);
    ZStringArray names;
    ZFile::GetFileList(kListFolders | kListFiles, source, source, names, nullptr);
    for (const ZString& name : names)
        CopyFileOrFolder(CombinePath(source, name), CombinePath(target, name));
}
