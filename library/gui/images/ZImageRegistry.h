#pragma once
// Named images: skinned controls and the editor builder ask for images by name ("BlueKnobArcL"), never by file.
// A registry maps names to entries whose pixels are read on first use; an image list collects, for one control,
// the entries of a name and its numbered siblings and picks the one that suits the control's size. Lookups search
// the caller's registry (a plug-in's own), then the global one, then a file in a folder. Adjusted variants (an
// image with a colour change) are entries of their own, named after the image and the adjustment's key.
// GUI thread only; no lock.

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZColorAdjustments.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One named image. Its kind follows from its fields: a copy (source set), embedded (data set) or a file.
struct ZImageEntry
{
    bool loaded = false;  // set when loading starts
    ZImageEntry* source = nullptr;  // the image an adjusted variant copies (not owned)
    ZString path;
    const uint8_t* data = nullptr;  // an embedded ZIMG block (not owned; it outlives the registry)
    int32_t dataSize = 0;
    ZColorAdjustments adjustments;  // applied after every load
    ZBitmap bitmap;  // before loading: only the size
};

class ZImageList;

class ZImageRegistry
{
public:
    static constexpr int32_t kBucketCount = 32;
    // The numbered siblings of a series go up to this number.
    static constexpr int32_t kLastSeriesNumber = 63;

    ZImageRegistry() = default;
    ZImageRegistry(const ZImageRegistry&) = delete;
    ZImageRegistry& operator=(const ZImageRegistry&) = delete;
    ~ZImageRegistry() { Clear(); }

    // The process's registry (the product's embedded images); destroyed at process exit.
    static ZImageRegistry& Global();

    // Registers an embedded ZIMG block (not copied): only its header is read now. A bad header ("ZIMG file is
    // corrupt.", the stream's read message) registers nothing and is thrown on.
    void RegisterImage(const ZString& name, const void* data, int32_t dataSize);
    // Adds a record; names are not unique (a second record of a name is inserted beside the first).
    void Add(const ZString& name, std::unique_ptr<ZImageEntry> entry);
    // An entry of the name (ASCII case and accents ignored), or null.
    ZImageEntry* Find(const ZString& name) const;
    // Deletes every entry and the buckets.
    void Clear();
    int32_t GetCount() const { return count_; }

    // Visits every entry (for releasing what a GPU drawer attached to the bitmaps).
    template <class Visitor>
    void ForEachEntry(Visitor&& visitor) const
    {
        if (buckets_ != nullptr)
            for (const auto& bucket : *buckets_)
                for (const Record& record : bucket)
                    visitor(*record.entry);
    }

    // Sets an entry up from a file. An extension other than "zimg" loads the file at once (LoadImageFile) and
    // applies the adjustments. Otherwise (".zimg" appended when there is no extension) only the header of an
    // existing ZIMG file is read, its pixels wait for GetImage; when that file is missing the ".png" beside it is
    // loaded at once. Loading errors are thrown.
    static void LoadEntry(ZImageEntry& entry, const ZString& path, const ZColorAdjustments& adjustments);
    // The entry's image, loaded on first use (the loaded flag is set first, so a failed load is not tried again and
    // leaves the bitmap as the attempt left it). Throws "Error loading image from a copy.", "Error loading image
    // from a data storage." or "Error loading image {0}." with the path.
    static ZBitmap& GetImage(ZImageEntry& entry);
    // The entry's image at half its width and height, decoded directly into the bitmap (ReadZIMGHalf, then the
    // entry's adjustments) when its pixels are an embedded or file ZIMG of a JPEG alone: a picture shown at half
    // size costs a quarter of the memory and of the decoding. The entry itself is not loaded. False for any other
    // entry and when reading fails (the bitmap then holds no pixels).
    static bool LoadHalf(const ZImageEntry& entry, ZBitmap& half);

    // Finds (or, with a registry and a folder, sets up from the folder's file) the entry of a name and puts it at
    // the front of the list; with a registry and adjustments that change something, the adjusted variant instead.
    // A null registry searches only the global one and creates nothing; an empty folder tries no file. False when
    // nothing was found (the list is unchanged).
    static bool FindImage(ZImageList& list, const ZString& name, ZImageRegistry* registry,
                          const ZColorAdjustments& adjustments, const ZString& folder);
    // FindImage for the name, then for its numbered successors (trailing digits + 1, else 2, up to 63), stopping at
    // the first one missing: Knob, Knob2, Knob3 leave the list as Knob3, Knob2, Knob.
    static void FindImageSeries(ZImageList& list, const ZString& name, ZImageRegistry* registry,
                                const ZColorAdjustments& adjustments, const ZString& folder);

private:
    struct Record
    {
        ZString name;
        std::unique_ptr<ZImageEntry> entry;
    };
    using Bucket = std::vector<Record>;

    static int32_t BucketOf(const ZString& name);

    std::unique_ptr<std::array<Bucket, kBucketCount>> buckets_;  // created on the first addition
    int32_t count_ = 0;
};

// The images of one control, newest first; the half-size variants it made are its own.
class ZImageList
{
public:
    int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
    ZImageEntry* GetEntry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

    // The index is clamped to 0 .. count.
    void InsertAt(int32_t index, ZImageEntry* entry);
    void InsertOwnedAt(int32_t index, std::unique_ptr<ZImageEntry> entry);

    // The first entry at least 8 wide whose width + 2 reaches the size (the last entry when none does); with
    // allowHalf a first entry of even size that would still be large enough at half size is halved (a new entry
    // at the front, owned by the list). Widths are read as they stand, so nothing is loaded for the choice. The
    // chosen image comes through GetImage (its errors are thrown); null for an empty list.
    ZBitmap* SelectForSize(int32_t size, bool allowHalf);
    // The entry SelectForSize chooses without halving, nothing loaded; null for an empty list.
    ZImageEntry* ChooseForSize(int32_t size) const;

private:
    size_t ChooseIndex(int32_t size) const;  // entries_ not empty

    std::vector<ZImageEntry*> entries_;
    std::vector<std::unique_ptr<ZImageEntry>> owned_;
};
