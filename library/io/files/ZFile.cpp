/*
 * Handles path text, lists folders, walks trees and creates, renames, copies or deletes files on
 * top of the platform layer. FindFirst prepares a state and reads one item ahead; FindNext hands
 * out that item and loads the next, until the folder is done. An empty path lists the drives and
 * then some standard folders instead. GetFileListRecursed and WalkTree are both built on this
 * pair, and DeleteTree is a WalkTree whose visitor deletes. Paths go to the platform calls as
 * UTF-8, and failures of the file operations leave as a ZException that carries the system's error
 * text.
 */
#include "library/io/files/ZFile.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/streams/ZFileStream.h"
#include "platform/ZFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace
{
ZString FromSystemName(const std::string& name)
{
    return DecodeUTF8Text(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int64_t>(name.size()));
}

// pattern may use {0} and {1}; callers with a single path pass an empty second text. error is the
// system's error number, whose text is appended to the message.
[[noreturn]] void ThrowFileError(const char* pattern, const ZString& first, const ZString& second, int error)
{
    ZFormatter message{ZString::FromCString(pattern)};
    message.AppendString(first);
    message.AppendString(second);
    throw ZException(ZString(), AppendSystemErrorText(message.GetText(), error), kErrorGeneral);
}

// Loads the item after the current one; closes the folder when there is none.
bool ReadAhead(std::unique_ptr<platform::DirectoryReader>& reader, platform::DirectoryItem& item)
{
    // A null reader is accepted, so a folder that could not be opened ends at once. Null is also
    // what FindNext takes as the end of the listing.
    if (reader != nullptr && reader->Next(item))
        return true;
    reader.reset();
    return false;
}

// The standard folders that follow the roots in the root list.
constexpr int32_t kRootListFolders[] = {kFolderProfile, kFolderDesktop, kFolderDocuments, kFolderDownloads};
}

bool ZFileEntry::SetAttributes(const uint32_t* attributes)
{
    // Only the low byte of the attributes is looked at, so kAttributeDirectory has to lie within
    // it.
    isDirectory = (uint8_t(*attributes) & kAttributeDirectory) != 0;
    return isDirectory;
}

void ZFileEntry::SetFromFindData(const platform::DirectoryItem& item)
{
    const uint32_t attributes = item.isDirectory ? kAttributeDirectory : 0;
    SetAttributes(&attributes);
    isLink = item.isSymlink;
}

ZFileFindState::ZFileFindState() : item_(std::make_unique<platform::DirectoryItem>()) {}
ZFileFindState::~ZFileFindState() = default;

ZFileListEntry::ZFileListEntry(const ZFileEntry& entry)
    : name(entry.name), displayName(entry.name), isDirectory(entry.isDirectory), isFullPath(entry.isFullPath),
      isSpecial(entry.isSpecial)
{
    // Such a name is a whole path, so only its last part is shown: "/a/b" appears as "b", while
    // name keeps the path.
    if (entry.isFullPath)
        displayName = ZFile::GetFileName(name);
}

ZFileListEntry::~ZFileListEntry()
{
    // Any other kind of attachment is only borrowed and stays with whoever set it.
    if (attachmentKind == kOwnedAttachment)
        delete attachment;
}

ZString ZFile::GetFileName(const ZString& path)
{
    // A slash is looked for only when there is no backslash. Without either, the whole text is the
    // name; a path that ends in its separator gives an empty one.
    int32_t position = path.FindLastChar(u'\\');
    if (position < 0)
        position = path.FindLastChar(u'/');
    return position < 0 ? path : path.Mid(position + 1, path.Length() - position - 1);
}

ZString ZFile::GetExtension(const ZString& path)
{
    // The dot is searched in the name alone, so "v1.2/readme" has no extension. A leading dot
    // counts as well: ".profile" gives "profile".
    const ZString name = GetFileName(path);
    const int32_t dot = name.FindLastChar(u'.');
    return dot < 0 ? ZString() : name.Mid(dot + 1, name.Length() - dot - 1);
}

ZFileFindState& ZFile::FindFirst(ZFileFindState& state, const ZString& path, bool includeFolders, bool includeFiles,
                                 const ZFileTypeFilter* filter)
{
    // Ends a former search, so one state can serve several searches in a row.
    FindClose(state);
    state.path_ = path;
    state.includeFolders_ = includeFolders;
    state.includeFiles_ = includeFiles;
    state.filter_ = filter;
    // -1 in rootPhase_ and driveCursor_ marks the listing of a real folder; FindNext chooses its
    // branch by driveCursor_.
    state.rootPhase_ = -1;
    state.drives_.clear();
    state.removable_.clear();
    state.driveCursor_ = -1;
    state.openError_ = 0;
    if (path.IsEmpty())
    {
        // The root list holds nothing but folders. When only files are wanted, the cursor stays at
        // -1 and the reader null, so the first FindNext returns false.
        if (includeFolders)
        {
            ZStringArray drives;
            // drives_ and removable_ are read with the same index, so both have to be filled in
            // the same order and to the same length.
            GetDrives(drives, &state.removable_);
            for (int32_t i = 0; i < drives.GetCount(); ++i)
                state.drives_.push_back(drives[i]);
            state.driveCursor_ = 0;
            state.rootPhase_ = 0;
        }
        return state;
    }
    const std::string systemPath = path.ToUTF8String();
    const platform::PathStatus status = platform::QueryPath(systemPath);
    // A path that exists but is no folder reports ENOTDIR, since the query itself has no error to
    // offer then.
    if (!status.isDirectory)
        ThrowFileError("Could not access path \"{0}\" to get file list.", path, ZString(),
                       status.exists ? ENOTDIR : status.error);
    int error = 0;
    state.reader_ = platform::DirectoryReader::Open(systemPath, error);
    // Keeps the reason for a failed open, so the caller can tell an unreadable folder from an
    // empty one.
    state.openError_ = state.reader_ != nullptr ? 0 : error;
    // A folder that exists but cannot be read lists as empty.
    ReadAhead(state.reader_, *state.item_);
    return state;
}

bool ZFile::FindNext(ZFileFindState& state, ZFileEntry& entry)
{
    if (state.driveCursor_ < 0)
    {
        while (state.reader_ != nullptr)
        {
            // A reference into the read-ahead buffer. The entry has to be filled before ReadAhead
            // below, which loads the next item into the same place.
            const platform::DirectoryItem& item = *state.item_;
            bool taken = false;
            if (item.name != "." && item.name != "..")
            {
                entry.name = FromSystemName(item.name);
                entry.SetFromFindData(item);
                // The filter is asked about files only; folders pass by includeFolders_ alone, so
                // a filter for file types does not stop a recursive listing from descending.
                taken = entry.isDirectory
                            ? state.includeFolders_
                            : state.includeFiles_ && (state.filter_ == nullptr || state.filter_->Accepts(entry.name));
            }
            ReadAhead(state.reader_, *state.item_);
            if (taken)
                return true;
        }
        return false;
    }
    if (state.driveCursor_ < static_cast<int32_t>(state.drives_.size()))
    {
        // Read before the next line, which moves the cursor on.
        entry.isRemovable = state.removable_[static_cast<size_t>(state.driveCursor_)];
        entry.name = state.drives_[static_cast<size_t>(state.driveCursor_++)];
        entry.isDirectory = true;
        return true;
    }
    if (state.rootPhase_ < 0)
        return false;
    // Reached once the drives are used up. Each call returns one standard folder as a full path.
    entry.name = GetSystemFolder(kRootListFolders[state.rootPhase_]);
    entry.isDirectory = entry.isFullPath = entry.isSpecial = true;
    entry.isLink = entry.isRemovable = false;
    // Runs 0, 1, 2, 3 and then -1, which ends the list. The 4 is the length of kRootListFolders
    // and has to follow it.
    state.rootPhase_ = state.rootPhase_ + 1 < 4 ? state.rootPhase_ + 1 : -1;
    return true;
}

void ZFile::FindClose(ZFileFindState& state)
{
    // Releases the folder and the path; the drive lists stay until the next FindFirst clears them.
    state.reader_.reset();
    state.path_.Reset();
}

// folder is the place on disk and prefix the text that goes into the list; both grow by the same
// name at each level. With the prefix "kits", a file a.wav is listed as "kits/a.wav".
void ZFile::GetFileListRecursed(ZFileListFlags what, const ZString& folder, const ZString& prefix, ZStringArray& list,
                                const ZFileTypeFilter* filter)
{
    const bool includeFolders = (what & kListFolders) != 0;
    const bool includeFiles = (what & kListFiles) != 0;
    const bool recurse = (what & kListRecursive) != 0;
    // Every level of the recursion has its own wrapper, so an exception from a subfolder meets
    // that one before it can reach the loop of the parent.
    ZContainExceptions("ZFile::GetFileListRecursed",
                       [&]
                       {
                           ZFileFindState state;
                           // Recursion needs the folders even when they are not to be listed; the
                           // includeFolders test below keeps them out of the list.
                           FindFirst(state, folder, includeFolders || recurse, includeFiles, filter);
                           ZFileEntry entry;
                           while (FindNext(state, entry))
                           {
                               const ZString item = CombinePath(prefix, entry.name);
                               if (!entry.isDirectory)
                               {
                                   list.Add(item);
                                   continue;
                               }
                               if (includeFolders)
                                   list.Add(item);
                               // A link may lead back up the tree: listed, never entered.
                               if (recurse && !entry.isLink)
                                   GetFileListRecursed(what, CombinePath(folder, entry.name), item, list, filter);
                           }
                       });
}

void ZFile::GetFileList(ZFileListFlags what, const ZString& base, const ZString& path, ZStringArray& list,
                        const ZFileTypeFilter* filter)
{
    const ZString absolute = MakeAbsolutePath(path);
    // Without a base the list holds absolute paths. When path and base are the same folder the
    // prefix is empty, and items are listed relative to that folder.
    const ZString prefix = base.IsEmpty() ? absolute : GetRelativePath(absolute, MakeAbsolutePath(base));
    if (DirectoryExists(absolute))
    {
        GetFileListRecursed(what, absolute, prefix, list, filter);
        // Sorted once, after the whole tree is read. This covers the entire list, including items
        // the caller had put in before.
        list.SortBy(CompareStringsNatural);
    }
    else if (FileExists(absolute) && (what & kListFiles) != 0 && (filter == nullptr || filter->Accepts(absolute)))
    {
        // A path to a single file lists just that file. The filter sees the absolute path here,
        // while the folder listing gives it the bare name.
        list.Add(prefix);
    }
}

ZString ZFile::GetRelativePath(const ZString& path, const ZString& base)
{
    // Paths here are case-sensitive: only the same text is the same folder.
    if (path == base)
        return ZString();
    if (base.IsEmpty())
        return path;
    ZStringArray pathParts;
    ZStringArray baseParts;
    pathParts.Split(path, u'/', ZString());
    baseParts.Split(base, u'/', ZString());
    const int32_t common = std::min(pathParts.GetCount(), baseParts.GetCount());
    int32_t n = 0;
    // Whole parts are compared, not characters, so "/a/bc" does not count as lying inside "/a/b".
    while (n < common && pathParts[n] == baseParts[n])
        ++n;
    // With no part in common there is no way from one to the other, and the path is returned as it
    // came.
    if (n == 0)
        return path;
    ZString result;
    // One ".." for each part of the base that is not shared, then the rest of the path: "/a/b/c"
    // seen from "/a/d" becomes "../b/c".
    for (int32_t i = n; i < baseParts.GetCount(); ++i)
        result = CombinePath(result, "..");
    for (int32_t i = n; i < pathParts.GetCount(); ++i)
        result = CombinePath(result, pathParts[i]);
    return result;
}

void ZFile::GetDrives(ZStringArray& list, std::vector<bool>* removable, const ZString& mountTable)
{
    // Appends without clearing. The root comes first and counts as fixed, and each volume adds one
    // item to both lists, which keeps their indices equal.
    list.Add(ZString("/"));
    if (removable != nullptr)
        removable->push_back(false);
    for (const platform::MountedVolume& volume : platform::ListMountedVolumes(mountTable.ToUTF8String()))
    {
        list.Add(FromSystemName(volume.path));
        if (removable != nullptr)
            removable->push_back(volume.removable);
    }
}

void ZFile::Delete(const ZString& path)
{
    const int error = platform::UnlinkFile(path.ToUTF8String());
    if (error != 0)
        ThrowFileError("Could not delete file \"{0}\".", path, ZString(), error);
}

void ZFile::CreateDirectory(const ZString& path)
{
    // An existing folder counts as success. A file of that name does not: the call below fails,
    // DirectoryExists is false again and the error is thrown.
    if (DirectoryExists(path))
        return;
    const int error = platform::MakeDirectory(path.ToUTF8String());
    // Another thread may have made the folder since the test above: it exists, which is all we want.
    if (error != 0 && !(error == EEXIST && DirectoryExists(path)))
        ThrowFileError("Could not create path \"{0}\".", path, ZString(), error);
}

void ZFile::Rename(const ZString& from, const ZString& to)
{
    // The call below refuses an existing target, and a file renamed to its own name would meet
    // itself there.
    if (from == to)
        return;
    const int error = platform::RenameNoReplace(from.ToUTF8String(), to.ToUTF8String());
    if (error != 0)
        ThrowFileError("Could not rename file \"{0}\" to \"{1}\".", from, to, error);
}

void ZFile::RemoveDirectory(const ZString& path)
{
    const int error = platform::RemoveEmptyDirectory(path.ToUTF8String());
    if (error != 0)
        ThrowFileError("Could not remove directory \"{0}\".", path, ZString(), error);
}

void ZFile::WalkTree(ZString path, TreeVisitor visitor, void* context, bool keepRoot)
{
    // Only a real folder is entered: a link (even to a folder) and an empty path are visited as files,
    // so a walk never leaves the tree and never turns into a walk of the root list.
    const platform::PathStatus status =
        path.IsEmpty() ? platform::PathStatus{} : platform::QueryPath(path.ToUTF8String());
    if (!status.isDirectory || status.isSymlink)
    {
        // A path that does not exist also comes here, so DeleteTree on it ends in Delete.
        visitor(path, context, false);
        return;
    }
    {
        // The inner scope ends the listing before the folder itself is visited, as the visitor may
        // remove it.
        ZFileFindState state;
        FindFirst(state, path, true, true, nullptr);
        ZFileEntry entry;
        while (FindNext(state, entry))
        {
            const ZString full = CombinePath(path, entry.name);
            if (entry.isDirectory && !entry.isLink)
                WalkTree(full, visitor, context, false);
            else
                visitor(full, context, false);
        }
    }
    // A folder comes after its contents, which lets DeleteTreeEntry remove it as an empty one. The
    // recursive calls pass false, so keepRoot spares the topmost folder only.
    if (!keepRoot)
        visitor(path, context, true);
}

// The first failure throws and ends the walk; what was deleted up to then stays deleted.
void ZFile::DeleteTree(const ZString& path) { WalkTree(path, &ZFile::DeleteTreeEntry, nullptr, false); }

void ZFile::DeleteTreeEntry(const ZString& path, void*, bool isFolder)
{
    // isFolder is true only for real folders. A link arrives as a file, so the link goes and its
    // target stays.
    if (isFolder)
        RemoveDirectory(path);
    else
        Delete(path);
}

void ZFile::Copy(const ZString& source, const ZString& target)
{
    // Creating the target empties it first: a copy onto the same file would lose its bytes.
    if (platform::IsSameFile(source.ToUTF8String(), target.ToUTF8String()))
        return;
    constexpr int64_t kBlockBytes = 65536;
    ZFileStream in(source, ZFileStream::kRead);
    ZFileStream out(target, ZFileStream::kWrite | ZFileStream::kCreate);
    std::vector<uint8_t> buffer(static_cast<size_t>(kBlockBytes));
    for (;;)
    {
        const int64_t count = in.Read(buffer.data(), kBlockBytes);
        if (count <= 0)
            break;
        out.Write(buffer.data(), count);
        // A short block is taken as the end and saves a further read. 100000 bytes come as 65536
        // and 34464; 131072 bytes fill two blocks, and only a third read, returning 0, ends the
        // loop.
        if (count < kBlockBytes)
            break;
    }
    // Closing drops a failed last write silently; flushing reports it.
    out.Flush();
}

ZString JoinStrings(const ZStringArray& list, const ZString& separator) { return list.Join(separator); }
