/*
 * Loads and saves a library made of three 32-bit numbers, an XML index and one data area, and
 * hands out its resources by id or position. Both loading paths empty the object, read the sizes
 * and the index, set data_ and let Parse build one entry per resource element. Entries copy no
 * resource bytes: they hold views into data_ and pointers into index_, so they must go before
 * either changes. LoadIndex keeps its own copy of the data area, while LoadFromMemory and
 * AttachData borrow the caller's memory.
 */
#include "library/io/resources/ZResourceLibrary.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLLimits.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int64_t kHeaderBytes = 12;
// Read from streams of unknown length in chunks, so a damaged size cannot allocate more than what arrives.
constexpr int64_t kReadChunkBytes = int64_t(1) << 20;

[[noreturn]] void ThrowInvalidHeader()
{
    throw ZException(ZString("Invalid resource library header."), kErrorInvalidData);
}

// The bytes are widened to uint32_t before shifting, since a byte of 128 or more shifted by 24
// would not fit an int. 2C 01 00 00 (hex) gives 300, and four FF bytes give -1.
int32_t ReadInt32(ZStream& source)
{
    uint8_t bytes[4];
    if (source.Read(bytes, 4) != 4)
        ThrowStreamReadError();
    return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                uint32_t(bytes[3]) << 24);
}

// Keeps only the low 32 bits; Save checks the range of both sizes before calling it.
void WriteInt32(ZStream& target, int64_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    target.Write(bytes, 4);
}

// The bytes left in source, or -1 when the stream cannot tell.
int64_t RemainingBytes(ZStream& source)
{
    try
    {
        const int64_t remaining = source.GetSize() - source.GetPosition();
        // A position past the end counts as nothing left, so that -1 keeps its single meaning of
        // unknown length.
        return remaining >= 0 ? remaining : 0;
    }
    catch (const ZException&)
    {
        return -1;
    }
}

// Exactly count bytes of source into out; fewer throw the stream read error.
void ReadExactly(ZStream& source, int64_t count, std::vector<uint8_t>& out)
{
    out.clear();
    const int64_t remaining = RemainingBytes(source);
    // When the length is known, a count that is too large fails before memory is allocated for it.
    if (remaining >= 0 && remaining < count)
        ThrowStreamReadError();
    int64_t done = 0;
    while (done < count)
    {
        // With a known length one read takes everything. Otherwise 2.5 MiB arrive as pieces of 1,
        // 1 and 0.5 MiB, and out grows only after the piece before was delivered in full.
        const int64_t chunk = remaining >= 0 ? count - done : std::min(count - done, kReadChunkBytes);
        out.resize(static_cast<size_t>(done + chunk));
        const int64_t got = source.Read(out.data() + done, chunk);
        if (got != chunk)
            ThrowStreamReadError();
        done += chunk;
    }
}

// Both header sizes, checked: negative sizes are no library.
void ReadHeader(ZStream& source, int64_t& indexSize, int64_t& dataSize)
{
    // Read only to move past it; Save writes 0 here.
    ReadInt32(source);
    indexSize = ReadInt32(source);
    dataSize = ReadInt32(source);
    // Both sizes come from 32-bit values, so once they are not negative their 64-bit sum in the
    // callers cannot overflow.
    if (indexSize < 0 || dataSize < 0)
        ThrowInvalidHeader();
}

// The entry's 32-bit attribute; required ones throw "Could not find required attribute ({0}).".
int32_t RequiredInt32(ZXMLNode& element, const ZXMLKey& key) { return element.GetRequiredAttribute(key).ToInt32(); }
}

// ---- ZResource ----

ZResource::~ZResource() = default;

// ---- ZResourceLibrary ----

ZResourceLibrary::ZResourceLibrary() = default;

ZResourceLibrary::~ZResourceLibrary()
{
    ClearEntries(false, true);
    ReleaseData();
}

void ZResourceLibrary::ReleaseData() noexcept
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity. Borrowed data is not freed, only forgotten.
    std::vector<uint8_t>().swap(ownedData_);
    data_ = nullptr;
    dataSize_ = 0;
    dataAttached_ = false;
}

// Entries go first because they point into both the index and the data area.
void ZResourceLibrary::Clear()
{
    ClearEntries(false, true);
    index_.Clear();
    ReleaseData();
}

// entries_ holds owning raw pointers. With detachOnly they are dropped without being deleted, and
// whoever still holds them has to delete them.
void ZResourceLibrary::ClearEntries(bool detachOnly, bool freeArray)
{
    if (!detachOnly)
    {
        for (ZResource* entry : entries_)
            delete entry;
    }
    entries_.clear();
    if (freeArray)
        entries_.shrink_to_fit();
}

// Leaves index_ as it is and does not parse it, so the library has no entries afterwards. The
// bytes are not copied and must outlive their use here.
void ZResourceLibrary::AttachData(const uint8_t* data, int64_t size)
{
    ClearEntries(false, true);
    ReleaseData();
    data_ = size > 0 ? data : nullptr;
    dataSize_ = size > 0 ? size : 0;
    dataAttached_ = true;
}

void ZResourceLibrary::LoadIndex(ZStream& source)
{
    Clear();
    try
    {
        // A foreign exception (memory for a data area that large) leaves as a ZException.
        ZXMLReadGuard([&] { ReadLibrary(source); });
    }
    catch (...)
    {
        // The index may already be loaded when the data area fails, so a failed load ends with an
        // empty library, neither half filled nor with the former contents.
        Clear();
        throw;
    }
}

void ZResourceLibrary::ReadLibrary(ZStream& source)
{
    {
        int64_t indexSize = 0;
        int64_t dataSize = 0;
        ReadHeader(source, indexSize, dataSize);
        const int64_t remaining = RemainingBytes(source);
        if (remaining >= 0 && remaining < indexSize + dataSize)
            ThrowStreamReadError();

        {
            // The inner scope frees the raw index bytes before the data area is allocated, so the
            // two are not held at the same time.
            std::vector<uint8_t> indexBytes;
            ReadExactly(source, indexSize, indexBytes);
            ZMemoryStream indexStream;
            indexStream.AttachMemory(indexBytes.data(), indexSize);
            ZXMLDocument::Load(index_, indexStream);
        }

        ReadExactly(source, dataSize, ownedData_);
        data_ = ownedData_.empty() ? nullptr : ownedData_.data();
        dataSize_ = dataSize;
        dataAttached_ = false;
        // Comes last, as it checks each entry against dataSize_ and sets up views into data_.
        Parse();
    }
}

// Nothing of the data area is copied, so the source's buffer must stay in place and unchanged for
// as long as the resources are used.
void ZResourceLibrary::LoadFromMemory(ZMemoryStream& source)
{
    Clear();
    try
    {
        ZXMLReadGuard([&] { ReadLibraryInPlace(source); });
    }
    catch (...)
    {
        Clear();
        throw;
    }
}

void ZResourceLibrary::ReadLibraryInPlace(ZMemoryStream& source)
{
    {
        int64_t indexSize = 0;
        int64_t dataSize = 0;
        ReadHeader(source, indexSize, dataSize);
        const int64_t position = source.GetPosition();
        if (source.GetSize() - position < indexSize + dataSize)
            ThrowStreamReadError();

        // With position 12, an index of 300 bytes and 1000 bytes of data, the index starts at 12,
        // the data at 312, and the two seeks below leave source at 1312, just behind the library.
        uint8_t* indexBytes = source.GetData() + position;
        {
            ZMemoryStream indexStream;
            indexStream.AttachMemory(indexBytes, indexSize);
            ZXMLDocument::Load(index_, indexStream);
        }
        source.Seek(indexSize, ZStream::kSeekCurrent);

        data_ = dataSize > 0 ? indexBytes + indexSize : nullptr;
        dataSize_ = dataSize;
        dataAttached_ = true;
        source.Seek(dataSize, ZStream::kSeekCurrent);
        Parse();
    }
}

void ZResourceLibrary::OpenFile(const ZString& path)
{
    ZFileStream file(path, ZFileStream::kRead);
    try
    {
        LoadIndex(file);
    }
    catch (...)
    {
        file.Close();
        throw;
    }
    // The file is no longer needed, because LoadIndex has copied the data area.
    file.Close();
}

void ZResourceLibrary::Parse()
{
    ClearEntries(false, true);
    try
    {
        ZXMLNode& resources = index_.SubItem(ZString("resources"));
        ZXMLSubItemIterator it;
        it.Begin(resources, ZString("resource"));
        while (it.NextWithPrefix())
        {
            ZXMLNode& element = *it.GetCurrent();
            // The unique_ptr owns the entry until push_back has succeeded; only then is it
            // released to entries_. An exception before that point leaks nothing.
            std::unique_ptr<ZResource> entry(new ZResource());
            element.GetRequiredAttribute(ZXMLKey("id")).AsString(entry->id_);
            const ZVariant* compressed = element.FindAttribute(ZXMLKey("compressed"));
            entry->compressed_ = compressed != nullptr && compressed->ToInt32() != 0;
            const int64_t size = RequiredInt32(element, ZXMLKey("size"));
            const int64_t offset = RequiredInt32(element, ZXMLKey("offset"));
            // Subtracting avoids an overflow in offset + size. With 100 bytes of data and size 40,
            // offsets up to 60 pass; a size above 100 makes the right side negative and fails for
            // every offset.
            if (offset < 0 || size < 0 || offset > dataSize_ - size)
            {
                ZFormatter message(ZString("Resource ({0}) lies outside the data area."));
                message.AppendString(entry->id_);
                throw ZExceptionFromFormatter(ZString(), message, kErrorInvalidData);
            }
            // An empty resource is still listed, but gets no view into the data.
            if (size > 0)
            {
                entry->bytes_ = data_ + offset;
                entry->size_ = size;
                entry->memory_.AttachMemory(const_cast<uint8_t*>(data_) + offset, size);
            }
            entry->element_ = &element;
            entries_.push_back(entry.get());
            entry.release();
        }
    }
    catch (...)
    {
        ClearEntries(false, true);
        throw;
    }
}

void ZResourceLibrary::Save(ZStream& target) const
{
    ZMemoryStream indexStream;
    ZXMLDocument::Save(index_, indexStream, true);
    const int64_t indexSize = indexStream.GetSize();
    // Checked before the first write, so a library that is too large leaves the target untouched.
    if (indexSize > INT32_MAX || dataSize_ > INT32_MAX)
        throw ZException(ZString("The resource library is too large."), kErrorInvalidData);
    WriteInt32(target, 0);
    WriteInt32(target, indexSize);
    WriteInt32(target, dataSize_);
    if (indexSize > 0)
        target.Write(indexStream.GetData(), indexSize);
    // The data area goes out as one unchanged block, so the "offset" attributes in the index
    // remain valid.
    if (dataSize_ > 0)
        target.Write(data_, dataSize_);
}

// Searches in index order and ignores case, so among duplicate ids the first one wins.
int32_t ZResourceLibrary::FindIndex(const ZString& id) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        if (CompareTextNoCase(entries_[i]->id_, id) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

ZResource& ZResourceLibrary::FindResource(const ZString& id)
{
    const int32_t index = FindIndex(id);
    if (index < 0)
    {
        ZFormatter message(ZString("Cannot find requested resource ({0})."));
        message.AppendString(id);
        throw ZExceptionFromFormatter(ZString(), message, kErrorGeneral);
    }
    ZResource& resource = *entries_[static_cast<size_t>(index)];
    // Rewinds the stored bytes, which are still compressed for a compressed resource;
    // GetResourceStream gives the decompressed ones.
    resource.memory_.Seek(0, ZStream::kSeekStart);
    return resource;
}

bool ZResourceLibrary::HasResource(const ZString& id) const { return FindIndex(id) >= 0; }

ZResource& ZResourceLibrary::GetResource(int32_t index)
{
    if (index < 0 || index >= GetResourceCount())
        throw ZException(ZString("Index out of range."));
    return *entries_[static_cast<size_t>(index)];
}

// The stream belongs to the resource and is reused, so a second call for the same resource starts
// over and ends the earlier reading. The rewind must precede Attach, as the inflater takes its
// input from memory_.
ZStream& ZResourceLibrary::GetResourceStream(ZResource& resource)
{
    resource.memory_.Seek(0, ZStream::kSeekStart);
    if (!resource.compressed_)
        return resource.memory_;
    if (!resource.inflater_)
        resource.inflater_ = std::make_unique<ZZlibStream>();
    // Attach ends the previous reading first.
    resource.inflater_->Attach(&resource.memory_, false, 100);
    return *resource.inflater_;
}

ZMemoryStream& ZResourceLibrary::GetResourceMemoryStream(ZResource& resource)
{
    // memory_ would deliver the compressed bytes here, so such a resource is refused.
    if (resource.compressed_)
        throw ZException(ZString("Attempt to attach compressed resource using memory-stream."));
    resource.memory_.Seek(0, ZStream::kSeekStart);
    return resource.memory_;
}
