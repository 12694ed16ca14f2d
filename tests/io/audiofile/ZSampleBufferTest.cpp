/*
 * Checks the life cycle of a sample buffer's channel memory: allocating it, reusing it for an
 * unchanged shape, borrowing it from a caller or another buffer, handing it over, cutting it short
 * and releasing it. Fill writes recognizable values into the samples, and ExpectGuardsZero reads
 * the zero guards around them. GetChannelArrayCount tells how many channel arrays are present,
 * while GetChannelCount can outlive them after Clear. Comparing pointers before and after a call
 * tells whether memory was kept or replaced.
 */
#include "library/io/audiofile/ZSampleBuffer.h"

#include "library/io/audiofile/ZWaveReader.h"
#include "platform/ZVirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// Stays within 0 to length - 1, so the guards keep what the buffer itself wrote there.
void Fill(ZSampleBuffer& buffer, float value)
{
    for (int32_t c = 0; c < buffer.GetChannelArrayCount(); ++c)
        for (int32_t i = 0; i < buffer.GetLength(); ++i)
            buffer.GetChannel(c)[i] = value;
}

// Channel memory must be readable one sample before the start and three past the end. At length 0
// the indexes are -1 to 2. Without channel arrays the loop checks nothing.
void ExpectGuardsZero(const ZSampleBuffer& buffer)
{
    for (int32_t c = 0; c < buffer.GetChannelArrayCount(); ++c)
    {
        const float* samples = buffer.GetChannel(c);
        const int32_t n = buffer.GetLength();
        EXPECT_EQ(samples[-1], 0.0f);
        EXPECT_EQ(samples[n], 0.0f);
        EXPECT_EQ(samples[n + 1], 0.0f);
        EXPECT_EQ(samples[n + 2], 0.0f);
    }
}
}

TEST(ZSampleBuffer, NewBufferIsEmpty)
{
    ZSampleBuffer buffer;
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetChannelCount(), 0);
    EXPECT_EQ(buffer.GetSampleRate(), 48000.0);
    EXPECT_EQ(buffer.GetBitDepth(), 32);
    EXPECT_TRUE(buffer.IsFloat());
    EXPECT_FALSE(buffer.IsBorrowed());
    EXPECT_FALSE(buffer.Is16BitStorage());
    EXPECT_EQ(buffer.GetReserveCapacity(), 0u);
    EXPECT_EQ(buffer.GetChunkList(), nullptr);
    EXPECT_TRUE(buffer.GetName().IsEmpty());
}

// A second Allocate with the same channel count and length returns the same memory with its old
// samples, so a caller cannot count on fresh zeros.
TEST(ZSampleBuffer, AllocateSetsGuardsAndKeepsSamplesOnSameShape)
{
    ZSampleBuffer buffer;
    buffer.Allocate(2, 100);
    ASSERT_EQ(buffer.GetChannelArrayCount(), 2);
    EXPECT_EQ(buffer.GetLength(), 100);
    EXPECT_EQ(buffer.GetAllocatedLength(), 100u);
    ExpectGuardsZero(buffer);
    // The allocation's base is what is aligned to 32 bytes; a guard sample lies in front of the
    // first sample.
    for (int32_t c = 0; c < 2; ++c)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetAllocationBase(c)) % 32, 0u);
    Fill(buffer, 0.25f);
    float* before = buffer.GetChannel(1);
    buffer.Allocate(2, 100);
    EXPECT_EQ(buffer.GetChannel(1), before);
    EXPECT_EQ(buffer.GetChannel(1)[99], 0.25f);
}

// Clear drops the arrays, the length and the chunk list, but keeps the channel count, rate and
// name. The next Allocate therefore cannot take the remembered count as a sign that arrays exist.
TEST(ZSampleBuffer, ClearKeepsChannelCountAndRate)
{
    ZSampleBuffer buffer;
    buffer.SetSampleRate(44100.0);
    buffer.SetName("take");
    buffer.Allocate(3, 10);
    buffer.SetChunkList(std::make_unique<ZWaveChunkList>());
    buffer.Clear();
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetAllocatedLength(), 0u);
    EXPECT_EQ(buffer.GetChannelArrayCount(), 0);
    EXPECT_EQ(buffer.GetChannelCount(), 3);
    EXPECT_EQ(buffer.GetSampleRate(), 44100.0);
    EXPECT_EQ(buffer.GetChunkList(), nullptr);
    EXPECT_EQ(buffer.GetName(), ZString("take"));
    // Same channel count, new length: a real allocation again.
    buffer.Allocate(3, 5);
    EXPECT_EQ(buffer.GetChannelArrayCount(), 3);
}

TEST(ZSampleBuffer, SetSamplesBorrowsWithoutFreeing)
{
    std::vector<float> left(20, 1.0f), right(20, 2.0f);
    float* arrays[2] = {left.data(), right.data()};
    {
        ZSampleBuffer buffer;
        buffer.SetSampleRate(96000.0);
        // Offset 5 plus length 15 ends exactly at the 20 samples of each vector. GetChannel points
        // 5 samples in, GetAllocationBase at the start of the caller's array.
        buffer.SetSamples(arrays, 2, 15, 5);
        EXPECT_TRUE(buffer.IsBorrowed());
        EXPECT_EQ(buffer.GetLength(), 15);
        EXPECT_EQ(buffer.GetChannelCount(), 2);
        EXPECT_EQ(buffer.GetSampleRate(), 96000.0);
        EXPECT_EQ(buffer.GetChannel(1), right.data() + 5);
        EXPECT_EQ(buffer.GetAllocationBase(1), right.data());
        buffer.Clear();
        EXPECT_FALSE(buffer.IsBorrowed());
        // Borrows again so that the destructor also runs on a view; it must not free memory the
        // vectors own.
        buffer.SetSamples(arrays, 2, 15, 0);
    }
    EXPECT_EQ(left[19], 1.0f);
    EXPECT_EQ(right[0], 2.0f);
}

TEST(ZSampleBuffer, DetachEndsView)
{
    std::vector<float> mono(8, 0.5f);
    float* arrays[1] = {mono.data()};
    ZSampleBuffer buffer;
    buffer.SetSamples(arrays, 1, 8, 0);
    buffer.Detach();
    EXPECT_FALSE(buffer.IsBorrowed());
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetChannelArrayCount(), 0);
    EXPECT_EQ(mono[7], 0.5f);
}

TEST(ZSampleBuffer, AttachViewSharesChannels)
{
    ZSampleBuffer source;
    source.SetSampleRate(22050.0);
    source.SetName("loop");
    source.SetBitDepth(16);
    source.Allocate(2, 50);
    Fill(source, 0.75f);
    ZSampleBuffer view;
    view.AttachView(source, 30, 10);
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(view.GetLength(), 30);
    EXPECT_EQ(view.GetChannelCount(), 2);
    EXPECT_EQ(view.GetSampleRate(), 22050.0);
    EXPECT_EQ(view.GetName(), ZString("loop"));
    // Rate and name come from the source, but the bit depth does not: the source was set to 16.
    EXPECT_EQ(view.GetBitDepth(), 32);
    EXPECT_EQ(view.GetChannel(0), source.GetChannel(0) + 10);
    view.Clear();
    EXPECT_EQ(source.GetChannel(0)[49], 0.75f);
    // An offset near the end shortens the view instead of reading past the source.
    view.AttachView(source, 2147483647, 45);
    // Offset plus requested length would exceed int32_t, so the length is limited by what remains:
    // 50 - 45 = 5, and nothing at offset 80.
    EXPECT_EQ(view.GetLength(), 5);
    view.AttachView(source, 2147483647, 80);
    EXPECT_EQ(view.GetLength(), 0);
}

TEST(ZSampleBuffer, TakeChannelsMovesOwnership)
{
    ZSampleBuffer target;
    target.SetSampleRate(44100.0);
    target.Allocate(2, 10);
    ZSampleBuffer donor;
    donor.Allocate(2, 40);
    Fill(donor, -0.5f);
    float* memory = donor.GetChannel(0);
    // The channel pointers move and no samples are copied. The target keeps its own rate of 44100,
    // and the donor ends without arrays, so the memory has one owner.
    target.TakeChannels(donor);
    EXPECT_EQ(target.GetLength(), 40);
    EXPECT_EQ(target.GetChannel(0), memory);
    EXPECT_FALSE(target.IsBorrowed());
    EXPECT_EQ(target.GetSampleRate(), 44100.0);
    EXPECT_EQ(donor.GetLength(), 0);
    EXPECT_EQ(donor.GetChannelArrayCount(), 0);
}

TEST(ZSampleBuffer, ScaleRangeClampsIndexes)
{
    struct Case
    {
        float gain;
        int32_t first, last;
        int32_t firstHalved, lastHalved;  // -1: nothing changes
    };
    // Both ends are inclusive and clamped to the buffer, and a last index below the first is
    // raised to it: 10 to 5 scales sample 10 alone, 200 to 300 sample 99 alone. 1.0f + 1e-12f
    // rounds to 1, a gain that changes nothing.
    const Case cases[] = {
        {0.5f, 10, 5, 10, 10},          {0.5f, -20, 1000, 0, 99},     {0.5f, 200, 300, 99, 99},
        {1.0f + 1e-12f, 0, 99, -1, -1}, {0.5f, 0, 2147483647, 0, 99},
    };
    for (const Case& test : cases)
    {
        ZSampleBuffer buffer;
        buffer.Allocate(2, 100);
        Fill(buffer, 1.0f);
        buffer.ScaleRange(test.gain, test.first, test.last);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 100; ++i)
            {
                const bool halved = test.firstHalved >= 0 && i >= test.firstHalved && i <= test.lastHalved;
                EXPECT_EQ(buffer.GetChannel(c)[i], halved ? 0.5f : 1.0f) << test.first << " " << i;
            }
    }
    ZSampleBuffer empty;
    empty.ScaleRange(0.5f, 0, 10);
    EXPECT_EQ(empty.GetLength(), 0);
}

TEST(ZSampleBuffer, PrepareKeepsMemoryAndZeroes)
{
    ZSampleBuffer buffer;
    buffer.Prepare(2, 44100.0, 64, false);
    Fill(buffer, 1.0f);
    float* memory = buffer.GetChannel(0);
    // Adding 1e-11 moves this rate by one step of a double, so an exact comparison would see a new
    // rate. Prepare takes it as the same and keeps the memory; its last argument decides whether
    // kept samples are zeroed.
    buffer.Prepare(2, 44100.0 + 1e-11, 64, false);
    EXPECT_EQ(buffer.GetChannel(0), memory);
    EXPECT_EQ(buffer.GetChannel(0)[5], 1.0f);
    buffer.Prepare(2, 44100.0 + 1e-11, 64, true);
    EXPECT_EQ(buffer.GetChannel(0), memory);
    EXPECT_EQ(buffer.GetChannel(1)[63], 0.0f);
    buffer.Prepare(1, 48000.0, 32, true);
    EXPECT_EQ(buffer.GetChannelArrayCount(), 1);
    EXPECT_EQ(buffer.GetSampleRate(), 48000.0);
    EXPECT_EQ(buffer.GetLength(), 32);
}

TEST(ZSampleBuffer, ReserveModeCommitsAndZeroes)
{
    ZSampleBuffer buffer;
    buffer.SetReserveCapacity(1 << 20);
    buffer.Allocate(2, 1000);
    ExpectGuardsZero(buffer);
    for (int32_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetAllocationBase(c)) % platform::PageSize(), 0u);
        for (int32_t i = 0; i < 1000; ++i)
            ASSERT_EQ(buffer.GetChannel(c)[i], 0.0f);
    }
    // Longer than the reservation: the reservation grows with it.
    buffer.SetReserveCapacity(16);
    buffer.Allocate(1, 5000);
    buffer.GetChannel(0)[4999] = 1.0f;
    ExpectGuardsZero(buffer);
    // Back to heap mode: owned reservations are released first.
    buffer.SetReserveCapacity(0);
    // Leaving reserve mode drops the channels at once, so earlier channel pointers are dead and a
    // new Allocate is needed.
    EXPECT_EQ(buffer.GetChannelArrayCount(), 0);
    buffer.Allocate(1, 10);
    EXPECT_EQ(buffer.GetChannelArrayCount(), 1);
}

TEST(ZSampleBuffer, SixteenBitStorageWritesShortGuards)
{
    ZSampleBuffer buffer;
    buffer.Set16BitStorage(true);
    buffer.Allocate(1, 10);
    int16_t* samples = buffer.GetChannel16(0);
    for (int32_t i = 0; i < 10; ++i)
        samples[i] = 7;
    EXPECT_EQ(samples[-1], 0);
    EXPECT_EQ(samples[10], 0);
    EXPECT_EQ(samples[12], 0);
    // The shape is unchanged, so the memory stays and the pointer fetched before Prepare may still
    // be read.
    buffer.Prepare(1, buffer.GetSampleRate(), 10, true);
    EXPECT_EQ(samples[9], 0);
}

TEST(ZSampleBuffer, NegativeLengthAllocatesEmptyChannels)
{
    ZSampleBuffer buffer;
    // A negative length counts as 0, yet both channels get memory, which makes the guards
    // readable.
    buffer.Allocate(2, -5);
    EXPECT_EQ(buffer.GetLength(), 0);
    ASSERT_EQ(buffer.GetChannelArrayCount(), 2);
    ExpectGuardsZero(buffer);
}

TEST(ZSampleBuffer, ImpossibleAllocationThrowsOutOfMemory)
{
    ZSampleBuffer buffer;
    try
    {
        // A request for 2^31 channels has to fail with the library's own exception and not with
        // std::bad_alloc.
        buffer.Allocate(0x80000000u, 10);
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Out of memory."));
        EXPECT_EQ(e.GetCode(), 0);
    }
}

// Shorten cuts the length in place (readers that allocated a declared length and got less): the memory and
// the samples stay, the guards follow the new end; a borrowed view's memory is not written.
TEST(ZSampleBuffer, ShortenKeepsTheMemoryAndMovesTheGuards)
{
    ZSampleBuffer buffer;
    buffer.Allocate(2, 100);
    // Nonzero values mark the positions: sample 59 holds 60, and the zeros found later at 60 to 62
    // must have been written by Shorten over 61, 62 and 63.
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 100; ++i)
            buffer.GetChannel(c)[i] = 1.0f + float(i);
    const float* before = buffer.GetChannel(1);
    buffer.Shorten(60);
    EXPECT_EQ(buffer.GetLength(), 60);
    EXPECT_EQ(buffer.GetAllocatedLength(), 100u);
    EXPECT_EQ(buffer.GetChannel(1), before);
    EXPECT_EQ(buffer.GetChannel(1)[59], 60.0f);
    for (int32_t i = 60; i < 63; ++i)
        EXPECT_EQ(buffer.GetChannel(1)[i], 0.0f) << i;
    buffer.Shorten(500);  // never longer
    EXPECT_EQ(buffer.GetLength(), 60);
    buffer.Shorten(-5);
    EXPECT_EQ(buffer.GetLength(), 0);

    std::vector<float> own(10, 7.0f);
    float* channels[] = {own.data()};
    ZSampleBuffer view;
    view.SetSamples(channels, 1, 10, 0);
    // In an owned buffer index 4 would now become a guard and be zeroed; here it belongs to the
    // caller and keeps its 7.
    view.Shorten(4);
    EXPECT_EQ(view.GetLength(), 4);
    EXPECT_EQ(own[4], 7.0f);
    view.Detach();
}
