/*
 * Finds the picture or standard icon for a path and puts it on a caption. GetDirectoryIcon sends
 * files to the extension table; for folders it searches upwards for a picture file and falls back
 * to comparing the path with the user's system folders. Pictures come from a cache that lives as
 * long as the module, which is why a ZPathIcon can carry a plain pointer to one.
 */
#include "library/gui/controls/files/ZDirectoryIcons.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZJPEGFile.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/streams/ZFileStream.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace
{
// One file extension and its icon. The extension must be in lower case and without a dot, because
// GetFileKindIcon folds just the file's side of the comparison.
struct KindIcon
{
    const char* extension;
    int32_t icon;
};
constexpr KindIcon kKinds[] = {
    {"wav", ZPathIcon::kAudio},        {"wave", ZPathIcon::kAudio}, {"flac", ZPathIcon::kAudio},
    {"aif", ZPathIcon::kAudio},        {"aiff", ZPathIcon::kAudio}, {"mp3", ZPathIcon::kAudio},
    {"ogg", ZPathIcon::kAudio},        {"oga", ZPathIcon::kAudio},  {"opus", ZPathIcon::kAudio},
    {"wv", ZPathIcon::kAudio},         {"mid", ZPathIcon::kMidi},   {"midi", ZPathIcon::kMidi},
    {"mp4", ZPathIcon::kVideo},        {"mkv", ZPathIcon::kVideo},  {"avi", ZPathIcon::kVideo},
    {"mov", ZPathIcon::kVideo},        {"webm", ZPathIcon::kVideo}, {"presets", ZPathIcon::kPresets},
    {"zpresets", ZPathIcon::kPresets},
};

// A folder's own picture, by the path of its ".directoryicon" (null when it does not load); kept for the module.
const ZBitmap* CachedPicture(const ZString& file)
{
    // Entries are never removed, so the pointers handed out stay valid; in return, a picture that
    // changes on disk is not noticed while the module lives. The map has no lock.
    static std::map<std::string, std::unique_ptr<ZBitmap>> cache;
    const std::string key = file.ToUTF8String();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second.get();
    auto bitmap = std::make_unique<ZBitmap>();
    bool loaded = false;
    // The file name does not tell the format, so PNG is tried first and JPEG after it. A
    // ZException from either means no more than that the format did not fit.
    try
    {
        LoadPNGFile(*bitmap, file);
        loaded = true;
    }
    catch (const ZException&)
    {
    }
    if (!loaded)
        try
        {
            ZFileStream stream(file, ZFileStream::kRead);
            LoadJPEG(*bitmap, stream);
            loaded = true;
        }
        catch (const ZException&)
        {
        }
    // A damaged picture is remembered as none, so that it is not read again at every row.
    auto& slot = cache[key];
    // The slot starts as null and stays so for a picture that failed to load or has no area.
    if (loaded && bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0)
        slot = std::move(bitmap);
    return slot.get();
}

ZString WithoutEndSlash(ZString path)
{
    // "/home/a//" becomes "/home/a", while "/" is kept because the last remaining character is not
    // removed.
    while (path.Length() > 1 && path[path.Length() - 1] == u'/')
        path = path.Left(path.Length() - 1);
    return path;
}

bool SameFolder(const ZString& path, int32_t folder)
{
    const ZString standard = GetSystemFolder(folder);
    // A system folder without a path matches nothing, not even an empty path.
    return !standard.IsEmpty() && WithoutEndSlash(standard) == WithoutEndSlash(path);
}
}  // namespace

void ZPathIcon::ApplyTo(ZCaption& caption) const
{
    // A picture takes precedence over a standard icon. An empty icon returns before the position
    // is touched, so the caption stays as it was.
    if (bitmap != nullptr)
        caption.Edit().SetBitmap(bitmap);
    else if (standardIcon >= 0)
        caption.Edit().SetStdIcon(standardIcon);
    else
        return;
    caption.Edit().iconPosition = ZIconPosition::Left;
}

int32_t GetFileKindIcon(const ZString& fileName)
{
    const std::string extension = ZFile::GetExtension(fileName).ToUTF8String();
    for (const KindIcon& kind : kKinds)
    {
        const std::string wanted = kind.extension;
        // The sizes are compared first because std::equal reads as many characters from the file's
        // extension as the table entry has. "WAV" matches "wav": each capital A to Z is folded
        // before the comparison.
        if (wanted.size() == extension.size() &&
            std::equal(wanted.begin(), wanted.end(), extension.begin(),
                       [](char a, char b) { return a == ((b >= 'A' && b <= 'Z') ? char(b - 'A' + 'a') : b); }))
            return kind.icon;
    }
    return -1;
}

ZPathIcon GetDirectoryIcon(const ZString& path, bool isFolder)
{
    ZPathIcon icon;
    if (!isFolder)
    {
        icon.standardIcon = GetFileKindIcon(path);
        return icon;
    }
    // For "/a/b/c" this looks in c, then b, then a. It ends at the root, where the parent is empty
    // or the folder itself.
    for (ZString folder = path; !folder.IsEmpty();)
    {
        const ZString file = CombinePath(folder, ZString(".directoryicon"));
        if (FileExists(file))
        {
            icon.bitmap = CachedPicture(file);
            if (icon.bitmap != nullptr)
                return icon;
            // The nearest picture file decides even when it cannot be loaded: the search does not
            // go on to a higher folder, and the standard icon is used.
            break;
        }
        const ZString parent = GetDirectoryPart(folder);
        if (parent == folder || parent.IsEmpty())
            break;
        folder = parent;
    }
    // The path itself is compared, not the folders above it, so a folder inside Documents gets the
    // plain directory icon.
    const struct
    {
        int32_t folder;
        int32_t icon;
    } standard[] = {{kFolderProfile, ZPathIcon::kUser},
                    {kFolderDocuments, ZPathIcon::kReport},
                    {kFolderDownloads, ZPathIcon::kDownload},
                    {kFolderDesktop, ZPathIcon::kLayout}};
    icon.standardIcon = ZPathIcon::kDirectory;
    for (const auto& s : standard)
        if (SameFolder(path, s.folder))
        {
            icon.standardIcon = s.icon;
            break;
        }
    return icon;
}
