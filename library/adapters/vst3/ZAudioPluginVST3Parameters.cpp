// The controller side of the VST 3 adapter as far as values go: the registered parameter list (plug-in
// parameters, bypass, MIDI controller proxies), values and texts, the MIDI mapping, units and the program list.
// Every read of the plug-in's table here only tries its lock, so a load on another thread never stalls the host.

#include "library/adapters/ZHostParameterShape.h"
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "library/core/ZException.h"
#include "library/params/presets/ZPresetPrograms.h"
#include "library/plugin/ZAudioPlugin.h"
#include "platform/ZProcessor.h"

#include <algorithm>

using namespace platform::vst3;

namespace
{
void SetTitle(ParameterInfo& info, const ZString& title) { CopyText16(info.title, 128, ZVST3ToUtf16(title)); }
}

// Adds the plug-in's parameters first, so that their position in the list equals their id; the
// program parameter, bypass and the MIDI proxies follow with ids of their own. The list is emptied
// first, so the method can run again when the table or the presets change.
void ZAudioPluginVST3Adapter::BuildParameterList()
{
    ParameterContainer& parameters = controller_.GetParameters();
    parameters.RemoveAll();
    int32_t n = 0;
    {
        // The count waits for the lock because every later position in the list depends on it. The
        // lock is let go before the loop, where each row is read on its own.
        const ZLockGuard guard = ZLockGuard::Wait(GetPlugin().GetParameterLock());
        n = GetPlugin().GetHostParameterCount();
    }
    for (int32_t i = 0; i < n; ++i)
    {
        // These defaults stand when the row is gone by the time it is read. The entry is added all
        // the same, untitled and without steps, so that the positions of later rows still match
        // their ids.
        ZString title;
        int32_t values = 0;
        double defaultValue = 0;
        ZHostParameterShape shape;
        ReadParametersForHost(
            [&]
            {
                // The count was taken under an earlier hold of the lock, so the table may have
                // shrunk since; both limits are tested again before the row is touched.
                if (i >= GetPlugin().GetHostParameterCount() || i >= GetPlugin().GetParameterCount())
                    return;
                title = GetPlugin().GetParameterDisplayName(i, true);
                if (ZParameter* parameter = GetPlugin().GetParameter(i))
                {
                    values = parameter->GetStepCount();
                    defaultValue = parameter->GetDefaultNormalized();
                    shape = ZHostParameterShape::Of(*parameter);
                }
            });
        ParameterInfo info{};
        info.id = ParamID(i);
        SetTitle(info, title);
        // VST 3 counts the steps between values, not the values: 5 values give 4 steps. With 0 or
        // 1 values the parameter is reported as continuous, which is step count 0.
        info.stepCount = values >= 2 ? values - 1 : 0;
        // The default goes out rounded to single precision, so 0.1 is reported as about
        // 0.1000000015.
        info.defaultNormalizedValue = double(float(defaultValue));
        CopyText16(info.units, 128, ZVST3ToUtf16(shape.unit));
        info.unitId = kRootUnitId;
        // A list of named steps shows as a menu of its texts.
        info.flags = kCanAutomate | (shape.isList && values >= 3 ? kIsList : 0);
        parameters.Add(info);
    }

    int32_t programs = 0;
    if (ZPresetManager* presets = GetPlugin().GetHostPresets())
        programs = ZPresetPrograms(*presets).GetCount();
    presetPrograms_.store(programs > 0);
    // NormalizedToProgram and ProgramToNormalized divide the range by this count, so it must agree
    // with the step count given to the program parameter below. Without presets it falls back to
    // the fixed MIDI count.
    programList_.programCount = programs > 0 ? programs : kProgramCount;
    if (programs > 0)
    {
        // The host picks a program through this parameter; the controller loads it.
        ParameterInfo program{};
        program.id = kProgramListId;
        SetTitle(program, ZString("Program"));
        // Three presets give 2 steps, so the host sends 0, 0.5 and 1 for programs 0, 1 and 2.
        program.stepCount = programs - 1;
        program.unitId = kRootUnitId;
        program.flags = kIsProgramChange | kIsList;
        parameters.Add(program);
    }

    ParameterInfo bypass{};
    bypass.id = kBypassId;
    SetTitle(bypass, ZString("Bypass"));
    // One step makes bypass a switch; the methods that take its value treat anything above 0.5 as
    // on.
    bypass.stepCount = 1;
    bypass.flags = kCanAutomate | kIsBypass;
    parameters.Add(bypass);

    // An effect maps controllers of MIDI channel 1 only; a plug-in without audio inputs all sixteen channels.
    const int32_t channels = HasAudioInputPort() ? 1 : 16;
    for (int32_t c = 0; c < kCountCtrlNumber; ++c)
        for (int32_t k = 0; k < channels; ++k)
        {
            ParameterInfo proxy{};
            // Each channel has its own run of kCountCtrlNumber ids. With the standard's 130
            // numbers, controller 1 on the third channel (k = 2) gets 10000 + 1 + 260 = 10261, and
            // the highest id is 12079, well below the program and bypass ids.
            // getMidiControllerAssignment computes the same formula, so the two must change
            // together.
            proxy.id = kControllerProxyBase + ParamID(c + kCountCtrlNumber * k);
            // The last two are no controllers: they carry channel pressure and pitch bend, named as the
            // controller sources name them.
            const ZString source = c == kAfterTouch  ? ZString("MIDI Aftertouch")
                                   : c == kPitchBend ? ZString("MIDI Pitch-bend")
                                                     : ZString("MIDI CC ") + ZString::FromInteger(c);
            if (channels == 1)
                SetTitle(proxy, source);
            else
                SetTitle(proxy, source + ZString(" channel ") + ZString::FromInteger(k + 1));
            proxy.unitId = kRootUnitId;
            // Only the MIDI mapping reaches them: no host lists them among the controls, nor automates them.
            proxy.flags = kIsHidden;
            parameters.Add(proxy);
        }
}

int32 ZAudioPluginVST3Adapter::getParameterCount() { return controller_.GetParameters().GetCount(); }

tresult ZAudioPluginVST3Adapter::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    if (IsNullAddress(&info))
        return kInvalidArgument;
    // The argument is a position in the list, not an id; past the plug-in's own parameters the two
    // differ.
    ParameterContainer::Entry* entry = controller_.GetParameters().GetByIndex(paramIndex);
    if (entry == nullptr)
        return kResultFalse;
    info = entry->info;
    return kResultOk;
}

// Plain and normalized values are the same thing to the host here: both conversions hand the
// number back for every id, without checking the id or the range.
ParamValue ZAudioPluginVST3Adapter::normalizedParamToPlain(ParamID, ParamValue valueNormalized)
{
    return valueNormalized;
}

ParamValue ZAudioPluginVST3Adapter::plainParamToNormalized(ParamID, ParamValue plainValue) { return plainValue; }

// A value stays only while blocksStarted_ still equals its stamp: one set at count 7 goes once the
// next block has made it 8. The test is for equality, not order, so the counter may wrap around.
void ZAudioPluginVST3Adapter::DropTakenValues()
{
    const uint32_t now = blocksStarted_.load(std::memory_order_acquire);
    int32_t kept = 0;
    // Survivors move to the front in place and keep their order; kept never passes i, so nothing
    // is overwritten before it is read.
    for (int32_t i = 0; i < pendingValues_.GetCount(); ++i)
        if (pendingValues_[i].block == now)
            pendingValues_[kept++] = pendingValues_[i];
    while (pendingValues_.GetCount() > kept)
        pendingValues_.RemoveAt(pendingValues_.GetCount() - 1);
}

void ZAudioPluginVST3Adapter::ApplyPendingValues()
{
    // The values are copied out and the list emptied under the lock, then applied after it is
    // released, so no plug-in code runs while pendingLock_ is held.
    ZArray<PendingValue> values;
    {
        const ZLockGuard guard = ZLockGuard::Wait(pendingLock_);
        DropTakenValues();
        for (const PendingValue& pending : pendingValues_)
            values.Add(pending);
        pendingValues_.RemoveAll();
    }
    for (const PendingValue& pending : values)
    {
        if (pending.id == int32(kBypassId))
            GetPlugin().SetBypass(pending.value > 0.5);
        else if (pending.id >= 0 && pending.id < int32(kControllerProxyBase))
            GetPlugin().SetParameterFromHost(0, pending.id, pending.value);
    }
}

int32 ZAudioPluginVST3Adapter::GetPendingValueCount()
{
    const ZLockGuard guard = ZLockGuard::Wait(pendingLock_);
    // Values a block has already taken are removed before counting, so the call may shorten the
    // list.
    DropTakenValues();
    return pendingValues_.GetCount();
}

// Looks in order at the pending values, bypass, the current preset, the proxies and last the
// plug-in's table. An id that matches nothing, or an exception on the way, reads as 0.0.
ParamValue ZAudioPluginVST3Adapter::getParamNormalized(ParamID id)
{
    BeforeHostCall();
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::getParamNormalized",
        [&]
        {
            // What the host set since the last block reads back, bypass included, before the audio thread has
            // applied it.
            {
                const ZLockGuard guard = ZLockGuard::Wait(pendingLock_);
                DropTakenValues();
                for (const PendingValue& pending : pendingValues_)
                    if (pending.id == int32(id))
                        return pending.value;
            }
            if (id == kBypassId)
                return GetPlugin().IsBypassed() ? 1.0 : 0.0;
            if (id == kProgramListId && presetPrograms_.load())
                return ProgramToNormalized(CurrentPresetProgram());
            // A proxy keeps no value of its own: once its pending value has expired it reads 0.
            // The ids left after this test are below 10000, so the casts to int32_t further down
            // cannot turn negative.
            if (id >= kControllerProxyBase)
                return 0.0;
            double value = 0.0;
            ReadParametersForHost(
                [&]
                {
                    if (int32_t(id) < GetPlugin().GetHostParameterCount() &&
                        int32_t(id) < GetPlugin().GetParameterCount())
                        if (ZParameter* parameter = GetPlugin().GetParameter(int32_t(id)))
                            value = parameter->GetNormalized();
                });
            return value;
        },
        0.0);
}

// Checks and records the value but does not pass an ordinary parameter or bypass on to the
// plug-in; that happens through the next block or through ApplyPendingValues. Only a program
// choice acts at once.
tresult ZAudioPluginVST3Adapter::setParamNormalized(ParamID id, ParamValue value)
{
    const platform::ZFlushToZeroScope floatingPoint;
    // Only NaN differs from itself. It has to be caught before the clamp, which would let it
    // through.
    if (value != value)
        return kInvalidArgument;
    BeforeHostCall();
    if (!controller_.GetParameters().SetNormalized(id, value))
        return kResultFalse;  // no such parameter: nothing recorded
    value = std::clamp(value, 0.0, 1.0);
    // A program is loaded on the calling thread and never becomes a pending value, so
    // getParamNormalized reports it from the presets' current program. A selection that fails
    // returns kResultFalse.
    if (id == kProgramListId && presetPrograms_.load())
        return ZContainExceptions(
            "ZAudioPluginVST3Adapter::setParamNormalized",
            [&]
            {
                ZPresetManager* presets = GetPlugin().GetHostPresets();
                return presets != nullptr && ZPresetPrograms(*presets).Select(NormalizedToProgram(value))
                           ? kResultOk
                           : kResultFalse;
            },
            kResultFalse);
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::setParamNormalized",
        [&]
        {
            const ZLockGuard guard = ZLockGuard::Wait(pendingLock_);
            DropTakenValues();
            const uint32_t block = blocksStarted_.load(std::memory_order_acquire);
            // There is at most one entry per id: a second set before the next block replaces the
            // value and renews its stamp, so a read finds the latest one.
            for (PendingValue& pending : pendingValues_)
                if (pending.id == int32(id))
                {
                    pending.value = value;
                    pending.block = block;
                    return kResultOk;
                }
            pendingValues_.Add({int32(id), value, block});
            return kResultOk;
        },
        kResultFalse);
}

tresult ZAudioPluginVST3Adapter::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    if (string == nullptr)
        return kInvalidArgument;
    BeforeHostCall();
    // The host's buffer holds an empty text from here on, even if an exception ends the call
    // before the copy.
    string[0] = 0;
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::getParamStringByValue",
        [&]
        {
            ZString text;
            // The threshold matches the one ApplyPendingValues uses, so the text shown agrees with
            // the state that gets applied.
            if (id == kBypassId)
                text = ZString(valueNormalized > 0.5 ? "On" : "Off");
            else if (id == kProgramListId && presetPrograms_.load())
            {
                if (ZPresetManager* presets = GetPlugin().GetHostPresets())
                    text = ZPresetPrograms(*presets).GetName(NormalizedToProgram(valueNormalized));
            }
            else if (id >= kControllerProxyBase)
                text = ZString::FormatDouble(valueNormalized, 4);
            else
                ReadParametersForHost(
                    [&]
                    {
                        if (int32_t(id) < GetPlugin().GetHostParameterCount() &&
                            int32_t(id) < GetPlugin().GetParameterCount())
                            if (ZParameter* parameter = GetPlugin().GetParameter(int32_t(id)))
                                text = parameter->NormalizedToText(std::clamp(valueNormalized, 0.0, 1.0));
                    });
            CopyText16(string, 128, ZVST3ToUtf16(text));
            return kResultOk;
        },
        kResultFalse);
}

tresult ZAudioPluginVST3Adapter::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    if (string == nullptr || IsNullAddress(&valueNormalized))
        return kInvalidArgument;
    BeforeHostCall();
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::getParamValueByString",
        [&]
        {
            // At most 128 UTF-16 units are read, the size of a VST 3 string.
            const ZString text(ReadText16(string, 128).c_str());
            double value = 0.0;
            if (int32_t(id) >= 0 && int32_t(id) < GetPlugin().GetParameterCount())
                if (ZParameter* parameter = GetPlugin().GetParameter(int32_t(id)))
                    value = parameter->TextToNormalized(text);
            // NaN becomes 0 before the clamp, which would otherwise return it unchanged. For an id
            // without a plug-in parameter, such as bypass, the result is the initial 0.0.
            valueNormalized = value != value ? 0.0 : std::clamp(value, 0.0, 1.0);
            return kResultOk;
        },
        kResultFalse);
}

// ================= MIDI mapping =================

tresult ZAudioPluginVST3Adapter::getMidiControllerAssignment(int32, int16 channel, CtrlNumber controller, ParamID& id)
{
    if (IsNullAddress(&id))
        return kInvalidArgument;
    if (controller < 0 || controller >= kCountCtrlNumber)
        return kResultFalse;
    // BuildParameterList makes the same test when it decides how many channels to register. For an
    // effect the channel is ignored: every channel leads to the single set of proxies.
    const bool effect = HasAudioInputPort();
    if (!effect && (channel < 0 || channel > 15))
        return kResultFalse;
    // For a plug-in without audio inputs, controller 7 on channel index 2 gives 10000 + 7 + 2 *
    // 130 = 10267.
    id = kControllerProxyBase + ParamID(controller) + (effect ? 0 : ParamID(kCountCtrlNumber * channel));
    return kResultOk;
}

// ================= Units and programs =================

int32 ZAudioPluginVST3Adapter::getUnitCount() { return 1; }

int32_t ZAudioPluginVST3Adapter::NormalizedToProgram(double value) const
{
    const int32_t steps = programList_.programCount - 1;
    // Rounds to the nearest program: with 3 programs there are 2 steps, so 0.4 becomes 0.8 and
    // gives program 1. The clamp keeps values outside 0 to 1 within the list.
    return std::clamp(int32_t(std::lround(value * steps)), 0, steps);
}

double ZAudioPluginVST3Adapter::ProgramToNormalized(int32_t program) const
{
    const int32_t steps = programList_.programCount - 1;
    // A list of one program has no steps, and the test avoids dividing by zero. With 5 programs,
    // program 3 gives 0.75, which NormalizedToProgram turns back into 3.
    return steps > 0 ? std::clamp(double(program) / double(steps), 0.0, 1.0) : 0.0;
}

int32_t ZAudioPluginVST3Adapter::CurrentPresetProgram()
{
    ZPresetManager* presets = GetPlugin().GetHostPresets();
    // A negative current index, or no preset manager, is reported as program 0, because the host's
    // parameter has no value for "none".
    return presets != nullptr ? std::max(0, ZPresetPrograms(*presets).GetCurrent()) : 0;
}

tresult ZAudioPluginVST3Adapter::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (IsNullAddress(&info))
        return kInvalidArgument;
    if (unitIndex != 0)
        return kResultFalse;
    rootUnit_.FillInfo(info);
    return kResultOk;
}

int32 ZAudioPluginVST3Adapter::getProgramListCount() { return 1; }

tresult ZAudioPluginVST3Adapter::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (IsNullAddress(&info))
        return kInvalidArgument;
    if (listIndex != 0)
        return kResultFalse;
    programList_.FillInfo(info);
    return kResultOk;
}

tresult ZAudioPluginVST3Adapter::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;
    if (listId != programList_.id)
        return kResultFalse;
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::getProgramName",
        [&]
        {
            // Without presets the name is simply the index in decimal, counted from 0.
            ZString text = ZString::FromInteger(programIndex);
            if (presetPrograms_.load())
            {
                ZPresetManager* presets = GetPlugin().GetHostPresets();
                text = presets != nullptr ? ZPresetPrograms(*presets).GetName(programIndex) : ZString();
                // An empty preset name is taken as no such program, and the host's buffer is left
                // untouched.
                if (text.IsEmpty())
                    return kResultFalse;
            }
            CopyText16(name, 128, ZVST3ToUtf16(text));
            return kResultOk;
        },
        kResultFalse);
}

tresult ZAudioPluginVST3Adapter::getProgramInfo(ProgramListID, int32, CString, String128) { return kResultFalse; }

tresult ZAudioPluginVST3Adapter::hasProgramPitchNames(ProgramListID, int32)
{
    BeforeHostCall();
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::hasProgramPitchNames",
        [&]
        {
            ZString name;
            // Only the return value matters here; the name is thrown away. The list and the
            // program are ignored, so the answer is the same for all programs.
            return GetPlugin().GetMIDIKeyName(-1, -1, name) ? kResultOk : kResultFalse;
        },
        kResultFalse);
}

tresult ZAudioPluginVST3Adapter::getProgramPitchName(ProgramListID, int32, int16 pitch, String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;
    BeforeHostCall();
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::getProgramPitchName",
        [&]
        {
            ZString text;
            // A key without a name returns kResultFalse and leaves the buffer as it was. As above,
            // the program plays no part.
            if (!GetPlugin().GetMIDIKeyName(0, pitch, text))
                return kResultFalse;
            CopyText16(name, 128, ZVST3ToUtf16(text));
            return kResultOk;
        },
        kResultFalse);
}

UnitID ZAudioPluginVST3Adapter::getSelectedUnit() { return controller_.selectedUnit; }

tresult ZAudioPluginVST3Adapter::selectUnit(UnitID unitId)
{
    // The id is stored unchecked and only handed back by getSelectedUnit; nothing in the parameter
    // or program methods here depends on it.
    controller_.selectedUnit = unitId;
    return kResultOk;
}

tresult ZAudioPluginVST3Adapter::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) { return kResultFalse; }

tresult ZAudioPluginVST3Adapter::setUnitProgramData(int32, int32, IBStream*) { return kResultFalse; }
