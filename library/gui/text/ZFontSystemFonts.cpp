// The system font table: the scan of the font folders, the cache file and the lookup by face name.
#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZStringArray.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/text/ZFontGlobals.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <vector>

namespace
{
// The name, without a folder, under which ReScanSystemFonts loads and saves its document.
constexpr const char* kFontCacheFileName = "SystemFonts11all.cache";

// As the file system tells names apart: a cached entry whose case differs from a file's is not that file.
bool FontPathLess(const ZString& a, const ZString& b) { return ComparePaths(a, b) < 0; }

// Face name, then regular before italic, then regular before bold.
bool FontEntryLess(const std::unique_ptr<ZFontFaceInfo>& a, const std::unique_ptr<ZFontFaceInfo>& b)
{
    // Case is ignored here as in FindSystemFont, whose binary search relies on the table being
    // sorted by this same comparison.
    const int32_t names = a->face.CompareNoCase(b->face);
    if (names != 0)
        return names < 0;
    if (a->italic != b->italic)
        return !a->italic;
    // Equal styles give false both ways round, as std::stable_sort demands of an ordering. Within
    // one name the result is regular, bold, italic, bold italic.
    return !a->bold && b->bold;
}

void ListFontFiles(const ZString& folder, ZStringArray& list)
{
    if (folder.IsEmpty() || !DirectoryExists(folder))
        return;
    ZFileTypeFilter filter;
    filter.AddGroup("Fonts", "ttf;otf");
    ZFile::GetFileList(kListFiles | kListRecursive, ZString(), folder, list, &filter);
}

// The global "Fonts" folder alone when it holds a font; otherwise the system's and the user's font folders.
std::vector<ZString> CollectFontPaths()
{
    ZStringArray list;
    ListFontFiles(ZModule::GetDataPath_Global("Fonts"), list);
    if (list.IsEmpty())
    {
        ListFontFiles(GetSystemFolder(kFolderFonts), list);
        const ZString profile = GetSystemFolder(kFolderProfile);
        if (!profile.IsEmpty())
            ListFontFiles(CombinePath(profile, ".local/share/fonts"), list);
    }
    std::vector<ZString> paths(list.begin(), list.end());
    // ReScanSystemFonts looks cached paths up by binary search, so the order must come from
    // FontPathLess, the comparison it searches with.
    std::sort(paths.begin(), paths.end(), FontPathLess);
    return paths;
}
}  // namespace

// Does not scan by itself: the table is empty until EnsureSystemFonts or ReScanSystemFonts has
// run. The reference is to the live table, and a rescan destroys its entries, so pointers to
// entries must not be kept across one.
const std::vector<std::unique_ptr<ZFontFaceInfo>>& ZFont::GetSystemFonts() { return fontglobals::Get().table; }

const ZString* ZFont::GetFallbackFamilies(int32_t& count)
{
    static const ZString families[] = {"Roboto", "DejaVu Sans", "Liberation Sans", "Noto Sans"};
    count = static_cast<int32_t>(std::size(families));
    return families;
}

void ZFont::EnsureSystemFonts()
{
    fontglobals::State& state = fontglobals::Get();
    if (state.scanned)
        return;
    // Set before the scan, so a scan that fails is not started again by the next lookup.
    // ReScanSystemFonts does not look at this flag and can be called again to refresh the table.
    state.scanned = true;
    ReScanSystemFonts();
}

// Merges two sources: the files on disk decide which fonts exist, and the cache file supplies the
// face data of those it lists by path. FreeType opens the remaining files, and what it reads goes
// to the table and the cache document alike.
void ZFont::ReScanSystemFonts()
{
    fontglobals::State& state = fontglobals::Get();
    ZContainExceptions(
        "ZFont::ReScanSystemFonts",
        [&]
        {
            state.table.clear();
            std::vector<ZString> paths = CollectFontPaths();
            std::vector<bool> known(paths.size(), false);
            const ZString cachePath = ZModule::GetDataPath_File_UserShared(kFontCacheFileName, false);

            ZXMLNode document("ZSystemFontCacheAll");
            bool changed = false;
            // Contained apart from the rest, so a cache file that cannot be read does not stop the
            // scan: files not marked known are then opened one by one. Entries taken before the
            // failure stay in use.
            ZContainExceptions("Load font cache",
                               [&]
                               {
                                   ZXMLDocument::LoadFromFile(document, cachePath);
                                   ZXMLNode* element = document.GetFirstChild();
                                   while (element != nullptr)
                                   {
                                       // Fetched first, because element may be removed from the
                                       // document below.
                                       ZXMLNode* next = element->GetNext();
                                       if (element->GetName() == ZString("Font"))
                                       {
                                           const ZString path = element->GetAttributeText("Path", ZString());
                                           const auto at =
                                               std::lower_bound(paths.begin(), paths.end(), path, FontPathLess);
                                           const size_t index = static_cast<size_t>(at - paths.begin());
                                           // lower_bound gives the first path not less than the
                                           // cached one, which need not be equal. With a.ttf and
                                           // c.ttf on disk, a cached b.ttf lands on c.ttf and is
                                           // refused. The known test refuses a second cache entry
                                           // for the same file. The end test must come first, as
                                           // index is then past both vectors.
                                           if (at != paths.end() && ComparePaths(*at, path) == 0 && !known[index])
                                           {
                                               auto entry = std::make_unique<ZFontFaceInfo>();
                                               entry->Store(ZStoreContext{0, element});
                                               state.table.push_back(std::move(entry));
                                               known[index] = true;
                                           }
                                           else
                                           {
                                               // The file is gone: forgotten now, dropped from the file at the
                                               // next write.
                                               document.GetChildren().Remove(element, false);
                                           }
                                       }
                                       element = next;
                                   }
                               });

            for (size_t i = 0; i < paths.size(); ++i)
            {
                if (known[i])
                    continue;
                // Our file system names files in UTF-8.
                platform::ZFreeTypeFace face = nullptr;
                // A file that does not open gets no cache entry, so the next scan tries it again.
                if (platform::OpenFreeTypeFaceFile(paths[i].ToUTF8String(), face) != 0)
                    continue;
                auto entry = std::make_unique<ZFontFaceInfo>();
                entry->path = paths[i];
                // A face without a family name is left out alone: ending the scan there would hide every later
                // font and leave the table unsorted for the lookups.
                bool named = true;
                try
                {
                    entry->ReadFromFace(face);
                }
                catch (const ZException&)
                {
                    named = false;
                }
                catch (...)
                {
                    // Other exceptions leave the scan, so the face is released before they pass
                    // on.
                    platform::CloseFreeTypeFace(face);
                    throw;
                }
                platform::CloseFreeTypeFace(face);
                if (!named)
                    continue;
                ZXMLNode& element = document.AppendChild("Font");
                entry->Store(ZStoreContext{ZStoreContext::kSaving, &element});
                state.table.push_back(std::move(entry));
                changed = true;
            }
            if (changed)
                ZContainExceptions("Save font cache", [&] { ZXMLDocument::SaveToFile(document, cachePath, false); });
            // Needed because cached entries come first in file order and new ones follow in path
            // order. Being stable, the sort keeps that order among entries equal in name and
            // style, and FindSystemFont takes the first of them.
            std::stable_sort(state.table.begin(), state.table.end(), FontEntryLess);
        });
}

// Throws ZException for an unknown name, or for a missing style unless anyStyle is set. info is
// written last, so either throw leaves it untouched.
void ZFont::FindSystemFont(const ZString& name, bool bold, bool italic, bool anyStyle, ZFontFaceInfo& info)
{
    EnsureSystemFonts();
    const auto& table = fontglobals::Get().table;
    const auto first = std::lower_bound(table.begin(), table.end(), name,
                                        [](const std::unique_ptr<ZFontFaceInfo>& entry, const ZString& wanted)
                                        { return entry->face.CompareNoCase(wanted) < 0; });
    if (first == table.end() || (*first)->face.CompareNoCase(name) != 0)
    {
        ZFormatter message("Font {0} was not found in the system.");
        message.AppendString(name);
        throw ZException(message.GetText());
    }
    const ZFontFaceInfo* found = nullptr;
    for (auto at = first; at != table.end() && (*at)->face.CompareNoCase(name) == 0; ++at)
    {
        if ((*at)->bold == bold && (*at)->italic == italic)
        {
            found = at->get();
            break;
        }
    }
    if (found == nullptr)
    {
        if (!anyStyle)
        {
            ZFormatter message("Font {0} was not found in the system with correct styles.");
            message.AppendString(name);
            throw ZException(message.GetText());
        }
        // The first entry is the plainest the family has: if it holds just bold and italic, a
        // request for regular gets bold, which sorts before italic.
        found = first->get();
    }
    info.path = found->path;
    info.face = found->face;
    info.italic = found->italic;
    info.bold = found->bold;
}
