#pragma once
// Named binary resources packed into one block: a 12-byte header (0, index size N, data size M, 32-bit
// little-endian), the index document (N bytes, any form the document loader reads), then the data area
// (M bytes). The index root holds a "resources" element whose children named "resource..." carry "id",
// "offset", "size" and optionally "compressed".
//
// Library data comes from outside: every size and offset is checked against the bytes actually present
// before anything is allocated or borrowed, and a damaged library fails with a ZException and is left
// empty.

#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZStream;
class ZZlibStream;

// One resource: a view of its bytes inside the library's data area. Owned by the library; lives as long
// as the library's current contents.
class ZResource
{
public:
    ZResource(const ZResource&) = delete;
    ZResource& operator=(const ZResource&) = delete;
    ~ZResource();

    const ZString& GetId() const { return id_; }
    bool IsCompressed() const { return compressed_; }
    // Bytes stored in the data area (compressed ones still compressed).
    int64_t GetStoredSize() const { return size_; }
    const uint8_t* GetStoredBytes() const { return bytes_; }
    // The index element the resource was built from.
    ZXMLNode* GetElement() const { return element_; }

private:
    friend class ZResourceLibrary;
    ZResource() = default;

    ZString id_;
    ZMemoryStream memory_;  // attached to the data area, never frees it
    std::unique_ptr<ZZlibStream> inflater_;  // made on the first read of a compressed resource
    const uint8_t* bytes_ = nullptr;
    int64_t size_ = 0;
    bool compressed_ = false;
    ZXMLNode* element_ = nullptr;
};

class ZResourceLibrary
{
public:
    ZResourceLibrary();
    ZResourceLibrary(const ZResourceLibrary&) = delete;
    ZResourceLibrary& operator=(const ZResourceLibrary&) = delete;
    ~ZResourceLibrary();

    // Reads a whole library from the rest of source into memory the library owns. Throws "Could not read
    // the required data from stream." (256) when the header, index or data area is not all there, the
    // document loader's errors for a damaged index, and the entry errors of Parse; the library is then empty.
    // No exception but ZException leaves it (a data area too large for memory included).
    void LoadIndex(ZStream& source);
    // The same layout read in place from the rest of a memory stream: the index and the data area are
    // used where they lie (borrowed); the memory must outlive the library's contents.
    void LoadFromMemory(ZMemoryStream& source);
    // Opens the file for reading and runs LoadIndex; the file is closed in every case.
    void OpenFile(const ZString& path);

    // Builds the entries from the index. Throws "Could not find required attribute ({0})." for an entry
    // without "id", "offset" or "size", and "Resource ({0}) lies outside the data area." (256) for an
    // entry whose range is negative or runs past the end of the data area; no entry is kept then.
    void Parse();

    // Writes header, index (compressed) and data area. The index must already describe the data area.
    void Save(ZStream& target) const;

    // The first entry whose id equals id (ignoring case and accents), rewound. Throws "Cannot find
    // requested resource ({0}).".
    ZResource& FindResource(const ZString& id);
    bool HasResource(const ZString& id) const;
    // A stream at the resource's first byte; for a compressed resource the inflating stream over it.
    // Each call starts over and ends the reading begun by the previous one.
    ZStream& GetResourceStream(ZResource& resource);
    // The resource's bytes in place, rewound. Throws "Attempt to attach compressed resource using
    // memory-stream." for a compressed resource.
    ZMemoryStream& GetResourceMemoryStream(ZResource& resource);

    // Unless detachOnly, destroys every entry; empties the entry list; with freeArray also frees its storage.
    void ClearEntries(bool detachOnly, bool freeArray);
    // Entries, index and data area; borrowed data is only forgotten.
    void Clear();

    // Uses size bytes held elsewhere as the data area (for building a library to save); clears the entries.
    void AttachData(const uint8_t* data, int64_t size);

    ZXMLNode& GetIndex() { return index_; }
    const ZXMLNode& GetIndex() const { return index_; }
    // True once an index with content was loaded (a child element or an attribute at its root).
    bool IsLoaded() const { return index_.GetChildCount() > 0 || index_.GetAttributeCount() > 0; }
    int32_t GetResourceCount() const { return static_cast<int32_t>(entries_.size()); }
    ZResource& GetResource(int32_t index);
    const uint8_t* GetData() const { return data_; }
    int64_t GetDataSize() const { return dataSize_; }
    bool IsDataAttached() const { return dataAttached_; }

private:
    void ReleaseData() noexcept;
    // The work of LoadIndex and LoadFromMemory.
    void ReadLibrary(ZStream& source);
    void ReadLibraryInPlace(ZMemoryStream& source);
    int32_t FindIndex(const ZString& id) const;

    ZXMLNode index_;
    std::vector<ZResource*> entries_;
    const uint8_t* data_ = nullptr;
    int64_t dataSize_ = 0;
    bool dataAttached_ = false;
    std::vector<uint8_t> ownedData_;
};
