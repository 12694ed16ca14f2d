#pragma once
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZRunTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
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

// Seeded mutations of a valid file (bytes flipped, sizes rewritten, cut short): every load either works
// or throws ZException, and what loads stays inside its bounds.
inline void FuzzLoader(const Loader& load, const Bytes& valid, uint32_t seed, int rounds)
{
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round)
    {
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
