#pragma once
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZFuzzRounds.h"
#include "tests/support/ZRunTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace audiotest
{
using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }
inline void AppendLE(Bytes& out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
inline void AppendBE(Bytes& out, uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}
inline void AppendBytes(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes ReadFileBytes(const std::string& path)
{
    const std::string bytes = testsupport::ReadFile(path);
    return Bytes(bytes.begin(), bytes.end());
}
inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Runs an audio tool; fails the test when it does not succeed.
inline void Run(const std::vector<std::string>& argv)
{
    ASSERT_TRUE(testsupport::Succeeded(testsupport::RunTool(argv)));
}

// A deterministic test signal: frames x channels interleaved, inside +-0.9.
inline std::vector<float> TestSignal(int frames, int channels)
{
    std::vector<float> signal(size_t(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            signal[size_t(f) * channels + c] =
                0.9f * float(std::sin(0.01 * f * (c + 1) + c)) * (f % 7 == 3 ? -1.0f : 1.0f);
    return signal;
}

// A loader over a memory stream of the bytes.
using Loader = std::function<void(ZSampleBuffer&, ZStream&)>;

inline void LoadBytes(const Loader& load, ZSampleBuffer& buffer, Bytes bytes)
{
    ZMemoryStream stream;
    stream.AttachMemory(bytes.data(), int64_t(bytes.size()));
    load(buffer, stream);
}

// The message of the ZException the load throws, or "" when it succeeds.
inline std::string LoadError(const Loader& load, const Bytes& bytes, int32_t* code = nullptr)
{
    ZSampleBuffer buffer;
    try
    {
        LoadBytes(load, buffer, bytes);
    }
    catch (const ZException& e)
    {
        if (code)
            *code = e.GetCode();
        return e.GetMessage().ToUTF8String();
    }
    return "";
}

// A stream of `size` bytes that holds only its first bytes in memory; the rest reads as zeros. Lets a
// test hand a reader a file of gigabytes without the gigabytes.
class SparseStream : public ZStream
{
public:
    SparseStream(Bytes head, int64_t size) : head_(std::move(head)), size_(size) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = std::max<int64_t>(std::min(count, size_ - position_), 0);
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (int64_t i = 0; i < n; ++i, ++position_)
            out[i] = position_ < int64_t(head_.size()) ? head_[size_t(position_)] : 0;
        read += n;
        return n;
    }
    void Seek(int64_t offset, int32_t origin) override
    {
        position_ = std::clamp<int64_t>(origin == kSeekStart ? offset : position_ + offset, 0, size_);
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetSize() override { return size_; }
    bool IsEnd() override { return position_ >= size_; }

    int64_t read = 0;  // bytes delivered

private:
    Bytes head_;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// A stream that reads and knows its end but cannot tell its size or position (as a decompressing stream).
class UnsizedStream : public ZStream
{
public:
    explicit UnsizedStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = std::max<int64_t>(std::min<int64_t>(count, int64_t(bytes_.size()) - position_), 0);
        std::memcpy(buffer, bytes_.data() + position_, size_t(n));
        position_ += n;
        return n;
    }
    bool IsEnd() override { return position_ >= int64_t(bytes_.size()); }

private:
    Bytes bytes_;
    int64_t position_ = 0;
};

// A stream whose reads run out of memory (std::bad_alloc) once they ask for more than its first bytes, as
// an allocating stream under memory pressure would; readers must turn that into ZException.
class OutOfMemoryStream : public ZStream
{
public:
    explicit OutOfMemoryStream(Bytes head) : head_(std::move(head)) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        if (position_ + count > int64_t(head_.size()))
            throw std::bad_alloc();
        const int64_t n = std::min<int64_t>(count, int64_t(head_.size()) - position_);
        std::memcpy(buffer, head_.data() + position_, size_t(n));
        position_ += n;
        return n;
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetSize() override { return int64_t(head_.size()) + 1000000; }
    bool IsEnd() override { return false; }

private:
    Bytes head_;
    int64_t position_ = 0;
};

// Seeded mutations of a valid file (bytes flipped, sizes rewritten, cut short): every load either works
// or throws ZException, and what loads stays inside its bounds. Each round draws from its own numbers, so that
// long runs (AUROVANE_FUZZ_ROUNDS) and a failing round alone (AUROVANE_FUZZ_FIRST) give the same files.
inline void FuzzLoader(const Loader& load, const Bytes& valid, uint32_t seed, int rounds)
{
    const int64_t first = fuzzrounds::FirstRound();
    const int64_t count = fuzzrounds::Rounds(rounds);
    for (int64_t round = first; round < first + count; ++round)
    {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        std::seed_seq numbers{seed, uint32_t(round), uint32_t(uint64_t(round) >> 32)};
        std::mt19937 random(numbers);
        Bytes bytes = valid;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const size_t position = random() % std::min<size_t>(bytes.size(), 96);
            switch (random() % 4)
            {
            case 0:
                bytes[position] = uint8_t(random());
                break;
            case 1:
                bytes[position] ^= uint8_t(1u << (random() % 8));
                break;
            case 2:
                // A 32-bit field set to an extreme, either byte order.
                for (size_t i = 0; i < 4 && position + i < bytes.size(); ++i)
                    bytes[position + i] = (random() % 2) ? 0xFF : (i == 0 ? 0x7F : 0x00);
                break;
            default:
                bytes.resize(std::max<size_t>(1, random() % bytes.size()));
                break;
            }
        }
        ZSampleBuffer buffer;
        try
        {
            LoadBytes(load, buffer, bytes);
        }
        catch (const ZException&)
        {
            continue;
        }
        // Touch every sample and the guards so the sanitizers see any bad bounds.
        double sum = 0.0;
        for (int32_t c = 0; c < buffer.GetChannelArrayCount() && buffer.GetLength() > 0; ++c)
            for (int32_t i = -1; i < buffer.GetLength() + 3; ++i)
                sum += buffer.GetChannel(c)[i];
        volatile double sink = sum;
        (void)sink;
    }
}
}
