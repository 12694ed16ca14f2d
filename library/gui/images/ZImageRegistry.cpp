#include "library/gui/images/ZImageRegistry.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/images/ZImageFile.h"
#include "library/gui/images/ZZIMGFile.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZXMLKey.h"

#include <algorithm>

namespace
{
// The caller's adjustments change something: colorize on, and a visible tint or any adjustment.
bool AdjustmentsChangeImage(const ZColorAdjustments& adjustments)
{
    return adjustments.enable && (adjustments.color.GetAlpha() != 0 || adjustments.HasAdjustments());
}
}

ZImageRegistry& ZImageRegistry::Global()
{
    static ZImageRegistry registry;
    return registry;
}

int32_t ZImageRegistry::BucketOf(const ZString& name)
{
    return static_cast<int32_t>(ZXMLKey(name).GetHash() & (kBucketCount - 1));
}

void ZImageRegistry::RegisterImage(const ZString& name, const void* data, int32_t dataSize)
{
    auto entry = std::make_unique<ZImageEntry>();
    entry->data = static_cast<const uint8_t*>(data);
    entry->dataSize = dataSize;
    ZMemoryStream stream;
    stream.AttachMemory(const_cast<void*>(data), std::max(dataSize, 0));
    ReadZIMGHeader(entry->bitmap, stream);
    Add(name, std::move(entry));
}

void ZImageRegistry::Add(const ZString& name, std::unique_ptr<ZImageEntry> entry)
{
    if (buckets_ == nullptr)
        buckets_ = std::make_unique<std::array<Bucket, kBucketCount>>();
    Bucket& bucket = (*buckets_)[static_cast<size_t>(BucketOf(name))];
    auto place = bucket.end();
    if (bucket.size() <= 7)
    {
        place = std::find_if(bucket.begin(), bucket.end(),
                             [&](const Record& record) { return record.name.CompareNoCase(name) >= 0; });
    }
    else if (bucket.back().name.CompareNoCase(name) > 0)
    {
        place = std::lower_bound(bucket.begin(), bucket.end(), name,
                                 [](const Record& record, const ZString& key)
                                 { return record.name.CompareNoCase(key) < 0; });
    }
    bucket.insert(place, Record{name, std::move(entry)});
    ++count_;
}

ZImageEntry* ZImageRegistry::Find(const ZString& name) const
{
    if (buckets_ == nullptr)
        return nullptr;
    const Bucket& bucket = (*buckets_)[static_cast<size_t>(BucketOf(name))];
    int32_t a = 0, b = static_cast<int32_t>(bucket.size()) - 1;
    while (a <= b)
    {
        const int32_t middle = a + (b - a) / 2;
        const int32_t order = bucket[static_cast<size_t>(middle)].name.CompareNoCase(name);
        if (order == 0)
            return bucket[static_cast<size_t>(middle)].entry.get();
        if (order < 0)
            a = middle + 1;
        else
            b = middle - 1;
    }
    return nullptr;
}

void ZImageRegistry::Clear()
{
    buckets_.reset();
    count_ = 0;
}

void ZImageRegistry::LoadEntry(ZImageEntry& entry, const ZString& path, const ZColorAdjustments& adjustments)
{
    const ZString extension = ZFile::GetExtension(path);
    if (extension.Length() > 0 && !extension.EqualsNoCase(ZString("zimg")))
    {
        LoadImageFile(entry.bitmap, path);
        entry.bitmap.ChangeColors(adjustments);
        entry.loaded = true;
        return;
    }
    entry.loaded = false;
    entry.adjustments = adjustments;
    entry.path = path;
    if (extension.Length() == 0)
        entry.path += ZString(".zimg");
    if (IsExistingFile(entry.path))
    {
        ZFileStream stream(entry.path, ZFileStream::kRead);
        ReadZIMGHeader(entry.bitmap, stream);
        return;
    }
    entry.path = ReplaceExtension(entry.path, ZString("png"));
    LoadImageFile(entry.bitmap, entry.path);
    entry.bitmap.ChangeColors(adjustments);
    entry.loaded = true;
}

ZBitmap& ZImageRegistry::GetImage(ZImageEntry& entry)
{
    if (entry.loaded)
        return entry.bitmap;
    entry.loaded = true;
    entry.bitmap.SetSizeWithoutPixels(0, 0);
    try
    {
        if (entry.source != nullptr)
        {
            const ZBitmap& source = GetImage(*entry.source);
            entry.bitmap.Free();
            entry.bitmap.CopyFrom(source);
        }
        else if (entry.data != nullptr)
        {
            ZMemoryStream stream;
            stream.AttachMemory(const_cast<uint8_t*>(entry.data), std::max(entry.dataSize, 0));
            ReadZIMG(entry.bitmap, stream);
        }
        else
        {
            ZFileStream stream(entry.path, ZFileStream::kRead);
            ReadZIMG(entry.bitmap, stream);
        }
    }
    catch (const ZException&)
    {
        if (entry.source != nullptr)
            throw ZException(ZString("Error loading image from a copy."));
        if (entry.data != nullptr)
            throw ZException(ZString("Error loading image from a data storage."));
        ZFormatter formatter{ZString("Error loading image {0}.")};
        formatter.AppendString(entry.path);
        throw ZExceptionFromFormatter(ZString(), formatter);
    }
    entry.bitmap.ChangeColors(entry.adjustments);
    return entry.bitmap;
}

bool ZImageRegistry::LoadHalf(const ZImageEntry& entry, ZBitmap& half)
{
    bool halved = false;
    try
    {
        // A copy's pixels are its source's, adjusted: it has none of its own to read.
        if (entry.source == nullptr && entry.data != nullptr)
        {
            ZMemoryStream stream;
            stream.AttachMemory(const_cast<uint8_t*>(entry.data), std::max(entry.dataSize, 0));
            halved = ReadZIMGHalf(half, stream);
        }
        else if (entry.source == nullptr && !entry.path.IsEmpty() &&
                 ZFile::GetExtension(entry.path).EqualsNoCase(ZString("zimg")))
        {
            ZFileStream stream(entry.path, ZFileStream::kRead);
            halved = ReadZIMGHalf(half, stream);
        }
    }
    catch (const ZException&)
    {
        halved = false;
    }
    if (!halved)
    {
        half.Free();
        return false;
    }
    half.ChangeColors(entry.adjustments);
    return true;
}

bool ZImageRegistry::FindImage(ZImageList& list, const ZString& name, ZImageRegistry* registry,
                               const ZColorAdjustments& adjustments, const ZString& folder)
{
    ZImageEntry* entry = registry != nullptr ? registry->Find(name) : nullptr;
    if (entry == nullptr)
        entry = Global().Find(name);
    if (entry == nullptr)
    {
        if (registry == nullptr || folder.Length() == 0)
            return false;
        auto created = std::make_unique<ZImageEntry>();
        try
        {
            LoadEntry(*created, CombinePath(folder, name), ZColorAdjustments());
        }
        catch (const ZException&)
        {
            return false;
        }
        entry = created.get();
        registry->Add(name, std::move(created));
    }
    if (registry != nullptr && AdjustmentsChangeImage(adjustments))
    {
        ZString variantName = name;
        variantName += u'#';
        variantName += adjustments.GetKey();
        ZImageEntry* variant = registry->Find(variantName);
        if (variant == nullptr)
            variant = Global().Find(variantName);
        if (variant == nullptr)
        {
            auto created = std::make_unique<ZImageEntry>();
            created->source = entry;
            created->adjustments = adjustments;
            created->bitmap.SetSizeWithoutPixels(entry->bitmap.GetWidth(), entry->bitmap.GetHeight());
            variant = created.get();
            registry->Add(variantName, std::move(created));
        }
        entry = variant;
    }
    list.InsertAt(0, entry);
    return true;
}

void ZImageRegistry::FindImageSeries(ZImageList& list, const ZString& name, ZImageRegistry* registry,
                                     const ZColorAdjustments& adjustments, const ZString& folder)
{
    if (name.Length() == 0 || !FindImage(list, name, registry, adjustments, folder))
        return;
    int32_t digitsStart = name.Length();
    while (digitsStart > 1 && name[digitsStart - 1] >= u'0' && name[digitsStart - 1] <= u'9')
        --digitsStart;
    int64_t next = 2;
    if (digitsStart < name.Length())
    {
        int64_t value = 0;
        for (int32_t i = digitsStart; i < name.Length() && value <= kLastSeriesNumber; ++i)
            value = value * 10 + (name[i] - u'0');
        next = value + 1;
    }
    const ZString stem = name.Left(digitsStart);
    for (int64_t number = next; number <= kLastSeriesNumber; ++number)
    {
        ZString sibling = stem;
        sibling += ZString::FromInteger(number);
        if (!FindImage(list, sibling, registry, adjustments, folder))
            return;
    }
}

void ZImageList::InsertAt(int32_t index, ZImageEntry* entry)
{
    const auto place = static_cast<size_t>(std::clamp<int32_t>(index, 0, GetCount()));
    entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(place), entry);
}

void ZImageList::InsertOwnedAt(int32_t index, std::unique_ptr<ZImageEntry> entry)
{
    InsertAt(index, entry.get());
    owned_.push_back(std::move(entry));
}

size_t ZImageList::ChooseIndex(int32_t size) const
{
    const size_t last = entries_.size() - 1;
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        const int32_t width = entries_[i]->bitmap.GetWidth();
        if (width < 8 || (i != last && width + 2 < size))
            continue;
        return i;
    }
    return last;
}

ZImageEntry* ZImageList::ChooseForSize(int32_t size) const
{
    return entries_.empty() ? nullptr : entries_[ChooseIndex(size)];
}

ZBitmap* ZImageList::SelectForSize(int32_t size, bool allowHalf)
{
    if (entries_.empty())
        return nullptr;
    const size_t chosen = ChooseIndex(size);
    if (allowHalf && chosen == 0)
    {
        const ZBitmap& full = entries_[0]->bitmap;
        const int32_t width = full.GetWidth(), height = full.GetHeight();
        // Nothing is gained by halving an image of less than two pixels a side.
        if (width >= 2 && height >= 2 && width % 2 == 0 && height % 2 == 0 && width / 2 + 2 >= size)
        {
            const ZBitmap& image = ZImageRegistry::GetImage(*entries_[0]);
            auto half = std::make_unique<ZImageEntry>();
            half->loaded = true;
            half->bitmap.HalveFrom(image);
            InsertOwnedAt(0, std::move(half));
        }
    }
    return &ZImageRegistry::GetImage(*entries_[chosen]);
}
