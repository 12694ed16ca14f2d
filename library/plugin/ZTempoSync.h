#pragma once
// ZTempoSync: a modulator's tempo synchronisation. A note length (Length x Type, divided by Count and Modify
// when offered) gives a rate in cycles per whole note; for the block's tempo and sample rate it becomes a phase
// increment per sample, and while the host plays the phase follows the song position.

#include "library/io/xml/ZStoreContext.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/ZTempoSyncBase.h"
#include "library/plugin/host/ZPluginTransport.h"

#include <cstdint>

class ZTempoSync : public ZTempoSyncBase
{
public:
    // Option bits.
    static constexpr uint8_t kOfferPhase = 0x01;
    static constexpr uint8_t kOfferCount = 0x02;
    static constexpr uint8_t kOfferCountAlternative = 0x04;  // Count offered with the other tag (bit 1 clear)
    static constexpr uint8_t kOfferModify = 0x08;
    static constexpr uint8_t kAlternativeLabels = 0x10;  // Length labels one octave lower ("64" .. "1 / 256")
    static constexpr int32_t kLengthCount = 15;
    static constexpr int32_t kStoredLengthOffset = 7;  // stored Length = index - 7

    // The modulator's synchronisation offers Phase and Count.
    explicit ZTempoSync(uint8_t options = kOfferPhase | kOfferCount | kOfferCountAlternative);

    // The header ("Synchronization" [+ " " + panel name]) and Length, Type, Phase, Modify, Count as offered,
    // added to owner (may be null). Set-up thread.
    void DefineParameters(ZAudioPluginRoot* owner);
    // rate = the Length's rate x the Type's factor / Count / Modify (each as offered). Any thread; no allocation.
    void Recalculate();
    // The Phase control's effective value (automated and modulated) when Phase is offered, else 0. Any thread.
    double GetPhaseOffset() const;
    // With synchronisation on and a tempo of 0 or more: increment = rate x tempo / (sampleRate x 240); while the
    // host plays at a known position, phase = position / 4 x rate + the phase offset (not wrapped). Otherwise
    // phase and increment stay as the caller set them. Audio thread; no allocation.
    void Apply(const ZPluginTransport& transport, double& phase, double& increment, double sampleRate) const;
    // "Enabled", "Length" (index - 7), "Type", "Phase", "Count", "Modify" on the owner's child element; a load
    // holds every value inside its range and recalculates.
    void Store(const ZStoreContext& context);

    // ZTempoSyncBase: the rate, and the phase offset.
    void UpdateLength() override { Recalculate(); }
    double GetSyncValue() const override { return GetPhaseOffset(); }

    double GetRate() const { return rate_; }
    uint8_t GetOptions() const { return options_; }
    bool IsEnabled() const { return GetPanel().GetState(); }
    // 2 when no or two of Phase, Count and Modify are offered, else 3.
    int32_t GetColumnCount() const { return columnCount_; }

    ZListParameter length;
    ZListParameter type;
    ZValueParameter phase;
    ZIntegerParameter count;
    ZPercentParameter modify;

private:
    bool Offers(uint8_t bits) const { return (options_ & bits) != 0; }

    double rate_ = 1.0;
    uint8_t options_;
    int32_t columnCount_ = 2;
};
