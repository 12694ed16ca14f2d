/*
 * Connects a plug-in to a VST 2 host through the AEffect record held inside the adapter. The host
 * calls the record's C functions, which find the adapter through FromEffect, and the dispatcher's
 * opcodes are routed by Dispatch to one method apiece. Calls the other way go through CallHost,
 * which sends the same record. A sample rate that arrives while processing is suspended is only
 * recorded; resume or the next call that depends on it does the set-up, under setupLock_. Calls
 * into the plug-in are mostly wrapped in ZContainExceptions, so that no exception unwinds into the
 * host and a fixed fallback is answered instead.
 */
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"

#include "library/adapters/ZHostParameterShape.h"
#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/params/presets/ZPresetPrograms.h"
#include "library/plugin/config/ZPluginConfiguration.h"
#include "platform/ZProcessor.h"
#include "platform/ZVirtualMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vst2;

namespace
{
// The text as 8 bits (accents folded), at most maxChars characters and a terminating zero.
void CopyText(const ZString& text, char* out, int32_t maxChars)
{
    // Callers may pass the host's pointer on unchecked: a null buffer is skipped.
    if (out == nullptr)
        return;
    const ZBuffer ansi = text.ToAnsiBuffer(false);
    // The buffer must hold maxChars + 1 bytes. With maxChars 8, a text of 11 characters gives 8
    // copied bytes and the zero in out[8]; an empty text writes the zero alone.
    const int64_t n = std::min<int64_t>(ansi.GetSize(), maxChars);
    if (n > 0)
        std::memcpy(out, ansi.GetData(), size_t(n));
    out[n] = '\0';
}

// Every dispatcher call of the host enters here. Closing is handled before Dispatch, so a recorded
// set-up is not run for an adapter that is about to be deleted.
VstIntPtr DispatcherEntry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Declared first, so that the floating-point mode covers the whole call, the deletion of the
    // adapter included, and ends with it.
    const platform::ZFlushToZeroScope floatingPoint;
    ZAudioPluginVSTAdapter* adapter = ZAudioPluginVSTAdapter::FromEffect(effect);
    // A record that is not recognised gets 0, the same answer Dispatch gives for an opcode it does
    // not handle.
    if (adapter == nullptr)
        return 0;
    if (opcode == effClose)
    {
        // The record is part of the adapter: the host may not touch it after this.
        ZContainExceptions("ZAudioPluginVSTAdapter::close", [&] { delete adapter; });
        return 1;
    }
    // The operations catch what they call into; this is the last guard before the host.
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::dispatcher", [&] { return adapter->Dispatch(opcode, index, value, ptr, opt); },
        VstIntPtr(0));
}

// setParameter contains its own exceptions, so no second guard is needed here. For an unrecognised
// record the value is dropped.
void SetParameterEntry(AEffect* effect, VstInt32 index, float value)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (ZAudioPluginVSTAdapter* adapter = ZAudioPluginVSTAdapter::FromEffect(effect))
        adapter->setParameter(index, value);
}

// An unrecognised record reads as 0, as an index out of range does in getParameter.
float GetParameterEntry(AEffect* effect, VstInt32 index)
{
    const platform::ZFlushToZeroScope floatingPoint;
    ZAudioPluginVSTAdapter* adapter = ZAudioPluginVSTAdapter::FromEffect(effect);
    return adapter != nullptr ? adapter->getParameter(index) : 0.0f;
}

// The audio call: with an unrecognised record the host's output buffers are left untouched.
void ProcessReplacingEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (ZAudioPluginVSTAdapter* adapter = ZAudioPluginVSTAdapter::FromEffect(effect))
        adapter->processReplacing(inputs, outputs, sampleFrames);
}

// The deprecated accumulating call. Hosts of this interface version use the replacing one (the flag says so);
// this one adds nothing to the host's outputs.
void ProcessAccumulatingEntry(AEffect*, float**, float**, VstInt32) {}
}

// Turns the host's record back into the adapter, or null. Both the magic number and the object
// pointer must be present; the destructor clears both, so a record that has been closed does not
// pass as a live one.
ZAudioPluginVSTAdapter* ZAudioPluginVSTAdapter::FromEffect(AEffect* effect)
{
    if (effect == nullptr || effect->magic != kEffectMagic || effect->object == nullptr)
        return nullptr;
    // The constructor stores this as a ZAudioPluginVSTAdapter pointer, so the cast back from void
    // pointer has to name exactly that type.
    return static_cast<ZAudioPluginVSTAdapter*>(effect->object);
}

// Fills the record in two stages: first what holds for any plug-in, then in Construct what depends
// on the plug-in and the host. If the second stage fails, the first still leaves a record with
// valid functions.
ZAudioPluginVSTAdapter::ZAudioPluginVSTAdapter(HostCallback host, std::unique_ptr<ZAudioPlugin> plugin, ZModule* module,
                                               int32_t uniqueId)
    : ZHostAdapterBase(std::move(plugin), module), host_(host)
{
    // The functions and the object pointer are set before Construct, which already passes the
    // record to the host; a host that calls back from there finds the adapter.
    effect_.magic = kEffectMagic;
    effect_.dispatcher = DispatcherEntry;
    effect_.process = ProcessAccumulatingEntry;
    effect_.setParameter = SetParameterEntry;
    effect_.getParameter = GetParameterEntry;
    effect_.processReplacing = ProcessReplacingEntry;
    // Double precision is not offered: the pointer is null and the matching flag is not set in
    // either stage.
    effect_.processDoubleReplacing = nullptr;
    // The count for a plug-in without presets. CountPrograms overwrites it only when there is a
    // preset manager, so the 1 has to be in place first.
    effect_.numPrograms = 1;
    CountPrograms();
    effect_.ioRatio = 1.0f;
    effect_.object = this;
    // The product's version 2.8.0 as the vendor version reports it: hosts compare this field between scans.
    effect_.version = kVendorVersion;
    // The flags of an adapter whose Construct failed: no chunks and no editor are promised.
    // Construct replaces them near its end, once everything that may throw before that has
    // succeeded.
    effect_.flags = effFlagsCanReplacing;

    // Each record is written whole before it is read, and only the queued ones are read (so is the event list the
    // host reads): no 512 KB cleared at every instance, one write a page instead.
    for (MidiQueue* queue : {&outgoing_, &sending_, &incoming_, &delivering_})
    {
        queue->records = std::make_unique_for_overwrite<VstMidiEvent[]>(kMidiQueueCapacity);
        platform::TouchPages(queue->records.get(), sizeof(VstMidiEvent) * kMidiQueueCapacity);
    }
    // The size of the event list's header plus one pointer for each event a queue can hold, so a
    // full queue fits in one list.
    const size_t listBytes = offsetof(VstEvents, events) + kMidiQueueCapacity * sizeof(VstEvent*);
    eventsBlock_ = std::make_unique_for_overwrite<uint8_t[]>(listBytes);
    platform::TouchPages(eventsBlock_.get(), listBytes);

    try
    {
        // Only a ZException is turned into a warning here; any other exception leaves the
        // constructor and no adapter comes to exist.
        Construct(uniqueId);
    }
    catch (const ZException& e)
    {
        ShowWarningMessage(e.GetMessage());
    }
    // Runs whether or not Construct succeeded.
    DetectHost();
}

// The part of the set-up that asks the plug-in and the host. The order matters: the plug-in is
// attached first, the host's version and the configuration then decide the channels per port, and
// the labels, channel counts and flags follow from that number.
void ZAudioPluginVSTAdapter::Construct(int32_t uniqueId)
{
    AttachPlugin(ZString("VST"));
    ZAudioPlugin& plugin = GetPlugin();
    effect_.numParams = plugin.GetHostParameterCount();
    // Zero when there is no host callback or the host does not answer; the comparisons below then
    // treat it as the oldest kind of host.
    const VstIntPtr version = CallHost(audioMasterVersion);

    // Zeroed beforehand, so a host that ignores the question yields an empty name; the zero in the
    // last byte ends an answer that fills the buffer.
    char product[256] = {};
    CallHost(audioMasterGetProductString, 0, 0, product);
    product[255] = '\0';
    SetHostApplicationName(ZString::FromCString(product));
    // One host, recognised by its product name without regard to case, is never asked for its
    // process level: IsOfflineNow then answers false for it.
    offlineDetection_ = !GetHostApplicationName().EqualsNoCase(ZString("Dream II"));

    const int32_t inPorts = plugin.GetInputPortCount();
    const int32_t outPorts = plugin.GetOutputPortCount();
    int32_t perPort = plugin.GetChannelsPerPort();
    // Hosts that report a version up to 2299 get two channels per port when the plug-in has an
    // audio input. Without an input port the plug-in's own number stands, subject to the next
    // test.
    if (version <= 2299 && inPorts >= 1)
        perPort = 2;
    const ZPluginConfigurationFlags& configuration = ZPluginConfiguration::ReadPluginConfiguration();
    // More than stereo is kept only if surround or ambisonics is configured or the plug-in itself
    // allows it; one of the three is enough. Otherwise a plug-in of 8 channels per port is laid
    // out with 2.
    if (configuration.surround == 0 && configuration.ambisonics == 0 && !plugin.IsMultichannelAllowed())
        perPort = 2;
    // Comes after both reductions, so the plug-in gets the same number the labels and the host's
    // counts below are built from.
    plugin.SetPortLayout(perPort, inPorts, outPorts);

    // Adds one label per channel of a port, in the flat order in which the host numbers its pins.
    const auto addLabels = [perPort](ZStringArray& labels, const ZString& port)
    {
        // A port name that ends in a digit gets " ch " in between, so the two numbers do not run
        // together: "Aux 1" gives "Aux 1 ch 1" and "Aux 1 ch 2", while "In" gives "In 1" and "In
        // 2". An empty name takes the plain space.
        const char16_t last = port.Length() > 0 ? port[port.Length() - 1] : u'\0';
        const ZString separator = last >= u'0' && last <= u'9' ? ZString(" ch ") : ZString(" ");
        for (int32_t c = 1; c <= perPort; ++c)
            labels.Add(port + separator + ZString::FromInteger(c));
    };
    for (int32_t port = 0; port < inPorts; ++port)
        addLabels(inputLabels_, plugin.GetInputName(port));
    for (int32_t port = 0; port < outPorts; ++port)
        addLabels(outputLabels_, plugin.GetOutputName(port));

    hostInputChannels_ = perPort * inPorts;
    hostOutputChannels_ = perPort * outPorts;
    // Until setSpeakerArrangement says otherwise, the host is taken to supply every channel of
    // every port.
    fullLayout_ = true;
    SetHostChannelCounts(perPort, perPort);
    plugin.SetHostChannelCount(perPort);

    // A host of version 99 or less is shown at least two inputs, even for a plug-in with none.
    // Only the record says so: hostInputChannels_ keeps the real number, so for no input ports
    // they are 2 and 0.
    effect_.numInputs = version <= 99 && hostInputChannels_ < 3 ? 2 : hostInputChannels_;
    effect_.numOutputs = hostOutputChannels_;
    effect_.uniqueID = uniqueId;
    // The editor object exists with the adapter; whether the plug-in makes contents is asked when it opens.
    effect_.flags = effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor;
    // An instrument is a plug-in that takes MIDI and has no audio input. An effect that also takes
    // MIDI keeps its audio inputs and is not flagged. The flag later decides the category and the
    // request for MIDI in resume.
    if ((plugin.GetMIDIFlags() & ZAudioPlugin::kMIDIFlagInput) != 0 && (perPort == 0 || inPorts == 0))
        effect_.flags |= effFlagsIsSynth;
    // Last, because this calls the host with audioMasterIOChanged, and the record already holds
    // its counts and flags by then.
    ReportLatency(plugin.GetReportedLatency());
}

ZAudioPluginVSTAdapter::~ZAudioPluginVSTAdapter()
{
    // The record may be looked at by a confused host after close: make it unrecognisable.
    effect_.magic = 0;
    effect_.object = nullptr;
}

// Every call from this code to the host passes here. Without a callback the answer is 0, which
// callers read as no version, no offline level and nothing done.
VstIntPtr ZAudioPluginVSTAdapter::CallHost(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    return host_ != nullptr ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
}

// The host is not called at all when detection is off, since the first operand decides.
bool ZAudioPluginVSTAdapter::IsOfflineNow()
{
    return offlineDetection_ && CallHost(audioMasterGetCurrentProcessLevel) == kVstProcessLevelOffline;
}

// ---- The dispatcher ----

VstIntPtr ZAudioPluginVSTAdapter::Dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    // A recorded rate is set up before the host asks for anything that may depend on it. Three
    // requests are let through first: a new rate or block size may still change the set-up, and
    // resume does a full one itself. So rate, block size, resume costs one set-up rather than two.
    if (opcode != effSetSampleRate && opcode != effSetBlockSize && !(opcode == effMainsChanged && value != 0))
        RunRecordedSetup();
    switch (opcode)
    {
    case effGetProgram:
        return getProgram();
    case effSetProgram:
        setProgram(int32_t(value));
        return 0;
    case effGetProgramName:
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effSetProgramName:
        setProgramName(static_cast<const char*>(ptr));
        return 0;
    case effGetProgramNameIndexed:
        return getProgramNameIndexed(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        // VST 2 has no answer for a refused rate; -1 says so to a host that looks (others take 0 as the default).
        return setSampleRate(opt) ? 0 : -1;
    case effSetBlockSize:
        setBlockSize(value);
        return 0;
    case effMainsChanged:
        // Suspending applies nothing; it only makes a later setSampleRate record its set-up
        // instead of running it at once.
        if (value != 0)
            resume();
        else
            resumed_ = false;
        return 0;
    case effGetChunk:
        return getChunk(static_cast<void**>(ptr));
    case effSetChunk:
        return setChunk(ptr, value);
    case effProcessEvents:
        return processEvents(static_cast<const VstEvents*>(ptr));
    case effGetParameterProperties:
        return getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effCanBeAutomated:
        // Every parameter shown to the host can be automated, so the range check is the whole
        // answer.
        return index >= 0 && index < GetPlugin().GetHostParameterCount() ? 1 : 0;
    case effGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        // The input arrangement travels in the integer argument and the output one in the pointer,
        // as VST 2 defines this opcode.
        return setSpeakerArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value),
                                     static_cast<const VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effGetEffectName:
        ZContainExceptions("ZAudioPluginVSTAdapter::getEffectName",
                           [&] { CopyText(GetPlugin().GetName(), static_cast<char*>(ptr), kEffectNameLength); });
        return ptr != nullptr ? 1 : 0;
    case effGetProductString:
        ZContainExceptions("ZAudioPluginVSTAdapter::getProductString",
                           [&] { CopyText(GetPlugin().GetName(), static_cast<char*>(ptr), kLongTextLength); });
        return ptr != nullptr ? 1 : 0;
    case effGetVendorString:
        CopyText(ZString("Tallowby"), static_cast<char*>(ptr), kLongTextLength);
        return ptr != nullptr ? 1 : 0;
    case effGetVendorVersion:
        return kVendorVersion;
    case effCanDo:
        return canDo(static_cast<const char*>(ptr));
    case effGetVstVersion:
        return kVstVersion;
    case effGetMidiKeyName:
        return getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)) ? 1 : 0;
    case effGetCurrentMidiProgram:
        // Minus one: no current MIDI program is reported.
        return -1;
    case effEditGetRect:
        return getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return open(ptr) ? 1 : 0;
    case effEditClose:
        close();
        return 0;
    case effEditIdle:
        idle();
        return 0;
    case effEditKeyDown:
        // VST 2 packs a key into three arguments: the character in index, the virtual key in value
        // and the modifier bits in the float, which is why that one is converted back to an
        // integer.
        return onKeyDown(index, int32_t(value), int32_t(opt));
    case effEditKeyUp:
        return onKeyUp(index, int32_t(value), int32_t(opt));
    default:
        // Programs are chunks, no bypass, no double precision, no tail reported: the defaults.
        return 0;
    }
}

// ---- Parameters ----

void ZAudioPluginVSTAdapter::setParameter(int32_t index, float value)
{
    ZContainExceptions("ZAudioPluginVSTAdapter::setParameter",
                       [&]
                       {
                           // The host calls this directly and not through Dispatch, so the
                           // recorded set-up has to be caught up here as well.
                           RunRecordedSetup();
                           ZAudioPlugin& plugin = GetPlugin();
                           // The host echoing a value the plug-in is sending.
                           if (plugin.GetAutomationCounter().load() > 0)
                               return;
                           // NaN is refused explicitly because clamp would let it through: both of
                           // its comparisons are false for NaN. Other values outside the range are
                           // pulled in, so 1.2 is set as 1.0.
                           if (index < 0 || index >= plugin.GetHostParameterCount() || std::isnan(value))
                               return;
                           // VST 2 has no position inside a block: a value holds from the next block's start,
                           // as a VST 3 point at offset 0 does. (Held back to that block's end, the change would
                           // move with the host's block size.)
                           plugin.SetParameterFromHost(0, index, std::clamp(double(value), 0.0, 1.0));
                       });
}

float ZAudioPluginVSTAdapter::getParameter(int32_t index)
{
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::getParameter",
        [&]
        {
            RunRecordedSetup();
            ZAudioPlugin& plugin = GetPlugin();
            float result = 0.0f;
            // The lookup and the read happen inside the callback, so that they fall under whatever
            // ReadParametersForHost arranges for host reads. The result stays 0 if the index has
            // no parameter.
            ReadParametersForHost(
                [&]
                {
                    // Both counts are checked because the number shown to the host and the number
                    // of parameter objects are separate figures; GetParameter must not be asked
                    // beyond the second.
                    if (index >= 0 && index < plugin.GetHostParameterCount() && index < plugin.GetParameterCount())
                        if (ZParameter* parameter = plugin.GetParameter(index))
                            result = float(parameter->GetNormalized());
                });
            return result;
        },
        0.0f);
}

// One lookup for the three texts: which is 0 for the name, 1 for the value and anything else for
// the unit. An index without a parameter gives an empty text.
ZString ZAudioPluginVSTAdapter::ParameterText(int32_t index, int32_t which)
{
    ZAudioPlugin& plugin = GetPlugin();
    ZString text;
    ReadParametersForHost(
        [&]
        {
            // A name needs only a row shown to the host, so it is also given for a row past the
            // parameter objects. Value and unit are read from the object and need both limits.
            if (index < 0 || index >= plugin.GetHostParameterCount() ||
                (which != 0 && index >= plugin.GetParameterCount()))
                return;
            if (which == 0)
                text = plugin.GetParameterDisplayName(index, true);
            else if (ZParameter* parameter = plugin.GetParameter(index))
                text = which == 1 ? parameter->GetValueText() : parameter->GetUnitText(false);
        });
    return text;
}

// Gathers the name and shape inside the host read and fills the host's record afterwards, from the
// copies.
bool ZAudioPluginVSTAdapter::getParameterProperties(int32_t index, VstParameterProperties* properties)
{
    if (properties == nullptr)
        return false;
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::getParameterProperties",
        [&]
        {
            ZAudioPlugin& plugin = GetPlugin();
            ZString name;
            ZHostParameterShape shape;
            bool found = false;
            ReadParametersForHost(
                [&]
                {
                    if (index >= 0 && index < plugin.GetHostParameterCount() && index < plugin.GetParameterCount())
                        if (const ZParameter* parameter = plugin.GetParameter(index))
                        {
                            name = plugin.GetParameterDisplayName(index, true);
                            shape = ZHostParameterShape::Of(*parameter);
                            found = true;
                        }
                });
            if (!found)
                return false;
            // Cleared only once a parameter was found, so a refused call leaves the host's record
            // as it was. The zeros also mean that a continuous parameter reports no flags.
            std::memset(properties, 0, sizeof(VstParameterProperties));
            CopyText(ZString::Shorten(name, kParameterTextLength), properties->label, kParameterTextLength);
            CopyText(ZString::Shorten(name, kShortLabelLength), properties->shortLabel, kShortLabelLength);
            // The switch test comes first: a switch is reported by its own flag and without step
            // sizes.
            if (shape.IsSwitch())
                properties->flags = kVstParameterIsSwitch;
            else if (shape.IsStepped())
            {
                // Steps of the normalised value the host sends: integer ranges would have hosts send 0..n-1.
                const float step = 1.0f / float(shape.valueCount - 1);
                // Five values give 1 / 4 = 0.25, so the host steps through 0, 0.25, 0.5, 0.75 and
                // 1. The three sizes are equal because nothing lies between two neighbouring
                // values.
                properties->stepFloat = properties->smallStepFloat = properties->largeStepFloat = step;
                properties->flags = kVstParameterUsesFloatStep;
            }
            return true;
        },
        false);
}

void ZAudioPluginVSTAdapter::getParameterName(int32_t index, char* text)
{
    // Emptied before anything can throw: if the lookup fails, the host reads an empty text and not
    // what its buffer held before. The display and label calls do the same.
    if (text != nullptr)
        text[0] = '\0';
    ZContainExceptions(
        "ZAudioPluginVSTAdapter::getParameterName",
        [&] { CopyText(ZString::Shorten(ParameterText(index, 0), kParameterTextLength), text, kParameterTextLength); });
}

void ZAudioPluginVSTAdapter::getParameterDisplay(int32_t index, char* text)
{
    if (text != nullptr)
        text[0] = '\0';
    ZContainExceptions("ZAudioPluginVSTAdapter::getParameterDisplay",
                       [&] { CopyText(ParameterText(index, 1), text, kParameterTextLength); });
}

void ZAudioPluginVSTAdapter::getParameterLabel(int32_t index, char* text)
{
    if (text != nullptr)
        text[0] = '\0';
    ZContainExceptions("ZAudioPluginVSTAdapter::getParameterLabel",
                       [&] { CopyText(ParameterText(index, 2), text, kParameterTextLength); });
}

// ---- Programs: the plug-in's presets, or one program without them ----

int32_t ZAudioPluginVSTAdapter::CountPrograms()
{
    ZContainExceptions("ZAudioPluginVSTAdapter::CountPrograms",
                       [&]
                       {
                           if (ZPresetManager* presets = GetPlugin().GetHostPresets())
                               effect_.numPrograms = ZPresetPrograms(*presets).GetCount();
                       });
    return effect_.numPrograms;
}

int32_t ZAudioPluginVSTAdapter::getProgram()
{
    int32_t current = 0;
    ZContainExceptions("ZAudioPluginVSTAdapter::getProgram",
                       [&]
                       {
                           // A negative answer, meaning no current program, is reported as 0,
                           // since the host expects an index it can show.
                           if (ZPresetManager* presets = GetPlugin().GetHostPresets())
                               current = std::max(0, ZPresetPrograms(*presets).GetCurrent());
                       });
    return current;
}

void ZAudioPluginVSTAdapter::setProgram(int32_t index)
{
    ZContainExceptions("ZAudioPluginVSTAdapter::setProgram",
                       [&]
                       {
                           if (ZPresetManager* presets = GetPlugin().GetHostPresets())
                               ZPresetPrograms(*presets).Select(index);
                       });
    // Counted again after the selection, so the record agrees with the list as it is now, also
    // when selecting failed.
    CountPrograms();
}

void ZAudioPluginVSTAdapter::setProgramName(const char* text)
{
    if (text == nullptr)
        return;
    ZContainExceptions("ZAudioPluginVSTAdapter::setProgramName",
                       [&]
                       {
                           if (ZPresetManager* presets = GetPlugin().GetHostPresets())
                           {
                               // The host's buffer holds at most a program name and its zero.
                               const size_t n = ::strnlen(text, size_t(kProgramNameLength));
                               ZPresetPrograms(*presets).RenameCurrent(ZString::FromCString(text, int32_t(n)));
                           }
                       });
}

// With presets, any index that has a name succeeds and an empty name means there is no such
// program. Without them only index 0 exists, and it succeeds even if the current program's name is
// empty.
bool ZAudioPluginVSTAdapter::getProgramNameIndexed(int32_t index, char* text)
{
    if (text == nullptr)
        return false;
    text[0] = '\0';
    bool named = false;
    ZContainExceptions("ZAudioPluginVSTAdapter::getProgramNameIndexed",
                       [&]
                       {
                           ZPresetManager* presets = GetPlugin().GetHostPresets();
                           const ZString name = presets != nullptr ? ZPresetPrograms(*presets).GetName(index)
                                                : index == 0       ? GetPlugin().GetCurrentProgramName()
                                                                   : ZString();
                           // Cut to the host's limit from the left, keeping the beginning;
                           // parameter names go through Shorten instead.
                           CopyText(name.Left(kProgramNameLength), text, kProgramNameLength);
                           named = presets != nullptr ? !name.IsEmpty() : index == 0;
                       });
    return named;
}

void ZAudioPluginVSTAdapter::getProgramName(char* text)
{
    if (text != nullptr)
        text[0] = '\0';
    ZContainExceptions("ZAudioPluginVSTAdapter::getProgramName",
                       [&]
                       {
                           ZPresetManager* presets = GetPlugin().GetHostPresets();
                           ZString name = presets != nullptr ? presets->GetCurrentPreset().name
                                                             : GetPlugin().GetCurrentProgramName();
                           // Only what follows the last tilde is shown: "Halls~Large~Dark" gives
                           // "Dark". A name without a tilde is kept whole. The indexed call does
                           // not cut names this way.
                           const int32_t tilde = name.FindLastChar(u'~');
                           if (tilde >= 0)
                               name = name.Mid(tilde + 1, name.Length());
                           CopyText(name.Left(kProgramNameLength), text, kProgramNameLength);
                       });
}

// ---- State ----

int32_t ZAudioPluginVSTAdapter::getChunk(void** data)
{
    if (data == nullptr)
        return 0;
    *data = nullptr;
    // The state is written into a member because the host gets a pointer into it and copies it
    // after the call returns. The block belongs to the adapter and holds until the next getChunk
    // or the close.
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::getChunk",
        [&]
        {
            chunk_.Clear();
            SaveState(chunk_);
            // The size is returned as a 32-bit integer, so a larger state is refused. Here, as on
            // an exception while saving, the pointer stays null and the size is 0, and the two
            // agree.
            if (chunk_.GetSize() <= 0 || chunk_.GetSize() > INT32_MAX)
                return int32_t(0);
            *data = chunk_.GetData();
            return int32_t(chunk_.GetSize());
        },
        int32_t(0));
}

// Answers 1 only if LoadState accepted the data; a null pointer, a size below 1, a refusal and an
// exception all give 0.
int32_t ZAudioPluginVSTAdapter::setChunk(const void* data, VstIntPtr size)
{
    if (data == nullptr || size <= 0)
        return 0;
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::setChunk",
        [&] { return LoadState(static_cast<const uint8_t*>(data), int64_t(size)) ? int32_t(1) : int32_t(0); },
        int32_t(0));
}

// ---- Pins, speakers, capabilities ----

bool ZAudioPluginVSTAdapter::GetPinProperties(int32_t index, bool input, VstPinProperties* properties)
{
    if (properties == nullptr || index < 0)
        return false;
    return ZContainExceptions(
        input ? "ZAudioPluginVSTAdapter::getInputProperties" : "ZAudioPluginVSTAdapter::getOutputProperties",
        [&]
        {
            ZAudioPlugin& plugin = GetPlugin();
            const int32_t perPort = plugin.GetChannelsPerPort();
            const int32_t ports = input ? plugin.GetInputPortCount() : plugin.GetOutputPortCount();
            const ZStringArray& labels = input ? inputLabels_ : outputLabels_;
            // The labels were built once in Construct, while the port layout is read from the
            // plug-in now; the index has to be within both.
            if (index >= perPort * ports || index >= labels.GetCount())
                return false;
            CopyText(labels[index], properties->label, kLongTextLength);
            // The type follows the channels of one port, not the total: two stereo ports make four
            // pins that each say stereo. Sizes other than 1, 2 and 8 have no fixed arrangement
            // here and are reported as user defined.
            switch (perPort)
            {
            case 1:
                properties->flags = kVstPinIsActive;
                properties->arrangementType = kSpeakerArrMono;
                break;
            case 2:
                properties->flags = kVstPinIsActive | kVstPinIsStereo;
                properties->arrangementType = kSpeakerArrStereo;
                break;
            case 8:
                properties->flags = kVstPinIsActive | kVstPinUseSpeaker;
                properties->arrangementType = kSpeakerArr80Music;
                break;
            default:
                properties->flags = kVstPinIsActive | kVstPinUseSpeaker;
                properties->arrangementType = kSpeakerArrUserDefined;
                break;
            }
            return true;
        },
        false);
}

bool ZAudioPluginVSTAdapter::getInputProperties(int32_t index, VstPinProperties* properties)
{
    return GetPinProperties(index, true, properties);
}

bool ZAudioPluginVSTAdapter::getOutputProperties(int32_t index, VstPinProperties* properties)
{
    return GetPinProperties(index, false, properties);
}

// Accepts any arrangement that asks for no more channels than the ports have; fewer are allowed.
// Only the channel counts are looked at, not the speaker types.
bool ZAudioPluginVSTAdapter::setSpeakerArrangement(const VstSpeakerArrangement* input,
                                                   const VstSpeakerArrangement* output)
{
    // Nothing is read through a missing arrangement.
    if (input == nullptr || output == nullptr || input->numChannels < 0 || output->numChannels < 0)
        return false;
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::setSpeakerArrangement",
        [&]
        {
            ZAudioPlugin& plugin = GetPlugin();
            const int32_t perPort = plugin.GetChannelsPerPort();
            const int32_t inPorts = plugin.GetInputPortCount();
            const int32_t outPorts = plugin.GetOutputPortCount();
            if (input->numChannels > inPorts * perPort || output->numChannels > outPorts * perPort)
                return false;
            // A refused arrangement returns before this point and leaves the earlier counts in
            // force. With no input ports the input count is 0.
            hostInputChannels_ = inPorts > 0 ? input->numChannels : 0;
            hostOutputChannels_ = output->numChannels;
            fullLayout_ = hostInputChannels_ == inPorts * perPort && hostOutputChannels_ == outPorts * perPort;
            // The plug-in is told channels per port, the members keep the host's totals. With two
            // stereo output ports and 3 host outputs, the total stays 3, fullLayout_ becomes false
            // and min(3, 2) = 2 is passed. The output count is at least 1 even if the host asks
            // for 0.
            SetChannelCounts(inPorts > 0 ? std::min(hostInputChannels_, perPort) : 0,
                             std::max(1, std::min(hostOutputChannels_, perPort)));
            return true;
        },
        false);
}

// Answers in the VST 2 manner: 1 for yes, -1 for no and 0 for a word that is not known. The MIDI
// answers follow the plug-in's flags, and resume relies on the one for receiving.
int32_t ZAudioPluginVSTAdapter::canDo(const char* text)
{
    if (text == nullptr)
        return 0;
    const auto is = [text](const char* word) { return std::strcmp(text, word) == 0; };
    const uint8_t midi = GetPlugin().GetMIDIFlags();
    if (is("receiveVstEvents") || is("receiveVstEvent") || is("receiveVstMidiEvents") || is("receiveVstMidiEvent"))
        return (midi & ZAudioPlugin::kMIDIFlagInput) != 0 ? 1 : -1;
    if (is("sendVstEvents") || is("sendVstEvent") || is("sendVstMidiEvents") || is("sendVstMidiEvent"))
        return (midi & ZAudioPlugin::kMIDIFlagOutput) != 0 ? 1 : -1;
    if (is("midiProgramNames") || is("plugAsChannelInsert") || is("canMono") || is("plugAsSend") ||
        is("receiveVstTimeInfo"))
        return 1;
    if (is("bypass"))
        return -1;
    return 0;
}

bool ZAudioPluginVSTAdapter::getMidiKeyName(int32_t channel, MidiKeyName* keyName)
{
    if (keyName == nullptr)
        return false;
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::getMidiKeyName",
        [&]
        {
            ZString name;
            // The key number is an input, read from the host's record; only the name is written
            // back, and only if the plug-in has one for that key.
            if (!GetPlugin().GetMIDIKeyName(channel, keyName->thisKeyNumber, name))
                return false;
            CopyText(ZString::Shorten(name, kLongTextLength), keyName->keyName, kLongTextLength);
            return true;
        },
        false);
}

int32_t ZAudioPluginVSTAdapter::getPlugCategory()
{
    // The instrument flag set in Construct wins over the category texts. After that, either the
    // plug-in's own category or the entry's may say reverb, in upper or lower case.
    if ((effect_.flags & effFlagsIsSynth) != 0)
        return kPlugCategSynth;
    const bool reverb =
        GetPlugin().GetCategory().EqualsNoCase(ZString("Reverb")) || entryCategory_.EqualsNoCase(ZString("Reverb"));
    return reverb ? kPlugCategRoomFx : kPlugCategUnknown;
}

// ---- Set-up ----

bool ZAudioPluginVSTAdapter::setSampleRate(float rate)
{
    bool taken = false;
    ZContainExceptions("ZAudioPluginVSTAdapter::setSampleRate",
                       [&]
                       {
                           // Kept even when the rate is refused: it is what the host last asked
                           // for.
                           storedSampleRate_ = rate;
                           SetOffline(IsOfflineNow());
                           taken = AcceptsSampleRate(rate);
                           // Set on both paths, so an accepted rate also lifts an earlier refusal.
                           SetRateRefused(!taken);
                           if (!taken)
                               return;
                           SetSampleRate(rate);
                           if (resumed_)
                               ApplyProcessingSetup(false);
                           else
                           {
                               // The block size and the flag are written under the lock, so
                               // RunRecordedSetup on another thread sees both or neither.
                               const ZLockGuard setup = ZLockGuard::Wait(setupLock_);
                               // The block size as it is now. If the host sends 48000, then a
                               // block of 1024, and then reads a parameter, the set-up runs with
                               // the earlier block; the 1024 is picked up by resume.
                               recordedBlock_ = GetMaxBlockSize();
                               setupRecorded_.store(true);
                           }
                       });
    return taken;
}

// Called ahead of most host requests, so the usual case of nothing recorded costs one atomic read
// and takes no lock. That read only decides whether to look closer.
void ZAudioPluginVSTAdapter::RunRecordedSetup()
{
    if (!setupRecorded_.load(std::memory_order_relaxed))
        return;
    ZContainExceptions("ZAudioPluginVSTAdapter::RunRecordedSetup",
                       [&]
                       {
                           // A host's block size that came after the rate stays for the resume, as it did.
                           const ZLockGuard setup = ZLockGuard::Wait(setupLock_);
                           // Asked again under the lock and cleared in the same step: if two
                           // threads got past the first test, only one of them runs the set-up.
                           if (setupRecorded_.exchange(false))
                               ApplyProcessingSetupFor(recordedBlock_, false);
                       });
}

void ZAudioPluginVSTAdapter::ApplyProcessingSetup(bool onlyIfChanged)
{
    // The recorded set-up may run on a thread that reads parameters: set-ups never overlap.
    const ZLockGuard setup = ZLockGuard::Wait(setupLock_);
    // A full set-up replaces the recorded one, which would otherwise run again later with an older
    // block size. A set-up that may be skipped as unchanged leaves the record standing.
    if (!onlyIfChanged)
        setupRecorded_.store(false);
    ZHostAdapterBase::ApplyProcessingSetup(onlyIfChanged);
}

void ZAudioPluginVSTAdapter::setBlockSize(VstIntPtr size)
{
    // A size of 0 or less is ignored and the previous one stays.
    if (size < 1)
        return;
    // The host's own figure is kept apart from the prepared size, which is limited to
    // kLargestBlock. Both are brought into 32 bits with min before the conversion, so a huge value
    // cannot wrap to a negative one.
    storedBlockSize_ = int32_t(std::min<VstIntPtr>(size, INT32_MAX));
    // Applied at the next set-up; longer host blocks are processed in pieces of the largest prepared size.
    SetMaxBlockSize(int32_t(std::min<VstIntPtr>(size, kLargestBlock)));
}

void ZAudioPluginVSTAdapter::resume()
{
    ZContainExceptions("ZAudioPluginVSTAdapter::resume",
                       [&]
                       {
                           // The request for MIDI goes out at every resume, but only for a plug-in
                           // that receives it.
                           if ((effect_.flags & effFlagsIsSynth) != 0 || canDo("receiveVstMidiEvent") == 1)
                               CallHost(audioMasterWantMidi, 0, 1);
                           // The offline state is asked before the set-up, so the set-up runs with
                           // the current answer.
                           SetOffline(IsOfflineNow());
                           ApplyProcessingSetup(false);
                           // Set last: if the set-up throws, an adapter that was suspended stays
                           // so, and the next rate is recorded again rather than applied.
                           resumed_ = true;
                       });
}

// ---- Plug-in to host ----

void ZAudioPluginVSTAdapter::BeginEdit(int32_t row) { CallHost(audioMasterBeginEdit, row); }

// Sends a change made in the plug-in to the host. While the counter is raised, setParameter drops
// what arrives, so a host that answers audioMasterAutomate by setting the same parameter does not
// write the value, rounded to float, back into the plug-in.
int32_t ZAudioPluginVSTAdapter::SetParameterAutomated(int32_t row, double value)
{
    GetPlugin().BeginOwnAutomation();
    setParameter(row, float(value));  // ignored: the counter is up
    CallHost(audioMasterAutomate, row, 0, nullptr, float(value));
    GetPlugin().EndOwnAutomation();
    return 1;
}

void ZAudioPluginVSTAdapter::EndEdit(int32_t row) { CallHost(audioMasterEndEdit, row); }

void ZAudioPluginVSTAdapter::ReportLatency(int32_t samples)
{
    ZAudioPluginInterface::ReportLatency(samples);
    // Written before the host is told, since audioMasterIOChanged makes it read the record again.
    effect_.initialDelay = samples;
    CallHost(audioMasterIOChanged);
}

void ZAudioPluginVSTAdapter::UpdateParameterNames() { CallHost(audioMasterUpdateDisplay); }

void ZAudioPluginVSTAdapter::NotifyPresetChanged() { CallHost(audioMasterUpdateDisplay); }

void ZAudioPluginVSTAdapter::NotifyProgramListChanged()
{
    // The count is refreshed first, so a host that reads the record during the callback finds the
    // new number.
    CountPrograms();
    CallHost(audioMasterUpdateDisplay);
}
