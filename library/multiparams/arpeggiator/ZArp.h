#pragma once
// ZArp: the arpeggiator of a plug-in. It collects the held notes and plays them as a rhythmic stream of its own
// notes, laid on a step grid over musical time (the host's tempo or its own). What a step plays comes from a
// step sequencer of up to 32 columns in five byte matrices (note sources, octaves, velocity, length,
// probability), kept in up to 64 banks that the Bank parameter selects. Generated notes reach the owner's
// receivers, its note handling and its MIDI output like notes from the host.
//
// Threads. Construction, parameter registration and Store run on the control thread (Store inside the owner's
// locked store). ProcessNote and Process run on the audio thread: nothing there allocates (the 64 banks and the
// queue of pending note-offs are sized at construction) and the owner's MIDI lock is only tried. Reset runs
// under the owner's locks (its set-up).

#include "library/multiparams/arpeggiator/ZBpmParameter.h"
#include "library/multiparams/multiparameter/ZCountParameter.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/midi/ZMIDIProcessor.h"
#include "library/plugin/midi/ZNoteGenerator.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZAudioPlugin;

// One bank of step matrices: each row holds one byte per step column (0 clear, anything else set).
struct ZArpBank
{
    static constexpr int32_t kColumns = 32;
    static constexpr int32_t kNoteRows = 25;
    static constexpr int32_t kOctaveRows = 5;
    static constexpr int32_t kLevelRows = 4;
    static constexpr int32_t kDefaultNoteRow = 18;  // up
    static constexpr int32_t kDefaultOctaveRow = 2;  // octave 0

    uint8_t Matrix[kNoteRows * kColumns];
    uint8_t OctaveMatrix[kOctaveRows * kColumns];
    uint8_t VelocityMatrix[kLevelRows * kColumns];
    uint8_t LengthMatrix[kLevelRows * kColumns];
    uint8_t ProbabilityMatrix[kLevelRows * kColumns];

    ZArpBank() { SetDefaults(); }
    void SetDefaults();
    static void SetDefaultMatrix(uint8_t* matrix, int32_t rows, int32_t defaultRow);
    static bool IsDefaultMatrix(const uint8_t* matrix, int32_t rows, int32_t defaultRow);
    bool IsDefaultNoteMatrix() const { return IsDefaultMatrix(Matrix, kNoteRows, kDefaultNoteRow); }
    bool IsDefaultOctaveMatrix() const { return IsDefaultMatrix(OctaveMatrix, kOctaveRows, kDefaultOctaveRow); }
    static bool IsDefaultLevelMatrix(const uint8_t* matrix) { return IsDefaultMatrix(matrix, kLevelRows, 0); }
    bool IsSet(const uint8_t* matrix, int32_t row, int32_t column) const
    {
        return matrix[row * kColumns + column] != 0;
    }
    // Moves the five matrices to or from the context's element (child elements named after the matrices).
    void Store(ZStoreContext& context);
};

// Where the arpeggiator tells that a sequence starts again at step 0 (the owner's modulators with their
// arpeggiator reset set restart their phase there). Audio thread, no allocation.
class ZArpSequenceListener
{
public:
    virtual ~ZArpSequenceListener() = default;
    virtual void OnArpSequenceStart() = 0;
};

class ZArp : public ZPresetable, public ZNoteGenerator
{
public:
    static constexpr int32_t kBankCount = 64;
    static constexpr int32_t kRateCount = 10;
    static constexpr int32_t kStoredRateDefault = 4;  // a state without "Rate" loads "1/16x"
    static constexpr int32_t kMaxStepsPerCall = 1000;
    // Note-offs that fall into later blocks; when full, a note-on whose note-off would not fit is not played.
    static constexpr int32_t kPendingCapacity = 2048;
    static constexpr uint64_t kGeneratorSeed = 235342;
    static const char* const kRateNames[kRateCount];

    explicit ZArp(ZAudioPlugin& owner);
    ~ZArp() override;
    ZArp(const ZArp&) = delete;
    ZArp& operator=(const ZArp&) = delete;

    // ---- Parameters (in definition order) ----
    ZSwitchParameter Enabled{false};
    ZIntegerParameter Steps;
    ZListParameter Rate;
    ZIntegerParameter Octaves;
    ZPercentParameter NoteLength;
    ZPercentParameter Shuffle;
    ZIntegerParameter SequenceLength;
    ZIntegerParameter Bank;
    ZCountParameter Channel{0, 16, 0, ZString("Off")};
    ZBpmParameter Tempo;
    ZSwitchParameter Hold{false};

    // Stored flags without a parameter.
    bool Monophonic = false;  // stored only
    bool IgnoreVelocity = true;
    bool NoteLength8 = false;
    bool AutoReset = true;

    // ---- Life cycle ----
    void DefineParameters();
    // Runtime state back to its start: pending note-offs are sent (offset 0) before they are dropped, held notes
    // forgotten, the generator seeded again. Banks, parameters and flags stay. Under the owner's locks.
    void Reset();
    // Registers the eleven parameters under "Arpeggiator" (Channel before Bank), version floor kept larger.
    void AddParameters(ZAudioPluginBase& plugin, int32_t floor);

    // ---- Notes and processing (audio thread) ----
    // A note of the arpeggiator's own MIDI processor (after its per-channel and pedal bookkeeping).
    void ProcessNote(const ZMIDINoteMessage& message);
    void Process(int32_t n);

    // ---- Store (inside the owner's locked store) ----
    void Store(ZStoreContext& context, bool includeEnabled);
    void Store(ZStoreContext& context) override { Store(context, true); }

    // ---- ZNoteGenerator ----
    bool CapturesNotes() const override { return Enabled.GetState(); }
    bool PassesNotesOn() const override { return Channel.GetCurrentValue() > 0; }
    ZMIDIProcessorBase& GetNoteInput() override { return input_; }
    void ProcessNotes(int32_t n) override { Process(n); }
    void ResetNotes() override { Reset(); }
    void StoreNotes(ZStoreContext& context) override { Store(context, true); }
    void AddNoteParameters(ZAudioPluginBase& plugin, int32_t floor) override { AddParameters(plugin, floor); }

    // ---- Banks ----
    // Index 1 .. 64; null while the bank does not exist.
    ZArpBank* GetBank(int32_t index);
    // Creates the bank with default matrices when it does not exist. No allocation (storage is kept from
    // construction).
    ZArpBank& EnsureBank(int32_t index);
    bool HasBank(int32_t index) const { return index >= 1 && index <= kBankCount && present_[index - 1]; }
    void DeleteBank(int32_t index);

    // ---- Seams ----
    // The modulators' phase reset at step 0; null: none. Not owned; set before processing starts.
    void SetSequenceListener(ZArpSequenceListener* listener) { sequenceListener_ = listener; }
    // Counts the blocks in which a step ran (the editor's step display reads it; any thread).
    uint32_t GetStepBlockCount() const { return stepBlocks_.load(std::memory_order_relaxed); }

    // ---- Runtime state (tests read it) ----
    double GetPosition() const { return position_; }
    double GetNextStepTime() const { return nextStepTime_; }
    int32_t GetStepIndex() const { return stepIndex_; }
    int32_t GetPendingCount() const { return pendingCount_; }
    int32_t GetHeldCount(int32_t note) const { return note >= 0 && note < 128 ? heldCount_[note] : 0; }
    uint64_t GetGeneratorState() const { return generatorState_; }
    const ZString& GetObjectName() const { return objectName_; }
    // Steps per quarter note of a Rate index: 2^(index div 2), times 1.5 for odd indices.
    static double StepsPerQuarter(int32_t rateIndex);
    // The shuffle offset in steps of a Shuffle value 0 .. 2.
    static double ShuffleOffset(double shuffle);

private:
    // The arpeggiator's own MIDI processor (no lock): its note bookkeeping hands notes to ProcessNote.
    class NoteInput : public ZMIDIProcessorBase
    {
    public:
        explicit NoteInput(ZArp& arp) : arp_(arp) {}
        void ProcessNote(ZMIDINoteMessage& message) override { arp_.ProcessNote(message); }

    private:
        ZArp& arp_;
    };

    uint32_t NextDraw();
    // Sends one note to the owner's receivers, its note handling and its MIDI output. Owner's lock held.
    void Emit(const ZMIDINoteMessage& event);
    // Sends every pending note-off at offset 0 and empties the queue. Owner's lock held.
    void FlushPending();
    void ProcessLocked(int32_t n, bool locked);
    void SortPending();

    ZAudioPlugin& owner_;
    NoteInput input_{*this};
    ZString objectName_;
    bool lastEnabled_ = false;
    double position_ = -10;
    double nextStepTime_ = -10;
    int32_t stepIndex_ = 0;
    int32_t counters_[6] = {};
    bool notesChanged_ = false;
    std::unique_ptr<ZMIDINoteMessage[]> pending_;
    int32_t pendingCount_ = 0;
    std::unique_ptr<ZArpBank[]> banks_;
    bool present_[kBankCount] = {};
    int32_t heldCount_[128] = {};
    double heldVelocity_[128];
    uint64_t generatorState_ = kGeneratorSeed;
    ZArpSequenceListener* sequenceListener_ = nullptr;
    std::atomic<uint32_t> stepBlocks_{0};
};
