/*
 * Plays a host for one plug-in instance per round object: the constructor sets the control word,
 * seeds the dice and makes the instance, Run records the starting parameters and state, and the
 * destructor shuts the instance down. Between those, RunSteps repeats a step in which the dice
 * choose a group of calls and their arguments, then hands over to the round's recovery. Buffers
 * holds the audio of one block and CallLog the latest calls for failure messages. The VST 2
 * callback has no context argument, so it shares one static State and only one Vst2Round may live
 * at a time.
 */
#pragma once
// A careless host for the VST 2, VST 3 and AAX adapters: seeded rounds of calls in odd orders, with indices, ids,
// values, rates, block sizes, bus layouts, chunks and streams out of range. After every call the answer is the
// interface's error code or a safe default and the host thread's floating-point control word is as the host set
// it, after every block each output sample is finite (outputs start as NaN, so a sample the plug-in left
// unwritten shows too), and each round ends with a proper session that still renders the plug-in's sound. A
// round is reproducible from its number alone.
//
// Rounds: AUROVANE_FUZZ_ROUNDS overrides the default of a test; AUROVANE_FUZZ_FIRST starts at a later round. Used
// against the test plug-in (adapters_tests) and the product (product_tests); the instance makers are the test's.

#include "library/adapters/aax/ZAudioPluginAAXAdapter.h"
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/core/ZSystem.h"
#include "platform/ZProcessor.h"
#include "platform/aax/ZAaxHost.h"
#include "platform/vst2/ZVst2Interface.h"
#include "platform/vst3/ZVst3HostObjects.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace hostile
{
using fuzzrounds::FirstRound;
using fuzzrounds::Rounds;

// The longest block a round passes, whatever it announced: keeps a round short.
constexpr int32_t kLongestBlock = 6000;
// Marks output samples before a block, so one the plug-in skipped fails the finite check, and also
// serves as an odd argument value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The one source of choices in a round. Draws come from a single sequence, so adding, removing or
// reordering one changes everything the round does afterwards and gives its number a new meaning.
class Dice
{
public:
    // Multiplying by an odd constant modulo 2^64 maps different rounds to different seeds, and the
    // added 1 keeps round 0 from seeding with 0.
    explicit Dice(uint64_t seed) : engine_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Gives 0 to n - 1. For n of 1 or less it answers 0 without drawing, so empty lists need no
    // special case here, but the caller must not use that 0 as an index into nothing.
    int64_t Below(int64_t n) { return n <= 1 ? 0 : int64_t(engine_() % uint64_t(n)); }
    // Below(100) gives 0 to 99, so 0 percent never holds and 100 percent always does.
    bool Chance(int32_t percent) { return Below(100) < percent; }
    template <class T>
    T Pick(std::initializer_list<T> values)
    {
        // Entries are equally likely, so a repeated value weighs more: {0, 1, 1, 7} gives 1 half
        // of the time. The list must not be empty. Entries that draw themselves are drawn before
        // the choice, whether or not they are picked.
        return values.begin()[Below(int64_t(values.size()))];
    }
    // An index into count entries, often outside.
    int32_t Index(int32_t count)
    {
        // The chance is drawn before the count is looked at, so an empty list uses up the same
        // draw. For a count of 2, half of the answers are 0 or 1 and the others come from the list
        // below: -1, 2, 3, -2 and so on.
        if (Chance(50) && count > 0)
            return int32_t(Below(count));
        // The raw draw at the end can land inside the range by luck, so callers compare the index
        // with the count instead of taking it for invalid.
        return Pick<int32_t>({-1, count, count + 1, -2, 1000, INT32_MIN, INT32_MAX, int32_t(engine_())});
    }
    float Value()
    {
        // Half of the values are ordinary ones on a grid of thousandths from 0 to 1, both ends
        // included, so that real changes happen between the odd ones.
        if (Chance(50))
            return float(Below(1001)) / 1000.0f;
        // Beside far-off values and those that are no numbers, this has the narrow cases: negative
        // zero, the first float above 1, and 1e-40, which is denormal and so depends on the
        // flush-to-zero setting.
        return Pick<float>({-1.0f, 2.0f, 1e30f, -1e30f, kNaN, kInf, -kInf, -0.0f, 1.0000001f, 1e-40f});
    }
    double Rate()
    {
        // Common rates come first, then zero, negative, tiny, huge and non-finite ones. The
        // adapters may refuse these, but must not start working with them.
        return Pick<double>(
            {44100, 48000, 96000, 192000, 8000,  22050,        384000,       11025.5,      0, -48000, 1, 100,
             101,   1e6,   1e7,   1e9,    1e300, double(kNaN), double(kInf), -double(kInf)});
    }
    int32_t Block()
    {
        return Pick<int32_t>(
            {0, 1, -1, 2, 16, 63, 64, 512, 1024, 4096, 8192, 32768, 65536, 1 << 20, 1 << 28, INT32_MAX, INT32_MIN});
    }
    // A block length to process: often the announced one, sometimes none or longer.
    int32_t Length(int32_t announced)
    {
        // An announced size may itself be nonsense, so it is brought into 1 to kLongestBlock
        // first. With 1024 announced the cases give 0, 1, 1025, 2051, anything up to 6000, a
        // negative length, or, in two cases of eight, 1 to 1024.
        const int32_t cap = std::clamp(announced, 1, kLongestBlock);
        switch (Below(8))
        {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return std::min(kLongestBlock, cap + 1);
        case 3:
            // Cannot overflow: cap is at most 6000, so the sum is at most 12003 before it is cut
            // back.
            return std::min(kLongestBlock, 2 * cap + 3);
        case 4:
            return int32_t(1 + Below(kLongestBlock));
        case 5:
            return Pick<int32_t>({-1, -512, INT32_MIN});
        default:
            return int32_t(1 + Below(cap));
        }
    }
    // All 64 bits of one draw, for flag words, ids and colours where any pattern may come.
    uint64_t Bits() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

// Host-owned channel buffers of one block: outputs start as NaN, inputs carry a quiet signal.
struct Buffers
{
    // Each inner vector owns one channel and the pointer lists address that storage. Moving a
    // Buffers keeps the storage in place, so it may be returned by value or kept in a vector; a
    // copy would still point at the original's channels.
    Buffers(int32_t channelsIn, int32_t channelsOut, int32_t n, Dice& dice)
    {
        // A negative length gives channels without samples, while the caller still passes the
        // negative count to the plug-in, which must then touch nothing.
        const size_t length = size_t(std::max(n, 0));
        for (int32_t c = 0; c < channelsIn; ++c)
        {
            in.emplace_back(length);
            for (float& x : in.back())
                x = float(dice.Below(2001) - 1000) * 1e-4f;
        }
        for (int32_t c = 0; c < channelsOut; ++c)
            out.emplace_back(length, kNaN);
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
    }
    // The first output sample that is not finite, as "channel c sample i", or empty.
    std::string FirstBadOutput(int32_t channels) const
    {
        // Only the leading channels asked for are looked at, because the plug-in need not write
        // those beyond its arrangement. A count above the channels that exist is cut to those.
        for (int32_t c = 0; c < channels && c < int32_t(out.size()); ++c)
            for (size_t i = 0; i < out[size_t(c)].size(); ++i)
                if (!std::isfinite(out[size_t(c)][i]))
                    return "channel " + std::to_string(c) + " sample " + std::to_string(i) + " of " +
                           std::to_string(out[size_t(c)].size()) + " is " + std::to_string(out[size_t(c)][i]);
        return std::string();
    }
    double Energy() const
    {
        // Sums the squares over all output channels. One NaN would make the whole sum NaN, so the
        // recoveries run the finite check on the block first.
        double sum = 0;
        for (const auto& channel : out)
            for (float x : channel)
                sum += double(x) * x;
        return sum;
    }
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<float*> inPointers;
    std::vector<float*> outPointers;
};

// Swallows the warning boxes (damaged states show one) instead of opening them.
inline void SwallowWarning(const ZString&) {}

// The calls of a round so far, to say how a failure came about.
class CallLog
{
public:
    // Keeps the latest 40 calls, dropping the oldest before adding another, so a long round cannot
    // grow the log without end.
    void Note(std::string call)
    {
        if (calls_.size() >= 40)
            calls_.erase(calls_.begin());
        calls_.push_back(std::move(call));
    }
    // Oldest first, one call to a line, so the last line is the call nearest to the failure.
    std::string Recent() const
    {
        std::string text;
        for (const std::string& call : calls_)
            text += "  " + call + "\n";
        return text;
    }

private:
    std::vector<std::string> calls_;
};

// The host thread's floating-point control word (without its status flags), one of three by the round's number
// and set before the instance is made: every call must leave it as it found it (the plug-in works with
// flush-to-zero within its calls only).
class HostControlWord
{
public:
    // The original word is read before anything is changed, because the destructor gives it back
    // to the thread and the next round starts from it.
    explicit HostControlWord(uint64_t seed) : original_(platform::GetFloatingPointControl())
    {
        // Round to nearest, toward zero, and flush-to-zero with denormals-are-zero already on.
        constexpr unsigned kWords[3] = {0x1F80, 0x7F80, 0x9FC0};
        // Round numbers take the words in turn: rounds 0, 3 and 6 get the first and round 4 gets
        // the second. Three rounds in a row thus cover them all.
        platform::SetFloatingPointControl(kWords[seed % 3]);
        // As the processor holds it (valgrind keeps no flush-to-zero bits).
        word_ = platform::GetFloatingPointControl() & ~kStatusFlags;
    }
    // Runs after the round's own destructor body, so the instance is closed while the host's word
    // still stands.
    ~HostControlWord() { platform::SetFloatingPointControl(original_); }
    // A copy would restore the original word a second time, perhaps in the middle of another
    // round.
    HostControlWord(const HostControlWord&) = delete;
    HostControlWord& operator=(const HostControlWord&) = delete;
    // Empty while the word is the host's.
    std::string Changed() const
    {
        // Compared with what was read back after setting, not with the table, so bits the
        // processor did not take are not counted as a change.
        const unsigned now = platform::GetFloatingPointControl() & ~kStatusFlags;
        if (now == word_)
            return std::string();
        char text[64];
        std::snprintf(text, sizeof text, "control word %04X, the host's %04X", now, word_);
        return text;
    }

private:
    // The low six bits are sticky exception flags that ordinary arithmetic raises. They are masked
    // on both sides, or the first inexact sum would look like a changed control word.
    static constexpr unsigned kStatusFlags = 0x3F;
    unsigned original_;
    unsigned word_ = 0;
};

// A round's steps, the control word checked after each, then the proper session.
template <class Step, class Recover>
void RunSteps(const HostControlWord& word, int32_t steps, Step&& step, Recover&& recover)
{
    // An ASSERT inside a step leaves only that step's function, so the loop itself has to ask
    // whether one failed. Without the question the round would go on with an instance already
    // known to be wrong.
    for (int32_t i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i)
    {
        step(i);
        // A changed word ends the round here, without a recovery, so the step named in the message
        // is the one that changed it.
        ASSERT_EQ(word.Changed(), "") << "after step " << i;
    }
    // The recovery expects an instance that got through its steps; after a fatal failure its own
    // complaints would only hide the first one.
    if (!::testing::Test::HasFatalFailure())
        recover();
    EXPECT_EQ(word.Changed(), "") << "after the recovery";
}

// ================= VST 2 =================

namespace vst2host
{
using namespace vst2;

// What the callback needs to know about the running round. It points to the round's dice without
// owning them, so the round must clear the pointer before its dice go.
struct State
{
    // Null outside a round and during the recovery; the callback then answers plainly instead of
    // drawing.
    Dice* dice = nullptr;
    VstTimeInfo time{};
    int32_t sentEvents = 0;
    std::string bad;  // the first thing the plug-in handed the host that was wrong
};

// A static inside an inline function is a single object for the whole program, so the callback and
// the round see the same state whichever source file uses them.
inline State& Current()
{
    static State state;
    return state;
}

// A transport record whose fields are often nonsense.
inline void OddTime(Dice& dice, VstTimeInfo& time)
{
    time = VstTimeInfo{};
    // Random flags claim any mix of fields to be valid, whatever the fields hold, so the plug-in
    // cannot take a set flag as a promise of a sensible value.
    time.flags = int32_t(dice.Bits());
    time.sampleRate = dice.Rate();
    time.samplePos = dice.Pick<double>({0, 1e5, -1, -1e12, 1e20, double(kNaN), double(kInf), 123.5});
    time.ppqPos = dice.Pick<double>({0, 4, -3.5, 1e15, -1e300, double(kNaN), double(kInf)});
    time.tempo = dice.Pick<double>({120, 0, -1, 1e9, double(kNaN), double(kInf), 1.5});
    time.barStartPos = dice.Pick<double>({0, 4, -4, 1e300, double(kNaN)});
    time.cycleStartPos = dice.Pick<double>({0, 8, -1, double(kNaN), 1e300});
    time.cycleEndPos = dice.Pick<double>({0, 16, 1e300, double(kNaN), -double(kInf)});
    time.timeSigNumerator = dice.Pick<int32_t>({4, 3, 0, 1, -1, 7, INT32_MAX, INT32_MIN});
    time.timeSigDenominator = dice.Pick<int32_t>({4, 8, 0, 1, -4, 3, INT32_MAX, INT32_MIN});
}

// Stands in for the host while the plug-in is inside a call, including the one that creates it. It
// cannot end the test from here, so a wrong event list is noted in the state and Run looks at it
// after the recovery.
inline VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    State& state = Current();
    Dice* dice = state.dice;
    switch (opcode)
    {
    case audioMasterVersion:
        // Must not be 0: the entry point gives no instance to a host that reports no version.
        return 2400;
    case audioMasterGetProductString:
        if (ptr != nullptr)
            std::strcpy(static_cast<char*>(ptr), "Careless Host");
        return 1;
    case audioMasterGetCurrentProcessLevel:
        return dice != nullptr ? dice->Pick<VstIntPtr>({0, 1, 2, 3, 4, -1, 99}) : 0;
    case audioMasterGetTime:
        // With dice, one answer in ten is no record at all and one in ten is the previous record
        // unchanged; the others are drawn anew. Without dice the plain record set by the recovery
        // is given. The record lies in the static state, so its address holds after the return.
        if (dice == nullptr || dice->Chance(20))
            return dice != nullptr && dice->Chance(50) ? 0 : reinterpret_cast<VstIntPtr>(&state.time);
        OddTime(*dice, state.time);
        return reinterpret_cast<VstIntPtr>(&state.time);
    case audioMasterProcessEvents:
    {
        const auto* list = static_cast<const VstEvents*>(ptr);
        // A negative count is caught before the loop and the sum below, so the number of events
        // sent cannot run backwards.
        if (list == nullptr || list->numEvents < 0)
        {
            state.bad = "an event list without events";
            return 0;
        }
        // Run feeds the plug-in events of other types too; whatever it passes on to the host must
        // still be MIDI.
        for (int32_t i = 0; i < list->numEvents; ++i)
            if (list->events[i] == nullptr || list->events[i]->type != kVstMidiType)
                state.bad = "an event that is not MIDI";
        state.sentEvents += list->numEvents;
        return 1;
    }
    default:
        return 0;
    }
}
}  // namespace vst2host

// Makes one VST 2 instance with the host callback given (null when it fails).
using Vst2Maker = std::function<vst2::AEffect*(vst2::HostCallback)>;

// The members' order matters: the control word is set before the dice and the instance exist and
// is restored after they are gone. The instance is made in the constructor, Run is called once,
// and the destructor closes it.
class Vst2Round
{
public:
    // The shared state is reset and given dice and a transport record before the instance is made,
    // because the plug-in may call the host while it is being created. The 65536 bytes of scratch
    // serve as the memory behind the odd pointers.
    Vst2Round(const Vst2Maker& make, uint64_t seed) : word_(seed), dice_(seed), scratch_(1 << 16)
    {
        vst2host::Current() = vst2host::State{};
        vst2host::Current().dice = &dice_;
        vst2host::OddTime(dice_, vst2host::Current().time);
        effect_ = make(&vst2host::Callback);
    }
    ~Vst2Round()
    {
        // The dice pointer is still set here, since the plug-in may call back during the close; it
        // is cleared right after, before the dice themselves are destroyed.
        if (effect_ != nullptr)
            effect_->dispatcher(effect_, vst2::effClose, 0, 0, nullptr, 0.0f);
        vst2host::Current().dice = nullptr;
        // Checked in the destructor's body, while the host's word is still in force.
        EXPECT_EQ(word_.Changed(), "") << "after the close";
    }

    void Run(int32_t steps)
    {
        using namespace vst2;
        ASSERT_NE(effect_, nullptr);
        const int32_t params = effect_->numParams;
        // Read before any odd call, so the recovery can put back values with which the plug-in is
        // known to sound.
        for (int32_t p = 0; p < params; ++p)
            initial_.push_back(effect_->getParameter(effect_, p));
        // The first chunk, to load back cut short.
        {
            // The plug-in answers with a pointer to memory of its own, so the bytes are copied at
            // once, before another call may change them. If it gives no chunk, the copy stays
            // empty and the chunk step does nothing.
            void* data = nullptr;
            const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data, 0.0f);
            if (size > 0 && data != nullptr)
                chunk_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        }
        EXPECT_EQ(word_.Changed(), "") << "after the open";
        RunSteps(
            word_, steps, [&](int32_t step) { Step(step); }, [&] { Recover(); });
        EXPECT_EQ(vst2host::Current().bad, "");
    }

private:
    vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index, vst2::VstIntPtr value, void* ptr, float opt)
    {
        // Noted before the call, so a call that goes wrong is itself the last entry of the log.
        log_.Note("dispatcher(" + std::to_string(opcode) + ", " + std::to_string(index) + ", " + std::to_string(value) +
                  ", " + (ptr != nullptr ? "ptr" : "null") + ", " + std::to_string(opt) + ")");
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }

    void Step(int32_t step)
    {
        using namespace vst2;
        SCOPED_TRACE("step " + std::to_string(step));
        // Of ten equal cases three are arbitrary opcodes, three are audio blocks, and parameters,
        // set-up, events and cut chunks have one each. Blocks come often so that the effect of the
        // other calls is heard soon.
        switch (dice_.Below(10))
        {
        case 0:
        case 1:
        case 2:
            AnyOpcode();
            break;
        case 3:
        {
            const int32_t index = dice_.Index(effect_->numParams);
            const float value = dice_.Value();
            log_.Note("setParameter(" + std::to_string(index) + ", " + std::to_string(value) + ")");
            effect_->setParameter(effect_, index, value);
            // Reads an index drawn separately from the one set, so out-of-range reads are covered
            // too. The range test also fails for NaN, whatever value went in.
            const float read = effect_->getParameter(effect_, dice_.Index(effect_->numParams));
            ASSERT_TRUE(std::isfinite(read) && read >= 0.0f && read <= 1.0f)
                << "getParameter after setParameter(" << index << ", " << value << ") gave " << read;
            break;
        }
        case 4:
            SetUp();
            break;
        case 5:
            Events();
            break;
        case 6:
            if (!chunk_.empty())
            {
                // A state cut short (or empty) is refused.
                const size_t keep = size_t(dice_.Below(int64_t(chunk_.size())));
                // The kept length is between 0 and one byte less than the whole, so this is never
                // the complete state, which would rightly be accepted.
                std::vector<uint8_t> shorter(chunk_.begin(), chunk_.begin() + ptrdiff_t(keep));
                // At least one byte is kept in the vector so that its pointer is not null; the
                // size passed on stays 0, and what is tested is an empty state.
                shorter.resize(std::max<size_t>(keep, 1));
                EXPECT_EQ(Dispatch(effSetChunk, 0, VstIntPtr(keep), shorter.data(), 0.0f), 0) << keep;
            }
            break;
        default:
            Process();
            break;
        }
    }

    // Any opcode with odd arguments; the pointer (and the value of the opcodes that take a pointer there) is a
    // zeroed scratch buffer or null.
    void AnyOpcode()
    {
        using namespace vst2;
        // Runs from -2 to 81, a little past zero on the low side; now and then a far-off number
        // replaces it.
        int32_t opcode = int32_t(dice_.Below(84)) - 2;
        if (dice_.Chance(5))
            opcode = dice_.Pick<int32_t>({1000, -1000, INT32_MAX, INT32_MIN, 255});
        // A close would destroy the instance that the round still uses, so it is swapped for a
        // harmless opcode. Only the destructor closes.
        if (opcode == effClose)
            opcode = effIdle;
        std::fill(scratch_.begin(), scratch_.end(), uint8_t(0));
        void* ptr = dice_.Chance(80) ? scratch_.data() : nullptr;
        VstIntPtr value = dice_.Pick<VstIntPtr>({0, 1, -1, 2, 64, 512, 100000, INT32_MAX, INT64_MIN, INT64_MAX});
        // These two opcodes carry a second pointer in the value. It is set to the upper half of
        // the scratch buffer, 32768 bytes in, so the input and output records do not overlap.
        if (opcode == effSetSpeakerArrangement || opcode == effGetSpeakerArrangement)
            value = reinterpret_cast<VstIntPtr>(scratch_.data() + scratch_.size() / 2);
        // The plug-in reads as many bytes as the value says, so it is held between -1 and half the
        // buffer: INT64_MAX becomes 32768 and INT64_MIN becomes -1. Without the limit the host
        // itself would cause a read past the end.
        if (opcode == effSetChunk)
            value = std::min<VstIntPtr>(std::max<VstIntPtr>(value, -1), VstIntPtr(scratch_.size() / 2));
        // In the other cases both records stay zeroed and ask for no channels at all.
        if (opcode == effSetSpeakerArrangement && ptr != nullptr && dice_.Chance(70))
        {
            // Channel counts a host might ask for.
            auto* input = reinterpret_cast<VstSpeakerArrangement*>(scratch_.data() + scratch_.size() / 2);
            auto* output = static_cast<VstSpeakerArrangement*>(ptr);
            input->numChannels = dice_.Pick<int32_t>({0, 1, 2, 3, 8, -1, 64});
            output->numChannels = dice_.Pick<int32_t>({0, 1, 2, 3, 8, -1, 64});
            log_.Note("speakers " + std::to_string(input->numChannels) + " in, " + std::to_string(output->numChannels) +
                      " out");
        }
        const int32_t index = dice_.Index(effect_->numParams);
        const float opt = dice_.Pick<float>({0.0f, 1.0f, 44100.0f, -1.0f, kNaN, kInf, 1e30f});
        Dispatch(opcode, index, value, ptr, opt);
    }

    // Rate, block size and resume in odd orders, some missing, some repeated.
    void SetUp()
    {
        using namespace vst2;
        // One call at a time, so the plug-in meets half-finished set-ups: running without a rate,
        // resumed twice, or with a block size changed while on. The 7 among the mains values is an
        // "on" that is not 1.
        switch (dice_.Below(5))
        {
        case 0:
            Dispatch(effSetSampleRate, 0, 0, nullptr, float(dice_.Rate()));
            break;
        case 1:
            Dispatch(effSetBlockSize, 0, dice_.Block(), nullptr, 0.0f);
            break;
        case 2:
            Dispatch(effMainsChanged, 0, dice_.Pick<VstIntPtr>({0, 1, 1, 7}), nullptr, 0.0f);
            break;
        case 3:
            Dispatch(dice_.Chance(50) ? effStartProcess : effStopProcess, 0, 0, nullptr, 0.0f);
            break;
        default:
            Dispatch(effSetBlockSizeAndSampleRate, 0, dice_.Block(), nullptr, float(dice_.Rate()));
            break;
        }
        // Announced for the blocks that follow: the last value that made sense.
        announced_ = ZAudioPluginVSTAdapter::FromEffect(effect_)->GetStoredBlockSize();
    }

    // MIDI events with offsets inside, at the ends of and outside the next block.
    void Events()
    {
        using namespace vst2;
        // Includes no events at all and 5000, far more than the longest usual list here, to press
        // on any fixed storage for events.
        const int32_t count = dice_.Pick<int32_t>({0, 1, 3, 40, 5000});
        std::vector<VstMidiEvent> records(static_cast<size_t>(count));
        // The record ends in an array of pointers that its declaration gives two entries. Room is
        // made for two even when fewer are sent, and for all of them when there are more.
        std::vector<uint8_t> block(offsetof(VstEvents, events) + sizeof(VstEvent*) * size_t(std::max(count, 2)));
        auto* list = reinterpret_cast<VstEvents*>(block.data());
        list->numEvents = count;
        for (int32_t i = 0; i < count; ++i)
        {
            VstMidiEvent& e = records[size_t(i)];
            // One event in ten may be of another type, which the plug-in has to pass over without
            // sending it back.
            e.type = dice_.Chance(90) ? kVstMidiType : dice_.Pick<int32_t>({0, 6, -1});
            e.byteSize = int32_t(sizeof(VstMidiEvent));
            const int32_t a = std::clamp(announced_, 1, kLongestBlock);
            // For an announced 512 this gives 511, the last sample of the block, 512, the first
            // beyond it, and 517, beside the extremes and any offset up to the longest block.
            e.deltaFrames = dice_.Pick<int32_t>(
                {0, 1, a - 1, a, a + 5, -1, INT32_MAX, INT32_MIN, int32_t(dice_.Below(kLongestBlock))});
            // The low four bits are the channel, so 0x90 with 3 becomes 0x93. With 0xF0 they
            // select system messages instead, and with 0x00 the first byte is no status byte at
            // all.
            e.midiData[0] = char(dice_.Pick<int>({0x90, 0x80, 0xB0, 0xE0, 0xF0, 0xC0, 0xFF, 0x00}) | dice_.Below(16));
            e.midiData[1] = char(dice_.Below(256));
            e.midiData[2] = char(dice_.Below(256));
            list->events[i] = reinterpret_cast<VstEvent*>(&e);
        }
        // The records end with this method, before the next block is processed, so the plug-in
        // must have copied what it needs by the time it answers. An empty list is accepted as
        // well.
        EXPECT_EQ(Dispatch(effProcessEvents, count, 0, list, 0.0f), 1);
    }

    void Process()
    {
        const int32_t n = dice_.Length(announced_);
        const int32_t outputs = effect_->numOutputs;
        // At least one input channel is made, so the pointer list is not empty even for a plug-in
        // that has no inputs. The length may be negative or longer than announced.
        Buffers buffers(std::max(effect_->numInputs, 1), outputs, n, dice_);
        log_.Note("processReplacing(" + std::to_string(n) + ")");
        effect_->processReplacing(effect_, buffers.inPointers.data(), buffers.outPointers.data(), n);
        // Hosts pass as many outputs as the speakers they asked for: those are the plug-in's to write.
        const int32_t arranged =
            std::min(outputs, ZAudioPluginVSTAdapter::FromEffect(effect_)->GetHostOutputChannels());
        // Without samples there is nothing to check; such a block only has to return and leave the
        // control word alone.
        if (n > 0)
        {
            ASSERT_EQ(buffers.FirstBadOutput(arranged), "")
                << "after processReplacing(" << n << "), announced " << announced_;
        }
    }

    // A proper session after all that: the parameters as they were, set-up, and the plug-in's sound.
    void Recover()
    {
        using namespace vst2;
        SCOPED_TRACE("recovery");
        // First the values, because a level left at zero by the steps would make the silence test
        // below fail for no fault of the plug-in.
        for (int32_t p = 0; p < int32_t(initial_.size()); ++p)
            effect_->setParameter(effect_, p, initial_[size_t(p)]);
        // Off before the speakers, rate and block size are given, and on again only after them, so
        // the plug-in prepares once with the complete set-up.
        Dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
        // Speakers for every pin of the record again.
        VstSpeakerArrangement input{};
        VstSpeakerArrangement output{};
        input.numChannels = effect_->numInputs;
        output.numChannels = effect_->numOutputs;
        EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output, 0.0f), 1);
        Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        Dispatch(effSetBlockSize, 0, 512, nullptr, 0.0f);
        Dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
        Dispatch(effStartProcess, 0, 0, nullptr, 0.0f);
        // From here the callback gives the zeroed record and process level 0, so what is heard
        // depends on the plug-in and not on the dice.
        vst2host::Current().dice = nullptr;  // a plain transport from here on
        vst2host::Current().time = VstTimeInfo{};
        vst2host::Current().time.sampleRate = 48000;
        double energy = 0;
        // Forty blocks of 512 are 20480 samples, about 0.43 seconds at 48000, which leaves time
        // for a sound that starts late.
        for (int32_t b = 0; b < 40; ++b)
        {
            Buffers buffers(std::max(effect_->numInputs, 1), effect_->numOutputs, 512, dice_);
            for (auto& channel : buffers.in)
                std::fill(channel.begin(), channel.end(), 0.0f);
            // A single full-scale sample in each input of the first block; after it the input is
            // silent, so later energy is the plug-in's own response.
            if (b == 0)
                for (auto& channel : buffers.in)
                    channel[0] = 1.0f;
            effect_->processReplacing(effect_, buffers.inPointers.data(), buffers.outPointers.data(), 512);
            ASSERT_EQ(buffers.FirstBadOutput(effect_->numOutputs), "") << "block " << b;
            energy += buffers.Energy();
        }
        // The energy is summed over all blocks, so it does not matter in which of them the sound
        // appears.
        EXPECT_GT(energy, 1e-6) << "no sound after the round";
    }

public:
    // Public so that the test owning the round can add the latest calls to a failure message.
    CallLog log_;

private:
    HostControlWord word_;
    Dice dice_;
    std::vector<uint8_t> scratch_;
    vst2::AEffect* effect_ = nullptr;
    std::vector<float> initial_;
    std::vector<uint8_t> chunk_;
    // Stands for the announced size until the first set-up call, so blocks may come before the
    // plug-in was told any size.
    int32_t announced_ = 1024;
};

// ================= VST 3 =================

namespace vst3host
{
using namespace platform::vst3;

// A stream that fails or comes short in the ways streams do.
class OddStream final : public HostObject<IBStream>
{
public:
    // The last entry counts the modes and is the limit for drawing one, so a new mode goes before
    // it.
    enum Mode
    {
        kFailsAtOnce,  // every call answers an error
        kFailsAfterSome,  // reads or writes a few bytes, then errors
        kClaimsMore,  // reports more bytes read than it copied
        kTakesLess,  // writes fewer bytes than asked
        kReadsNothing,  // answers ok with no bytes
        kModes
    };
    OddStream(Mode mode, std::vector<uint8_t> bytes) : HostObject(kIID_IBStream), mode_(mode), bytes_(std::move(bytes))
    {
    }
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Cleared first, so each early return below reports that nothing was read.
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;
        switch (mode_)
        {
        case kFailsAtOnce:
            return kInternalError;
        case kReadsNothing:
            // Success with no bytes: a reader that repeats until it has what it wants must take
            // this as the end, or it would go round forever.
            return kResultOk;
        default:
            break;
        }
        // Looked at before the read, so the limit works between calls: two reads of 8 bytes
        // succeed and the third fails, while one large read may take everything at once.
        if (mode_ == kFailsAfterSome && position_ >= 16)
            return kResultFalse;
        // Limited to the bytes left. At the end, or when none are asked for, the answer is
        // kResultFalse, with the count still 0.
        const int32 n = int32(std::min<int64_t>(numBytes, int64_t(bytes_.size()) - position_));
        if (n <= 0)
            return kResultFalse;
        std::memcpy(buffer, bytes_.data() + position_, size_t(n));
        position_ += n;
        // Asked for 8 bytes that are there, the claiming mode reports 1008. A reader that advances
        // by the reported count would leave its own buffer.
        if (numBytesRead != nullptr)
            *numBytesRead = mode_ == kClaimsMore ? n + 1000 : n;
        return kResultOk;
    }
    // Keeps no bytes in any mode; only the answer and the count differ. The modes without a case
    // of their own take the default and claim to have written all, which is why the state test
    // expects no error from them.
    tresult write(void*, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        switch (mode_)
        {
        case kFailsAtOnce:
        case kFailsAfterSome:
            return kInternalError;
        case kTakesLess:
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes / 2;
            return kResultOk;
        case kReadsNothing:
            return kResultFalse;
        default:
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;
            return kResultOk;
        }
    }
    // Does not move in any mode and reports position 0, so a plug-in that needs to rewind or
    // measure the stream has to cope without it.
    tresult seek(int64, int32, int64* result) override
    {
        if (result != nullptr)
            *result = 0;
        return mode_ == kFailsAtOnce ? kInternalError : kResultFalse;
    }
    tresult tell(int64* pos) override
    {
        if (pos != nullptr)
            *pos = position_;
        return kResultOk;
    }

private:
    Mode mode_;
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};
// A channel context as careless hosts give one: texts that fill the whole buffer without an end, or longer than
// it, or none; colours of any bits.
class OddAttributes final : public HostObject<IAttributeList>
{
public:
    // The mode picks the kind of text, 0 to 2 for the three odd texts and 3 for a list that
    // refuses to answer; the colour is handed on unchanged.
    OddAttributes(int32_t mode, int64 color) : HostObject(kIID_IAttributeList), mode_(mode), color_(color) {}
    tresult setInt(AttrID, int64) override { return kNotImplemented; }
    tresult getInt(AttrID, int64& value) override
    {
        // Written even when the answer is a refusal, so a plug-in that ignores the result would
        // take up the colour.
        value = color_;
        return mode_ == 3 ? kResultFalse : kResultOk;
    }
    tresult setFloat(AttrID, double) override { return kNotImplemented; }
    tresult getFloat(AttrID, double&) override { return kResultFalse; }
    tresult setString(AttrID, const TChar*) override { return kNotImplemented; }
    tresult getString(AttrID, TChar* string, uint32 sizeInBytes) override
    {
        // The size comes in bytes and is turned into 16-bit units: 256 bytes hold 128. Writing by
        // the byte count would overrun the plug-in's buffer.
        const uint32 units = sizeInBytes / sizeof(TChar);
        switch (mode_)
        {
        case 0:  // every unit written, no end
            for (uint32 i = 0; i < units; ++i)
                string[i] = TChar(0x41 + i % 26);
            return kResultOk;
        case 1:  // units beyond the Basic Multilingual Plane, a lone surrogate last
            // Fills the buffer in surrogate pairs, then overwrites the last unit. In 128 units the
            // final pair loses its second half, so a converter that looks one unit ahead would
            // look past the end.
            for (uint32 i = 0; i + 1 < units; i += 2)
            {
                string[i] = TChar(0xD83D);
                string[i + 1] = TChar(0xDE00);
            }
            if (units > 0)
                string[units - 1] = TChar(0xD800);
            return kResultOk;
        case 2:  // an empty text
            if (units > 0)
                string[0] = 0;
            return kResultOk;
        default:
            // The buffer is left as it was, so the plug-in must not read a text from it.
            return kResultFalse;
        }
    }
    tresult setBinary(AttrID, const void*, uint32) override { return kNotImplemented; }
    tresult getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

private:
    int32_t mode_;
    int64 color_;
};
}  // namespace vst3host

// One VST 3 instance: the component as the factory made it (one reference, the caller's).
using Vst3Maker = std::function<platform::vst3::IComponent*()>;

// The five interface pointers name one object and only the component's reference is owned. Host
// and handler are members, so they outlive the instance, which the destructor's body releases.
class Vst3Round
{
public:
    Vst3Round(const Vst3Maker& make, uint64_t seed) : word_(seed), dice_(seed)
    {
        using namespace platform::vst3;
        component_ = make();
        if (component_ == nullptr)
            return;
        // Plain casts to the known adapter class instead of queries: they add no references, so
        // the one release in the destructor is enough. They hold only for a component that really
        // is this adapter.
        adapter_ = static_cast<ZAudioPluginVST3Adapter*>(component_);
        processor_ = static_cast<IAudioProcessor*>(adapter_);
        controller_ = static_cast<IEditController*>(adapter_);
        units_ = static_cast<IUnitInfo*>(adapter_);
        mapping_ = static_cast<IMidiMapping*>(adapter_);
    }
    ~Vst3Round()
    {
        if (component_ == nullptr)
            return;
        // Made inactive, then terminated, then released; after the last call none of the interface
        // pointers may be used.
        component_->setActive(0);
        component_->terminate();
        component_->release();
        EXPECT_EQ(word_.Changed(), "") << "after the release";
    }

    void Run(int32_t steps)
    {
        using namespace platform::vst3;
        ASSERT_NE(component_, nullptr);
        // Most hosts initialise first; some call a few things before.
        if (dice_.Chance(20))
            for (int32_t i = 0; i < 3; ++i)
                Step(-1);
        ASSERT_EQ(component_->initialize(&host_), kResultOk);
        controller_->setComponentHandler(&handler_);
        const int32 n = controller_->getParameterCount();
        for (int32 i = 0; i < n; ++i)
        {
            // The ids and the defaults are gathered in the same order, so an entry in one list
            // belongs to the entry at the same place in the other.
            ParameterInfo info{};
            ASSERT_EQ(controller_->getParameterInfo(i, info), kResultOk);
            ids_.push_back(info.id);
            // The defaults, not the values: calls before initialise may have moved them.
            initial_.push_back(info.defaultNormalizedValue);
        }
        // If the state cannot be saved the copy stays empty, and the state steps then offer empty
        // streams only.
        MemoryStream saved;
        if (component_->getState(&saved) == kResultOk)
            state_ = saved.bytes;
        EXPECT_EQ(word_.Changed(), "") << "after the initialisation";
        RunSteps(
            word_, steps, [&](int32_t step) { Step(step); }, [&] { Recover(); });
    }

    CallLog log_;

private:
    using tresult = platform::vst3::tresult;
    using int32 = platform::vst3::int32;
    using ParamID = platform::vst3::ParamID;

    ParamID AnyId()
    {
        // The other picks can meet a listed id by chance, so callers judge the answers without
        // taking the id for unknown.
        if (!ids_.empty() && dice_.Chance(60))
            return ids_[size_t(dice_.Below(int64_t(ids_.size())))];
        return dice_.Pick<ParamID>({ParamID(ids_.size()), 5000, 9999, 10000 + 130 * 16, 10000 + 130 * 16 + 1, 32765,
                                    32766, 32767, 32768, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, ParamID(dice_.Bits())});
    }

    void Step(int32_t step)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        // Of twelve equal cases eight go to the call groups and the last four to audio blocks.
        switch (dice_.Below(12))
        {
        case 0:
            Buses();
            break;
        case 1:
            Arrangements();
            break;
        case 2:
            SetupProcessing();
            break;
        case 3:
            Switches();
            break;
        case 4:
            ControllerValues();
            break;
        case 5:
            UnitsAndPrograms();
            break;
        case 6:
            States();
            break;
        case 7:
            Extras();
            break;
        default:
            Process();
            break;
        }
    }

    // The interfaces hosts ask for, odd ones among them, the channel context and the controller's odd calls.
    void Extras()
    {
        using namespace platform::vst3;
        const Uid asked =
            dice_.Pick<Uid>({kIID_IInfoListener, kIID_IUnitInfo, kIID_IMidiMapping, kIID_IAudioProcessor,
                             kIID_IEditController, kIID_IEditController2, kIID_IAttributeList, kIID_IBStream});
        // Two draws fill the 16 bytes of an interface id that practically nobody implements.
        TUID odd{};
        const uint64_t bits[2] = {dice_.Bits(), dice_.Bits()};
        std::memcpy(odd, bits, sizeof odd);
        // Starts as an address that is neither null nor usable, so a refusal that leaves the
        // pointer untouched is caught by the check below.
        void* object = reinterpret_cast<void*>(uintptr_t(1));
        const tresult found = component_->queryInterface(dice_.Chance(80) ? asked.bytes : odd, &object);
        if (found == kResultOk)
        {
            ASSERT_NE(object, nullptr);
            // A successful query adds a reference for the caller. It is given back at once, or the
            // instance would outlive the round.
            static_cast<FUnknown*>(object)->release();
        }
        else
        {
            EXPECT_EQ(object, nullptr) << "an interface refused, the pointer left set";
        }
        void* listener = nullptr;
        // The interface is optional; a plug-in without it skips this part. The attribute list
        // lives only in this block, so the listener has to copy what it wants during the call.
        if (component_->queryInterface(kIID_IInfoListener.bytes, &listener) == kResultOk)
        {
            const int32_t mode = int32_t(dice_.Below(4));
            vst3host::OddAttributes list(mode, int64(dice_.Bits()));
            log_.Note("setChannelContextInfos(mode " + std::to_string(mode) + ")");
            auto* info = static_cast<IInfoListener*>(listener);
            info->setChannelContextInfos(dice_.Chance(90) ? &list : nullptr);
            info->release();
        }
        void* second = nullptr;
        if (component_->queryInterface(kIID_IEditController2.bytes, &second) == kResultOk)
        {
            auto* controller2 = static_cast<IEditController2*>(second);
            controller2->setKnobMode(KnobMode(dice_.Pick<int32>({0, 1, 2, 3, -1, INT32_MAX})));
            controller2->openHelp(TBool(dice_.Below(2)));
            controller2->openAboutBox(TBool(dice_.Below(2)));
            controller2->release();
        }
        TUID classId{};
        component_->getControllerClassId(classId);
    }

    void Buses()
    {
        using namespace platform::vst3;
        const MediaType type = dice_.Pick<MediaType>({kAudio, kEvent, 2, -1, 1000});
        const BusDirection dir = dice_.Pick<BusDirection>({kInput, kOutput, 2, -1});
        // The plug-in's own count decides what is in range for the checks below, also for media
        // types and directions that do not exist; a count of 0 makes all their indices invalid.
        const int32 count = component_->getBusCount(type, dir);
        ASSERT_GE(count, 0);
        const int32 index = dice_.Index(count);
        BusInfo info{};
        log_.Note("bus calls (" + std::to_string(type) + ", " + std::to_string(dir) + ", " + std::to_string(index) +
                  ")");
        const tresult answer = component_->getBusInfo(type, dir, index, info);
        EXPECT_EQ(answer, index >= 0 && index < count ? kResultOk : kResultFalse)
            << "getBusInfo(" << type << ", " << dir << ", " << index << ") of " << count;
        // The switch may be 2, an "on" that is not 1. It must not affect the answer, which depends
        // on the index alone.
        const tresult activated = component_->activateBus(type, dir, index, TBool(dice_.Below(3)));
        EXPECT_EQ(activated, index >= 0 && index < count ? kResultOk : kResultFalse);
        SpeakerArrangement arrangement = 0;
        // This call has no media type, so its index is measured against the audio buses and not
        // against the count drawn for above. An index within them is left unjudged.
        const tresult got = processor_->getBusArrangement(dir, index, arrangement);
        const int32 audio = component_->getBusCount(kAudio, dir);
        if (dir != kInput && dir != kOutput)
        {
            EXPECT_NE(got, kResultOk);
        }
        else if (index < 0 || index >= audio)
        {
            EXPECT_EQ(got, kResultFalse) << "getBusArrangement(" << dir << ", " << index << ")";
        }
        // The answer is not looked at; the call only has to return with the control word in order.
        RoutingInfo a{};
        RoutingInfo b{};
        component_->getRoutingInfo(a, b);
    }

    void Arrangements()
    {
        using namespace platform::vst3;
        const auto any = [&]
        {
            // Stereo stands twice to make an accepted arrangement likelier. The others reach from
            // no speakers to all 64 bits set.
            return dice_.Pick<SpeakerArrangement>({kSpeakerStereo, kSpeakerStereo, kSpeakerMono, 0, 1, 0x7, 0x3F, 0xFF,
                                                   0xFFFFFFFFFFFFFFFFull, SpeakerArrangement(dice_.Bits())});
        };
        const int32 numIns = dice_.Pick<int32>({0, 1, 1, 2, 3, -1});
        const int32 numOuts = dice_.Pick<int32>({0, 1, 1, 2, 3, -1});
        // One entry more than the count, so there is a first entry to log and a real address to
        // pass even when the count is 0 or negative.
        std::vector<SpeakerArrangement> ins(size_t(std::max(numIns, 0)) + 1);
        std::vector<SpeakerArrangement> outs(size_t(std::max(numOuts, 0)) + 1);
        for (auto& a : ins)
            a = any();
        for (auto& a : outs)
            a = any();
        log_.Note("setBusArrangements(" + std::to_string(numIns) + " in, first " + std::to_string(ins[0]) + ", " +
                  std::to_string(numOuts) + " out, first " + std::to_string(outs[0]) + ")");
        // A null list is passed only together with a count of 0, where the plug-in has no entry to
        // read.
        const tresult answer = processor_->setBusArrangements(numIns == 0 && dice_.Chance(50) ? nullptr : ins.data(),
                                                              numIns, outs.data(), numOuts);
        if (numIns < 0 || numOuts < 0)
        {
            EXPECT_EQ(answer, kInvalidArgument);
        }
        // A refusal is a proper answer to odd arrangements, so only acceptance carries further
        // promises.
        if (answer != kResultOk)
            return;
        // What was accepted reads back, and the bus info agrees with it.
        for (const BusDirection dir : {kInput, kOutput})
        {
            const int32 buses = component_->getBusCount(kAudio, dir);
            const int32 given = dir == kInput ? numIns : numOuts;
            // Limited to buses that both exist and were named in the call; for the rest there is
            // nothing to compare with.
            for (int32 k = 0; k < buses && k < given; ++k)
            {
                SpeakerArrangement back = 0;
                ASSERT_EQ(processor_->getBusArrangement(dir, k, back), kResultOk);
                EXPECT_EQ(back, (dir == kInput ? ins : outs)[size_t(k)]) << "bus " << k << " direction " << dir;
                BusInfo info{};
                ASSERT_EQ(component_->getBusInfo(kAudio, dir, k, info), kResultOk);
                // One channel for each speaker bit: 0x3F has six bits set, so its bus must report
                // six channels.
                EXPECT_EQ(info.channelCount, CountSpeakers(back));
            }
        }
    }

    void SetupProcessing()
    {
        using namespace platform::vst3;
        ProcessSetup setup{dice_.Pick<int32>({kRealtime, kPrefetch, kOffline, -1, 7}),
                           dice_.Pick<int32>({kSample32, kSample32, kSample64, 2, -1}), dice_.Block(), dice_.Rate()};
        log_.Note("setupProcessing(mode " + std::to_string(setup.processMode) + ", size " +
                  std::to_string(setup.symbolicSampleSize) + ", block " + std::to_string(setup.maxSamplesPerBlock) +
                  ", rate " + std::to_string(setup.sampleRate) + ")");
        const tresult answer = processor_->setupProcessing(setup);
        // Only 32-bit samples are taken, so any other size must be refused, whatever the rest of
        // the set-up says.
        if (setup.symbolicSampleSize != kSample32)
        {
            EXPECT_EQ(answer, kResultFalse) << "sample size " << setup.symbolicSampleSize;
        }
        // A rate that is not applied leaves the last one.
        const double rate = adapter_->GetPlugin().GetHostSampleRate();
        // Zero is allowed because no rate may have been applied yet. After that an odd request
        // must not get through to the plug-in.
        EXPECT_TRUE(rate == 0 || ZAudioPluginAdapter::IsUsableSampleRate(rate)) << rate;
        // Follows only a set-up that was accepted and has a positive size; otherwise the blocks
        // keep to the last announcement that made sense.
        if (answer == kResultOk && setup.maxSamplesPerBlock > 0)
            announced_ = setup.maxSamplesPerBlock;
        EXPECT_EQ(processor_->canProcessSampleSize(dice_.Pick<int32>({2, -1, 5, INT32_MIN})), kResultFalse);
    }

    void Switches()
    {
        using namespace platform::vst3;
        // Activation and processing are switched independently, so processing may be started while
        // inactive or stopped twice. The answers are not judged, since a refusal is fine in a
        // wrong state.
        switch (dice_.Below(6))
        {
        case 0:
        case 1:
        {
            const TBool on = TBool(dice_.Below(3));
            log_.Note("setActive(" + std::to_string(on) + ")");
            component_->setActive(on);
            break;
        }
        case 2:
        case 3:
        {
            const TBool on = TBool(dice_.Below(3));
            log_.Note("setProcessing(" + std::to_string(on) + ")");
            processor_->setProcessing(on);
            break;
        }
        case 4:
            processor_->getLatencySamples();
            processor_->getTailSamples();
            // Gives -1 to 3, so values on both sides of the usual ones may occur.
            component_->setIoMode(IoMode(dice_.Below(5) - 1));
            break;
        default:
            // Terminated and initialised again, as some hosts do on a reset.
            log_.Note("initialize again");
            if (dice_.Chance(30))
            {
                log_.Note("terminate, initialize");
                component_->setActive(0);
                component_->terminate();
                ASSERT_EQ(component_->initialize(&host_), kResultOk);
                // Given again after the new initialise, in the same order as at the start of the
                // round, so the plug-in has a handler whatever it dropped on terminate.
                controller_->setComponentHandler(&handler_);
            }
            else
                ASSERT_EQ(component_->initialize(&host_), kResultOk);  // a second initialise is harmless
            break;
        }
    }

    void ControllerValues()
    {
        using namespace platform::vst3;
        const int32 count = controller_->getParameterCount();
        const int32 index = dice_.Index(count);
        ParameterInfo info{};
        EXPECT_EQ(controller_->getParameterInfo(index, info), index >= 0 && index < count ? kResultOk : kResultFalse)
            << index << " of " << count;
        const ParamID id = AnyId();
        const double value = double(dice_.Value());
        String128 text{};
        text[0] = 0x7777;
        const tresult shown = controller_->getParamStringByValue(id, value, text);
        if (shown == kResultOk)
        {
            // Only the 128 units of the buffer are searched, so a text that fills it without a
            // terminator fails here and is not read beyond its end.
            const auto end = std::find(text, text + 128, char16_t(0));
            EXPECT_NE(end, text + 128) << "text of " << id << " not terminated";
        }
        // Starts outside the normalised range, so a success that set no value is caught too.
        ParamValue parsed = -5;
        String128 input{};
        const char* typed = dice_.Pick<const char*>({"", "0.5", "-1e400", "nan", "inf", "On", "12 dB", "\x7f\x7f"});
        // The typed texts are short and the buffer was zeroed, so the copy leaves a terminator
        // behind them. Among them are a number too large for a double and words that a number
        // parser may read as NaN or infinity.
        for (int32_t i = 0; typed[i] != 0; ++i)
            input[i] = char16_t(typed[i]);
        if (controller_->getParamValueByString(id, input, parsed) == kResultOk)
        {
            EXPECT_TRUE(parsed >= 0.0 && parsed <= 1.0) << "value of text " << typed << " for " << id << ": " << parsed;
        }
        // Called for any id and also with NaN; the results are not judged, only that the calls
        // return.
        controller_->normalizedParamToPlain(id, value);
        controller_->plainParamToNormalized(id, value);
        log_.Note("setParamNormalized(" + std::to_string(id) + ", " + std::to_string(value) + ")");
        const tresult set = controller_->setParamNormalized(id, value);
        // True only for NaN, which must be refused because no clamping can bring it into the
        // range.
        if (value != value)
        {
            EXPECT_NE(set, kResultOk);
        }
        // Asked for unknown ids as well: the answer must be a normalised value even when the set
        // before it was refused.
        const ParamValue read = controller_->getParamNormalized(id);
        EXPECT_TRUE(read >= 0.0 && read <= 1.0)
            << "getParamNormalized(" << id << ") after setting " << value << " gave " << read;
        ParamID mapped = 12345;
        const tresult assigned = mapping_->getMidiControllerAssignment(
            dice_.Index(2), dice_.Pick<int16>({0, 1, 15, 16, -1, 32767}),
            dice_.Pick<CtrlNumber>({0, 1, 7, 127, 128, 129, 130, -1, 32767}), mapped);
        // A host automates the id it is given here, so it must be one from the parameter list.
        // Before the initialisation no list is recorded and the check is left out.
        if (assigned == kResultOk && !ids_.empty())
        {
            EXPECT_NE(std::find(ids_.begin(), ids_.end(), mapped), ids_.end()) << "unlisted id " << mapped;
        }
    }

    void UnitsAndPrograms()
    {
        using namespace platform::vst3;
        const int32 unitCount = units_->getUnitCount();
        const int32 unit = dice_.Index(unitCount);
        UnitInfo unitInfo{};
        EXPECT_EQ(units_->getUnitInfo(unit, unitInfo), unit >= 0 && unit < unitCount ? kResultOk : kResultFalse);
        const int32 listCount = units_->getProgramListCount();
        const int32 list = dice_.Index(listCount);
        ProgramListInfo listInfo{};
        const tresult listed = units_->getProgramListInfo(list, listInfo);
        EXPECT_EQ(listed, list >= 0 && list < listCount ? kResultOk : kResultFalse);
        // Stays zeroed when there is no list, so the id used below is then 0 and the expected
        // answer is a refusal because the program count is 0.
        ProgramListInfo first{};
        const int32 programs =
            listCount > 0 && units_->getProgramListInfo(0, first) == kResultOk ? first.programCount : 0;
        const ProgramListID listId =
            dice_.Chance(70) ? first.id : dice_.Pick<ProgramListID>({-1, 0, 1, 32765, 32767, INT32_MIN});
        const int32 program = dice_.Index(programs);
        String128 name{};
        const tresult named = units_->getProgramName(listId, program, name);
        // The list names any index by its number.
        EXPECT_EQ(named, programs > 0 && listId == first.id ? kResultOk : kResultFalse)
            << "getProgramName(" << listId << ", " << program << ") of " << programs;
        String128 attribute{};
        units_->getProgramInfo(listId, program, dice_.Chance(50) ? "name" : "", attribute);
        units_->hasProgramPitchNames(listId, program);
        units_->getProgramPitchName(listId, program, dice_.Pick<int16>({0, 60, 127, 128, -1, 32767}), name);
        units_->selectUnit(dice_.Pick<UnitID>({0, -1, 5, INT32_MIN}));
        UnitID byBus = 0;
        units_->getUnitByBus(kAudio, kInput, dice_.Index(1), dice_.Index(2), byBus);
        // A stream with nothing in it, so the call has no data to apply; its answer is not judged.
        vst3host::OddStream empty(vst3host::OddStream::kReadsNothing, {});
        units_->setUnitProgramData(list, program, &empty);
    }

    void States()
    {
        using namespace platform::vst3;
        using vst3host::OddStream;
        // The stream's fault and the cut of the state are drawn separately, so both may come
        // together. The cut leaves at most one byte less than the whole, and an empty state stays
        // empty.
        const auto mode = OddStream::Mode(dice_.Below(OddStream::kModes));
        // Cut short, or nothing at all: refused.
        std::vector<uint8_t> bytes(state_.begin(), state_.begin() + ptrdiff_t(dice_.Below(int64_t(state_.size()))));
        log_.Note("state calls (mode " + std::to_string(mode) + ", " + std::to_string(bytes.size()) + " bytes)");
        switch (dice_.Below(4))
        {
        case 0:
        {
            OddStream stream(mode, bytes);
            // No mode may turn a cut state into a success, least of all the one that claims bytes
            // it did not give.
            EXPECT_NE(component_->setState(&stream), kResultOk) << "mode " << mode << ", " << bytes.size() << " bytes";
            break;
        }
        case 1:
        {
            MemoryStream stream;
            stream.bytes = bytes;
            stream.readLimit = int32(dice_.Pick<int32_t>({0, 1, 7, 4096}));
            EXPECT_NE(component_->setState(&stream), kResultOk) << bytes.size() << " bytes";
            break;
        }
        case 2:
        {
            OddStream stream(mode, bytes);
            const tresult answer = controller_->setComponentState(&stream);
            EXPECT_NE(answer, kResultOk);
            break;
        }
        default:
        {
            OddStream stream(mode, {});
            const tresult answer = component_->getState(&stream);
            // That mode takes the default branch when written to and reports all bytes as kept, so
            // the plug-in may rightly answer success.
            if (mode != OddStream::kClaimsMore)
            {
                EXPECT_NE(answer, kResultOk) << "getState into a stream that kept nothing, mode " << mode;
            }
            break;
        }
        }
    }

    void Process()
    {
        using namespace platform::vst3;
        const int32 n = dice_.Length(announced_);
        ProcessData data{};
        data.processMode = dice_.Pick<int32>({kRealtime, kOffline, 9});
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        // The smallest integer has no predecessor, and subtracting 1 from it would be undefined;
        // it stands for itself then.
        const int32 last = n > INT32_MIN ? n - 1 : n;
        // Buses: usually as arranged, sometimes none, fewer, more, with odd channel counts or missing buffers.
        const auto channelsOf = [&](BusDirection dir, int32 bus)
        {
            SpeakerArrangement a = 0;
            processor_->getBusArrangement(dir, bus, a);
            const int32 arranged = CountSpeakers(a);
            // For a stereo bus this is 2 most of the time, otherwise one of 0, 1, 2, 8 and 3.
            return dice_.Chance(80) ? arranged : dice_.Pick<int32>({0, 1, 2, 8, arranged + 1});
        };
        const int32 inBuses = component_->getBusCount(kAudio, kInput);
        const int32 outBuses = component_->getBusCount(kAudio, kOutput);
        // Mostly the plug-in's own bus count, otherwise none, one too many or one too few, never
        // below 0.
        data.numInputs = dice_.Chance(85) ? inBuses : dice_.Pick<int32>({0, inBuses + 1, std::max(inBuses - 1, 0)});
        data.numOutputs = dice_.Chance(85) ? outBuses : dice_.Pick<int32>({0, outBuses + 1, std::max(outBuses - 1, 0)});
        // One spare entry, so there is a real address to pass even when the block has no buses.
        std::vector<AudioBusBuffers> ins(size_t(data.numInputs) + 1);
        std::vector<AudioBusBuffers> outs(size_t(data.numOutputs) + 1);
        // These own the samples that the bus records point into, so they have to stay until the
        // output checks at the end of the block.
        std::vector<Buffers> inBuffers;
        std::vector<Buffers> outBuffers;
        inBuffers.reserve(ins.size());
        outBuffers.reserve(outs.size());
        for (int32 b = 0; b < data.numInputs; ++b)
        {
            const int32 channels = channelsOf(kInput, b);
            inBuffers.emplace_back(channels, 0, n, dice_);
            ins[size_t(b)].numChannels = channels;
            ins[size_t(b)].channelBuffers32 = inBuffers.back().inPointers.data();
            if (dice_.Chance(10))
            {
                // No buffers, all channels flagged silent.
                ins[size_t(b)].channelBuffers32 = nullptr;
                ins[size_t(b)].silenceFlags = ~0ull;
            }
        }
        for (int32 b = 0; b < data.numOutputs; ++b)
        {
            const int32 channels = channelsOf(kOutput, b);
            outBuffers.emplace_back(0, channels, n, dice_);
            outs[size_t(b)].numChannels = channels;
            outs[size_t(b)].channelBuffers32 = outBuffers.back().outPointers.data();
        }
        data.inputs = data.numInputs > 0 || dice_.Chance(50) ? ins.data() : nullptr;
        data.outputs = data.numOutputs > 0 || dice_.Chance(50) ? outs.data() : nullptr;

        ParameterChanges changes;
        if (dice_.Chance(60))
        {
            // Ids are drawn for each queue, so the same parameter may come more than once in a
            // block.
            const int32 queues = dice_.Pick<int32>({0, 1, 2, 5, 20});
            for (int32 q = 0; q < queues; ++q)
            {
                const ParamID id = AnyId();
                // The offsets are drawn in no order and reach outside the block, so points may run
                // backwards, repeat, or fall before its start or after its end.
                const int32 points = dice_.Pick<int32>({0, 1, 2, 3, 50});
                for (int32 p = 0; p < points; ++p)
                    changes.Add(id,
                                dice_.Pick<int32>({0, 1, last, n, n + 1, -1, INT32_MAX, INT32_MIN,
                                                   int32(dice_.Below(std::max(n, 1)))}),
                                double(dice_.Value()));
            }
            data.inputParameterChanges = &changes;
        }
        ParameterChanges outChanges;
        data.outputParameterChanges = dice_.Chance(50) ? &outChanges : nullptr;
        EventList events;
        if (dice_.Chance(40))
        {
            const int32 count = dice_.Pick<int32>({1, 4, 300, 5000});
            for (int32 i = 0; i < count; ++i)
            {
                // Zeroed first; the switch below fills only the part that fits the event's type,
                // so the unknown types arrive with empty contents.
                Event e{};
                e.busIndex = dice_.Pick<int32>({0, 0, 1, -1});
                e.sampleOffset = dice_.Pick<int32>(
                    {0, 1, last, n, n + 7, -1, INT32_MAX, INT32_MIN, int32(dice_.Below(std::max(n, 1)))});
                e.type = dice_.Pick<uint16>(
                    {kNoteOnEvent, kNoteOffEvent, kDataEvent, kPolyPressureEvent, 4, 99, kLegacyMIDICCOutEvent});
                switch (e.type)
                {
                case kNoteOnEvent:
                    e.noteOn.channel = dice_.Pick<int16>({0, 15, 16, -1, 32767});
                    e.noteOn.pitch = dice_.Pick<int16>({60, 0, 127, 128, -1, -32768});
                    e.noteOn.velocity = dice_.Value();
                    break;
                case kNoteOffEvent:
                    e.noteOff.channel = dice_.Pick<int16>({0, 15, 16, -1});
                    e.noteOff.pitch = dice_.Pick<int16>({60, 0, 127, 128, -1});
                    e.noteOff.velocity = dice_.Value();
                    break;
                case kPolyPressureEvent:
                    e.polyPressure.channel = dice_.Pick<int16>({0, 16, -1});
                    e.polyPressure.pitch = dice_.Pick<int16>({60, 200, -1});
                    e.polyPressure.pressure = dice_.Value();
                    break;
                case kDataEvent:
                    // The size stops at 4, the length of the bytes behind the pointer, so reading
                    // what is claimed stays within them. One time in five the pointer is null,
                    // even with a size above 0.
                    e.data.size = dice_.Pick<uint32>({0, 1, 3, 4});
                    e.data.type = 0;
                    e.data.bytes = dice_.Chance(80) ? sysex_ : nullptr;
                    break;
                default:
                    break;
                }
                events.events.push_back(e);
            }
            data.inputEvents = &events;
        }
        EventList outEvents;
        data.outputEvents = dice_.Chance(70) ? &outEvents : nullptr;
        // Passed in seven blocks of ten; in the others the pointer stays null and the plug-in has
        // no transport at all.
        ProcessContext context{};
        if (dice_.Chance(70))
        {
            // Random state bits may declare any field valid, also those that hold NaN or huge
            // positions.
            context.state = uint32(dice_.Bits());
            context.sampleRate = dice_.Rate();
            context.projectTimeSamples = dice_.Pick<int64>({0, 1000, -1, INT64_MIN, INT64_MAX});
            context.projectTimeMusic = dice_.Pick<double>({0, 4, -1e300, 1e300, double(kNaN), double(kInf)});
            context.barPositionMusic = dice_.Pick<double>({0, 4, 1e300, double(kNaN)});
            context.cycleStartMusic = dice_.Pick<double>({0, 4, double(kNaN), -1e300});
            context.cycleEndMusic = dice_.Pick<double>({0, 8, double(kNaN), 1e300});
            context.tempo = dice_.Pick<double>({120, 0, -5, 1e9, double(kNaN), double(kInf)});
            context.timeSigNumerator = dice_.Pick<int32>({4, 0, -1, 7, INT32_MAX, INT32_MIN});
            context.timeSigDenominator = dice_.Pick<int32>({4, 8, 0, -1, 3, INT32_MAX, INT32_MIN});
            data.processContext = &context;
        }
        const std::string call = "process(" + std::to_string(n) + " samples, " + std::to_string(data.numInputs) +
                                 " in, " + std::to_string(data.numOutputs) + " out)";
        log_.Note(call);
        // However odd the block, it is answered with success, even when its length is 0 or
        // negative.
        EXPECT_EQ(processor_->process(data), kResultOk) << call;
        // What the plug-in sends must lie inside the block it was given. For a block without
        // samples only offset 0 passes.
        for (const Event& e : outEvents.events)
            EXPECT_TRUE(e.sampleOffset >= 0 && e.sampleOffset < std::max(n, 1))
                << "event out at " << e.sampleOffset << " of " << n;
        if (n <= 0)
            return;
        // Every output channel the plug-in has a bus and an arranged channel for is written and finite.
        for (int32 b = 0; b < data.numOutputs && b < outBuses && data.outputs != nullptr; ++b)
        {
            SpeakerArrangement a = 0;
            processor_->getBusArrangement(kOutput, b, a);
            // The smaller of what the host supplied and what is arranged: channels beyond the
            // arrangement are not the plug-in's to write, and those the host left out do not
            // exist.
            const int32 channels = std::min(outs[size_t(b)].numChannels, CountSpeakers(a));
            ASSERT_EQ(outBuffers[size_t(b)].FirstBadOutput(channels), "")
                << call << ", bus " << b << ", announced " << announced_;
        }
    }

    // A proper session after all that: the defaults, set-up, and the plug-in's sound.
    void Recover()
    {
        using namespace platform::vst3;
        SCOPED_TRACE("recovery");
        // Processing stops first and the component goes inactive before the buses and the rate
        // change; below, activation comes before processing for the same reason.
        processor_->setProcessing(0);
        component_->setActive(0);
        SpeakerArrangement stereo[2] = {kSpeakerStereo, kSpeakerStereo};
        const int32 ins = component_->getBusCount(kAudio, kInput);
        const int32 outs = component_->getBusCount(kAudio, kOutput);
        // At most one bus each way is arranged, and none where the plug-in has none. The first
        // entry serves the input and the second the output.
        ASSERT_EQ(processor_->setBusArrangements(stereo, std::min(ins, 1), stereo + 1, std::min(outs, 1)), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(processor_->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component_->setActive(1), kResultOk);
        ASSERT_EQ(processor_->setProcessing(1), kResultOk);
        ParameterChanges changes;
        // The defaults travel with the first block. Ids from the controller proxies upward are
        // left out, apart from the bypass, which must be put back or the plug-in would stay
        // bypassed.
        for (size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] < ZAudioPluginVST3Adapter::kControllerProxyBase ||
                ids_[i] == ZAudioPluginVST3Adapter::kBypassId)
                changes.Add(ids_[i], 0, initial_[i]);
        double energy = 0;
        for (int32_t b = 0; b < 40; ++b)
        {
            Buffers input(2, 0, 512, dice_);
            Buffers output(0, 2, 512, dice_);
            for (auto& channel : input.in)
                std::fill(channel.begin(), channel.end(), 0.0f);
            if (b == 0)
                input.in[0][0] = input.in[1][0] = 1.0f;
            AudioBusBuffers inBus{};
            inBus.numChannels = 2;
            inBus.channelBuffers32 = input.inPointers.data();
            AudioBusBuffers outBus{};
            outBus.numChannels = 2;
            outBus.channelBuffers32 = output.outPointers.data();
            ProcessData data{};
            data.numSamples = 512;
            // An instrument without an input bus is given none; its input buffer is then made but
            // not offered.
            data.numInputs = std::min(ins, 1);
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            // Once is enough: the values hold for the blocks that follow.
            data.inputParameterChanges = b == 0 ? &changes : nullptr;
            ASSERT_EQ(processor_->process(data), kResultOk);
            ASSERT_EQ(output.FirstBadOutput(2), "") << "block " << b;
            energy += output.Energy();
        }
        EXPECT_GT(energy, 1e-6) << "no sound after the round";
    }

    HostControlWord word_;
    Dice dice_;
    platform::vst3::HostApplication host_{u"Careless Host"};
    platform::vst3::ComponentHandler handler_;
    platform::vst3::IComponent* component_ = nullptr;
    ZAudioPluginVST3Adapter* adapter_ = nullptr;
    platform::vst3::IAudioProcessor* processor_ = nullptr;
    platform::vst3::IEditController* controller_ = nullptr;
    platform::vst3::IUnitInfo* units_ = nullptr;
    platform::vst3::IMidiMapping* mapping_ = nullptr;
    std::vector<ParamID> ids_;
    // Runs parallel to the ids, entry by entry.
    std::vector<double> initial_;
    std::vector<uint8_t> state_;
    int32_t announced_ = 1024;
    const uint8_t sysex_[4] = {0xF0, 0x7E, 0x7F, 0xF7};
};

// ================= AAX =================

// One AAX instance: the effect-parameters object as the description's create procedure made it (the caller's).
using AaxMaker = std::function<platform::aax::AAX_CEffectParameters*()>;

// Owns the effect object and the context that names it. The controller and transport handed to the
// instance are members too, so they stay valid until the destructor's body has deleted it.
class AaxRound
{
public:
    AaxRound(const AaxMaker& make, uint64_t seed) : word_(seed), dice_(seed)
    {
        // Takes ownership of what the create procedure returned. If that is null no context is
        // made, and Run reports the failure.
        effect_.reset(make());
        if (effect_ != nullptr)
            context_ = std::make_unique<platform::aax::ZAaxContext>(*effect_);
    }
    ~AaxRound()
    {
        // The context names the instance; it goes first, as a host's does.
        context_.reset();
        effect_.reset();
        EXPECT_EQ(word_.Changed(), "") << "after the deletion";
    }

    void Run(int32_t steps)
    {
        using namespace platform::aax;
        ASSERT_NE(effect_, nullptr);
        // The stems and rate of the component the host picked; now and then what no component declares.
        controller_.sampleRate =
            dice_.Chance(80) ? dice_.Pick<float>({44100, 48000, 96000, 192000}) : float(dice_.Rate());
        // Drawn once and used for either direction, so when both stems are odd they are the same
        // odd one.
        const uint32_t odd =
            dice_.Pick<uint32_t>({AAX_eStemFormat_None, 0, 0x00020003u, 0x00070008u, 0x000A0010u, 0xFFFFFFFFu});
        controller_.inputFormat =
            dice_.Chance(85) ? dice_.Pick<uint32_t>({AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo}) : odd;
        controller_.outputFormat = dice_.Chance(85) ? AAX_eStemFormat_Stereo : odd;
        log_.Note("stems " + std::to_string(controller_.inputFormat) + " -> " +
                  std::to_string(controller_.outputFormat) + ", rate " + std::to_string(controller_.sampleRate));
        // Most hosts initialise first; some call a few things before.
        if (dice_.Chance(20))
            for (int32_t i = 0; i < 3; ++i)
                Step(-1, false);
        ASSERT_EQ(effect_->Initialize(&controller_, &transport_), AAX_SUCCESS);
        int32_t count = -1;
        ASSERT_EQ(effect_->GetNumberOfParameters(&count), AAX_SUCCESS);
        // The checks on ids and values need something to work on; with no parameters the round
        // would pass without testing them.
        ASSERT_GT(count, 0);
        for (int32_t i = 0; i < count; ++i)
        {
            std::string id;
            ASSERT_EQ(effect_->GetParameterIDFromIndex(i, &id), AAX_SUCCESS);
            ids_.push_back(id);
        }
        // Both chunks are kept as saved before any odd call: they are the material for the damaged
        // chunks and the reference for the whole ones.
        state_ = SaveChunk(ZAudioPluginAAXAdapter::kStateChunkId);
        controls_ = SaveChunk(AAX_CEffectParameters::kControlsChunkId);
        EXPECT_EQ(word_.Changed(), "") << "after the initialisation";
        RunSteps(
            word_, steps, [&](int32_t step) { Step(step, true); }, [&] { Recover(); });
    }

    CallLog log_;

private:
    using AAX_Result = platform::aax::AAX_Result;
    using AAX_CTypeID = platform::aax::AAX_CTypeID;
    using ZAaxHostChunk = platform::aax::ZAaxHostChunk;

    // The chunk of id as a host saves it (size, then the chunk into storage of that size); empty when refused.
    std::vector<uint8_t> SaveChunk(AAX_CTypeID id)
    {
        using namespace platform::aax;
        uint32_t size = 0;
        if (effect_->GetChunkSize(id, &size) != AAX_SUCCESS)
            return {};
        EXPECT_LE(size, uint32_t(ZAudioPluginAAXAdapter::kMaxStateBytes));
        // The chunk starts with a size field of 0 and zeroed data, so the match checked below
        // shows that the plug-in filled the field in.
        ZAaxHostChunk chunk = ZAaxHostChunk::Of(std::vector<uint8_t>(size), id, 0);
        EXPECT_EQ(effect_->GetChunk(id, chunk.Get()), AAX_SUCCESS);
        EXPECT_EQ(uint32_t(chunk.Get()->fSize), size) << "chunk " << id;
        // Only the data is returned, without the header, so two saves can be compared byte by
        // byte.
        return {chunk.storage.begin() + kChunkHeaderSize, chunk.storage.begin() + kChunkHeaderSize + size};
    }

    // A registered id, or one nobody registered (null among them).
    const char* AnyId()
    {
        // The pointer belongs to a stored string and holds because the list does not change once
        // the steps run.
        if (!ids_.empty() && dice_.Chance(60))
            return ids_[size_t(dice_.Below(int64_t(ids_.size())))].c_str();
        // Many of these are near misses that a lenient parser would take for a number. Cut to 32
        // bits, 4294967297 and -4294967295 both become 1; " 3", "03" and "+2" would read as 3, 3
        // and 2. The last few differ from a word only in case or length.
        return dice_.Pick<const char*>(
            {nullptr,       "",    "-1", "-2", "41", "42",  "5000", "99999",        "2147483648",     "4294967297",
             "-4294967295", "abc", " 3", "03", "+2", "1e3", "0x10", "MasterBypass", "masterbypassid", "MasterBypassIDx",
             "\xff\xfe"});
    }
    bool Registered(const char* id) const
    {
        return id != nullptr && std::find(ids_.begin(), ids_.end(), std::string(id)) != ids_.end();
    }

    void Step(int32_t step, bool initialized)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        // Of ten cases four are call groups and six are audio blocks. Before the initialisation
        // only the four can come up.
        switch (dice_.Below(initialized ? 10 : 4))
        {
        case 0:
            ParameterQueries();
            break;
        case 1:
            ParameterChanges();
            break;
        case 2:
            Chunks();
            break;
        case 3:
            Notifications();
            break;
        default:
            Process();
            break;
        }
    }

    // Every answer is success or the layer's code for an unknown id; a value read is a normalised value.
    void ParameterQueries()
    {
        using namespace platform::aax;
        const char* id = AnyId();
        const std::string shown = id != nullptr ? std::string("\"") + id + "\"" : "null";
        // Includes no room at all, a negative length and the largest, around several short lengths
        // at which a name has to be cut.
        const int32_t maxChars = dice_.Pick<int32_t>({0, 1, 4, 5, 6, 8, 12, 13, 31, 32, 255, -1, INT32_MAX});
        const double value = double(dice_.Value());
        log_.Note("queries " + shown + ", " + std::to_string(maxChars) + " chars, value " + std::to_string(value));
        // Shared by the queries below: for any id, known or not, only these two answers are
        // allowed.
        const auto known = [&](AAX_Result answer, const char* call)
        {
            EXPECT_TRUE(answer == AAX_SUCCESS || answer == AAX_ERROR_INVALID_PARAMETER_ID)
                << call << "(" << shown << ") answered " << answer;
        };
        std::string name = "unset";
        known(effect_->GetParameterName(id, &name), "GetParameterName");
        known(effect_->GetParameterNameOfLength(id, &name, maxChars), "GetParameterNameOfLength");
        std::string text = "unset";
        known(effect_->GetParameterStringFromValue(id, value, &text, maxChars), "GetParameterStringFromValue");
        // Starts outside the range, so a success that left the value unset fails the check after
        // it.
        double read = -5;
        const AAX_Result got = effect_->GetParameterNormalizedValue(id, &read);
        known(got, "GetParameterNormalizedValue");
        if (got == AAX_SUCCESS)
        {
            EXPECT_TRUE(read >= 0.0 && read <= 1.0) << "value of " << shown << ": " << read;
        }
        double byDefault = -5;
        const AAX_Result defaulted = effect_->GetParameterDefaultNormalizedValue(id, &byDefault);
        known(defaulted, "GetParameterDefaultNormalizedValue");
        if (defaulted == AAX_SUCCESS)
        {
            EXPECT_TRUE(byDefault >= 0.0 && byDefault <= 1.0) << "default of " << shown << ": " << byDefault;
        }
        int32_t steps = -5;
        known(effect_->GetParameterNumberOfSteps(id, &steps), "GetParameterNumberOfSteps");
        bool automatable = false;
        known(effect_->GetParameterIsAutomatable(id, &automatable), "GetParameterIsAutomatable");
        int32_t count = 0;
        effect_->GetNumberOfParameters(&count);
        const int32_t index = dice_.Index(count);
        std::string indexed;
        EXPECT_EQ(effect_->GetParameterIDFromIndex(index, &indexed),
                  index >= 0 && index < count ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID)
            << "GetParameterIDFromIndex(" << index << ") of " << count;
    }

    // Whatever the host sets, each registered value reads back normalised, and an id nobody registered
    // changes no registered value.
    void ParameterChanges()
    {
        using namespace platform::aax;
        const char* id = AnyId();
        const std::string shown = id != nullptr ? std::string("\"") + id + "\"" : "null";
        const double value = double(dice_.Value());
        std::vector<double> before;
        // Before the host initialises, nothing is registered yet.
        const bool unknown = !ids_.empty() && !Registered(id);
        // The values are taken before the call, so that a refusal can be shown to have changed
        // nothing.
        if (unknown)
            before = Values();
        AAX_Result answer = AAX_SUCCESS;
        std::string call;
        switch (dice_.Below(5))
        {
        case 0:
        case 1:
            call = "SetParameterNormalizedValue(" + shown + ", " + std::to_string(value) + ")";
            log_.Note(call);
            answer = effect_->SetParameterNormalizedValue(id, value);
            break;
        case 2:
            call = "SetParameterNormalizedRelative(" + shown + ", " + std::to_string(value) + ")";
            log_.Note(call);
            answer = effect_->SetParameterNormalizedRelative(id, dice_.Chance(50) ? value : -value);
            break;
        case 3:
            call = "UpdateParameterNormalizedValue(" + shown + ", " + std::to_string(value) + ")";
            log_.Note(call);
            answer = effect_->UpdateParameterNormalizedValue(id, value, int32_t(dice_.Below(3)));
            break;
        default:
            call = "touch, release " + shown;
            log_.Note(call);
            answer = effect_->TouchParameter(id);
            // In three cases of ten the release is left out, so a gesture may stay open over the
            // following steps.
            if (dice_.Chance(70))
                effect_->ReleaseParameter(id);
            break;
        }
        EXPECT_TRUE(answer == AAX_SUCCESS || answer == AAX_ERROR_INVALID_PARAMETER_ID) << call << ": " << answer;
        if (unknown)
        {
            // Refusing is not enough: an id that parsed as some other parameter would change that
            // one, which comparing all values reveals.
            EXPECT_EQ(answer, AAX_ERROR_INVALID_PARAMETER_ID) << "an id nobody registered: " << call;
            EXPECT_EQ(Values(), before) << "an id nobody registered changed a value: " << call;
        }
        else
        {
            double read = -5;
            EXPECT_EQ(effect_->GetParameterNormalizedValue(id, &read), AAX_SUCCESS);
            EXPECT_TRUE(read >= 0.0 && read <= 1.0) << shown << " after " << value << ": " << read;
        }
    }

    std::vector<double> Values()
    {
        std::vector<double> values;
        for (const std::string& id : ids_)
        {
            // A failed read leaves -5 in the list, so two snapshots differ if a parameter stops
            // answering in between.
            double v = -5;
            effect_->GetParameterNormalizedValue(id.c_str(), &v);
            values.push_back(v);
        }
        return values;
    }

    void Chunks()
    {
        using namespace platform::aax;
        int32_t count = 0;
        EXPECT_EQ(effect_->GetNumberOfChunks(&count), AAX_SUCCESS);
        const int32_t index = dice_.Index(count);
        AAX_CTypeID listed = 12345;
        const AAX_Result indexed = effect_->GetChunkIDFromIndex(index, &listed);
        EXPECT_EQ(indexed, index >= 0 && index < count ? AAX_SUCCESS : AAX_ERROR_INVALID_CHUNK_INDEX)
            << "GetChunkIDFromIndex(" << index << ") of " << count;
        const AAX_CTypeID ours = ZAudioPluginAAXAdapter::kStateChunkId;
        const AAX_CTypeID controls = AAX_CEffectParameters::kControlsChunkId;
        const AAX_CTypeID id =
            dice_.Chance(80) ? dice_.Pick<AAX_CTypeID>({ours, ours, controls})
                             : dice_.Pick<AAX_CTypeID>({0, FourCC('Q', 'o', 'r', 'w'), AAX_CTypeID(dice_.Bits())});
        // An id that nobody owns is sent with the bytes of the plug-in's own state, so it is
        // refused for its id and not for its contents.
        const std::vector<uint8_t>& saved = id == controls ? controls_ : state_;
        switch (dice_.Below(4))
        {
        case 0:
        {
            uint32_t size = 7;
            const AAX_Result answer = effect_->GetChunkSize(id, &size);
            if (id != ours && id != controls)
            {
                EXPECT_EQ(answer, AAX_ERROR_INVALID_CHUNK_ID) << "GetChunkSize of " << id;
            }
            else if (answer == AAX_SUCCESS)
            {
                // Sized, then another size asked before the chunk: what comes is what the last size promised.
                if (dice_.Chance(10))
                {
                    EXPECT_EQ(effect_->GetChunk(id, nullptr), AAX_ERROR_NULL_OBJECT);
                }
                ZAaxHostChunk chunk = ZAaxHostChunk::Of(std::vector<uint8_t>(size), id, 0);
                EXPECT_EQ(effect_->GetChunk(id, chunk.Get()), AAX_SUCCESS);
                EXPECT_EQ(uint32_t(chunk.Get()->fSize), size);
            }
            break;
        }
        case 1:
        {
            // Cut short, or with a size field that does not fit: refused, and nothing changed. (A size beyond
            // the bytes given only where the adapter refuses it before reading: past its longest state.)
            const std::vector<uint8_t> before = SaveChunk(ours);
            // Keeps at most one byte less than the whole. The size field follows the bytes
            // actually given, unless an odd one replaces it below.
            std::vector<uint8_t> bytes(saved.begin(), saved.begin() + ptrdiff_t(dice_.Below(int64_t(saved.size()))));
            int32_t size = int32_t(bytes.size());
            if (dice_.Chance(30))
                size = id == ours ? dice_.Pick<int32_t>({0, -1, INT32_MIN, INT32_MAX,
                                                         int32_t(ZAudioPluginAAXAdapter::kMaxStateBytes + 1)})
                                  : dice_.Pick<int32_t>({0, -1, INT32_MIN, size / 2});
            log_.Note("SetChunk(" + std::to_string(id) + ", " + std::to_string(bytes.size()) + " bytes, size field " +
                      std::to_string(size) + ")");
            // In one case of five the id inside the chunk differs from the one in the call, and
            // now and then no chunk is passed at all. For the plug-in's own state the same error
            // is expected in each of these cases.
            ZAaxHostChunk chunk = ZAaxHostChunk::Of(bytes, dice_.Chance(80) ? id : AAX_CTypeID(dice_.Bits()), size);
            const AAX_Result answer = effect_->SetChunk(id, dice_.Chance(5) ? nullptr : chunk.Get());
            if (id == ours)
            {
                EXPECT_EQ(answer, AAX_ERROR_INCORRECT_CHUNK_SIZE) << bytes.size() << " bytes, size field " << size;
                // Saved again and compared whole, which shows a partly applied chunk even where no
                // single value is checked.
                EXPECT_EQ(SaveChunk(ours), before) << "a refused chunk changed the state";
            }
            else
            {
                EXPECT_NE(answer, AAX_SUCCESS) << "chunk " << id << ", " << bytes.size() << " bytes";
            }
            break;
        }
        case 2:
        {
            // One byte flipped: either refused with nothing changed, or a state that saves again.
            std::vector<uint8_t> bytes = saved;
            // The exclusive or changes exactly one bit: 0x41 with bit 1 becomes 0x43. An empty
            // chunk has no byte to flip.
            if (!bytes.empty())
                bytes[size_t(dice_.Below(int64_t(bytes.size())))] ^= uint8_t(1u << dice_.Below(8));
            const std::vector<uint8_t> before = SaveChunk(ours);
            log_.Note("SetChunk(" + std::to_string(id) + ", one bit flipped)");
            ZAaxHostChunk chunk = ZAaxHostChunk::Of(bytes, id);
            // A flip in the data may still give a valid state, so success is allowed. The
            // unchanged state after a refusal is demanded only for the plug-in's own chunk.
            if (effect_->SetChunk(id, chunk.Get()) != AAX_SUCCESS && id == ours)
            {
                EXPECT_EQ(SaveChunk(ours), before) << "a refused chunk changed the state";
            }
            break;
        }
        default:
        {
            // The state as saved at the start: taken back whole.
            log_.Note("SetChunk(" + std::to_string(id) + ", as saved)");
            ZAaxHostChunk chunk = ZAaxHostChunk::Of(saved, id);
            const AAX_Result answer = effect_->SetChunk(id, chunk.Get());
            // (Before the host initialises, nothing is saved yet.)
            if (!saved.empty() && (id == ours || id == controls))
            {
                EXPECT_EQ(answer, AAX_SUCCESS) << "chunk " << id << " as saved";
            }
            break;
        }
        }
    }

    void Notifications()
    {
        using namespace platform::aax;
        const AAX_CTypeID type = dice_.Pick<AAX_CTypeID>(
            {AAX_eNotificationEvent_EnteringOfflineMode, AAX_eNotificationEvent_ExitingOfflineMode,
             AAX_eNotificationEvent_TrackNameChanged, AAX_eNotificationEvent_SessionPathChanged, 0,
             FourCC('A', 'X', 'x', 'x'), AAX_CTypeID(dice_.Bits())});
        std::string text;
        switch (dice_.Below(5))
        {
        case 0:
            break;
        case 1:
            text = "Track 1";
            break;
        case 2:
            // Longer than any usual name or path, the second also longer than a 16-bit length
            // could count.
            text = std::string(size_t(dice_.Pick<int32_t>({300, 70000})), 'x');
            break;
        case 3:
            // The first bytes are not valid UTF-8, followed by control characters and path
            // separators.
            text = "\xe4\xf6\xfc\x7f\x01/\\..";
            break;
        default:
            text = "/home/someone/Session/";
            break;
        }
        const ZAaxString named(text);
        // What the data pointer means depends on the notification's type, so a text goes only with
        // the two that carry one; the others get null, as the text types do now and then.
        const bool withText =
            type == AAX_eNotificationEvent_TrackNameChanged || type == AAX_eNotificationEvent_SessionPathChanged;
        const void* data =
            withText && dice_.Chance(85) ? static_cast<const void*>(static_cast<const AAX_IString*>(&named)) : nullptr;
        log_.Note("NotificationReceived(" + std::to_string(type) + ", " + std::to_string(text.size()) + " chars)");
        // Unknown types and missing data are answered with success too, and the size passed has
        // nothing to do with the text.
        EXPECT_EQ(effect_->NotificationReceived(type, data, uint32_t(dice_.Below(64))), AAX_SUCCESS);
    }

    // Channels with storage of their own; a stem with more (up to 65535) has its further pointers on the last.
    static constexpr int32_t kRealChannels = 8;

    // A block's channels as the stems declare them, and the side-chain channel after the inputs.
    Buffers StemBuffers(int32_t n)
    {
        using namespace platform::aax;
        const int32_t ins = StemChannelCount(controller_.inputFormat);
        const int32_t outs = StemChannelCount(controller_.outputFormat);
        // One input more than the stem has, for the side chain. A stereo input thus gets three
        // channels, with the side chain at index 2.
        Buffers buffers(std::min(ins + 1, kRealChannels + 1), std::min(outs, kRealChannels), n, dice_);
        // With 65535 inputs there are nine real channels and 65536 pointers, the ones from index 9
        // on all naming the ninth. The plug-in can then follow each declared channel without
        // gigabytes of storage.
        buffers.inPointers.resize(size_t(ins) + 1, buffers.inPointers.back());
        // With no outputs there is no last pointer to repeat, so the list stays empty.
        if (outs > 0)
            buffers.outPointers.resize(size_t(outs), buffers.outPointers.back());
        return buffers;
    }

    void Process()
    {
        using namespace platform::aax;
        // No block size is announced to the instance here, so the odd lengths are built around a
        // fixed 1024.
        const int32_t n = dice_.Length(1024);
        Buffers buffers = StemBuffers(n);
        const int32_t outs = std::min(StemChannelCount(controller_.outputFormat), kRealChannels);
        // A side-chain field (declared or not), usually naming the channel after the inputs.
        context_->sideChain = dice_.Chance(50);
        const int32_t ins = StemChannelCount(controller_.inputFormat);
        context_->sideChainIndex =
            dice_.Chance(70) ? ins : dice_.Pick<int32_t>({0, ins - 1, ins + 1, -1, 1000, INT32_MIN});
        // The table of field pointers for this one block. The const is taken off so that an entry
        // can be cleared below; the last field is not among those that may be.
        void** fields = const_cast<void**>(context_->Fields(buffers.inPointers.data(), buffers.outPointers.data(), n));
        // Now and then a field the host left out.
        if (dice_.Chance(5))
            fields[dice_.Below(kAAXFieldCount - 1)] = nullptr;
        // MIDI and the transport: odd times, bytes and positions.
        context_->midiIn.packets.clear();
        if (dice_.Chance(30))
        {
            const int32_t packets = dice_.Pick<int32_t>({1, 3, 300});
            for (int32_t i = 0; i < packets; ++i)
            {
                AAX_CMidiPacket packet{};
                // The field is unsigned, so a negative block length turns into a very late time.
                // The first and last sample and the one just after the block are among the picks.
                packet.mTimestamp = dice_.Pick<uint32_t>({0, 1, uint32_t(n > 0 ? n - 1 : 0), uint32_t(n), 0x7FFFFFFFu,
                                                          0xFFFFFFFFu, uint32_t(dice_.Below(std::max(n, 1)))});
                // A packet carries four data bytes, so a length of 99 claims far more than there
                // is and 0 claims none.
                packet.mLength = dice_.Pick<uint32_t>({1, 2, 3, 4, 0, 99});
                const uint64_t bits = dice_.Bits();
                std::memcpy(packet.mData, &bits, 4);
                context_->midiIn.packets.push_back(packet);
            }
        }
        // Emptied before each block, so the check after the call sees only what this block posted.
        context_->midiOut.posted.clear();
        transport_.tempo = dice_.Pick<double>({120, 0, -1, 1e9, double(kNaN), double(kInf)});
        transport_.numerator = dice_.Pick<int32_t>({4, 0, -3, 7, INT32_MAX, INT32_MIN});
        transport_.denominator = dice_.Pick<int32_t>({4, 8, 0, -1, INT32_MIN});
        transport_.ticks = dice_.Pick<int64_t>({0, 960000, -1, INT64_MAX, INT64_MIN});
        transport_.looping = dice_.Chance(30);
        transport_.loopStart = dice_.Pick<int64_t>({0, -5, INT64_MIN});
        transport_.loopEnd = dice_.Pick<int64_t>({960000, 0, INT64_MAX});
        transport_.sample = dice_.Pick<int64_t>({0, 48000, -1, INT64_MIN});
        transport_.sampleFails = dice_.Chance(20);
        const std::string call = "process(" + std::to_string(n) + " samples)";
        log_.Note(call);
        // The callback takes a range of instances, from the first pointer to one past the last;
        // here the range holds a single one.
        void* instance = fields;
        ZAAXProcessCallback(&instance, &instance + 1);
        for (const AAX_CMidiPacket& packet : context_->midiOut.posted)
            EXPECT_LT(packet.mTimestamp, uint32_t(std::max(n, 1)))
                << "MIDI out at " << packet.mTimestamp << " of " << n;
        // A plug-in that was not given its instance, its length or its outputs cannot write
        // anything, so the samples are checked only when all three are there.
        if (n <= 0 || fields[kAAXFieldAudioOut] == nullptr || fields[kAAXFieldBufferLength] == nullptr ||
            fields[kAAXFieldInstance] == nullptr)
            return;
        ASSERT_EQ(buffers.FirstBadOutput(outs), "") << call;
    }

    // A proper session after all that: every registered value at its default, online, and the plug-in's sound.
    void Recover()
    {
        using namespace platform::aax;
        SCOPED_TRACE("recovery");
        // First back online, since the steps may have left the instance in offline mode.
        effect_->NotificationReceived(AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0);
        for (const std::string& id : ids_)
        {
            double byDefault = 0;
            // The defaults are asked for again instead of being stored, and both calls must
            // succeed for each registered id even after all the odd ones.
            ASSERT_EQ(effect_->GetParameterDefaultNormalizedValue(id.c_str(), &byDefault), AAX_SUCCESS);
            ASSERT_EQ(effect_->SetParameterNormalizedValue(id.c_str(), byDefault), AAX_SUCCESS) << id;
        }
        const int32_t ins = StemChannelCount(controller_.inputFormat);
        const int32_t outs = std::min(StemChannelCount(controller_.outputFormat), kRealChannels);
        context_->midiIn.packets.clear();
        transport_ = ZAaxTransport{};
        double energy = 0;
        for (int32_t b = 0; b < 40; ++b)
        {
            Buffers buffers = StemBuffers(512);
            for (auto& channel : buffers.in)
            {
                std::fill(channel.begin(), channel.end(), 0.0f);
                // The impulse goes into each input, the side-chain channel included, so it reaches
                // the plug-in whichever way the last step left the side-chain field.
                channel[0] = b == 0 ? 1.0f : 0.0f;
            }
            void* instance =
                const_cast<void**>(context_->Fields(buffers.inPointers.data(), buffers.outPointers.data(), 512));
            ZAAXProcessCallback(&instance, &instance + 1);
            ASSERT_EQ(buffers.FirstBadOutput(outs), "") << "block " << b;
            energy += buffers.Energy();
        }
        // With stems that declare no inputs or no outputs there may rightly be no sound, so only
        // finite samples are demanded then.
        if (ins > 0 && outs > 0)
        {
            EXPECT_GT(energy, 1e-6) << "no sound after the round";
        }
    }

    HostControlWord word_;
    Dice dice_;
    std::unique_ptr<platform::aax::AAX_CEffectParameters> effect_;
    // Declared after the effect and therefore destroyed before it by default; the destructor
    // deletes the effect by hand so that it does not lose its controller and transport first.
    platform::aax::ZAaxController controller_;
    platform::aax::ZAaxTransport transport_;
    std::unique_ptr<platform::aax::ZAaxContext> context_;
    std::vector<std::string> ids_;
    std::vector<uint8_t> state_, controls_;
};
}  // namespace hostile
