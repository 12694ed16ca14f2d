/*
 * Fixes the memory shapes and integer values that two separately built binaries have to agree on;
 * the only function is evaluated from its arguments alone. The host passes its callback to the
 * exported entry and receives an AEffect, then works through the function pointers in that record,
 * handing the record back as first argument. One dispatcher signature and one callback signature
 * carry all the opcodes, so index, value, ptr and opt change meaning with the opcode. The
 * assertions at the end stop the build when a record's checked size or offset moves.
 */
#pragma once
// The VST 2.4 binary interface as a 64-bit Linux host and plug-in see it: the effect record, the dispatcher and
// host-callback opcodes, events, time information, pin and speaker records, and the constants both sides use.
// Written from the published facts of the interface; every record's size and the offsets that hosts rely on
// are checked below. Plain C layout: nothing here may gain a virtual, a constructor or a member.

#include <cstddef>
#include <cstdint>

namespace vst2
{
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

// Declared ahead because the function types below take AEffect*, while the record itself holds
// pointers of those types.
struct AEffect;

// Host callback and the plug-in's functions (System V AMD64 C convention).
using HostCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt);
using DispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using GetParameterProc = float (*)(AEffect* effect, VstInt32 index);
// The exported entry (VSTPluginMain, legacy main).
using EntryProc = AEffect* (*)(HostCallback host);

// Packs four characters with the first in the highest byte, so the number reads in the same order
// as the text in hexadecimal.
constexpr VstInt32 FourCharCode(char a, char b, char c, char d)
{
    // Plain char is signed on this platform: without the step through uint8_t a character from
    // 0x80 up would sign-extend and overwrite the bytes above it. Shifting as uint32_t keeps the
    // top byte out of a signed shift.
    return VstInt32((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
                    uint32_t(uint8_t(d)));
}

// 0x56 'V', 0x73 's', 0x74 't', 0x50 'P'. In little-endian memory the bytes lie the other way
// round, so compare it as an integer, not as text.
constexpr VstInt32 kEffectMagic = FourCharCode('V', 's', 't', 'P');
// The decimal digits spell the version: 2400 is 2.4.
constexpr VstInt32 kVstVersion = 2400;

// The plug-in creates and fills this record and the host reads it directly, so the order and width
// of the fields are the contract. Function pointers and VstIntPtr need 8-byte alignment, which
// leaves padding after some of the 32-bit fields.
struct AEffect
{
    // Four bytes of padding follow, which puts dispatcher at 8.
    VstInt32 magic;
    DispatcherProc dispatcher;
    // Its slot has to stay even where nobody calls it: setParameter is expected at 24, right
    // behind it.
    ProcessProc process;  // deprecated accumulating process
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // Ends at 60; the padding up to 64 aligns reserved1.
    VstInt32 flags;
    VstIntPtr reserved1;
    VstIntPtr reserved2;
    // The plug-in's latency in samples, which a host uses to line its output up with other tracks.
    VstInt32 initialDelay;
    // This and the next field hold the places between initialDelay at 80 and ioRatio at 92.
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;  // the plug-in's own instance
    void* user;  // the host's
    VstInt32 uniqueID;
    VstInt32 version;
    // Same signature as process, but it overwrites the output buffers instead of adding to them.
    ProcessProc processReplacing;
    // To be called only when flags has effFlagsCanDoubleReplacing.
    ProcessDoubleProc processDoubleReplacing;
    // Fills the record from 136 to 192 bytes.
    char future[56];
};

// AEffect::flags
constexpr VstInt32 effFlagsHasEditor = 1 << 0;
// The flags are single bits combined with or: a synth that also has an editor and replacing output
// carries 1 + 16 + 256 = 273.
constexpr VstInt32 effFlagsCanReplacing = 1 << 4;
// State is saved and restored as one opaque block through effGetChunk and effSetChunk, not
// parameter by parameter.
constexpr VstInt32 effFlagsProgramChunks = 1 << 5;
constexpr VstInt32 effFlagsIsSynth = 1 << 8;
constexpr VstInt32 effFlagsNoSoundInStop = 1 << 9;
constexpr VstInt32 effFlagsCanDoubleReplacing = 1 << 12;

// Dispatcher opcodes (host to plug-in).
enum EffectOpcode : VstInt32
{
    // Both sides exchange these numbers, so each is written out and the gaps (15 to 19, for
    // example) must stay; renumbering would make a built plug-in run a different request.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    // ptr is the address of an ERect pointer; the plug-in stores there the address of a rectangle
    // it keeps owning.
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    // The plug-in stores the address of its own data through ptr and returns the size in bytes, so
    // the host copies the data and does not free it.
    effGetChunk = 23,
    effSetChunk = 24,
    // ptr is a VstEvents list whose deltaFrames count from the start of the next processed block.
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Host-callback opcodes (plug-in to host).
enum HostOpcode : VstInt32
{
    // A number space of its own: 8 means audioMasterProcessEvents here but effGetParamName in the
    // dispatcher, so the two sets must not be mixed. Both enums are unscoped and convert to
    // VstInt32 silently, so the compiler will not catch a mix-up.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    // value carries the kVst...Valid bits the plug-in would like filled; the result is a
    // VstTimeInfo address returned as VstIntPtr, and may be null.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    // Opens a parameter gesture that audioMasterEndEdit closes, with the audioMasterAutomate calls
    // in between.
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Events.
constexpr VstInt32 kVstMidiType = 1;
constexpr VstInt32 kVstSysExType = 6;
constexpr VstInt32 kVstMidiEventIsRealtime = 1;

// The common view of an event: the receiver reads type first and then casts to the matching
// record. That works because the first four fields are the same in all three event records.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

// Same 32 bytes as VstEvent: noteLength and the fields after it lie over data.
struct VstMidiEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // The raw message, status byte first. The elements are plain char, so a status such as 0x90
    // reads as negative unless cast to uint8_t.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// At 48 bytes it is larger than VstEvent, so copying it by sizeof(VstEvent) would cut off
// sysexDump.
struct VstMidiSysexEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // Only the address travels with the event; the dumpBytes bytes it points to need their own
    // copy if they are kept.
    char* sysexDump;
    VstIntPtr resvd2;
};

// The list header; the sender allocates room for numEvents pointers.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    // Two is only the declared length. The pointers start at 16, so a list of 5 events needs 16 +
    // 5 * 8 = 56 bytes.
    VstEvent* events[2];
};

// Time information (audioMasterGetTime).
constexpr VstInt32 kVstTransportChanged = 1 << 0;
// The low bits describe the transport, those from kVstNanosValid up say which fields hold a value.
// Playing with a known position and tempo is 2 + 512 + 1024 = 1538.
constexpr VstInt32 kVstTransportPlaying = 1 << 1;
constexpr VstInt32 kVstTransportCycleActive = 1 << 2;
constexpr VstInt32 kVstTransportRecording = 1 << 3;
constexpr VstInt32 kVstAutomationWriting = 1 << 6;
constexpr VstInt32 kVstAutomationReading = 1 << 7;
constexpr VstInt32 kVstNanosValid = 1 << 8;
constexpr VstInt32 kVstPpqPosValid = 1 << 9;
constexpr VstInt32 kVstTempoValid = 1 << 10;
constexpr VstInt32 kVstBarsValid = 1 << 11;
constexpr VstInt32 kVstCyclePosValid = 1 << 12;
constexpr VstInt32 kVstTimeSigValid = 1 << 13;
constexpr VstInt32 kVstSmpteValid = 1 << 14;
constexpr VstInt32 kVstClockValid = 1 << 15;

// samplePos and sampleRate have no validity bit; the other values should be read only after
// testing theirs in flags.
struct VstTimeInfo
{
    double samplePos;
    // In Hz, as a double; dividing samplePos by it gives seconds.
    double sampleRate;
    double nanoSeconds;
    // Counted in quarter notes, as are barStartPos and the two cycle positions.
    double ppqPos;
    double tempo;
    double barStartPos;
    // One bit, kVstCyclePosValid, covers both ends of the cycle.
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

// Process levels (audioMasterGetCurrentProcessLevel).
constexpr VstInt32 kVstProcessLevelUnknown = 0;
constexpr VstInt32 kVstProcessLevelUser = 1;
// The audio thread: code that finds this level should neither block nor allocate.
constexpr VstInt32 kVstProcessLevelRealtime = 2;
constexpr VstInt32 kVstProcessLevelPrefetch = 3;
constexpr VstInt32 kVstProcessLevelOffline = 4;

// Plug-in categories (effGetPlugCategory).
constexpr VstInt32 kPlugCategUnknown = 0;
constexpr VstInt32 kPlugCategEffect = 1;
constexpr VstInt32 kPlugCategSynth = 2;
constexpr VstInt32 kPlugCategAnalysis = 3;
constexpr VstInt32 kPlugCategMastering = 4;
constexpr VstInt32 kPlugCategSpacializer = 5;
constexpr VstInt32 kPlugCategRoomFx = 6;
// Lacks the Categ of its neighbours but belongs to the same series.
constexpr VstInt32 kPlugSurroundFx = 7;
constexpr VstInt32 kPlugCategRestoration = 8;
constexpr VstInt32 kPlugCategOfflineProcess = 9;
constexpr VstInt32 kPlugCategShell = 10;
constexpr VstInt32 kPlugCategGenerator = 11;

// VstParameterProperties.flags.
constexpr VstInt32 kVstParameterIsSwitch = 1;
// These bits select which fields of the record count: this one minInteger and maxInteger, the
// float step bit the three float steps, the integer step bit stepInteger and largeStepInteger.
constexpr VstInt32 kVstParameterUsesIntegerMinMax = 2;
constexpr VstInt32 kVstParameterUsesFloatStep = 4;
constexpr VstInt32 kVstParameterUsesIntStep = 8;
constexpr VstInt32 kVstParameterSupportsDisplayIndex = 16;
// Covers category, numParametersInCategory and categoryLabel together.
constexpr VstInt32 kVstParameterSupportsDisplayCategory = 32;
constexpr VstInt32 kVstParameterCanRamp = 64;

// Pins and speakers.
constexpr VstInt32 kVstPinIsActive = 1;
constexpr VstInt32 kVstPinIsStereo = 2;
// arrangementType in VstPinProperties has meaning only with this bit.
constexpr VstInt32 kVstPinUseSpeaker = 4;

constexpr VstInt32 kSpeakerArrUserDefined = -2;
constexpr VstInt32 kSpeakerArrEmpty = -1;
// Identifiers, not channel counts: mono is 0 and stereo is 1.
constexpr VstInt32 kSpeakerArrMono = 0;
constexpr VstInt32 kSpeakerArrStereo = 1;
constexpr VstInt32 kSpeakerArr80Music = 25;

struct VstPinProperties
{
    char label[64];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[8];
    char future[48];
};

struct VstSpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;
    char future[28];
};

// Declared with 8 speakers; really numChannels of them.
struct VstSpeakerArrangement
{
    VstInt32 type;
    VstInt32 numChannels;
    // A stereo arrangement takes 8 + 2 * 112 = 232 bytes. Above 8 channels the sender has to
    // allocate more than sizeof gives.
    VstSpeakerProperties speakers[8];
};

// Note the order, top before left; the width is right - left and the height bottom - top.
struct ERect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct MidiKeyName
{
    // The caller fills in the program and the key it asks about, the plug-in answers in keyName.
    VstInt32 thisProgramIndex;
    VstInt32 thisKeyNumber;
    char keyName[64];
    VstInt32 reserved;
    VstInt32 flags;
};

struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[8];
    // Four 16-bit fields make 8 bytes, which carries shortLabel's end at 104 to categoryLabel at
    // 112 without padding.
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

// Documented text limits (the terminating zero included, to be safe).
constexpr int32_t kVstMaxProgNameLen = 24;
// Leaves 7 visible characters.
constexpr int32_t kVstMaxParamStrLen = 8;
constexpr int32_t kVstMaxVendorStrLen = 64;
constexpr int32_t kVstMaxProductStrLen = 64;
constexpr int32_t kVstMaxEffectNameLen = 32;
constexpr int32_t kVstMaxNameLen = 64;
constexpr int32_t kVstMaxLabelLen = 64;

// ---- Layout checks for 64-bit Linux ----
static_assert(sizeof(void*) == 8, "the VST 2 declarations are written for 64-bit targets");
// Follows from 136 bytes of fields and padding plus the 56 of future.
static_assert(sizeof(AEffect) == 192 && alignof(AEffect) == 8);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, reserved1) == 64);
static_assert(offsetof(AEffect, reserved2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(VstEvent) == 32);
// Alignment 4, since this event holds no pointer or VstIntPtr, unlike the system exclusive one.
static_assert(sizeof(VstMidiEvent) == 32 && alignof(VstMidiEvent) == 4);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstEvents, reserved) == 8 && offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40);
static_assert(offsetof(VstTimeInfo, cycleStartPos) == 48);
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
// 8 bytes of header and 8 * 112 of speakers.
static_assert(sizeof(VstSpeakerArrangement) == 904);
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(MidiKeyName) == 80);
static_assert(offsetof(MidiKeyName, keyName) == 8);
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(kEffectMagic == 0x56737450);
}
