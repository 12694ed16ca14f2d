#pragma once
#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/io/streams/ZTCPStream.h"
#include "tests/support/ZTempFolder.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace iotest
{
// Whether the system's host table names the loopback "localhost" (a bare image may have no /etc/hosts): the
// tests of name lookups skip without it. Asked once per program (a failing lookup may wait for a name server).
inline bool LocalhostResolves()
{
    static const bool resolves = []
    {
        try
        {
            ZNetAddress host;
            host.ResolveName("localhost");
            return host.GetAddress() == 0x0100007Fu;
        }
        catch (const ZException&)
        {
            return false;
        }
    }();
    return resolves;
}

// The reason a lookup test gives when it skips.
constexpr const char* kNoLocalhost = "\"localhost\" does not resolve to 127.0.0.1 here (no entry in /etc/hosts): "
                                     "the lookups of the name are not checked";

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
