#pragma once
#include "library/core/streams/ZStream.h"
#include "tests/support/ZTempFolder.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace iotest
{
using testsupport::Catch;
using testsupport::TemporaryFolder;
using testsupport::Thrown;
using testsupport::ToStd;

// A stream that offers only Read and Write, so everything else runs on the interface's defaults.
class PlainStream : public ZStream
{
public:
    explicit PlainStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = std::min<int64_t>(count, int64_t(bytes_.size()) - readPosition_);
        if (n <= 0)
            return 0;
        std::copy_n(bytes_.data() + readPosition_, n, static_cast<char*>(buffer));
        readPosition_ += n;
        return n;
    }
    void Write(const void* bytes, int64_t count) override
    {
        writes.push_back(count);
        written.append(static_cast<const char*>(bytes), size_t(count));
    }

    int64_t ReadPosition() const { return readPosition_; }

    std::vector<int64_t> writes;
    std::string written;

private:
    std::string bytes_;
    int64_t readPosition_ = 0;
};

// Reproducible bytes that compress somewhat (text-like with noise).
inline std::string SampleBytes(size_t size, uint32_t seed = 1)
{
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (state >> 28) < 12 ? char('a' + (i % 26)) : char(state >> 24);
    }
    return bytes;
}
}
