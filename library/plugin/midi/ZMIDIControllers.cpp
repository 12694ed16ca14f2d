/*
 * Turns incoming MIDI controllers, aftertouch, pitch-bend and notes into changes of plug-in
 * parameters, and stores the assignments as XML. The handlers of the set pick the entries whose
 * source and channel fit, compute a normalized value from 0 to 1 and write it to the target with
 * undo suppressed, then raise automationPending_. A target is held twice: by name, which is what
 * gets saved, and by index, which the handlers use; Relink derives the index from the name and has
 * to follow a change of the name or of the plug-in's parameter list. Notes and controllers share
 * state: the channel of the last note-on can filter controller messages, and a pitch-bend
 * evaluates the last key again.
 */
#include "library/plugin/midi/ZMIDIControllers.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The 151 source names, built once.
struct SourceTable
{
    // names points into texts, so the table must stay where it was built: a copy would still point
    // at the strings of the first one.
    std::string texts[ZMIDIController::kSourceCount];
    const char* names[ZMIDIController::kSourceCount];

    // Sources 0 to 127 are MIDI controller numbers, 128 to 134 the special sources that the
    // handlers test by number, and 135 onwards the "Main" entries, counted from 1. The order of
    // kSpecial therefore has to agree with the numbers in OnAftertouch, OnPitchBend and OnNote.
    SourceTable()
    {
        static const char* const kGlobal[14] = {
            "Bank select", "Modulation wheel", "Breath controller", "", "Foot controller", "Glide time",
            "Data entry",  "Volume",           "Balance",           "", "Panorama",        "Expression",
            "Effect 1",    "Effect 2"};
        static const char* const kPedals[6] = {"Sustain", "Portamento", "Sostenuto", "Soft pedal", "Legato", "Hold 2"};
        static const char* const kSynth[5] = {"Sound variation", "Resonance", "Release time", "Attack time", "Cut-off"};
        static const char* const kEffects[5] = {"Reverb", "Tremolo", "Chorus", "Detune", "Phaser"};
        static const char* const kActions[8] = {
            "All sound off", "All controllers off", "Local control", "All notes off", "off", "on", "Mono on",
            "Poly on"};
        static const char* const kSpecial[7] = {"Aftertouch",  "Pitch-bend", "Velocity (on & off)", "Velocity (on)",
                                                "Note on/off", "Note index", "Note index (on)"};
        auto number = [](int32_t n)
        {
            // Numbers up to 150 need three digits and the terminator; snprintf would cut a longer
            // text instead of writing past the buffer.
            char b[8];
            std::snprintf(b, sizeof(b), "%03d", n);
            return std::string(b);
        };
        // An empty label adds no trailing blank: source 3 becomes "Global 003", source 7 "Global
        // 007 Volume".
        auto join = [](const std::string& a, const std::string& b) { return b.empty() ? a : a + " " + b; };
        // The bounds must stay ascending, as each branch relies on the earlier ones having failed
        // when it subtracts its offset. Source 18 fails i < 16, passes i < 22 and becomes "User
        // 018 Knob 3".
        for (int32_t i = 0; i < ZMIDIController::kSourceCount; ++i)
        {
            std::string& t = texts[i];
            if (i < 14)
                t = join("Global " + number(i), kGlobal[i]);
            else if (i < 16)
                t = "User " + number(i);
            else if (i < 22)
                t = "User " + number(i) + " Knob " + std::to_string(i - 15);
            else if (i < 32)
                t = "User " + number(i) + " Ctrl " + std::to_string(i - 21);
            else if (i < 64)
                t = "X " + number(i);
            else if (i < 70)
                t = "Pedals " + number(i) + " " + kPedals[i - 64];
            else if (i < 75)
                t = "Synth " + number(i) + " " + kSynth[i - 70];
            else if (i < 80)
                t = "Synth " + number(i) + " Control " + std::to_string(i - 74);
            else if (i < 91)
                t = "Synth " + number(i) + " Tone " + std::to_string(i - 79);
            else if (i < 96)
                t = "Effects " + number(i) + " " + kEffects[i - 91];
            else if (i < 120)
                t = "Utility " + number(i);
            else if (i < 128)
                t = "Action " + number(i) + " " + kActions[i - 120];
            else if (i < 135)
                t = std::string("Special ") + kSpecial[i - 128];
            else
                t = "Main " + std::to_string(i - 134);
            // Taken once the text is final, because a later assignment to the string could move
            // its characters.
            names[i] = t.c_str();
        }
    }
};

// The first caller builds the table, allocating its strings; the language makes that safe when
// several threads arrive together. The pointers handed out stay valid until the process shuts
// down.
const SourceTable& Sources()
{
    static const SourceTable table;
    return table;
}

// Builds the parameter names, "3 Value" for number 3. The number is the index in the set plus one,
// whereas the stored element names count from 0.
ZString Numbered(int32_t number, const char* word)
{
    return ZString::FromInteger(number) + ZString(" ") + ZString(word);
}

// The state passes through a local so that one call serves both directions; a load alone writes it
// back to the parameter.
void StoreSwitchValue(ZStoreContext& context, const ZXMLKey& key, ZSwitchParameter& parameter)
{
    bool state = parameter.GetState();
    zstore::Bool(context, key, state, parameter.GetDefaultState());
    if (context.IsLoading())
        parameter.SetNormalized(state ? 1.0 : 0.0);
}

void StoreValue(ZStoreContext& context, const ZXMLKey& key, ZValueParameter& parameter)
{
    double value = parameter.GetCurrentValue();
    zstore::Double(context, key, value, parameter.GetValue().GetDefault());
    if (context.IsLoading())
    {
        // A stored NaN or infinity is replaced by the default. Bounding comes next and
        // CommitEffective last, so that what is committed is the bounded value.
        parameter.GetValue().Set(std::isfinite(value) ? value : parameter.GetValue().GetDefault());
        parameter.GetValue().Clamp();
        parameter.CommitEffective();
    }
}

void ResetValue(ZValueParameter& parameter)
{
    parameter.GetValue().Set(parameter.GetValue().GetDefault());
    parameter.CommitEffective();
}

// One child element per controller, named prefix + index: saved only for controllers with a target; on loading a
// controller without its element resets.
template <class Controllers>
void StoreNumbered(const ZStoreContext& context, ZXMLNode& list, const char* prefix, Controllers& controllers)
{
    // The index is part of the element name, so gaps survive: with targets on 0 and 2, elements 0
    // and 2 are written, and a load puts them back in the same places and resets 1.
    for (int32_t i = 0; i < controllers.GetCount(); ++i)
    {
        auto& controller = *controllers[i];
        const ZString name = ZString(prefix) + ZString::FromInteger(i);
        if (context.IsSaving())
        {
            // A controller without a target loses its other settings on saving, including the
            // enabled switch, since a load resets it anyway.
            if (controller.targetName.Length() == 0)
                continue;
            ZXMLNode& child = list.AppendChild(name);
            ZStoreContext childContext = context.For(child);
            controller.Store(childContext);
        }
        else if (ZXMLNode* child = list.FindSubItem(name))
        {
            ZStoreContext childContext = context.For(*child);
            controller.Store(childContext);
        }
        else
            controller.Reset();
    }
}

// The name of the parameter a controller drives; on loading, false when there is none (the controller resets).
bool StoreTargetName(ZStoreContext& context, ZString& targetName)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (targetName.Length() > 0)
            node.SetAttribute("ParameterName", ZVariant(targetName));
        return true;
    }
    // An absent attribute and an empty name mean the same: no target. The caller then resets the
    // controller instead of reading the remaining settings.
    const ZVariant* attribute = node.FindAttribute("ParameterName");
    targetName = attribute != nullptr ? attribute->ToString() : ZString();
    return targetName.Length() > 0;
}

// Undo is not recorded for MIDI-driven changes: the audio thread must not allocate.
struct UndoSuppressed
{
    // A counter instead of a flag, so that overlapping scopes do not end each other's suppression.
    // It belongs to the plug-in, which must outlive this object; the destructor lowers it on early
    // returns too.
    explicit UndoSuppressed(ZAudioPluginBase& plugin) : counter(plugin.GetUndoSuppression())
    {
        counter.fetch_add(1, std::memory_order_acq_rel);
    }
    ~UndoSuppressed() { counter.fetch_sub(1, std::memory_order_acq_rel); }
    std::atomic<int32_t>& counter;
};
}  // namespace

// ---- Target values ----

ZTargetValueParameter::ZTargetValueParameter(double defaultValue, TargetFunction target)
    : ZValueParameter(0, 1, defaultValue), target_(std::move(target))
{
}

// The value of a controller is registered as a plug-in parameter and can be picked as its own
// target. Returning null in that case stops the text functions below from calling themselves
// without end.
ZParameter* ZTargetValueParameter::GetTargetParameter() const
{
    ZParameter* t = target_ ? target_() : nullptr;
    return t == this ? nullptr : t;
}

// Shows the normalized value in the units of the target, as the text the target would have at that
// position. Without a target the plain number of the base class is shown.
ZString ZTargetValueParameter::GetValueText() const
{
    if (ZParameter* t = GetTargetParameter())
        return t->NormalizedToText(GetNormalized());
    return ZValueParameter::GetValueText();
}

ZString ZTargetValueParameter::NormalizedToText(double x) const
{
    if (ZParameter* t = GetTargetParameter())
        return t->NormalizedToText(x);
    return ZValueParameter::NormalizedToText(x);
}

// The inverse of NormalizedToText; both must ask the same target, or a typed text would not come
// back as the text displayed.
double ZTargetValueParameter::TextToNormalized(const ZString& text) const
{
    if (ZParameter* t = GetTargetParameter())
        return t->TextToNormalized(text);
    return ZValueParameter::TextToNormalized(text);
}

// ---- Controllers ----

const char* const* ZMIDIController::SourceNames() { return Sources().names; }

// Covers an index of -1 as well as one left over from a longer parameter list; both give null.
ZParameter* ZMIDITargetLink::GetTarget() const
{
    return targetIndex >= 0 && targetIndex < plugin.GetParameterCount() ? plugin.GetParameter(targetIndex) : nullptr;
}

// Searches by name, so it belongs to set-up and loading; the event handlers work from the
// resulting index.
void ZMIDITargetLink::Relink() { targetIndex = targetName.Length() > 0 ? plugin.FindParameter(targetName) : -1; }

// The lambdas capture this and look the target up at each call, so a new target shows in the texts
// at once. For the same reason the object must not be moved or copied. The initial source, 1, is
// the modulation wheel.
ZMIDIController::ZMIDIController(ZAudioPluginBase& owner, int32_t number)
    : ZMIDITargetLink(owner), value(0.0, [this] { return GetTarget(); }), maxValue(1.0, [this] { return GetTarget(); }),
      source(SourceNames(), kSourceCount, 1)
{
    enabled.InitSwitch(nullptr, Numbered(number, "Enabled"), Numbered(number, "Enabled"), ZString(), false, 0, false);
    invert.InitSwitch(nullptr, Numbered(number, "Invert"), Numbered(number, "Invert"), ZString(), false, 0, false);
    value.InitReal(nullptr, Numbered(number, "Value"), Numbered(number, "Value"), ZString());
    maxValue.InitReal(nullptr, Numbered(number, "MaxValue"), Numbered(number, "MaxValue"), ZString());
    range.InitReal(nullptr, Numbered(number, "Range"), Numbered(number, "Range"), ZString());
    // The default is set along with the value because Reset returns range to its default, which
    // has to be the full range of 1.
    range.GetValue().SetDefault(1.0);
    range.GetValue().Set(1.0);
    source.InitChoice(nullptr, Numbered(number, "Controller"), Numbered(number, "Controller"), ZString(), 1);
}

// Keep these values equal to the defaults that Store passes on, such as source 1, rangeMode 4 and
// interpolated on. Channel 0 stands for any channel.
void ZMIDIController::Reset()
{
    targetIndex = -1;
    targetName = ZString();
    enabled.SetNormalized(0);
    invert.SetNormalized(0);
    ResetValue(value);
    ResetValue(maxValue);
    ResetValue(range);
    source.GetValue().Set(1);
    channel = 0;
    rangeMode = 4;
    interpolated = true;
    trigger = false;
    toggle = false;
}

void ZMIDIController::Store(ZStoreContext& context)
{
    StoreSwitchValue(context, "Enabled", enabled);
    if (!StoreTargetName(context, targetName))
    {
        // Also undoes the enabled switch read just above, so a controller without a target cannot
        // come out of a load enabled.
        Reset();
        return;
    }
    // The index from before the load belongs to the former name and must be renewed before any
    // event uses it.
    if (context.IsLoading())
        Relink();
    StoreValue(context, "Value", value);
    StoreValue(context, "MaxValue", maxValue);
    StoreValue(context, "Range", range);
    StoreSwitchValue(context, "Invert", invert);
    zstore::Int(context, "Channel", channel, 0);
    // 0 accepts any channel, 1 to 16 one channel. The bound holds on saving as well as on loading.
    channel = std::clamp(channel, 0, 16);
    int32_t index = source.GetIndex();
    zstore::Int(context, "Controller", index, 1);
    if (context.IsLoading())
    {
        // A stored number outside the source table would later be used as an index, so it is
        // brought to the first or last source.
        source.GetValue().Set(std::clamp(index, 0, kSourceCount - 1));
        source.GetValue().Clamp();
    }
    // Read without a bound: a number that ApplyControllerValue does not know makes the target stay
    // at value.
    zstore::Int(context, "FullRange", rangeMode, 4);
    zstore::Bool(context, "Interpolated", interpolated, true);
    zstore::Bool(context, "Trigger", trigger, false);
    zstore::Bool(context, "Toggle", toggle, false);
}

// ---- Note controllers ----

const char* const ZMIDINoteController::kModeNames[kModeCount] = {
    "Key",    "Key (in octave)",      "Linear",   "Logarithmic",   "On/Off",        "On/Off (all octaves)",
    "Switch", "Switch (all octaves)", "Velocity", "Velocity (on)", "Velocity (off)"};

// As in ZMIDIController, value and maxValue find their target through this, so the object has to
// stay in place. The shift spans four octaves either way, in semitones, and Store applies the same
// limits.
ZMIDINoteController::ZMIDINoteController(ZAudioPluginBase& owner, int32_t number)
    : ZMIDITargetLink(owner), value(0.0, [this] { return GetTarget(); }), maxValue(1.0, [this] { return GetTarget(); }),
      shift(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(0), -48, 48))
{
    enabled.InitSwitch(nullptr, Numbered(number, "Enabled"), Numbered(number, "Enabled"), ZString(), false, 0, false);
    value.InitReal(nullptr, Numbered(number, "Value"), Numbered(number, "Value"), ZString());
    maxValue.InitReal(nullptr, Numbered(number, "MaxValue"), Numbered(number, "MaxValue"), ZString());
    shift.SetNames(nullptr, Numbered(number, "Shift"), Numbered(number, "Shift"), ZString());
}

// Mode 3 is "Logarithmic", and the bounds 0 and 127 mean the whole keyboard, which Evaluate scales
// by fixed frequencies instead of by the bounds.
void ZMIDINoteController::Reset()
{
    targetIndex = -1;
    targetName = ZString();
    enabled.SetNormalized(0);
    ResetValue(value);
    ResetValue(maxValue);
    shift.GetValue().Set(0);
    mode = 3;
    channel = 0;
    key = 48;
    lowestKey = 0;
    highestKey = 127;
    followOutside = false;
}

void ZMIDINoteController::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    StoreSwitchValue(context, "Enabled", enabled);
    if (!StoreTargetName(context, targetName))
    {
        Reset();
        return;
    }
    if (context.IsLoading())
        Relink();
    StoreValue(context, "Value", value);
    StoreValue(context, "MaxValue", maxValue);
    int32_t shiftValue = shift.GetCurrentValue();
    zstore::Int(context, "Shift", shiftValue, 0);
    if (context.IsLoading())
        shift.GetValue().Set(std::clamp(shiftValue, -48, 48));
    if (context.IsSaving())
    {
        // The mode is saved as its name, so renaming an entry of kModeNames changes the format,
        // while reordering the entries breaks the mode numbers used in Evaluate and OnNote. Mode 3
        // is left out, as a load assumes it.
        if (mode != 3)
            node.SetAttribute("Mode", ZVariant(ZString(kModeNames[std::clamp(mode, 0, kModeCount - 1)])));
    }
    else
    {
        // No attribute gives mode 3, but a text that matches no name gives mode 0, "Key". The
        // comparison ignores case.
        mode = 3;
        if (const ZVariant* attribute = node.FindAttribute("Mode"))
        {
            const ZString text = attribute->ToString();
            mode = 0;
            for (int32_t i = 0; i < kModeCount; ++i)
                if (text.EqualsNoCase(ZString(kModeNames[i])))
                    mode = i;
        }
        // Read after "Mode" and therefore wins over it: true gives 3, false gives 2, "Linear".
        if (const ZVariant* attribute = node.FindAttribute("Logarithmic"))
            mode = attribute->ToBool() ? 3 : 2;
    }
    zstore::Int(context, "Channel", channel, 0);
    channel = std::clamp(channel, 0, 16);
    zstore::Int(context, "Note", key, 48);
    zstore::Int(context, "NoteMin", lowestKey, 0);
    zstore::Int(context, "NoteMax", highestKey, 127);
    key = std::clamp(key, 0, 127);
    lowestKey = std::clamp(lowestKey, 0, 127);
    highestKey = std::clamp(highestKey, 0, 127);
    zstore::Bool(context, "FONR", followOutside, false);
}

// Maps a key to a position d, then d to a place between value and maxValue. Returns false and
// leaves result untouched for a key outside the bounds, unless followOutside is set. The bend
// counts in semitones and, like the shift, acts on the frequency modes, not on modes 0 and 1.
bool ZMIDINoteController::Evaluate(int32_t k, double bend, double& result) const
{
    if (!followOutside && (k < lowestKey || k > highestKey))
        return false;
    double d;
    if (mode == 0)
    {
        // Equal bounds: the key is either at or beyond them, never a division by zero.
        const int32_t span = highestKey - lowestKey;
        // Bounds 48 and 72 with key 60 give 12 / 24 = 0.5. With followOutside, keys beyond the
        // bounds are held at 0 or 1 by the clamp.
        d = span != 0 ? double(k - lowestKey) / span : (k >= lowestKey ? 1.0 : 0.0);
        d = std::clamp(d, 0.0, 1.0);
    }
    else if (mode == 1)
        d = std::clamp((k % 12) / 11.0, 0.0, 1.0);
    else
    {
        // 5.75 octaves are 69 semitones, so key 69 gives 440 Hz and key 57 gives 220 Hz.
        auto frequency = [](double semitones) { return 440.0 * std::pow(2.0, semitones / 12.0 - 5.75); };
        // Shift and bend move the played key but not the bounds computed below, so a shift of 12
        // reaches the upper bound an octave earlier.
        const double f = frequency(k + shift.GetCurrentValue() + bend);
        // With narrowed bounds, d runs from 0 at the lowest key to 1 at the highest. With the
        // whole keyboard it runs from 20 Hz to 20 kHz instead, which is three decades: 440 Hz
        // gives about 0.45 in mode 3 and about 0.02 in mode 2.
        if (lowestKey != 0 || highestKey != 127)
        {
            const double fl = frequency(lowestKey);
            const double fh = frequency(highestKey);
            // Equal bounds have equal frequencies and would divide by zero; the result then steps
            // from 0 to 1 at that key.
            if (std::fabs(fh - fl) < 1e-12)
                d = f >= fh ? 1.0 : 0.0;
            else if (mode == 3)
                d = (std::log10(f) - std::log10(fl)) / (std::log10(fh) - std::log10(fl));
            else
                d = (f - fl) / (fh - fl);
            d = std::clamp(d, 0.0, 1.0);
        }
        else if (mode == 3)
            d = (std::log10(f) - std::log10(20.0)) / 3.0;
        else
            d = (f - 20.0) / 19980.0;
    }
    const double v = value.GetCurrentValue();
    // A value of 0.2 and a maxValue of 0.8 with d = 0.5 give 0.5; a maxValue below value reverses
    // the direction. The clamp is needed because d can leave 0 to 1 on the whole keyboard: key 0
    // is about 8 Hz and gives a negative d.
    result = std::clamp(v + (maxValue.GetCurrentValue() - v) * d, 0.0, 1.0);
    return true;
}

// ---- The set ----

ZMIDIControllerSet::ZMIDIControllerSet(ZAudioPluginBase& plugin, int32_t count, const int32_t* mainControllers,
                                       ScheduleFunction schedule)
    : plugin_(plugin), main_(mainControllers), schedule_(std::move(schedule))
{
    // Both lists get the same count, and the numbers in the parameter names start at 1.
    for (int32_t i = 0; i < count; ++i)
    {
        controllers_.Add(new ZMIDIController(plugin, i + 1));
        noteControllers_.Add(new ZMIDINoteController(plugin, i + 1));
    }
}

ZMIDIControllerSet::~ZMIDIControllerSet()
{
    controllers_.SetCount(0, false);
    noteControllers_.SetCount(0, false);
}

// Resolves a "Main" source to the controller number assigned to it, read anew for each message.
// The cap at 15 means main_ must offer 16 entries.
int32_t ZMIDIControllerSet::SourceOf(const ZMIDIController& controller) const
{
    const int32_t s = controller.source.GetIndex();
    if (s >= ZMIDIController::kFirstMain)
        return main_[std::min(s - ZMIDIController::kFirstMain, 15)];
    return s;
}

// The message channel counts from 0, the controller's from 1, so a controller on channel 3 takes
// messages of channel 2. A channel chosen explicitly decides alone, before the single-channel rule
// is looked at.
bool ZMIDIControllerSet::Matches(const ZMIDIController& controller, int32_t channel, bool noteSource) const
{
    if (!controllersEnabled || !controller.enabled.GetState())
        return false;
    if (controller.channel >= 1)
        return controller.channel == channel + 1;
    if (noteSource)
        return true;
    // With singleChannel, controllers on any channel follow the channel of the last note-on; until
    // there has been one, the number is negative and each channel passes.
    return !singleChannel || lastNoteOnChannel < 0 || channel == lastNoteOnChannel;
}

// An index outside the parameter list is ignored, so callers may pass the -1 of an unlinked
// controller. The interpolated way goes through the plug-in first; the direct way also sets the
// effective value, provided SetNormalized returned true.
void ZMIDIControllerSet::SetTarget(int32_t index, double t, bool interpolate)
{
    if (index < 0 || index >= plugin_.GetParameterCount())
        return;
    ZParameter* parameter = plugin_.GetParameter(index);
    if (interpolate)
    {
        plugin_.SetParameterFromGUI(index, t);
        parameter->SetNormalized(t);
    }
    else if (parameter->SetNormalized(t))
        parameter->SetEffectiveNormalized(t);
}

// Expects x from 0 to 1. Toggle is tested first and flips the target; trigger reduces x to two
// states; otherwise x is followed continuously. SetTarget does the writing in all three cases.
void ZMIDIControllerSet::ApplyControllerValue(ZMIDIController& c, double x, int32_t channel, int32_t sourceNumber)
{
    UndoSuppressed undo(plugin_);
    const double v = c.value.GetCurrentValue();
    const double m = c.maxValue.GetCurrentValue();
    const double r = c.range.GetCurrentValue();
    const bool haveTarget = c.targetIndex >= 0 && c.targetIndex < plugin_.GetParameterCount();
    // Maps e, from -1 to 1, to the target's value by rangeMode. h is half the range for the modes
    // that swing both ways, mid is e brought to 0 to 1 for those that run one way.
    auto byMode = [&](double e)
    {
        const double h = r / 2;
        const double mid = (e + 1) / 2;
        double t;
        switch (c.rangeMode)
        {
        case 0:
            // Centred on value, with the swing cut at the nearer end: value 0.3 and range 0.8
            // leave a swing of 0.3, so 0 to 0.6.
            t = v + std::min({v, 1 - v, h}) * e;
            break;
        case 1:
            // Keeps the whole range and moves the centre instead: value 0.1 and range 0.6 put the
            // centre at 0.3, so 0 to 0.6.
            t = std::max(std::min(1 - h, v), h) + h * e;
            break;
        case 2:
            // Upwards from value, stopping at 1: value 0.7 and range 0.5 run from 0.7 to 1.
            t = v + std::min(r, 1 - v) * mid;
            break;
        case 3:
            // Downwards from value as the controller rises, stopping at 0: value 0.2 and range 0.5
            // run from 0.2 to 0.
            t = v - std::min(r, v) * mid;
            break;
        case 4:
            // From value to maxValue; range has no part in it, and a maxValue below value runs
            // downwards.
            t = v + (m - v) * mid;
            break;
        default:
            t = v;
            break;
        }
        return std::clamp(t, 0.0, 1.0);
    };
    double t;
    if (c.toggle)
    {
        const bool high = x >= 0.5;
        if (!c.trigger)
        {
            // Flips on the way up through 0.5 alone, so a knob sending many high values counts
            // once: 0.1, 0.6, 0.8, 0.3, 0.7 flips at 0.6 and at 0.7. With trigger set, each
            // message of 0.5 or more flips.
            const bool rising = high && !c.toggleState;
            c.toggleState = high;
            if (!rising)
                return;
        }
        else if (!high)
            return;
        ZParameter* target = c.GetTarget();
        // Decided by the target's present value and not by a remembered one, so a change made
        // elsewhere is respected. The result is 0 or 1 whatever value, maxValue and invert say.
        t = target == nullptr || target->GetNormalized() < 0.5 ? 1.0 : 0.0;
        SetTarget(c.targetIndex, t, false);
    }
    else if (c.trigger)
    {
        double e = x >= 0.5 ? 1.0 : -1.0;
        if (c.invert.GetState())
            e = -e;
        // Passes on a control change of value 0 for the same controller and channel; such a
        // message takes the e = -1 side and brings the target back. Testing x keeps that zero from
        // scheduling another, and sources from 128 on have no controller number to send.
        if (x >= 0.5 && schedule_ && sourceNumber < 128)
        {
            const uint8_t release[4] = {uint8_t(0xB0 | (channel & 15)), uint8_t(sourceNumber & 127), 0, 1};
            schedule_(1024, release);
        }
        t = byMode(e);
        SetTarget(c.targetIndex, t, false);
    }
    else
    {
        // Brings 0 to 1 to -1 to 1, so 0.75 becomes 0.5. Invert then only has to change the sign.
        double e = 2 * x - 1;
        if (c.invert.GetState())
            e = -e;
        t = byMode(e);
        SetTarget(c.targetIndex, t, c.interpolated);
    }
    // Raised after the target is written, with release order, so a thread that acquires the flag
    // also sees the value. The early returns of toggle leave it alone.
    if (haveTarget)
        automationPending_.store(true, std::memory_order_release);
}

// Several controllers may listen to one number; they are applied in index order, so the last one
// wins on a shared target.
void ZMIDIControllerSet::OnController(int8_t channel, int32_t number, double value)
{
    for (int32_t i = 0; i < controllers_.GetCount(); ++i)
    {
        ZMIDIController& c = *controllers_[i];
        if (SourceOf(c) == number && Matches(c, channel, false))
            ApplyControllerValue(c, value, channel, number);
    }
}

void ZMIDIControllerSet::OnAftertouch(int8_t channel, double value)
{
    for (int32_t i = 0; i < controllers_.GetCount(); ++i)
    {
        ZMIDIController& c = *controllers_[i];
        if (SourceOf(c) == 128 && Matches(c, channel, false))
            ApplyControllerValue(c, value, channel, 128);
    }
}

// The caller supplies a value already within 0 to 1. Without a valid target nothing is written and
// the automation flag stays as it is.
void ZMIDIControllerSet::SetNoteResult(ZMIDINoteController& controller, double value)
{
    UndoSuppressed undo(plugin_);
    const int32_t index = controller.targetIndex;
    if (index < 0 || index >= plugin_.GetParameterCount())
        return;
    plugin_.SetParameterFromGUI(index, value);
    plugin_.GetParameter(index)->SetNormalized(value);
    automationPending_.store(true, std::memory_order_release);
}

void ZMIDIControllerSet::OnPitchBend(int8_t channel, double bend)
{
    // Kept even when nothing listens, because OnNote starts later notes from the present bend.
    pitchBend = bend;
    for (int32_t i = 0; i < controllers_.GetCount(); ++i)
    {
        ZMIDIController& c = *controllers_[i];
        // The bend is centred on 0 while controllers expect 0 to 1: -1 gives 0, the rest position
        // gives 0.5.
        if (SourceOf(c) == 129 && Matches(c, channel, false))
            ApplyControllerValue(c, bend * 0.5 + 0.5, channel, 129);
    }
    // Without a held note there is no key whose pitch the bend could move.
    if (!noteControllersEnabled || heldNotes <= 0)
        return;
    for (int32_t i = 0; i < noteControllers_.GetCount(); ++i)
    {
        ZMIDINoteController& n = *noteControllers_[i];
        // Modes 4 to 7 switch on particular keys and have no pitch to bend.
        if (!n.enabled.GetState() || (n.channel != 0 && n.channel != channel + 1) || (n.mode >= 4 && n.mode <= 7))
            continue;
        double result;
        if (n.Evaluate(lastKey, bend, result))
            SetNoteResult(n, result);
    }
}

void ZMIDIControllerSet::OnNote(const ZMIDINoteMessage& message)
{
    const bool on = message.kind == ZMIDINoteMessage::kNoteOn;
    const bool off = message.kind == ZMIDINoteMessage::kNoteOff;
    if (!on && !off)
        return;
    // The masks keep channel and key within 0 to 15 and 0 to 127, whatever the message holds.
    const int32_t channel = message.channel & 15;
    const int32_t key = message.note & 127;
    // Set before anything else and even with the controllers disabled, since Matches uses it for
    // later controller messages.
    if (on)
        lastNoteOnChannel = channel;
    if (controllersEnabled)
        for (int32_t i = 0; i < controllers_.GetCount(); ++i)
        {
            ZMIDIController& c = *controllers_[i];
            const int32_t s = SourceOf(c);
            // Passing true skips the single-channel rule, so notes from any channel reach a
            // controller that has none chosen.
            if (s < 130 || s > 134 || !Matches(c, channel, true))
                continue;
            // 130 takes the velocity of both note-on and note-off, 132 is 1 while on and 0 at the
            // release, 133 takes the key, so key 127 gives 1. 131 and 134 skip the note-off, which
            // leaves the target where the note-on put it.
            double x;
            if (s == 130)
                x = message.value;
            else if (s == 131 && on)
                x = message.value;
            else if (s == 132)
                x = on ? 1.0 : 0.0;
            else if (s == 133)
                x = key / 127.0;
            else if (s == 134 && on)
                x = key / 127.0;
            else
                continue;
            ApplyControllerValue(c, x, channel, s);
        }
    if (!noteControllersEnabled)
        return;
    heldNotes += on ? 1 : -1;
    for (int32_t i = 0; i < noteControllers_.GetCount(); ++i)
    {
        ZMIDINoteController& n = *noteControllers_[i];
        if (!n.enabled.GetState() || (n.channel != 0 && n.channel != channel + 1))
            continue;
        const double v = n.value.GetCurrentValue();
        const double m = n.maxValue.GetCurrentValue();
        switch (n.mode)
        {
        case 4:
        case 5:
            // Mode 5 compares the place in the octave, so with key 60 chosen, key 48 counts as
            // well. The note-on writes maxValue, the note-off value.
            if (n.mode == 4 ? key == n.key : key % 12 == n.key % 12)
                SetNoteResult(n, on ? m : v);
            break;
        case 6:
        case 7:
            if (on && (n.mode == 6 ? key == n.key : key % 12 == n.key % 12))
            {
                ZParameter* target = n.GetTarget();
                // Each note-on goes to the other side, judged by the target's present value: at
                // 0.5 or more it writes value, below that maxValue. Note-offs do nothing.
                SetNoteResult(n, target != nullptr && target->GetNormalized() >= 0.5 ? v : m);
            }
            break;
        case 8:
        case 9:
        case 10:
            // Velocity modes keep to the key bounds whether or not followOutside is set. Value
            // 0.2, maxValue 1 and velocity 0.5 give 0.6.
            if (key >= n.lowestKey && key <= n.highestKey &&
                (n.mode == 8 || (n.mode == 9 && on) || (n.mode == 10 && off)))
                SetNoteResult(n, std::clamp(v + (m - v) * message.value, 0.0, 1.0));
            break;
        default:
            if (on)
            {
                double result;
                if (n.Evaluate(key, pitchBend * 1.0, result))
                    SetNoteResult(n, result);
                // Remembered for OnPitchBend, which evaluates this key again when the bend moves.
                lastKey = key;
            }
            break;
        }
    }
}

// A preset load spares the controllers when doNotLoadFromPresets is set, the same condition under
// which Store leaves them unread; the two must change together. Note controllers are reset either
// way.
void ZMIDIControllerSet::ResetForLoad(bool presetLoad)
{
    if (!(presetLoad && doNotLoadFromPresets))
        for (int32_t i = 0; i < controllers_.GetCount(); ++i)
            controllers_[i]->Reset();
    for (int32_t i = 0; i < noteControllers_.GetCount(); ++i)
        noteControllers_[i]->Reset();
}

// Needed after parameters are added or reordered, as the indices held would then lead to other
// parameters.
void ZMIDIControllerSet::RelinkAll()
{
    for (int32_t i = 0; i < controllers_.GetCount(); ++i)
        controllers_[i]->Relink();
    for (int32_t i = 0; i < noteControllers_.GetCount(); ++i)
        noteControllers_[i]->Relink();
}

void ZMIDIControllerSet::Store(ZStoreContext& context)
{
    ZContainExceptions("ZAudioPlugin::StoreControllers",
                       [&]
                       {
                           ZXMLNode& node = context.Node();
                           zstore::Bool(context, "NoteControllersEnabled", noteControllersEnabled, false);
                           // Decided by the flag as it stands before the load:
                           // "DoNotLoadFromPresets" is read further down, so a value that arrives
                           // with this load takes effect from the next one.
                           const bool keep = context.IsLoading() && IsPresetTree(node) && doNotLoadFromPresets;
                           if (keep)
                           {
                               // The kept controllers still have their names, but their indices
                               // are looked up again in the present parameter list.
                               for (int32_t i = 0; i < controllers_.GetCount(); ++i)
                                   controllers_[i]->Relink();
                           }
                           else
                           {
                               zstore::Bool(context, "ControllersEnabled", controllersEnabled, true);
                               if (controllers_.GetCount() > 0)
                               {
                                   ZXMLNode missing;
                                   ZXMLNode& list = StoreChildOf(context, node, ZString("Controllers"), missing);
                                   ZStoreContext listContext = context.For(list);
                                   StoreNumbered(context, list, "Controller", controllers_);
                                   zstore::Bool(listContext, "DoNotLoadFromPresets", doNotLoadFromPresets, false);
                                   zstore::Bool(listContext, "SingleChannel", singleChannel, true);
                                   // Tested last, once the children and both flags have had their
                                   // turn to fill the element, so that no empty one is left
                                   // behind.
                                   if (list.GetAttributeCount() == 0 && list.GetChildCount() == 0)
                                       list.Delete();
                               }
                           }
                           if (noteControllers_.GetCount() > 0)
                           {
                               ZXMLNode missing;
                               ZXMLNode& list = StoreChildOf(context, node, ZString("NoteControllers"), missing);
                               StoreNumbered(context, list, "NoteController", noteControllers_);
                               if (list.GetAttributeCount() == 0 && list.GetChildCount() == 0)
                                   list.Delete();
                           }
                       });
}

// Registers the parameters of the first 32 controllers and note controllers; later ones work but
// are not registered. The plug-in is given pointers to members, so the set must live as long as
// they are in use. The order here sets the order of registration, six per controller and then four
// per note controller.
void ZMIDIControllerSet::RegisterParameters(ZAudioPluginBase& plugin)
{
    const int32_t count = std::min(controllers_.GetCount(), 32);
    for (int32_t i = 0; i < count; ++i)
    {
        ZMIDIController& c = *controllers_[i];
        for (ZParameter* p : {static_cast<ZParameter*>(&c.enabled), static_cast<ZParameter*>(&c.value),
                              static_cast<ZParameter*>(&c.maxValue), static_cast<ZParameter*>(&c.range),
                              static_cast<ZParameter*>(&c.invert), static_cast<ZParameter*>(&c.source)})
            plugin.AddParameter(p, ZString("MIDI controllers"));
    }
    const int32_t notes = std::min(noteControllers_.GetCount(), 32);
    for (int32_t i = 0; i < notes; ++i)
    {
        ZMIDINoteController& n = *noteControllers_[i];
        for (ZParameter* p : {static_cast<ZParameter*>(&n.enabled), static_cast<ZParameter*>(&n.value),
                              static_cast<ZParameter*>(&n.maxValue), static_cast<ZParameter*>(&n.shift)})
            plugin.AddParameter(p, ZString("MIDI note controllers"));
    }
}
