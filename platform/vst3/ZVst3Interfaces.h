/*
 * Gives host and plug-in one common set of plain records, constants and abstract classes, so that
 * each side can call the other through a table pointer without sharing any implementation. Control
 * starts at the factory, which creates objects by class id; further interfaces are reached through
 * queryInterface, and data passes in caller-provided records, streams, queues and event lists. The
 * order of virtual methods, the parameter types and the field order are all part of the contract.
 * The closing checks stop the build when a record's layout moves, but they do not notice a
 * reordered method.
 */
#pragma once
// Our own declarations of the VST 3 binary interface for Linux x86-64: basic types, result codes, interface ids in
// the plain (big-endian word) byte order, the interfaces in vtable order and the records the host and the plug-in
// exchange. Written from the published facts of the interface; every record's size and field offsets are checked
// below. Interfaces have no virtual destructor: one would insert slots and shift every method after it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::vst3
{
using int8 = char;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using String128 = TChar[128];
using CString = const char8*;
using FIDString = const char8*;
using TBool = uint8;
using tresult = int32;
using TUID = char[16];
using ParamID = uint32;
using ParamValue = double;
using TSamples = int64;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using KnobMode = int32;
using UCoord = int32;

// Result codes of the non-COM (Linux and macOS) set.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
// The same value as kResultOk: yes is 0 and no is 1. A result has to be compared with a constant,
// because used as a bool it reads the wrong way round.
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A 16-byte class or interface id; built from the four words the ids are published as, each word big-endian.
struct Uid
{
    // Plain chars with alignment 1, so the id has the same form as a TUID or the cid field of a
    // class record and can be compared byte by byte.
    char bytes[16];

    // The bytes are taken by shifting, so the result does not depend on the machine's byte order.
    // For FUnknown the third word 0xC0000000 puts 0xC0 at index 8 and the fourth, 0x00000046, puts
    // 0x46 at index 15.
    static constexpr Uid FromWords(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        Uid uid{};
        const uint32 words[4] = {l1, l2, l3, l4};
        // Byte b of word w goes to index w * 4 + b, highest byte first: w = 1, b = 0 shifts by 24
        // and fills index 4.
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                uid.bytes[w * 4 + b] = char(uint8((words[w] >> (24 - 8 * b)) & 0xFF));
        return uid;
    }
    // Null never matches.
    bool Matches(const char* other) const { return other != nullptr && std::memcmp(bytes, other, 16) == 0; }
};

// The root id, which each object has to answer besides its own; HostObject does so for all host
// objects.
inline constexpr Uid kIID_FUnknown = Uid::FromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIID_IPluginBase = Uid::FromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIID_IPluginFactory = Uid::FromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
// Each extended factory has its own id. A host must query for it before calling the added methods,
// since an older factory's table ends earlier.
inline constexpr Uid kIID_IPluginFactory2 = Uid::FromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIID_IPluginFactory3 = Uid::FromWords(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIID_IComponent = Uid::FromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIID_IAudioProcessor = Uid::FromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIID_IEditController = Uid::FromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIID_IEditController2 = Uid::FromWords(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid kIID_IMidiMapping = Uid::FromWords(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Uid kIID_IUnitInfo = Uid::FromWords(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIID_IInfoListener = Uid::FromWords(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
inline constexpr Uid kIID_IConnectionPoint = Uid::FromWords(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIID_IAttributeList = Uid::FromWords(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
inline constexpr Uid kIID_IComponentHandler = Uid::FromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid kIID_IComponentHandler2 = Uid::FromWords(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
inline constexpr Uid kIID_IComponentHandler3 = Uid::FromWords(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);
inline constexpr Uid kIID_IContextMenu = Uid::FromWords(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);
inline constexpr Uid kIID_IContextMenuTarget = Uid::FromWords(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);
inline constexpr Uid kIID_IPlugView = Uid::FromWords(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid kIID_IParameterChanges = Uid::FromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIID_IParamValueQueue = Uid::FromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid kIID_IEventList = Uid::FromWords(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr Uid kIID_IBStream = Uid::FromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kIID_IHostApplication = Uid::FromWords(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Uid kIID_IUnitHandler = Uid::FromWords(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
inline constexpr Uid kIID_IDependent = Uid::FromWords(0xF52B7AAE, 0xDE72416D, 0x8AF18ACE, 0x9DD7BD5E);
// Not an object the host passes directly: a plug-in queries the host application or the plug frame
// for it.
inline constexpr Uid kIID_IRunLoop = Uid::FromWords(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr Uid kIID_ITimerHandler = Uid::FromWords(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
inline constexpr Uid kIID_IEventHandler = Uid::FromWords(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr Uid kIID_IPlugFrame = Uid::FromWords(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Uid kIID_IPlugViewContentScaleSupport = Uid::FromWords(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Uid kIID_IParameterFinder = Uid::FromWords(0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383);

// The view name of createView and the Linux platform type of IPlugView (the parent is an X window id).
inline constexpr const char* kEditorViewName = "editor";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// ---- Constants ----
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
// A bit for BusInfo.flags, not a value for activateBus.
inline constexpr uint32 kDefaultActive = 1;
// The process modes go into both ProcessSetup and ProcessData.
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;
// The sample size decides which pointer of the AudioBusBuffers union is valid.
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
inline constexpr uint32 kNoTail = 0;
// A marker, not a length: adding it to a sample count would give a meaningless end position.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
// A bit of PFactoryInfo.flags, to be tested with a mask.
inline constexpr int32 kFactoryUnicode = 0x10;
inline constexpr UnitID kRootUnitId = 0;
// The root unit is 0, so "no parent" needs a value outside the normal ids; 0 would make the root
// its own parent.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
// notifyProgramListChange's program index for the whole list.
inline constexpr int32 kAllProgramInvalid = -1;
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;
// An arrangement is a mask with one bit per speaker, and the number of set bits is the channel
// count: 0x80000 has one, 0x3 has two. Mono has its own bit, because 0x1 alone would mean the left
// speaker.
inline constexpr SpeakerArrangement kSpeakerMono = 0x80000;
inline constexpr SpeakerArrangement kSpeakerStereo = 0x3;

// ParameterInfo.flags
inline constexpr int32 kCanAutomate = 0x1;
inline constexpr int32 kIsReadOnly = 0x2;
inline constexpr int32 kIsList = 0x8;
inline constexpr int32 kIsHidden = 0x10;
inline constexpr int32 kIsProgramChange = 0x8000;
// Lies above the low 16 bits, so the flags must not be narrowed to a 16-bit type.
inline constexpr int32 kIsBypass = 0x10000;

// restartComponent flags
inline constexpr int32 kReloadComponent = 0x1;
// These are bits and may arrive together: 0x4 | 0x8 = 0xC reports changed values and a changed
// latency in one call. Test them with a mask, not with ==.
inline constexpr int32 kIoChanged = 0x2;
inline constexpr int32 kParamValuesChanged = 0x4;
inline constexpr int32 kLatencyChanged = 0x8;
inline constexpr int32 kParamTitlesChanged = 0x10;

// ProcessContext.state
inline constexpr uint32 kPlaying = 0x2;
// Says that looping is on; whether the cycle's start and end may be read is a separate question,
// answered by kCycleValid.
inline constexpr uint32 kCycleActive = 0x4;
inline constexpr uint32 kRecording = 0x8;
inline constexpr uint32 kSystemTimeValid = 0x100;
inline constexpr uint32 kProjectTimeMusicValid = 0x200;
// Without this bit the tempo field must not be used, and the other validity bits guard their
// fields in the same way.
inline constexpr uint32 kTempoValid = 0x400;
inline constexpr uint32 kBarPositionValid = 0x800;
inline constexpr uint32 kCycleValid = 0x1000;
inline constexpr uint32 kTimeSigValid = 0x2000;

// Event.type
inline constexpr uint16 kNoteOnEvent = 0;
inline constexpr uint16 kNoteOffEvent = 1;
inline constexpr uint16 kDataEvent = 2;
inline constexpr uint16 kPolyPressureEvent = 3;
inline constexpr uint16 kLegacyMIDICCOutEvent = 0xFFFF;
inline constexpr uint32 kMidiSysEx = 0;
// MIDI controller numbers end at 127. Channel pressure and pitch bend follow as 128 and 129 so
// that one mapping call covers them too.
inline constexpr int16 kAfterTouch = 128;
inline constexpr int16 kPitchBend = 129;
// A count, so valid controller numbers are 0 to 129 and an array indexed by them needs 130
// entries.
inline constexpr int16 kCountCtrlNumber = 130;

// IContextMenuItem.flags
inline constexpr int32 kIsSeparator = 0x1;

// IBStream seek modes
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;

// ---- Records ----
struct PFactoryInfo
{
    // Text is stored inside the record, so it crosses the boundary without any ownership; the
    // capacity includes the terminating zero.
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo
{
    // Sixteen raw bytes that may contain zeros; compare them with Uid::Matches and not as text.
    char cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Repeats the fields of PClassInfo in the same order and then appends its own, so classFlags
// starts at 116, the size of the shorter record.
struct PClassInfo2
{
    char cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Only name, vendor, version and sdkVersion are 16-bit text; category and subCategories stay
// 8-bit. The 64 wide characters of name take 128 bytes, which moves classFlags from 116 to 180.
struct PClassInfoW
{
    char cid[16];
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    // An upper limit for the blocks that follow, which may be shorter; buffers sized from it can
    // serve them all.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    // One bit per channel, bit 0 for channel 0: 0x3 marks both channels of a stereo bus as silent.
    uint64 silenceFlags;
    // Both pointers occupy the same eight bytes. Each leads to an array of numChannels channel
    // pointers, not to interleaved samples.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// Declared ahead because ProcessData holds pointers to classes that are defined further down.
class IParameterChanges;
class IEventList;

struct Chord
{
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate
{
    uint32 framesPerSecond;
    uint32 flags;
};

// Time information for one block. Filling it means setting the field and its bit in state
// together; a value without its bit goes unseen.
struct ProcessContext
{
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    // The spelling is repeated in the layout check, so a rename has to change both places.
    TSamples continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// The five counts take 20 bytes and 4 bytes of padding follow, so the pointers start at 24. The
// record and what it points to belong to the caller and are valid during the process call.
struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    // May be 0, when a host wants to deliver parameter changes without audio; the buffers must not
    // be touched then.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    // This pointer and the ones after it are optional, so a plug-in has to check each for null
    // before using it.
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct BusInfo
{
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    // 128 units of 16 bits take 256 bytes, which puts busType at 12 + 256 = 268.
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

struct ParameterInfo
{
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps between states, not of states: 0 is continuous, 1 a switch, 3 gives four
    // states. The usual conversion is min(steps, int(value * (steps + 1))), so 0.5 with 3 steps
    // gives state 2.
    int32 stepCount;
    // Normalised to 0..1, as are the values in parameter queues and edit calls; plain units appear
    // only in the controller's conversions.
    ParamValue defaultNormalizedValue;
    // A record cleared to zero belongs to the root unit, because kRootUnitId is 0.
    UnitID unitId;
    int32 flags;
};

struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    // Must be kNoProgramListId when the unit has no list, since a cleared field would name list 0.
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32 programCount;
};

struct NoteOnEvent
{
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    // Pairs a note-on with its note-off when several notes share a pitch; -1 means that no id is
    // given and channel and pitch have to do.
    int32 noteId;
};

// The field order differs from NoteOnEvent: offset 4 holds velocity here and tuning there. The two
// must not be read through one another.
struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent
{
    uint32 size;
    uint32 type;
    // Points to memory outside the event. Copying an Event, as EventList::addEvent does, copies
    // only this pointer, so the bytes must live as long as the copy is used.
    const uint8* bytes;
};

struct PolyPressureEvent
{
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct LegacyMIDICCOutEvent
{
    // Unsigned because the numbers reach past 127: 128 and 129 would not fit int8.
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

struct Event
{
    int32 busIndex;
    // Counted from the start of the current block, not from the start of the song.
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    uint16 type;
    // Starts at 24 although the fields before it end at 20, because the pointer in DataEvent needs
    // 8-byte alignment.
    union
    {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        LegacyMIDICCOutEvent midiCCOut;
        uint8 unionBytes[24];  // the widest member (note-expression text) is 24 bytes
    };
};

// A size is right - left by bottom - top, as PlugFrame computes it: (10, 10, 810, 610) is 800 by
// 600.
struct ViewRect
{
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

struct IContextMenuItem
{
    String128 name;
    // The value that executeMenuItem receives when the item is chosen, so it has to tell apart the
    // items of one target.
    int32 tag;
    int32 flags;
};

// ---- Interfaces ----
class FUnknown
{
public:
    // A successful answer carries a reference that the caller must release. These three methods
    // fill the first slots of each table, so any interface pointer can be used as an FUnknown.
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    // Returns the count that is left; after a 0 the caller must not use the pointer again.
    virtual uint32 release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime has to go
    // through release.
    ~FUnknown() = default;
};

class IPluginBase : public FUnknown
{
public:
    // The context is the host's object, which the plug-in queries for what it needs. Each
    // successful call has to be matched by terminate before the last release.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

protected:
    ~IPluginBase() = default;
};

class IPluginFactory : public FUnknown
{
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both ids are typed as strings but are 16 raw bytes without a terminator. The FUnknown id
    // begins with zero bytes, so a string function would see it as empty.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;

protected:
    ~IPluginFactory() = default;
};

// Derivation appends slots: FUnknown has 0 to 2, IPluginFactory 3 to 6, and getClassInfo2 becomes
// 7. The inherited methods keep their places.
class IPluginFactory2 : public IPluginFactory
{
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    // The context belongs to the factory and not to one instance, so it has to stay valid while
    // any instance made by this factory is in use.
    virtual tresult setHostContext(FUnknown* context) = 0;

protected:
    ~IPluginFactory3() = default;
};

class IBStream : public FUnknown
{
public:
    // May deliver fewer bytes than asked for, so a reader has to loop until it has enough or gets
    // 0.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;

protected:
    ~IBStream() = default;
};

class IComponent : public IPluginBase
{
public:
    // An array parameter is really a pointer: the callee writes 16 bytes into the caller's array.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    // The index counts within one media type and direction, so audio input 0 and event input 0 are
    // different buses.
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    // Reads from the stream's current position; a host that has just written the state must seek
    // back to the start first.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

protected:
    ~IComponent() = default;
};

// Does not derive from IPluginBase: initialize and terminate are reached through the component,
// and this interface is obtained by a query.
class IAudioProcessor : public FUnknown
{
public:
    // One arrangement per bus, so the counts are numbers of buses and not of channels. A refusal
    // leaves the host to ask getBusArrangement what is in force.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    // A yes is kResultTrue, which is 0.
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    // Called while the component is inactive. Then come setActive and setProcessing with 1 and the
    // process calls; stopping goes through the last two in reverse with 0.
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};

class IComponentHandler : public FUnknown
{
public:
    virtual tresult beginEdit(ParamID id) = 0;
    // Belongs between beginEdit and endEdit of the same id, which lets a host treat one knob
    // gesture as a single edit.
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;

protected:
    ~IComponentHandler() = default;
};

class IPlugView;

// setState and getState have the same signatures as in IComponent. A class that derives from both
// overrides both pairs with one body; setComponentState is a separate method, so it can still tell
// the component's data apart.
class IEditController : public IPluginBase
{
public:
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    // The text is not const in the signature, so a caller with constant text needs a copy or a
    // cast.
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    // Changes the controller's view of the value. The audio side learns of it through a point in
    // the next block, which is why HostedPlugin::SetParameter does both.
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The returned view already carries a reference for the caller, who releases it when the
    // editor closes; null means that there is no such view.
    virtual IPlugView* createView(FIDString name) = 0;

protected:
    ~IEditController() = default;
};

class IEditController2 : public FUnknown
{
public:
    virtual tresult setKnobMode(KnobMode mode) = 0;
    // With a non-zero onlyCheck the call asks whether help exists and must not open it.
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;

protected:
    ~IEditController2() = default;
};

class IMidiMapping : public FUnknown
{
public:
    // The id is meaningful only when the result is kResultTrue; otherwise the controller is not
    // mapped.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;

protected:
    ~IMidiMapping() = default;
};

class IUnitInfo : public FUnknown
{
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    // Answers with a tresult, so kResultTrue (0) means that names exist; a plain if on the result
    // would take the opposite branch.
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

protected:
    ~IUnitInfo() = default;
};

// The type of a value is part of the lookup: AttributeList keeps integers and strings in separate
// maps, so getString does not find what setInt stored.
class IAttributeList : public FUnknown
{
public:
    using AttrID = const char*;
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // The size is in bytes: a String128 is passed as 256, not 128.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands out a pointer instead of copying, so the data remains the list's and must be copied if
    // it is needed for longer.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;

protected:
    ~IAttributeList() = default;
};

class IInfoListener : public FUnknown
{
public:
    virtual tresult setChannelContextInfos(IAttributeList* list) = 0;

protected:
    ~IInfoListener() = default;
};

class IDependent : public FUnknown
{
public:
    virtual void update(FUnknown* changedUnknown, int32 message) = 0;

protected:
    ~IDependent() = default;
};

class IParamValueQueue : public FUnknown
{
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    // Offsets and values come back through references, so the result code has to be checked before
    // they are used.
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown
{
public:
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // The id is passed by reference, which is an address in the binary call; taking it by value
    // would break callers built against this table.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

protected:
    ~IParameterChanges() = default;
};

class IEventList : public FUnknown
{
public:
    virtual int32 getEventCount() = 0;
    // The event is copied into the caller's record, which stays usable when the list changes;
    // memory behind a data pointer is not copied with it.
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;

protected:
    ~IEventList() = default;
};

class IHostApplication : public FUnknown
{
public:
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;

protected:
    ~IHostApplication() = default;
};

class IUnitHandler : public FUnknown
{
public:
    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

protected:
    ~IUnitHandler() = default;
};

class IContextMenuTarget : public FUnknown
{
public:
    virtual tresult executeMenuItem(int32 tag) = 0;

protected:
    ~IContextMenuTarget() = default;
};

// Items are added first, then popup shows the menu, and the choice comes back through the target's
// executeMenuItem.
class IContextMenu : public FUnknown
{
public:
    virtual int32 getItemCount() = 0;
    virtual tresult getItem(int32 index, IContextMenuItem& item, IContextMenuTarget** target) = 0;
    virtual tresult addItem(const IContextMenuItem& item, IContextMenuTarget* target) = 0;
    virtual tresult removeItem(const IContextMenuItem& item, IContextMenuTarget* target) = 0;
    virtual tresult popup(UCoord x, UCoord y) = 0;

protected:
    ~IContextMenu() = default;
};

class IComponentHandler3 : public FUnknown
{
public:
    // The parameter is passed by pointer so that null can say that the click hit no parameter.
    virtual IContextMenu* createContextMenu(IPlugView* plugView, const ParamID* paramId) = 0;

protected:
    ~IComponentHandler3() = default;
};

class IPlugFrame;

// A view lives through setFrame, attached, any number of size and input calls, then removed. The
// parent window must exist until removed has returned.
class IPlugView : public FUnknown
{
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // For the X11 type the window id is carried in the pointer value itself and must not be
    // dereferenced.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    // Adjusts the rectangle in place to a size the view accepts, so the caller has to read it
    // again after the call.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

protected:
    ~IPlugView() = default;
};

class IPlugFrame : public FUnknown
{
public:
    // Called by the plug-in to ask for a new size. The host answers with onSize on the same view
    // inside this call, so the view has to expect that re-entry.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

protected:
    ~IPlugFrame() = default;
};

class IPlugViewContentScaleSupport : public FUnknown
{
public:
    virtual tresult setContentScaleFactor(float factor) = 0;

protected:
    ~IPlugViewContentScaleSupport() = default;
};

class IParameterFinder : public FUnknown
{
public:
    virtual tresult findParameter(int32 xPos, int32 yPos, ParamID& resultTag) = 0;

protected:
    ~IParameterFinder() = default;
};

class ITimerHandler : public FUnknown
{
public:
    virtual void onTimer() = 0;

protected:
    ~ITimerHandler() = default;
};

class IEventHandler : public FUnknown
{
public:
    // The handler should read what is waiting: poll reports a descriptor for as long as data
    // remains, so unread data brings the call back in each round.
    virtual void onFDIsSet(int fd) = 0;

protected:
    ~IEventHandler() = default;
};

class IRunLoop : public FUnknown
{
public:
    // The loop keeps a reference to the handler until it is unregistered, so a plug-in has to
    // unregister before it expects the handler to go away.
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

protected:
    ~IRunLoop() = default;
};

// ---- Layout checks (Linux x86-64) ----
static_assert(sizeof(Uid) == 16 && alignof(Uid) == 1);
// The fields leave no gaps: 64 + 256 + 128 + 4 = 452.
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
              offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, subCategories) == 120 &&
              offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
// Offsets are checked besides the size, because swapping two fields of equal width would leave the
// size unchanged.
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4 && offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numInputs) == 12 &&
              offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(Chord) == 4 && sizeof(FrameRate) == 8);
// The last field ends at 108 and the 8-byte alignment of the doubles rounds the size up to 112.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, sampleRate) == 8 && offsetof(ProcessContext, projectTimeSamples) == 16 &&
              offsetof(ProcessContext, systemTime) == 24 && offsetof(ProcessContext, continousTimeSamples) == 32 &&
              offsetof(ProcessContext, projectTimeMusic) == 40 && offsetof(ProcessContext, barPositionMusic) == 48 &&
              offsetof(ProcessContext, cycleStartMusic) == 56 && offsetof(ProcessContext, cycleEndMusic) == 64 &&
              offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
              offsetof(ProcessContext, timeSigDenominator) == 84 && offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, smpteOffsetSubframes) == 92 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
// The id and three names end at 772 and stepCount ends at 776, a multiple of 8, so the double
// follows without padding.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
              offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, name) == 4 &&
              offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16 && sizeof(DataEvent) == 16 &&
              sizeof(PolyPressureEvent) == 12 && sizeof(LegacyMIDICCOutEvent) == 4);
static_assert(offsetof(NoteOnEvent, tuning) == 4 && offsetof(NoteOnEvent, velocity) == 8 &&
              offsetof(NoteOnEvent, length) == 12 && offsetof(NoteOnEvent, noteId) == 16);
static_assert(offsetof(NoteOffEvent, velocity) == 4 && offsetof(NoteOffEvent, noteId) == 8 &&
              offsetof(NoteOffEvent, tuning) == 12);
static_assert(offsetof(DataEvent, type) == 4 && offsetof(DataEvent, bytes) == 8);
static_assert(offsetof(PolyPressureEvent, pressure) == 4 && offsetof(PolyPressureEvent, noteId) == 8);
// 24 bytes of header with its padding and 24 of union. A larger member would change the stride of
// event arrays.
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 &&
              offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24 && offsetof(Event, data) == 24);
static_assert(sizeof(ViewRect) == 16);
static_assert(sizeof(IContextMenuItem) == 264 && offsetof(IContextMenuItem, tag) == 256 &&
              offsetof(IContextMenuItem, flags) == 260);
// A data member or a second base with its own table would make this larger and change what an
// interface pointer leads to.
static_assert(sizeof(FUnknown) == 8, "an interface is one table pointer");
}
