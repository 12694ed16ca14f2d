// The modulator's two store passes: the settings (every section of the current mode) and the parameters
// ("Enabled" and the links). Sections of other modes are neither written nor read; a load resets them.

#include "library/multiparams/links/ZValueStore.h"
#include "library/multiparams/modulators/ZLFO.h"
#include "library/multiparams/modulators/ZModulatorHost.h"
#include "library/plugin/ZAudioPlugin.h"

#include <algorithm>
#include <cmath>

namespace
{
// The position of each word is its value in the Mode enum, so table and enum must keep the same
// order. The words themselves go into the stored settings: a renamed word makes settings stored
// under the old one load as item 0, "Normal".
constexpr const char* kLFOModeWords[ZLFO::kModeCount] = {"Normal", "Envelope", "MIDI Envelope", "Random", "Pitch"};
constexpr const char* kLFOReleaseWords[6] = {"Manual", "Automatic", "Automatic fast", "Linear 1", "Linear 2", "Opto"};
constexpr const char* kLFOFollowerWords[4] = {"Linear", "Squared", "Logarithmic", "Direct"};
constexpr const char* kLFOTransientWords[4] = {"Enhanced", "Basic", "Enhanced (attack only)", "Basic (attack only)"};
// Positions are the action numbers held in actionOn and actionOff. The default of actionOff, 4, is
// "Stop single" here, so inserting a word before it would shift that default too.
constexpr const char* kLFOActionWords[7] = {"Start single", "Start", "Start forced", "Start legato",
                                            "Stop single",  "Stop",  "Ignore"};
constexpr const char* kLFOSourceWords[2] = {"MIDI", "Audio"};
constexpr const char* kLFORandomWords[3] = {"Smooth", "Steps", "Change on MIDI note"};
// Saving leaves out a frequency equal to this number and loading puts it back for a missing key.
// Both directions must share the one constant, or an omitted value would come back changed.
constexpr double kLFOStoredFrequencyDefault = 0.1;

// The index of text in names without regard to ASCII case, or -1.
template <int32_t N>
int32_t LFOFindWord(const ZString& text, const char* const (&names)[N])
{
    // The table length N is deduced from the array, so a longer table needs no change here. The
    // first match wins.
    for (int32_t k = 0; k < N; ++k)
        if (text.EqualsNoCase(ZString(names[k])))
            return k;
    // Callers have to handle -1 before using the result as an index; LFOWord turns it into 0.
    return -1;
}

// Word(list, d): always written as the name; empty or unknown text gives 0, a missing key d.
template <int32_t N>
void LFOWord(ZStoreContext& context, const char* key, int32_t& field, const char* const (&names)[N],
             int32_t defaultValue)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        // A field outside the table is written as item 0 instead of reading past the array: with
        // the five mode words, a field of 9 is stored as "Normal".
        const int32_t index = field >= 0 && field < N ? field : 0;
        node.SetAttribute(ZXMLKey(key), ZVariant(ZString(names[index])));
        return;
    }
    // GetCachedAttribute below takes no key and relies on this lookup, so no other attribute of
    // the node may be looked up between the two.
    if (!node.HasAttribute(ZXMLKey(key)))
    {
        field = defaultValue;
        return;
    }
    const ZString text = node.GetCachedAttribute().ToString();
    // Missing and unreadable text differ. For "ActionOff" with default 4, a missing key gives 4,
    // "stop" in any case gives 5, and an empty or unknown word gives 0, not 4.
    const int32_t found = text.Length() > 0 ? LFOFindWord(text, names) : 0;
    field = found < 0 ? 0 : found;
}

// The default d comes from the call and may differ from the parameter's own default, which is what
// the reset functions below use.
void LFOValue(ZStoreContext& context, ZValueParameter& p, const char* key, double d)
{
    ZValueStore::LoadStoreXML(context, p, ZString(key), d);
}

// Here the parameter's own default is handed to the store, so changing that default where the
// parameter is built also changes the one used for this key.
void LFOOwn(ZStoreContext& context, ZValueParameter& p, const char* key)
{
    ZValueStore::LoadStoreXML(context, p, ZString(key), p.GetValue().GetDefault());
}

void LFOFlag(ZStoreContext& context, const char* key, bool& field, bool d)
{
    ZValueStore::LoadStoreFlag(context, ZString(key), field, d);
}

void LFOInt(ZStoreContext& context, const char* key, int32_t& field, int32_t d)
{
    ZValueStore::LoadStoreInteger(context, ZString(key), field, d);
}

// Puts a parameter back without reading the node. The default is clamped first, so a default of 5
// in a range of 0 to 3 would give 3. The effective value is set along with the stored one, so that
// a modulated value from before the load does not linger.
void LFOResetParameter(ZValueParameter& p)
{
    ZBoundDouble& v = p.GetValue();
    const double d = std::clamp(v.GetDefault(), v.GetMinimum(), v.GetMaximum());
    v.Set(d);
    p.StoreEffective(d);
}

// The integer counterpart clamps the default in the same way but sets just the value itself, with
// no effective value to bring along.
void LFOResetInteger(ZIntegerParameter& p)
{
    ZBoundInt& v = p.GetValue();
    v.Set(std::clamp(v.GetDefault(), v.GetMinimum(), v.GetMaximum()));
}
}  // namespace

// Waits for the part's lock while it walks the links, so it must not be called from the audio
// thread. It stops at the first link that has ParameterEnabled set; an empty list gives false.
bool ZLFO::HasStoredLinks()
{
    const ZLockGuard guard = ZLockGuard::Wait(partLock_);
    for (auto& link : links_)
        if (link->ParameterEnabled.load())
            return true;
    return false;
}

// Runs on a load whose mode is not "Envelope", so that follower settings from before the load do
// not survive in a section the node does not describe.
void ZLFO::ResetFollowerValues()
{
    Follower& f = follower;
    // The braced list needs a single element type, hence the casts of the time and percent
    // parameters to their common base. A new follower parameter has to be added here as well as to
    // StoreSettings.
    for (ZValueParameter* p :
         {static_cast<ZValueParameter*>(&f.LFOModulation), static_cast<ZValueParameter*>(&f.Attack),
          static_cast<ZValueParameter*>(&f.Release), static_cast<ZValueParameter*>(&f.Hold),
          static_cast<ZValueParameter*>(&f.RMSLength), static_cast<ZValueParameter*>(&f.Delay), &f.Phase,
          &f.IntervalSize, &f.LevelMin, &f.LevelMax, &f.Threshold, &f.BandPassMin, &f.BandPassMax, &f.BandPassQ})
        LFOResetParameter(*p);
    f.releaseTimeMode = 0;
    f.project = true;
    f.maximize = false;
    f.followerMode = 0;
}

void ZLFO::ResetEnvelopeValues()
{
    Envelope& e = envelope;
    e.actionOn = 0;
    e.actionOff = 4;
    LFOResetParameter(e.LFOModulation);
    e.Trigger.SetNormalized(0.0);
    // Without audio input the thresholds and detector times keep their values, matching
    // StoreSettings, which reads them just when there are input ports.
    if (HasAudioInput())
    {
        // Source 1 is "Audio", the same choice a missing "Threshold" key gives on a load.
        e.triggerSource = 1;
        for (ZValueParameter* p :
             {&e.ThresholdOn, &e.ThresholdOff, static_cast<ZValueParameter*>(&e.DetectorAttack),
              static_cast<ZValueParameter*>(&e.DetectorRelease), static_cast<ZValueParameter*>(&e.DetectorHold),
              static_cast<ZValueParameter*>(&e.RMSLength), &e.BandPassMin, &e.BandPassMax, &e.BandPassQ})
            LFOResetParameter(*p);
        e.releaseTimeMode = 0;
    }
    e.project = true;
    LFOResetParameter(e.Phase);
    LFOResetParameter(e.IntervalSize);
}

void ZLFO::ResetRandomValues()
{
    Randomizer& r = randomizer;
    LFOResetParameter(r.LFOModulation);
    LFOResetParameter(r.Speed);
    LFOResetParameter(r.Smoothness);
    // Mode 0 is "Smooth"; it and the flags here match what StoreSettings loads for missing keys.
    r.randomMode = 0;
    r.syncToLFO = false;
    r.eachTargetDifferent = false;
    r.project = true;
    LFOResetParameter(r.Phase);
    LFOResetParameter(r.IntervalSize);
    r.trueRandom = false;
}

void ZLFO::ResetPitchValues()
{
    Pitch& p = pitch;
    for (ZValueParameter* q :
         {static_cast<ZValueParameter*>(&p.LFOModulation), &p.MinFrequency, &p.MaxFrequency, &p.MinFrequencyRec,
          &p.MaxFrequencyRec, static_cast<ZValueParameter*>(&p.Stabilization), static_cast<ZValueParameter*>(&p.Speed),
          &p.Threshold, static_cast<ZValueParameter*>(&p.Accuracy), static_cast<ZValueParameter*>(&p.AutoTuneSpeed),
          static_cast<ZValueParameter*>(&p.AutoTuneDepth), &p.ShiftCents})
        LFOResetParameter(*q);
    // The two shifts are integer parameters and cannot join the list above, so they go through the
    // integer reset.
    LFOResetInteger(p.ShiftOctaves);
    LFOResetInteger(p.ShiftSemitones);
    // Normalized 0 selects the first item, which is also what a missing "PitchDetectionMode"
    // loads.
    p.DetectionMode.SetNormalized(0.0);
    p.autoTune = false;
}

// One body serves both directions so that keys and defaults cannot drift apart. The order matters:
// the mode is loaded first and may be replaced at the start of the follower's step, and the later
// steps test it to pick their section. On a save the other sections are skipped; on a load they
// are reset.
void ZLFO::StoreSettings(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();
    const int32_t ports = plugin_.GetInputPortCount();

    // 1. "Frequency": compared with 0.1, not the parameter's own default. A stored value is held inside the
    // parameter's range and one that is not a number loads the default, so that no load gives a phase
    // increment the processing cannot use.
    {
        ZBoundDouble& v = Frequency.GetValue();
        if (saving)
        {
            // The tolerance hides rounding noise but not a real edit: 0.1 is left out, while
            // 0.1000001 differs by 1e-7 and is written.
            if (std::fabs(v.Get() - kLFOStoredFrequencyDefault) >= 1e-10)
                node.SetAttribute(ZXMLKey("Frequency"), ZVariant(v.Get()));
        }
        else
        {
            double f = node.HasAttribute(ZXMLKey("Frequency")) ? node.GetCachedAttribute().ToDouble()
                                                               : kLFOStoredFrequencyDefault;
            // This test has to come before the clamp, because std::clamp compares and would let a
            // NaN through unchanged. An infinite value also loads 0.1 instead of ending at the
            // edge of the range.
            if (!std::isfinite(f))
                f = kLFOStoredFrequencyDefault;
            v.Set(std::clamp(f, v.GetMinimum(), v.GetMaximum()));
        }
        // Done after a save as well as a load: effective and previous effective value both become
        // the stored frequency, so the two agree afterwards.
        Frequency.StoreEffective(v.Get());
        Frequency.SetPreviousEffective(v.Get());
    }
    // 2.
    LFOFlag(context, "RestoreWhenDisabled", restoreWhenDisabled, false);
    LFOInt(context, "PhaseSyncGroup", phaseSyncGroup, 0);
    LFOWord(context, "Mode", mode, kLFOModeWords, 0);
    // The upper bound itself is a valid group. Anything outside 0 to kPhaseSyncGroups becomes 0,
    // as if the key were missing.
    if (!saving && (phaseSyncGroup < 0 || phaseSyncGroup > ZModulatorHost::kPhaseSyncGroups))
        phaseSyncGroup = 0;
    // 3.
    if (ports == 2)
    {
        // The switch is a parameter and LFOFlag works on a plain bool, so the state goes through a
        // local copy and is written back on a load. With a port count other than two, the switch
        // is neither stored nor changed.
        bool side = SideChain.GetState();
        LFOFlag(context, "SideChain", side, false);
        if (!saving)
            SideChain.SetNormalized(side ? 1.0 : 0.0);
    }
    // 4. The MIDI (re)trigger settings ("ArpReset" joins them with the arpeggiator); the element only stays
    // when it holds something.
    {
        ZXMLNode& reset = node.SubItem(ZString("MIDIReset"));
        ZStoreContext rc = context.For(reset);
        midiTrigger.StoreTriggerSettings(rc);
        // Without an arpeggiator a load leaves arpReset as it was and a save does not write it.
        if (plugin_.GetArpeggiator() != nullptr)
            LFOFlag(rc, "ArpReset", arpReset, false);
        // Asking for the sub-item can itself add an empty one, on loads too, so it is removed
        // again here. Neither reset nor rc may be used after the deletion.
        if (reset.GetAttributeCount() == 0 && reset.GetChildCount() == 0)
            reset.Delete();
    }
    // 5. The follower.
    if (ports > 0)
    {
        // This element is taken in every mode, not just for the follower: it also holds "Advanced"
        // for the MIDI envelope and "FeedbackChannel".
        ZXMLNode& e = node.SubItem(ZString("Envelope"));
        ZStoreContext ec = context.For(e);
        // When present, this flag overrides the "Mode" word in both directions: "Random" together
        // with a false flag ends as "Normal", with a true one as "Envelope". It must stay ahead of
        // the tests of mode below.
        if (!saving && e.HasAttribute(ZXMLKey("Enabled")))
            mode = e.GetCachedAttribute().ToBool() ? kEnvelope : kNormal;
        Follower& f = follower;
        if (mode == kEnvelope)
        {
            LFOValue(ec, f.LFOModulation, "LFOModulation", 0);
            LFOValue(ec, f.Attack, "Attack", 0.01);
            LFOValue(ec, f.Release, "Release", 0.1);
            LFOWord(ec, "ReleaseTimeMode", f.releaseTimeMode, kLFOReleaseWords, 0);
            LFOValue(ec, f.Hold, "Hold", 0);
            LFOValue(ec, f.RMSLength, "RMSLength", 0.01);
            LFOValue(ec, f.Delay, "Delay", 0);
            LFOFlag(ec, "Project", f.project, true);
            LFOValue(ec, f.Phase, "PhaseShift", 0.75);
            LFOValue(ec, f.IntervalSize, "IntervalSize", 0.5);
            LFOFlag(ec, "Maximize", f.maximize, false);
            LFOWord(ec, "FollowerMode", f.followerMode, kLFOFollowerWords, 0);
            LFOValue(ec, f.LevelMin, "LevelMin", -50);
            LFOValue(ec, f.LevelMax, "LevelMax", 0);
            LFOValue(ec, f.Threshold, "Threshold", 0.025);
            LFOOwn(ec, f.BandPassMin, "BandPassMin");
            LFOOwn(ec, f.BandPassMax, "BandPassMax");
            LFOValue(ec, f.BandPassQ, "BandPassQ", 0.7071067811865476);
        }
        else if (!saving)
            ResetFollowerValues();
        if (mode == kEnvelope || mode == kMIDIEnvelope)
        {
            // These three keys sit on the modulator's own node, whereas "Advanced" sits inside
            // "Envelope". Both modes that use level detection share them, so switching between the
            // two keeps one layout.
            LFOValue(context, PitchModulation, "PitchModulation", 0);
            LFOValue(context, TransientModulation, "TransientModulation", 0);
            LFOWord(context, "TransientMode", transientMode, kLFOTransientWords, 0);
            ZXMLNode& advanced = e.SubItem(ZString("Advanced"));
            // An absent "Advanced" looks the same as an empty one here, since the sub-item has
            // just been requested. Both load the defaults without going through the Store calls.
            if (!saving && advanced.GetAttributeCount() == 0 && advanced.GetChildCount() == 0)
            {
                detectorSettings_.SetDefaults();
                bandPass_.ResetRange();
                bandPass_.ResetEq();
            }
            else
            {
                // Takes the stored times, not the effective ones, so that a save made while the
                // times are being modulated does not write a momentary value.
                if (saving)
                    CopyDetectorTimes(true);
                ZStoreContext ac = context.For(advanced);
                detectorSettings_.Store(ac);
                // The side-chain switches (the band limits are the section's own parameters); a load lays the
                // equaliser's bands out anew.
                bandPass_.Store(ac, false);
                if (!saving)
                    bandPass_.ResetEq();
            }
            if (saving && advanced.GetAttributeCount() == 0 && advanced.GetChildCount() == 0)
                advanced.Delete();
        }
        else if (!saving)
        {
            LFOResetParameter(PitchModulation);
            LFOResetParameter(TransientModulation);
            transientMode = 0;
            // Matters when the plug-in offers no feedback channels; otherwise the step below loads
            // the channel again from its key.
            if (mode == kPitch)
                feedbackChannel = 0;
            detectorSettings_.SetDefaults();
            bandPass_.ResetRange();
        }
        // 5.6. The feedback channel, in every mode, when the plug-in offers them (a negative number: none).
        if (plugin_.OffersFeedbackChannels())
        {
            // Uses the follower's element, which is why this step has to stay inside the block for
            // plug-ins with input ports.
            LFOInt(ec, "FeedbackChannel", feedbackChannel, 0);
            if (!saving && feedbackChannel < 0)
                feedbackChannel = 0;
        }
    }
    // 6. The MIDI envelope.
    if (mode == kMIDIEnvelope)
    {
        ZXMLNode& me = node.SubItem(ZString("MIDIEnvelope"));
        ZStoreContext mc = context.For(me);
        envelope.adsr.Store(mc);
        // Words are written even at their default, so "MIDIEnvelope" is never empty after a save
        // and needs no clean-up, unlike "AudioEnvelope" below.
        LFOWord(mc, "ActionOn", envelope.actionOn, kLFOActionWords, 0);
        LFOWord(mc, "ActionOff", envelope.actionOff, kLFOActionWords, 4);
        LFOInt(mc, "MIDIChannel", envelope.midiChannel, 0);
        LFOInt(mc, "MIDINoteMin", envelope.noteMin, 0);
        LFOInt(mc, "MIDINoteMax", envelope.noteMax, 127);
        // Despite its name this element is also used without audio input: the modulation depth,
        // the "Trigger" button and the projection settings live here for MIDI-triggered envelopes
        // too.
        ZXMLNode& ae = node.SubItem(ZString("AudioEnvelope"));
        ZStoreContext ac = context.For(ae);
        Envelope& e = envelope;
        LFOValue(ac, e.LFOModulation, "LFOModulation", 0);
        ZValueStore::LoadStoreXML(ac, e.Trigger, ZString("Trigger"), false);
        if (ports > 0)
        {
            // The key "Threshold" holds the word for the trigger source, not a level; the levels
            // are "ThresholdOn" and "ThresholdOff".
            LFOWord(ac, "Threshold", e.triggerSource, kLFOSourceWords, 1);
            LFOOwn(ac, e.ThresholdOn, "ThresholdOn");
            LFOOwn(ac, e.ThresholdOff, "ThresholdOff");
            LFOOwn(ac, e.DetectorAttack, "Attack");
            LFOOwn(ac, e.DetectorRelease, "Release");
            LFOWord(ac, "ReleaseTimeMode", e.releaseTimeMode, kLFOReleaseWords, 0);
            LFOOwn(ac, e.DetectorHold, "Hold");
            LFOOwn(ac, e.RMSLength, "RMSLength");
            LFOOwn(ac, e.BandPassMin, "BandPassMin");
            LFOOwn(ac, e.BandPassMax, "BandPassMax");
            LFOValue(ac, e.BandPassQ, "BandPassQ", 0.7071067811865476);
        }
        LFOFlag(ac, "Project", e.project, true);
        LFOValue(ac, e.Phase, "PhaseShift", 0.75);
        LFOValue(ac, e.IntervalSize, "IntervalSize", 0.5);
        if (saving && ae.GetAttributeCount() == 0 && ae.GetChildCount() == 0)
            ae.Delete();
    }
    else if (!saving)
        ResetEnvelopeValues();
    // 7. The randomizer.
    if (mode == kRandom)
    {
        ZXMLNode& re = node.SubItem(ZString("Random"));
        ZStoreContext rc = context.For(re);
        Randomizer& r = randomizer;
        LFOValue(rc, r.LFOModulation, "LFOModulation", 0);
        LFOValue(rc, r.Speed, "Speed", 0);
        LFOValue(rc, r.Smoothness, "Smoothness", 1);
        // This "Mode" belongs to the "Random" element and does not clash with the modulator's own
        // "Mode" key one level up.
        LFOWord(rc, "Mode", r.randomMode, kLFORandomWords, 0);
        LFOFlag(rc, "SyncToLFO", r.syncToLFO, false);
        LFOFlag(rc, "EachTargetDifferent", r.eachTargetDifferent, false);
        LFOFlag(rc, "Project", r.project, true);
        LFOValue(rc, r.Phase, "PhaseShift", 0.75);
        LFOValue(rc, r.IntervalSize, "IntervalSize", 0.5);
        LFOFlag(rc, "TrueRandom", r.trueRandom, false);
    }
    else if (!saving)
        ResetRandomValues();
    // 8. The pitch follower.
    if (ports > 0)
    {
        // With no input ports the pitch values are neither loaded nor reset, although the mode may
        // still be "Pitch".
        if (mode == kPitch)
        {
            ZXMLNode& pe = node.SubItem(ZString("Pitch"));
            ZStoreContext pc = context.For(pe);
            Pitch& p = pitch;
            LFOValue(pc, p.LFOModulation, "LFOModulation", 0);
            ZValueStore::LoadStoreXML(pc, p.ShiftOctaves, ZString("ShiftOctaves"), 0);
            ZValueStore::LoadStoreXML(pc, p.ShiftSemitones, ZString("ShiftSemitones"), 0);
            LFOValue(pc, p.ShiftCents, "ShiftCents", 0);
            LFOValue(pc, p.MinFrequency, "MinFrequency", 1.3010299956639813);
            LFOValue(pc, p.MaxFrequency, "MaxFrequency", 4.301029995663981);
            LFOValue(pc, p.MinFrequencyRec, "MinFrequencyRec", 1.6989700043360187);
            LFOValue(pc, p.MaxFrequencyRec, "MaxFrequencyRec", 4.301029995663981);
            // Stored by item text; a text that names no item gives item 0.
            {
                const ZXMLKey key("PitchDetectionMode");
                if (saving)
                {
                    // Item 0 is left out because a missing key loads item 0. Storing text instead
                    // of the index keeps settings valid when items are reordered, but not when
                    // they are renamed.
                    if (p.DetectionMode.GetIndex() != 0)
                        pe.SetAttribute(key,
                                        ZVariant(p.DetectionMode.GetValue().GetItemText(p.DetectionMode.GetIndex())));
                }
                else
                {
                    // Stays 0 when the key is missing or no item matches, so the list gets a valid
                    // selection in either case.
                    int32_t item = 0;
                    if (pe.HasAttribute(key))
                    {
                        const ZString text = pe.GetCachedAttribute().ToString();
                        for (int32_t k = 0; k < p.DetectionMode.GetValue().GetCount(); ++k)
                            if (text == p.DetectionMode.GetValue().GetItemText(k))
                            {
                                item = k;
                                break;
                            }
                    }
                    p.DetectionMode.GetValue().Set(item);
                }
            }
            LFOValue(pc, p.Stabilization, "Stabilization", 0);
            LFOValue(pc, p.Speed, "Speed", 1);
            LFOValue(pc, p.Threshold, "Threshold", 0);
            LFOValue(pc, p.Accuracy, "Accuracy", 0.8);
            // The value is the exponent, so the default of 12 means a frame of 2^12 = 4096.
            ZValueStore::LoadStoreXML(pc, p.FFTSize, ZString("FFTSize"), 12);
            LFOFlag(pc, "AutoTuneEnable", p.autoTune, false);
            LFOValue(pc, p.AutoTuneSpeed, "AutoTuneSpeed", 0.5);
            LFOValue(pc, p.AutoTuneDepth, "AutoTuneDepth", 0.5);
        }
        else if (!saving)
            ResetPitchValues();
    }
    // 9, 10.
    {
        // The signal and the tempo sync are stored whatever the mode is, so a load in another mode
        // still brings back the LFO's shape.
        ZXMLNode& signal = node.SubItem(ZString("Signal"));
        ZStoreContext sc = context.For(signal);
        Signal.Store(sc);
        // Has to follow Signal.Store, because the section's parameters are bound to Signal and
        // must pick up what was just loaded.
        if (!saving)
            ShapeSection.RefreshParameters();
        ZXMLNode& sync = node.SubItem(ZString("Sync"));
        Sync.Store(context.For(sync));
    }
    // 11.
    if (!saving)
    {
        // No block runs during a load: the follower's delay ring grows for the loaded "Delay", its side-chain
        // sections are designed for the loaded switches.
        ReserveFollowerDelay();
        // Needs the side-chain switches from the follower's step, so it cannot move above it. It
        // is also kept off the audio thread, as designing the sections includes sizing memory.
        PrepareFollowerFilter();
        followerTimesChanged.store(true);
        Suspended.store(false);
        plugin_.SetEventFlagBits(ZAudioPluginBase::kEventFlushPending, true);
    }
    // 12, 13.
    LFOFlag(context, "ParameterRangesEnabled", ParameterRangesEnabled, true);
    // A missing flag loads as true, which this corrects: a node with neither the flag nor a
    // "Parameter" child ends with ranges disabled. A stored true without such a child is turned
    // off as well.
    if (!saving && ParameterRangesEnabled && node.FindSubItem(ZString("Parameter")) == nullptr)
        ParameterRangesEnabled = false;
    if (!saving)
        followerTimesChanged.store(true);
}

void ZLFO::StoreParameters(ZStoreContext& context)
{
    bool on = Enabled.GetState();
    LFOFlag(context, "Enabled", on, false);
    if (context.IsLoading())
    {
        // Loaded, not switched: the restore of target values stays out of it.
        lastEnabled = on;
        // lastEnabled already equals the new state when the switch is set, so a comparison of the
        // two finds no change to act on.
        Enabled.SetNormalized(on ? 1.0 : 0.0);
    }
    // The links follow in both directions, once the switch has its final state.
    LoadStoreLinks(context);
}
