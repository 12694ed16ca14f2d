/*
 * Turns a folder of the document into the rows of a list. Fill picks the source elements, filters
 * them, may repair duplicate names in the document itself, takes the captions and sorts last.
 * GetButtons relies on the state the last Fill left, so it belongs after a Fill of the same
 * folder. Rows point into the document and go stale once its elements are replaced.
 */
#include "library/params/presets/ZPresetListContent.h"

#include "library/io/xml/ZSearchFilter.h"
#include "library/io/xml/ZVariant.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetDocument.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace
{
constexpr int32_t kMaxRenames = 100;

// Case and accents aside, as the rows sort and the folder names compare.
int32_t CompareCaptions(const ZString& a, const ZString& b)
{
    // The length is one more than the longer string, so the region covers both to their ends: for
    // "Bass" and "Bass 2" it is 7, not the 4 letters they share.
    return a.CompareRegion(0, b, 0, std::max(a.Length(), b.Length()) + 1);
}

// The key that tells names apart in one fill: ASCII letters in one case.
std::string NameKey(const ZString& name)
{
    // Bytes of non-ASCII letters in UTF-8 lie outside A to Z and stay as they are, so "Ä" and "ä"
    // count as two names here.
    std::string key = name.ToUTF8String();
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

ZString SearchedText(const ZXMLNode& preset)
{
    return preset.GetAttributeText(ZPresetKeys::kName, ZString()) + ZString(" ") +
           preset.GetAttributeText(ZPresetKeys::kInfo, ZString());
}

// Blanks are "and".
void BuildQuery(ZSearchFilter& filter, const ZString& text)
{
    ZString terms;
    // "warm pad" becomes "warm&pad", so both words have to occur.
    for (int32_t i = 0; i < text.Length(); ++i)
        terms += text[i] == u' ' ? u'&' : text[i];
    filter.Build(terms);
}

// The presets below folder, depth-first in document order.
void CollectSubtree(ZXMLNode& folder, std::vector<ZXMLNode*>& out)
{
    // Takes every element, folders and the insides of presets included; Fill drops whatever is not
    // a preset.
    for (ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        out.push_back(child);
        CollectSubtree(*child, out);
    }
}

bool HasSubFolder(const ZXMLNode& folder)
{
    for (const ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
        if (IsPresetFolderElement(*child))
            return true;
    return false;
}
}  // namespace

// Meant to be called on its own result: "Bass" gives "Bass A", then "Bass B". After "Bass Z" comes
// "Bass Z A", as Z is outside the stepped range.
ZString NextPresetNameCandidate(const ZString& name)
{
    if (name.IsEmpty())
        return ZString("X");
    const char16_t last = name[name.Length() - 1];
    if (last >= u'A' && last <= u'Y')
    {
        ZString stepped = name.Left(name.Length() - 1);
        stepped += char16_t(last + 1);
        return stepped;
    }
    return name + ZString(" A");
}

void ZPresetListContent::Fill(ZXMLNode& folder, bool isRoot, const Options& options, ZPresetable* target)
{
    rows_.clear();
    renamed_ = 0;
    ZSearchFilter filter;
    const bool searching = options.presetsNamed && !options.searchText.IsEmpty();
    if (searching)
        BuildQuery(filter, options.searchText);
    // A search goes below the root too, auto-open does not.
    const bool subtree = searching || (options.autoOpen && !isRoot);
    // A subtree without sub-folders is just the folder's own list, so its rows can still be moved.
    subtreeWithFolders_ = subtree && HasSubFolder(folder);
    movable_ = !subtreeWithFolders_;

    std::vector<ZXMLNode*> source;
    if (subtree)
        CollectSubtree(folder, source);
    else
        for (ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
            source.push_back(child);

    std::unordered_set<std::string> names;
    for (ZXMLNode* element : source)
    {
        if (!IsPresetElement(*element))
            continue;
        const bool favourite = element->FindAttribute(ZPresetKeys::kFavourite) != nullptr;
        if (options.favouritesOnly && !favourite)
            continue;
        if (options.presetsNamed)
        {
            ZString name = element->GetAttributeText(ZPresetKeys::kName, ZString());
            if (searching)
            {
                if (!filter.Matches(SearchedText(*element)))
                    continue;
            }
            else if (!options.autoOpen)
            {
                // Skipped during a search or with auto-open on, where presets of several folders
                // can meet and equal names are no clash.
                if (names.count(NameKey(name)) != 0)
                {
                    // The first holder keeps its name: three presets called "Lead" end as "Lead",
                    // "Lead A" and "Lead B".
                    for (int32_t tries = 0; tries < kMaxRenames && names.count(NameKey(name)) != 0; ++tries)
                        name = NextPresetNameCandidate(name);
                    element->SetAttribute(ZPresetKeys::kName, ZVariant(name));
                    ++renamed_;
                }
                names.insert(NameKey(name));
            }
        }
        // A preset without a name has no caption: it is not listed.
        if (element->FindAttribute(ZPresetKeys::kName) == nullptr)
            continue;
        ZString caption =
            target != nullptr ? target->LoadName(*element) : element->GetAttributeText(ZPresetKeys::kName, ZString());
        if (caption.IsEmpty())
            caption = ZString("Unnamed preset");
        rows_.push_back(Row{element, caption, options.presetsNamed && favourite});
    }
    // Only the rows are sorted, the document keeps its order. Rows with equal captions stay in
    // source order.
    if (options.sortByName)
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const Row& a, const Row& b) { return CompareCaptions(a.caption, b.caption) < 0; });
}

ZPresetListContent::Buttons ZPresetListContent::GetButtons(const ZXMLNode* listedFolder) const
{
    Buttons buttons;
    const bool sub = listedFolder != nullptr;
    const ZString name = sub ? GetPresetFolderName(*listedFolder) : ZString();
    const bool online = sub && CompareCaptions(name, ZString(ZPresetKeys::kOnlineFolder)) == 0;
    buttons.folderAddImport = !online;
    buttons.folderRenameDelete = sub;
    buttons.presetActions = !rows_.empty();
    // Rows gathered from several folders form no order that one folder could store.
    buttons.permanentSort = !rows_.empty() && !subtreeWithFolders_;
    return buttons;
}

void CountFolderPresets(const ZXMLNode& folder, const ZSearchQuery* query, int32_t& total, int32_t& matched)
{
    total = CountPresetsRecursive(folder);
    matched = query == nullptr ? total
                               : folder.CountMatchingSubItems(ZString(ZPresetKeys::kPresetElement), ZString("name"),
                                                              ZString("info"), *query);
}
