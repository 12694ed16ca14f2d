/*
 * Implements a byte buffer that either owns a malloc block or refers to outside memory, plus a
 * pool that hands out the buffer objects themselves. The attached flag decides who frees: outside
 * memory is never freed here. Copies are owned, while moves carry the flag along and leave the
 * source empty. The pool guards its pages and free list with one lock, but constructs and destroys
 * the objects outside it.
 */
#include "library/core/containers/ZBuffer.h"

#include "library/core/ZException.h"
#include "library/core/threads/ZLock.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
uint8_t* AllocateBytes(int64_t size)
{
    if (size <= 0)
        return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
}

ZBuffer::ZBuffer(int64_t size) : data_(AllocateBytes(size)), size_(size > 0 ? size : 0) {}

ZBuffer::ZBuffer(const ZBuffer& source) : data_(AllocateBytes(source.size_)), size_(source.size_)
{
    if (size_ > 0)
        std::memcpy(data_, source.data_, size_t(size_));
}

ZBuffer& ZBuffer::operator=(const ZBuffer& source)
{
    if (this != &source)
    {
        // The copy is allocated before the old data is dropped, so a failed allocation leaves this
        // buffer as it was.
        ZBuffer copy(source);
        *this = std::move(copy);
    }
    return *this;
}

ZBuffer::ZBuffer(ZBuffer&& source) noexcept : data_(source.data_), size_(source.size_), attached_(source.attached_)
{
    source.data_ = nullptr;
    source.size_ = 0;
    source.attached_ = false;
}

ZBuffer& ZBuffer::operator=(ZBuffer&& source) noexcept
{
    if (this != &source)
    {
        Clear();
        data_ = source.data_;
        size_ = source.size_;
        attached_ = source.attached_;
        source.data_ = nullptr;
        source.size_ = 0;
        source.attached_ = false;
    }
    return *this;
}

ZBuffer::~ZBuffer()
{
    if (!attached_)
        std::free(data_);
}

void ZBuffer::Clear()
{
    if (!attached_)
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    attached_ = false;
}

void ZBuffer::Attach(void* data, int64_t size)
{
    Clear();
    data_ = static_cast<uint8_t*>(data);
    size_ = size > 0 ? size : 0;
    attached_ = true;
}

void ZBuffer::Resize(int64_t size)
{
    if (size < 0)
        size = 0;
    if (attached_)
    {
        // Outside memory is never reallocated: switch to an owned copy.
        uint8_t* block = AllocateBytes(size);
        // Only the common part is copied; bytes beyond the old size are left unset.
        if (size > 0 && size_ > 0)
            std::memcpy(block, data_, size_t(size < size_ ? size : size_));
        data_ = block;
        size_ = size;
        attached_ = false;
        return;
    }
    // Handled apart because realloc with size zero may return null, which would be taken for a
    // failure below.
    if (size == 0)
    {
        Clear();
        return;
    }
    // realloc acts as malloc on a null block, so an empty buffer grows here too. When it fails,
    // the old block and size stay valid.
    auto* block = static_cast<uint8_t*>(std::realloc(data_, size_t(size)));
    if (block == nullptr)
        throw std::bad_alloc();
    data_ = block;
    size_ = size;
}

int64_t ZBuffer::GetStringLength(int64_t offset) const
{
    if (offset < 0 || offset >= size_)
        throw ZException("Invalid buffer GetStringLength call.");
    // The search stops at the buffer's end, so an unterminated string throws instead of reading
    // on. For the bytes 'a', 'b', 0, offset 0 gives 2 and offset 2 gives 0.
    const void* zero = std::memchr(data_ + offset, 0, size_t(size_ - offset));
    if (zero == nullptr)
        throw ZException("Not a terminated string for GetStringLength.");
    return static_cast<const uint8_t*>(zero) - (data_ + offset);
}

void ZBuffer::CheckRange(int64_t offset, int64_t length) const
{
    // Written so that offset + length cannot overflow.
    if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset)
        throw ZException("Data range not available.");
}

namespace
{
// Objects are carved from 4096-byte pages that are never given back; released objects are linked
// through their first word and reused last released, first reused.
constexpr size_t kPageBytes = 4096;

// The link and the object share the same bytes, so the link holds only while the slot is free.
union Slot
{
    Slot* nextFree;
    alignas(ZBuffer) unsigned char object[sizeof(ZBuffer)];
};

struct Page
{
    Page* previous;
};

constexpr size_t kFirstSlot = (sizeof(Page) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);

struct BufferObjectPool
{
    ZLock lock;
    Page* pages = nullptr;
    unsigned char* carve = nullptr;
    unsigned char* carveEnd = nullptr;
    Slot* freeList = nullptr;
};

// Allocated once and never deleted, so buffers released during static destruction still find a
// live pool.
BufferObjectPool& ObjectPool()
{
    static BufferObjectPool* pool = new BufferObjectPool;
    return *pool;
}
}

ZBuffer* ZBufferPool::Allocate()
{
    BufferObjectPool& pool = ObjectPool();
    Slot* slot = nullptr;
    {
        const ZLockGuard guard = ZLockGuard::Wait(pool.lock);
        if (pool.freeList != nullptr)
        {
            slot = pool.freeList;
            pool.freeList = slot->nextFree;
        }
        else
        {
            // A new page is taken when no whole slot fits before the end; the rest of the old page
            // stays unused.
            if (pool.carve == nullptr || pool.carve + sizeof(Slot) > pool.carveEnd)
            {
                auto* bytes = static_cast<unsigned char*>(::operator new(kPageBytes));
                auto* page = reinterpret_cast<Page*>(bytes);
                page->previous = pool.pages;
                pool.pages = page;
                pool.carve = bytes + kFirstSlot;
                pool.carveEnd = bytes + kPageBytes;
            }
            slot = reinterpret_cast<Slot*>(pool.carve);
            pool.carve += sizeof(Slot);
        }
    }
    return ::new (static_cast<void*>(slot->object)) ZBuffer();
}

void ZBufferPool::Release(ZBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The destructor must run before the link is written, as the link overwrites the object's
    // first bytes.
    buffer->~ZBuffer();
    auto* slot = reinterpret_cast<Slot*>(buffer);
    BufferObjectPool& pool = ObjectPool();
    const ZLockGuard guard = ZLockGuard::Wait(pool.lock);
    slot->nextFree = pool.freeList;
    pool.freeList = slot;
}
