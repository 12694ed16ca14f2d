#pragma once
#include "library/core/streams/ZStream.h"

#include <cstdint>

// A window of a given size over another stream, from the inner stream's position when the window was made:
// reads stop at the window's end, writes may not pass it, seeks stay inside it. Reading and writing advance the
// inner stream too; the window does not skip what was left unread of it when it ends. The inner stream must
// outlive the window unless the window owns it.
class ZRangeStream : public ZStream
{
public:
    ZRangeStream(ZStream* inner, int64_t size, bool ownsInner = false);
    ~ZRangeStream() override;

    ZStream* GetSubStream() override { return inner_; }
    int64_t Read(void* buffer, int64_t count) override;
    // Throws "The stream cannot be written, because its size is out of range." (256) past the end.
    void Write(const void* bytes, int64_t count) override;
    // Clamped to 0 .. size; moves the inner stream by the same distance.
    void Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override { return position_; }
    void Flush() override;
    bool IsEnd() override { return position_ >= size_; }
    int64_t GetSize() override { return size_; }
    bool IsValid() override { return inner_ != nullptr; }

private:
    ZStream* inner_;
    int64_t size_;
    int64_t position_ = 0;
    bool ownsInner_;
};
