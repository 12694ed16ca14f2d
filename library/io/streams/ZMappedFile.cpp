/*
 * A file is opened through the platform mapping and then served by copying out of its memory. Open
 * replaces any earlier mapping and turns a failed step into an exception, while Read and Seek
 * share one position. Whether a file is open depends on mapping_ alone, since size and position
 * outlive Close.
 */
#include "library/io/streams/ZMappedFile.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZFormatter.h"
#include "platform/ZFileMapping.h"

#include <algorithm>
#include <cstring>

// Constructor and destructor are defined here because the header only declares ZFileMapping, and
// unique_ptr needs the complete type to delete it.
ZMappedFile::ZMappedFile() = default;

ZMappedFile::~ZMappedFile() { Close(); }

void ZMappedFile::Close()
{
    mapping_.reset();
    path_.Reset();
}

const uint8_t* ZMappedFile::GetData() const { return mapping_ != nullptr ? mapping_->Data() : nullptr; }

void ZMappedFile::Open(const ZString& path)
{
    Close();
    path_ = path;
    // Filled in by the mapping call on failure; the step selects the message and the error
    // supplies its second argument.
    platform::ZFileMapping::Step failed = platform::ZFileMapping::Step::Open;
    int error = 0;
    mapping_ = platform::ZFileMapping::Open(path.ToUTF8String(), failed, error);
    if (mapping_ != nullptr)
    {
        size_ = mapping_->Size();
        position_ = 0;
        return;
    }
    const char* pattern = nullptr;
    switch (failed)
    {
    case platform::ZFileMapping::Step::Open:
        pattern = "Could not open file {0} for mapping. Error: {1}";
        break;
    case platform::ZFileMapping::Step::Size:
        pattern = "Could not retrieve size of file {0} for mapping. Error: {1}";
        break;
    case platform::ZFileMapping::Step::Map:
        pattern = "Could not create file mapping for {0}. Error: {1}";
        break;
    case platform::ZFileMapping::Step::Read:
        pattern = "Could not map file {0} to memory. Error: {1}";
        break;
    }
    ZFormatter message{ZString::FromCString(pattern)};
    message.AppendString(path);
    message.AppendString(GetSystemErrorText(error));
    path_.Reset();
    throw ZExceptionFromFormatter(ZString(), message, kErrorGeneral);
}

int64_t ZMappedFile::Read(void* buffer, int64_t count)
{
    if (mapping_ == nullptr || count <= 0 || position_ >= size_)
        return 0;
    // At position 90 of 100 bytes, a request for 64 copies 10.
    const int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, mapping_->Data() + position_, size_t(n));
    position_ += n;
    return n;
}

void ZMappedFile::Seek(int64_t offset, int32_t origin)
{
    position_ = ClampedSeekPosition(position_, size_, offset, origin);
}
