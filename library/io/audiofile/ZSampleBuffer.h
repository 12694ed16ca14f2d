#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZStream;
class ZWaveChunkList;

// Audio in memory: one 32-bit float array per channel, the sample rate, the source's bit depth and a name.
//
// Channel memory: a channel of length n is one 32-byte aligned block of n * 4 + 16 bytes; the channel
// pointer is the block start + 4 bytes, so samples -1, n, n + 1 and n + 2 are guards (set to 0 when the
// channel is allocated) for the four-point cubic reads of the fast resampler. The samples themselves are
// not cleared by allocation.
//
// Reserve mode (reserve capacity c > 0): each channel block is a reservation of address space for
// max(c, n) samples plus the guards; only the first n * 4 + 16 bytes are committed (and read as zero).
//
// A buffer has no lock: its owner serialises changes; several threads may read it while nobody changes it.
// Every user tests the length before it touches a channel: a cleared buffer keeps its channel count.
class ZSampleBuffer
{
public:
    // Flag bits.
    static constexpr uint8_t kFlagBorrowed = 1;  // channel memory belongs to someone else
    static constexpr uint8_t kFlagFloat = 2;  // the source held floating-point samples
    static constexpr uint8_t kFlag16Bit = 4;  // channels store 16-bit integers instead of floats

    // Empty: length 0, 0 channels, 48000 Hz, 32 bits, floating-point flag set.
    ZSampleBuffer();
    ZSampleBuffer(const ZSampleBuffer&) = delete;
    ZSampleBuffer& operator=(const ZSampleBuffer&) = delete;
    ~ZSampleBuffer();

    // ---- Shape and fields ----

    int32_t GetLength() const { return length_; }
    int32_t GetChannelCount() const { return channelCount_; }
    void SetChannelCount(int32_t channels) { channelCount_ = channels; }
    double GetSampleRate() const { return sampleRate_; }
    void SetSampleRate(double sampleRate) { sampleRate_ = sampleRate; }
    int32_t GetBitDepth() const { return bitDepth_; }
    void SetBitDepth(int32_t bits) { bitDepth_ = bits; }
    float GetGain() const { return gain_; }
    void SetGain(float gain) { gain_ = gain; }
    uint32_t GetAllocatedLength() const { return allocatedLength_; }
    const ZString& GetName() const { return name_; }
    void SetName(const ZString& name) { name_ = name; }

    uint8_t GetFlags() const { return flags_; }
    bool IsBorrowed() const { return (flags_ & kFlagBorrowed) != 0; }
    bool IsFloat() const { return (flags_ & kFlagFloat) != 0; }
    void SetFloat(bool isFloat) { SetFlag(kFlagFloat, isFloat); }
    bool Is16BitStorage() const { return (flags_ & kFlag16Bit) != 0; }
    // Takes effect at the next allocation; the channels then hold int16_t samples.
    void Set16BitStorage(bool on) { SetFlag(kFlag16Bit, on); }

    // Samples per channel of the reservation; 0 means channels live on the aligned heap. Changing the mode
    // of a buffer that owns channels clears it first, so every owned block is freed the way it was made.
    uint32_t GetReserveCapacity() const { return reserveCapacity_; }
    void SetReserveCapacity(uint32_t samples);

    // The channel arrays: element i points at sample 0 of channel i (null when not allocated).
    float* GetChannel(int32_t index) { return channels_[index]; }
    const float* GetChannel(int32_t index) const { return channels_[index]; }
    float* const* GetChannels() const { return channels_.Items(); }
    // The 16-bit view of a channel in 16-bit storage mode.
    int16_t* GetChannel16(int32_t index) { return reinterpret_cast<int16_t*>(channels_[index]); }
    // Start of channel i's memory block (for borrowed channels the pointer the caller handed in).
    void* GetAllocationBase(int32_t index) const { return bases_[index]; }
    // Entries in the channel arrays (channel count after allocation, 0 after Clear).
    int32_t GetChannelArrayCount() const { return channels_.GetCount(); }

    // Extra chunks of the last WAV file loaded with its chunks; null when none.
    ZWaveChunkList* GetChunkList() const { return chunkList_.get(); }
    // Replaces (and destroys) the list held.
    void SetChunkList(std::unique_ptr<ZWaveChunkList> list);

    // ---- Memory ----

    // Frees owned channel memory (never borrowed memory), empties both arrays, sets the length and the
    // allocated length to 0, clears the borrowed flag and destroys the chunk list. Keeps channel count,
    // sample rate, bit depth, gain and name.
    void Clear();
    // Keeps the samples when the shape is unchanged; otherwise Clear and allocate every channel.
    // Throws "Out of memory." (0); channels allocated before the failure stay owned, the rest stay null.
    void Allocate(uint32_t channels, int32_t length);
    // Allocates one channel's block (index must be inside the arrays) and zeroes its guards.
    void AllocateChannel(int32_t index, int32_t length);
    // A borrowed view of the caller's arrays (no copy): channel i starts at channels[i] + offset.
    // The sample rate is kept. The caller's arrays carry no guards unless the caller provides them.
    void SetSamples(float* const* channels, uint32_t channelCount, int32_t length, int32_t offset);
    // A borrowed view of another buffer's channels from offset (clamped into the source), at most maxLength
    // samples long and never past the source's end.
    void AttachView(const ZSampleBuffer& source, int32_t maxLength, int32_t offset);
    // Ends a borrowed view without touching the samples.
    void Detach();
    // Takes over the donor's channel memory (and its reserve mode) after freeing this buffer's own; the
    // donor is left empty. Channel count, length and allocated length follow the donor; sample rate, bit
    // depth, gain, flags other than borrowed and the name stay. A borrowed donor gives a borrowed view.
    void TakeChannels(ZSampleBuffer& donor);
    // Keeps the first `length` samples of every channel (clamped to 0 .. the length) and their memory; the
    // guards after the new end are set to 0 (not in a borrowed view). The allocated length stays. Readers that
    // allocated for the length a file declared cut to what it really held.
    void Shorten(int32_t length);
    // Reallocates when channels or length differ or the rates differ by 1e-10 or more; zero clears the
    // first length samples of every channel.
    void Prepare(int32_t channels, double sampleRate, int32_t length, bool zero);
    // Multiplies samples first .. last (clamped into the buffer) of every channel by gain; a gain within
    // 1e-10 of 1 changes nothing.
    void ScaleRange(float gain, int32_t first, int32_t last);

    // ---- Rate conversion (defined with the resampler) ----

    void ChangeSampleRate(double sampleRate, bool highQuality);
    void Resample(int32_t newLength, bool highQuality);

    // ---- Readers (each defined with its format) ----

    // RIFF/WAVE samples; a file without a data chunk gives an empty buffer. The chunk list is not read.
    void LoadWAV(ZStream& stream);
    // The framework's own container "ZAF1".
    void LoadZAF(ZStream& stream);
    // MPEG audio.
    void LoadMPEG(ZStream& stream);

private:
    void SetFlag(uint8_t flag, bool on) { flags_ = on ? uint8_t(flags_ | flag) : uint8_t(flags_ & ~flag); }
    void FreeChannelMemory();
    void ResizeArrays(int32_t count);

    std::atomic<int32_t> useCount_{1};  // not read by the buffer itself
    ZArray<float*, 2, ZHeapKind::Aligned32> channels_;
    ZArray<void*, 2, ZHeapKind::Aligned32> bases_;
    int32_t length_ = 0;
    double sampleRate_ = 48000.0;
    int32_t channelCount_ = 0;
    float gain_ = 1.0f;
    uint32_t allocatedLength_ = 0;
    uint32_t reserveCapacity_ = 0;
    std::unique_ptr<ZWaveChunkList> chunkList_;
    int32_t bitDepth_ = 32;
    uint8_t spare_ = 0;
    uint8_t flags_ = kFlagFloat;
    ZString name_;
};
