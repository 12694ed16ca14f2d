#pragma once
// Round trips through the compressing filter streams, which share Attach(target, compress, quality).
#include "library/core/streams/ZMemoryStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport
{
// A memory stream holding bytes, positioned at its start.
class MemorySource : public ZMemoryStream
{
public:
    explicit MemorySource(const std::string& bytes)
    {
        Write(bytes.data(), int64_t(bytes.size()));
        Seek(0, 0);
    }
};

inline std::string BytesOf(ZMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

// zlib data that inflates to megabytes MiB of zeros, about a kilobyte per MiB: one flushed block repeated,
// with no end marker (a reader's limit is met long before the missing end could be noticed).
inline std::string InflateBomb(int megabytes)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    std::vector<Bytef> zeros(1 << 20, 0);
    std::vector<Bytef> out(1 << 16);
    z.next_in = zeros.data();
    z.avail_in = uInt(zeros.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    EXPECT_EQ(z.avail_in, 0u);
    const std::string chunk(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    deflateEnd(&z);
    std::string bomb = chunk;  // with the two-byte stream header
    for (int i = 1; i < megabytes; ++i)
        bomb += chunk.substr(2);
    return bomb;
}

// plain through stream attached as a writer at quality, finished and terminated; the compressed bytes.
template <class Stream>
std::string CompressWith(Stream& stream, const std::string& plain, int32_t quality)
{
    ZMemoryStream target;
    stream.Attach(&target, true, quality);
    stream.Write(plain.data(), int64_t(plain.size()));
    EXPECT_EQ(stream.GetPosition(), int64_t(plain.size()));
    stream.Finish();
    stream.Terminate();
    return BytesOf(target);
}

// compressed through stream attached as a reader, read in pieces of the given size until one comes short.
template <class Stream>
std::string DecompressWith(Stream& stream, const std::string& compressed, int64_t piece)
{
    MemorySource source(compressed);
    stream.Attach(&source, false, 100);
    std::string plain;
    std::vector<char> buffer(static_cast<size_t>(piece));
    for (;;)
    {
        const int64_t n = stream.Read(buffer.data(), piece);
        plain.append(buffer.data(), size_t(n));
        if (n < piece)
            break;
    }
    EXPECT_TRUE(stream.IsEnd());
    return plain;
}
}
