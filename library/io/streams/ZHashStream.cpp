/*
 * Bytes written are digested in fixed-size blocks by one of two separate paths. The base class
 * gathers them in a heap buffer and passes each full block to ProcessBlock. The MD5 class
 * overrides Write, Reset and Finish, so its data goes through its own block and Transform, and
 * that buffer stays unallocated. In both, a partial block waits between calls until later bytes or
 * Finish complete it.
 */
#include "library/io/streams/ZHashStream.h"

#include "library/core/ZException.h"

#include <algorithm>
#include <cstring>

ZHashStream::~ZHashStream() = default;

// Bytes still waiting are dropped, so the size has to be set before a message begins. Zero or a
// negative size frees the buffer and puts Write back into its throwing state.
void ZHashStream::SetBlockSize(int64_t size)
{
    buffer_.reset(size > 0 ? new uint8_t[size_t(size)] : nullptr);
    blockSize_ = size > 0 ? size : 0;
    buffered_ = 0;
}

void ZHashStream::Write(const void* bytes, int64_t count)
{
    if (blockSize_ <= 0)
        throw ZException(ZString(), "Cryptographic hash stream has not been initialized.", kErrorGeneral);
    if (count <= 0)
        return;
    const auto* next = static_cast<const uint8_t*>(bytes);
    // With 16-byte blocks, 10 bytes waiting and 30 arriving, 6 complete the first block, 16 form a
    // second, and 8 stay behind.
    if (count >= blockSize_ - buffered_)
    {
        const int64_t completing = blockSize_ - buffered_;
        std::memcpy(buffer_.get() + buffered_, next, size_t(completing));
        ProcessBlock(buffer_.get());
        next += completing;
        count -= completing;
        // The block function always works on the stream's own buffer, never on the caller's memory.
        while (count >= blockSize_)
        {
            std::memcpy(buffer_.get(), next, size_t(blockSize_));
            ProcessBlock(buffer_.get());
            next += blockSize_;
            count -= blockSize_;
        }
        buffered_ = 0;
    }
    // The tail is shorter than the free space, so the buffer is never left full between calls and
    // FlushBlock has at least one byte to fill.
    std::memcpy(buffer_.get() + buffered_, next, size_t(count));
    buffered_ += count;
}

void ZHashStream::FlushBlock()
{
    // A message that ends exactly on a block boundary gets no extra block of zeros.
    if (buffered_ <= 0)
        return;
    std::memset(buffer_.get() + buffered_, 0, size_t(blockSize_ - buffered_));
    ProcessBlock(buffer_.get());
    buffered_ = 0;
}

namespace
{
// Assembling from single bytes makes the result independent of the host's byte order and of
// alignment: 01 02 03 04 gives 0x04030201. Each byte is widened before its shift, so a high top
// byte cannot overflow a signed int.
inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Valid for s from 1 to 31, because a shift by 32 would be undefined; the steps below use 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The four auxiliary functions of RFC 1321 in forms with fewer operations (same values).
struct RoundF
{
    static uint32_t Mix(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
};
// The same choice with z as the selector: x where z has a 1, y where it has a 0.
struct RoundG
{
    static uint32_t Mix(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
};
struct RoundH
{
    static uint32_t Mix(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
};
struct RoundI
{
    static uint32_t Mix(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
};

// Only a changes; the unsigned additions wrap modulo 2^32, as MD5 requires. The round function is
// a template argument, so it is chosen at compile time.
template <class Round>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, int shift, uint32_t constant)
{
    a = b + RotateLeft(a + Round::Mix(b, c, d) + word + constant, shift);
}
}

void ZMD5Stream::Transform(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE32(block + 4 * i);
    // The steps work on copies because the incoming state is needed again for the final addition.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // The variables swap roles instead of being moved, so four calls update a, d, c and b once
    // each. Every step uses the result of the one before, so the order is fixed.
    Step<RoundF>(a, b, c, d, x[0], 7, 0xd76aa478);
    Step<RoundF>(d, a, b, c, x[1], 12, 0xe8c7b756);
    Step<RoundF>(c, d, a, b, x[2], 17, 0x242070db);
    Step<RoundF>(b, c, d, a, x[3], 22, 0xc1bdceee);
    Step<RoundF>(a, b, c, d, x[4], 7, 0xf57c0faf);
    Step<RoundF>(d, a, b, c, x[5], 12, 0x4787c62a);
    Step<RoundF>(c, d, a, b, x[6], 17, 0xa8304613);
    Step<RoundF>(b, c, d, a, x[7], 22, 0xfd469501);
    Step<RoundF>(a, b, c, d, x[8], 7, 0x698098d8);
    Step<RoundF>(d, a, b, c, x[9], 12, 0x8b44f7af);
    Step<RoundF>(c, d, a, b, x[10], 17, 0xffff5bb1);
    Step<RoundF>(b, c, d, a, x[11], 22, 0x895cd7be);
    Step<RoundF>(a, b, c, d, x[12], 7, 0x6b901122);
    Step<RoundF>(d, a, b, c, x[13], 12, 0xfd987193);
    Step<RoundF>(c, d, a, b, x[14], 17, 0xa679438e);
    Step<RoundF>(b, c, d, a, x[15], 22, 0x49b40821);

    // The word index now advances by 5 modulo 16 from 1: 1, 6, 11, 0 and so on.
    Step<RoundG>(a, b, c, d, x[1], 5, 0xf61e2562);
    Step<RoundG>(d, a, b, c, x[6], 9, 0xc040b340);
    Step<RoundG>(c, d, a, b, x[11], 14, 0x265e5a51);
    Step<RoundG>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    Step<RoundG>(a, b, c, d, x[5], 5, 0xd62f105d);
    Step<RoundG>(d, a, b, c, x[10], 9, 0x02441453);
    Step<RoundG>(c, d, a, b, x[15], 14, 0xd8a1e681);
    Step<RoundG>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    Step<RoundG>(a, b, c, d, x[9], 5, 0x21e1cde6);
    Step<RoundG>(d, a, b, c, x[14], 9, 0xc33707d6);
    Step<RoundG>(c, d, a, b, x[3], 14, 0xf4d50d87);
    Step<RoundG>(b, c, d, a, x[8], 20, 0x455a14ed);
    Step<RoundG>(a, b, c, d, x[13], 5, 0xa9e3e905);
    Step<RoundG>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    Step<RoundG>(c, d, a, b, x[7], 14, 0x676f02d9);
    Step<RoundG>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Here the index advances by 3 modulo 16 from 5: 5, 8, 11, 14, 1.
    Step<RoundH>(a, b, c, d, x[5], 4, 0xfffa3942);
    Step<RoundH>(d, a, b, c, x[8], 11, 0x8771f681);
    Step<RoundH>(c, d, a, b, x[11], 16, 0x6d9d6122);
    Step<RoundH>(b, c, d, a, x[14], 23, 0xfde5380c);
    Step<RoundH>(a, b, c, d, x[1], 4, 0xa4beea44);
    Step<RoundH>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    Step<RoundH>(c, d, a, b, x[7], 16, 0xf6bb4b60);
    Step<RoundH>(b, c, d, a, x[10], 23, 0xbebfbc70);
    Step<RoundH>(a, b, c, d, x[13], 4, 0x289b7ec6);
    Step<RoundH>(d, a, b, c, x[0], 11, 0xeaa127fa);
    Step<RoundH>(c, d, a, b, x[3], 16, 0xd4ef3085);
    Step<RoundH>(b, c, d, a, x[6], 23, 0x04881d05);
    Step<RoundH>(a, b, c, d, x[9], 4, 0xd9d4d039);
    Step<RoundH>(d, a, b, c, x[12], 11, 0xe6db99e5);
    Step<RoundH>(c, d, a, b, x[15], 16, 0x1fa27cf8);
    Step<RoundH>(b, c, d, a, x[2], 23, 0xc4ac5665);

    // Here the index advances by 7 modulo 16 from 0: 0, 7, 14, 5.
    Step<RoundI>(a, b, c, d, x[0], 6, 0xf4292244);
    Step<RoundI>(d, a, b, c, x[7], 10, 0x432aff97);
    Step<RoundI>(c, d, a, b, x[14], 15, 0xab9423a7);
    Step<RoundI>(b, c, d, a, x[5], 21, 0xfc93a039);
    Step<RoundI>(a, b, c, d, x[12], 6, 0x655b59c3);
    Step<RoundI>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    Step<RoundI>(c, d, a, b, x[10], 15, 0xffeff47d);
    Step<RoundI>(b, c, d, a, x[1], 21, 0x85845dd1);
    Step<RoundI>(a, b, c, d, x[8], 6, 0x6fa87e4f);
    Step<RoundI>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    Step<RoundI>(c, d, a, b, x[6], 15, 0xa3014314);
    Step<RoundI>(b, c, d, a, x[13], 21, 0x4e0811a1);
    Step<RoundI>(a, b, c, d, x[4], 6, 0xf7537e82);
    Step<RoundI>(d, a, b, c, x[11], 10, 0xbd3af235);
    Step<RoundI>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    Step<RoundI>(b, c, d, a, x[9], 21, 0xeb86d391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// block_ needs no clearing: a zero bit count means an empty block, and old bytes are overwritten
// before they are transformed.
void ZMD5Stream::Reset()
{
    ZHashStream::Reset();
    bitCount_ = 0;
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
}

void ZMD5Stream::Write(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    const auto* next = static_cast<const uint8_t*>(bytes);
    // The fill of block_ is derived from the bit count, so it must be read before the count is
    // raised.
    size_t index = size_t(bitCount_ >> 3) & 63;
    bitCount_ += uint64_t(count) << 3;
    auto left = size_t(count);
    if (index > 0)
    {
        // With 60 bytes waiting and 100 arriving, 4 complete the block, 64 are transformed
        // directly and 32 are kept.
        const size_t piece = std::min(left, 64 - index);
        std::memcpy(block_ + index, next, piece);
        next += piece;
        left -= piece;
        index += piece;
        // Still incomplete, so it must not be transformed yet; all input has been taken.
        if (index < 64)
            return;
        Transform(state_, block_);
    }
    for (; left >= 64; left -= 64, next += 64)
        Transform(state_, next);
    std::memcpy(block_, next, left);
}

void ZMD5Stream::Finish()
{
    // Taken before padding, because Write also counts the padding bytes.
    const uint64_t saved = bitCount_;
    const auto index = size_t(saved >> 3) & 63;
    static const uint8_t padding[64] = {0x80};
    // Padding runs to 56 bytes modulo 64: 3 waiting bytes get 53 more, while 60 get 60 and spill
    // into another block. The length is always 1 to 64, so the 0x80 marker is always written and
    // the array suffices.
    Write(padding, int64_t(index < 56 ? 56 - index : 120 - index));
    // The block now holds 56 bytes; the message's bit length completes it.
    for (int i = 0; i < 8; ++i)
        block_[56 + i] = uint8_t(saved >> (8 * i));
    // Called directly, so bitCount_ keeps the padded length; Reset must come before the next
    // message.
    Transform(state_, block_);
}

// Before Finish these bytes are only the intermediate state, without the waiting bytes or the
// padding.
void ZMD5Stream::CopyDigest(uint8_t* out) const
{
    for (int i = 0; i < 4; ++i)
        StoreLE32(out + 4 * i, state_[i]);
}

void ZMD5Stream::WriteDigest(ZStream& target)
{
    uint8_t digest[kDigestBytes];
    CopyDigest(digest);
    target.Write(digest, kDigestBytes);
}
