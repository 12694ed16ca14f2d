/*
 * Runs one module inside the modular host: builds it, maps its pins to the host's buses, meters
 * its buffers and swaps its stored settings banks. A bank change travels from ZBankParameter
 * through its changed event to OnBankChanged, which picks the bank, and on to ApplyBank, which has
 * the owner load that bank's element into the module. Routing is shared between index tables per
 * pin and 64-bit masks per bus, and UpdateRouting rebuilds one from the other before it enlarges
 * the module's ports. The metering methods reduce buffers to one number and hand it to the
 * module's meter update, so they need a live module_. Teardown unhooks the module from its MIDI
 * filter and its host before it is freed.
 */
#include "library/modular/ZModuleSlot.h"

#include "library/kernels/ZArrayKernels.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/modular/ZModuleGraph.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace signal = platform::signal;

// ---- Bank parameter ----

ZBankParameter::ZBankParameter() : ZIntegerParameter(std::make_unique<ZBoundInt>()) { value_->SetRange(0, 1); }

// Text without a leading digit gives 0: "12ab" is 12, while "", "-" and " 5" are all 0, since
// spaces are not skipped.
int32_t ZBankParameter::ParseLeadingInteger(const ZString& text)
{
    const int32_t length = text.Length();
    int32_t i = 0;
    bool negative = false;
    if (i < length && text[i] == u'-')
    {
        negative = true;
        ++i;
    }
    int64_t v = 0;
    // The cap after each digit keeps v * 10 far inside 64 bits and makes long numbers stick at the
    // limit: "9999999999" gives 2147483647. Its negative also fits int32_t, so the final cast
    // loses nothing.
    for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - u'0'), 2147483647);
    return int32_t(negative ? -v : v);
}

// Widened to 64 bits before the 1 is added, so even the largest 32-bit value cannot overflow.
ZString ZBankParameter::GetValueText() const { return ZString::FromInteger(int64_t(GetCurrentValue()) + 1); }

// Rounds to the nearest bank, with ties going to the even number in the default rounding mode.
// With the range 0 to 7, x = 0.5 gives 3.5, which rounds to 4 and shows as "5".
ZString ZBankParameter::NormalizedToText(double x) const
{
    const double minimum = value_->GetMinimum();
    const double maximum = value_->GetMaximum();
    return ZString::FromInteger(int64_t(std::rint(minimum + (maximum - minimum) * x)) + 1);
}

double ZBankParameter::TextToNormalized(const ZString& text) const
{
    const double minimum = value_->GetMinimum();
    const double maximum = value_->GetMaximum();
    // A range of a single value would divide by zero below.
    if (maximum <= minimum)
        return 0;
    // With the range 0 to 7, "8" becomes 7 and position 1.0, and "20" is clamped to 1.0. Text
    // without digits parses as 0, becomes -1 and lands on position 0.
    const double v = double(ParseLeadingInteger(text)) - 1;
    return std::clamp((v - minimum) / (maximum - minimum), 0.0, 1.0);
}

bool ZBankParameter::SetNormalized(double x)
{
    if (!ZIntegerParameter::SetNormalized(x))
        return false;
    FireValueChanged();
    return true;
}

bool ZBankParameter::SetBank(int32_t bank)
{
    const int32_t v = std::clamp(bank, value_->GetMinimum(), value_->GetMaximum());
    // Compared after clamping, so asking for a bank beyond the end while already on the last one
    // changes nothing and fires nothing.
    if (v == value_->Get())
        return false;
    // The value is stored before the notifications, because the slot's listener reads it back
    // through GetBank.
    value_->Set(v);
    PostValueChanged();
    FireValueChanged();
    return true;
}

// A separator where an item should start stands for an empty item, and the one that ends an item
// is skipped with it. In "3,,5" the first pass reads 3 and moves to index 2, the second finds a
// separator there and adds the default, the third reads 5. Empty text gives an empty list.
std::vector<int32_t> SplitToIntegers(const ZString& text, char16_t separator, int32_t defaultValue)
{
    std::vector<int32_t> values;
    const int32_t length = text.Length();
    int32_t i = 0;
    while (i < length)
    {
        if (text[i] == separator)
        {
            values.push_back(defaultValue);
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < length && text[end] != separator)
            ++end;
        // An item with characters but no leading digit becomes 0, not defaultValue.
        values.push_back(ZBankParameter::ParseLeadingInteger(text.Mid(i, end - i)));
        i = end < length ? end + 1 : end;
    }
    return values;
}

// ---- Base layer ----

ZModuleSlotBase::ZModuleSlotBase(ZAudioPluginModular& owner, const ZModuleType& type, const ZString& instanceName)
    : owner_(owner), shortName_(type.GetShortName()), instanceName_(instanceName), typeId_(type.GetTypeId())
{
    // The slot's parameters belong to the host's table, not to its defined parameters (slots come and go).
    const struct
    {
        ZValueParameter* meter;
        const char* name;
    } meters[] = {{&meterIn, "Meters - In"},
                  {&meterInDb, "Meters - In dB"},
                  {&meterOut, "Meters - Out"},
                  {&meterOutDb, "Meters - Out dB"},
                  {&meterReduction, "Meters - Gain reduction"},
                  {&meterLevel, "Meters - Level detector"}};
    for (const auto& m : meters)
    {
        m.meter->InitReal(nullptr, ZString(m.name), ZString(m.name), ZString());
        m.meter->SetOwner(&owner);
        m.meter->SetFlagBits(ZParameter::kFlagStored | ZParameter::kFlagInPresets | ZParameter::kFlagHostVisible,
                             false);
    }
}

ZModuleSlotBase::~ZModuleSlotBase()
{
    NotifyDestroyed();
    // module_ is null here when the type's factory threw in the ZModuleSlot constructor, as this
    // base part is then destroyed on its own.
    if (module_)
    {
        // The host lets go of the module first, so it no longer has as a child one that is
        // uninitialized or freed.
        owner_.DetachChild(*module_);
        module_->Uninitialize();
        module_.reset();
    }
}

void ZModuleSlotBase::SetupModule()
{
    owner_.CopySettingsToChild(*module_, true);
    // Cleared after the copy has returned, so an exception leaves the slot still marked as needing
    // its set-up.
    needsSetup_ = false;
}

bool ZModuleSlotBase::HasSlotMetering() const
{
    return (owner_.GetHostingFlags() & ZAudioPluginWithFX::kHostSlotMetering) != 0;
}

void ZModuleSlotBase::AddParameters(ZAudioPlugin& plugin, const ZString& prefix)
{
    // The plug-in being filled decides here, not owner_ as in HasSlotMetering. One that is no
    // ZAudioPluginWithFX gets no meters.
    auto* host = dynamic_cast<ZAudioPluginWithFX*>(&plugin);
    if (host == nullptr || (host->GetHostingFlags() & ZAudioPluginWithFX::kHostSlotMetering) == 0)
        return;
    // The gain reduction and level detector meters are not registered here, though the constructor
    // sets them up like the others.
    for (ZValueParameter* meter : {&meterIn, &meterInDb, &meterOut, &meterOutDb})
        plugin.AddParameter(meter, prefix);
}

bool ZModuleSlotBase::IsActive() const { return true; }

void ZModuleSlotBase::OnModuleChanged() { renamed_ = true; }

void ZModuleSlotBase::Meter(ZValueParameter& linear, ZValueParameter& decibel, float* const* pins, int32_t pinCount,
                            int32_t stride, int32_t channelCount, int32_t n, ZBufferPeaks* peaks)
{
    // A null first entry ends the metering of the whole set, whereas later null entries are just
    // skipped.
    if (pins == nullptr || pins[0] == nullptr || !HasSlotMetering())
        return;
    // A noted peak is the one MaxAbs gave for the very same samples earlier in the block.
    float peak = 0;
    // The pins form one flat table: channel c of pin p is at p * stride + c, so with a stride of 2
    // the first channel of pin 1 is entry 2. One peak is taken over all of them.
    for (int32_t p = 0; p < pinCount; ++p)
        for (int32_t c = 0; c < channelCount; ++c)
            if (const float* x = pins[p * stride + c])
            {
                float v = 0;
                if (peaks == nullptr || !peaks->Find(x, v))
                {
                    v = ZVectorKernels::MaxAbs(x, n);
                    if (peaks != nullptr)
                        peaks->Note(x, v);
                }
                peak = std::max(peak, v);
            }
    // The linear meter shows the square root of the peak, so 0.25 reads 0.5. The factor is 20 /
    // ln(10), which turns a natural logarithm into decibels: a peak of 0.5 gives about -6.02. The
    // floor of 1e-10 keeps silence at -200 dB instead of minus infinity. Levels already noted for
    // the same peak spare the square root and the logarithm.
    double root = 0;
    double decibels = 0;
    if (peaks == nullptr || !peaks->FindLevels(peak, root, decibels))
    {
        root = std::sqrt(double(peak));
        decibels = std::log(std::max(double(peak), 1e-10)) * 8.685889638065037;
        if (peaks != nullptr)
            peaks->NoteLevels(peak, root, decibels);
    }
    module_->UpdateMeterExponential(linear, root, n);
    module_->UpdateMeterLinear(decibel, decibels, n);
}

void ZModuleSlotBase::MeterInputs(float* const* pins, int32_t pinCount, int32_t stride, int32_t channelCount, int32_t n,
                                  ZBufferPeaks* peaks)
{
    Meter(meterIn, meterInDb, pins, pinCount, stride, channelCount, n, peaks);
}

void ZModuleSlotBase::MeterOutputs(float* const* pins, int32_t pinCount, int32_t stride, int32_t channelCount,
                                   int32_t n, ZBufferPeaks* peaks)
{
    Meter(meterOut, meterOutDb, pins, pinCount, stride, channelCount, n, peaks);
}

void ZModuleSlotBase::FeedGainReduction(const float* const* buffers, int32_t n, int32_t channelCount)
{
    // Starting at 1 means no reduction is reported without usable buffers, and a minimum above 1
    // counts as 1. Buffers with minima of 0.8 and 0.5 feed 0.5.
    double gain = 1;
    for (int32_t c = 0; buffers != nullptr && c < channelCount; ++c)
        if (buffers[c] != nullptr && n > 0)
            gain = std::min(gain, double(signal::Min(buffers[c], n)));
    meterReduction.GetValue().SetRange(-40, 0);
    module_->UpdateMeterReduction(meterReduction, gain, n);
}

void ZModuleSlotBase::FeedLevel(const float* const* buffers, int32_t n, int32_t channelCount)
{
    // Without buffers a level of 0 is still fed to the meter, unlike Meter, which returns without
    // an update.
    double level = 0;
    for (int32_t c = 0; buffers != nullptr && c < channelCount; ++c)
        if (buffers[c] != nullptr)
            level = std::max(level, double(ZVectorKernels::MaxAbs(buffers[c], n)));
    module_->UpdateMeterExponential(meterLevel, level, n);
}

// ---- Slot ----

ZModuleSlot::ZModuleSlot(ZAudioPluginModular& owner, const ZModuleType& type, const ZString& instanceName,
                         bool stateFollows)
    : ZModuleSlotBase(owner, type, instanceName), type_(type), busCount_(std::clamp(owner.GetBusCount(), 1, 64)),
      triggers_(triggerSettings, owner.GetNoteMemory())
{
    module_.reset(type.Create(owner.GetModuleObject()));
    // A nested host resolves its modulators' links when its rows are first built: its rows are built here.
    owner.AttachChild(*module_, stateFollows && dynamic_cast<ZAudioPluginModular*>(module_.get()) == nullptr);
    nestedHost_ = dynamic_cast<ZAudioPluginModular*>(module_.get());

    inputCount = type.GetInputPins();
    wiredInputs = inputCount;
    // busCount_ is held to 1 to 64 because the masks carry one bit per bus. The tables have one
    // entry per bus, so pin counts must stay within busCount_. An index of -1 makes a pin follow
    // the slot's own bus.
    inputIndex.assign(size_t(busCount_), -1);
    inputSteal.assign(size_t(busCount_), 0);
    // The type may give a negative output count: outputCount takes its size, while wiredOutputs
    // keeps the sign.
    outputCount = std::abs(type.GetOutputPins());
    wiredOutputs = type.GetOutputPins();
    outputIndex.assign(size_t(busCount_), -1);
    midiInput = type.GetSlotFlag();

    enabled_.InitSwitch(nullptr, ZString("Enabled"), ZString("Enabled"), ZString(), true, 0, false);
    enabled_.SetOwner(&owner);
    enabled_.SetFlagBits(ZParameter::kFlagStored | ZParameter::kFlagInPresets, false);

    bank_.SetNames(nullptr, ZString("Bank"), ZString("Bank"), ZString());
    bank_.SetOwner(&owner);
    bank_.SetFlagBits(ZParameter::kFlagStored | ZParameter::kFlagInPresets, false);
    bank_.GetEffectiveChangedEvent().Connect(this, &ZModuleSlot::OnBankParameterChanged);

    if (type.GetInputPins() == 0)
        module_->SetPortLayout(module_->GetChannelsPerPort(), 0, module_->GetOutputPortCount());
    // The triggers learn their module before they are installed as its filter, so no MIDI reaches
    // them without one.
    triggers_.SetModule(module_.get());
    module_->GetMIDIProcessor().SetFilter(&triggers_);
}

ZModuleSlot::~ZModuleSlot()
{
    // Also called by the base destructor, but by then the members of ZModuleSlot are gone. Here
    // they still exist.
    NotifyDestroyed();
    // The filter is triggers_, which is destroyed before the base destructor frees the module.
    // Without this the module would hold a dangling pointer while it is detached and
    // uninitialized.
    if (module_)
        module_->GetMIDIProcessor().SetFilter(nullptr);
    for (ZXMLNode* bank : banks_)
        ZXMLNode::DeletePooled(bank);
    banks_.clear();
}

void ZModuleSlot::AddParameters(ZAudioPlugin& plugin, const ZString& prefix)
{
    // An early return in the base skips the meters alone; the switch and the bank are registered
    // either way.
    ZModuleSlotBase::AddParameters(plugin, prefix);
    plugin.AddParameter(&enabled_, prefix);
    plugin.AddParameter(&bank_, prefix);
}

bool ZModuleSlot::IsActive() const { return enabled_.GetState() && ZModuleSlotBase::IsActive(); }

void ZModuleSlot::SetMute(bool on)
{
    // The host hears of it first, so that the block that sees the switch also reads it.
    if (on)
        owner_.NoteSlotMuted();
    mute_.store(on, std::memory_order_relaxed);
}

void ZModuleSlot::OnModuleChanged()
{
    ZModuleSlotBase::OnModuleChanged();
    owner_.SetupGUI();
}

int32_t ZModuleSlot::ResolveInputBus(int32_t pin, int32_t bus) const
{
    const int32_t index = inputIndex[size_t(pin)];
    // Just -1 links pin 1 to pin 0; other negative values mean the slot's bus. On bus 3 of 8,
    // indexes {5, -1} read buses 5 and 5, while {5, -2} read 5 and 3. The recursion ends after one
    // step, as pin 0 fails this test.
    if (type_.GetInputPins() == 2 && pin == 1 && index == -1)
        return ResolveInputBus(0, bus);
    return index >= 0 && index < busCount_ ? index : bus;
}

// Predicts the port growth in UpdateRouting without changing anything, so both must count alike.
// For variable inputs the pin count is the number of bits set in maskIn within the grid: 0b1011
// needs three ports.
bool ZModuleSlot::NeedsMorePorts() const
{
    if (type_.HasVariableInputs())
    {
        int32_t pins = 0;
        for (int32_t b = 0; b < busCount_; ++b)
            pins += int32_t((maskIn >> b) & 1);
        if (pins > module_->GetInputPortCount())
            return true;
    }
    return type_.HasVariableOutputs() && std::clamp(outputCount, 0, busCount_) > module_->GetOutputPortCount();
}

// The source of truth depends on the type: with variable inputs maskIn and maskSteal are given and
// the pin tables follow from them, otherwise the tables are given and the masks are rebuilt.
void ZModuleSlot::UpdateRouting(int32_t bus)
{
    bus = std::clamp(bus, 0, busCount_ - 1);
    maskOut = 0;
    triggers_.ResetStates();
    if (type_.HasVariableInputs())
    {
        // Pins are numbered by ascending bus. With maskIn 0b1010 and maskSteal 0b1000, inputIndex
        // starts {1, 3}, inputSteal starts {0, 1} and inputCount is 2. Entries past inputCount
        // keep old values and must not be read as pins.
        inputCount = 0;
        for (int32_t b = 0; b < busCount_; ++b)
            if ((maskIn >> b) & 1)
            {
                inputIndex[size_t(inputCount)] = b;
                inputSteal[size_t(inputCount)] = uint8_t((maskSteal >> b) & 1);
                ++inputCount;
            }
    }
    else
    {
        // Keeps i inside the tables, which have busCount_ entries.
        inputCount = std::clamp(inputCount, 0, busCount_);
        maskIn = 0;
        maskSteal = 0;
        for (int32_t i = 0; i < inputCount; ++i)
        {
            const int32_t b = ResolveInputBus(i, bus);
            // Two pins on one bus share a bit, and a steal flag on either marks that bus. The
            // 64-bit 1 is needed because b can reach 63.
            maskIn |= uint64_t(1) << b;
            if (inputSteal[size_t(i)] != 0)
                maskSteal |= uint64_t(1) << b;
        }
    }
    outputCount = std::clamp(outputCount, 0, busCount_);
    for (int32_t j = 0; j < outputCount; ++j)
    {
        // Outputs take consecutive buses from the slot's own and wrap at the edge: three outputs
        // on bus 6 of 8 go to 6, 7 and 0. As outputCount is at most busCount_, no bus is taken
        // twice.
        const int32_t c = (bus + j) % busCount_;
        outputIndex[size_t(j)] = c;
        maskOut |= uint64_t(1) << c;
    }
    // The module's ports grow with its pins and never shrink: the graph that still runs meanwhile keeps its
    // wiring, and a port beyond the pins reads silence (or writes nowhere).
    const int32_t inPorts =
        type_.HasVariableInputs() ? std::max(inputCount, module_->GetInputPortCount()) : module_->GetInputPortCount();
    const int32_t outPorts = type_.HasVariableOutputs() ? std::max(outputCount, module_->GetOutputPortCount())
                                                        : module_->GetOutputPortCount();
    if (inPorts != module_->GetInputPortCount() || outPorts != module_->GetOutputPortCount())
    {
        // Its ports and the buffers sized by them change together. The rebuild holds the host's locks when a
        // module that may be running needs this (NeedsMorePorts).
        const ZLockGuard processing = ZLockGuard::Wait(module_->GetProcessingLock());
        // Taken after the processing lock, and both are held to the end of this branch, so the
        // set-up below runs under them too.
        const ZLockGuard block = ZLockGuard::Wait(module_->GetBlockLock());
        module_->SetPortLayout(module_->GetChannelsPerPort(), inPorts, outPorts);
        // Without a usable sample rate the set-up is put off, and NeedsSetup reports it as still
        // due.
        if (module_->GetHostSampleRate() >= 1)
            SetupModule();
        else
            needsSetup_ = true;
    }
}

void ZModuleSlot::ResizeBanks(bool dropSurplus)
{
    bankCount = std::clamp(bankCount, 1, kMaxBanks);
    // The range spans at least two values even for a single bank, so it never collapses;
    // OnBankChanged ignores moves in that case.
    bank_.GetValue().SetRange(0, std::max(bankCount, 2) - 1);
    currentBank = std::max(std::min(currentBank, bankCount - 1), 0);
    // After this loop there is an element for every bank below bankCount, so currentBank is a
    // valid index into banks_. New elements hold nothing but their name.
    while (int32_t(banks_.size()) < bankCount)
    {
        ZXMLNode* element = ZXMLNode::NewPooled();
        element->SetName(ZString("Bank"));
        banks_.push_back(element);
    }
    // When surplus banks are kept, going from 8 banks to 4 and back to 8 finds the last four with
    // their settings.
    if (dropSurplus)
        while (int32_t(banks_.size()) > bankCount)
        {
            ZXMLNode::DeletePooled(banks_.back());
            banks_.pop_back();
        }
}

void ZModuleSlot::ApplyBank()
{
    ResizeBanks(false);
    ZStoreContext context{0, banks_[size_t(currentBank)]};
    owner_.StoreChild(*module_, context);
    if (bankUpdateList.IsEmpty())
        return;
    // Level 0 stays with the slot's owner and each further level goes one host up. The climb stops
    // early at the outermost modular host, so a huge level such as kRootLevel ends there.
    ZAudioPluginModular* host = &owner_;
    for (int32_t level = 0; level < bankUpdateLevel; ++level)
    {
        auto* up = dynamic_cast<ZAudioPluginModular*>(host->GetHostPlugin());
        if (up == nullptr)
            break;
        host = up;
    }
    ZMultiParameterHost* multiParameters = host->GetMultiParameters();
    if (multiParameters == nullptr)
        return;
    for (const int32_t number : SplitToIntegers(bankUpdateList, u',', 0))
    {
        // Numbers in the list are 1-based, and empty items were read as 0 so that they drop out
        // here. With four multiparameters, "2,,9" updates the second one alone.
        if (number < 1 || number > multiParameters->GetCount())
            continue;
        ZMultiParameter& mp = multiParameters->Get(number - 1);
        if (!mp.ControlsMPs)
            mp.UpdateTargets(true, true);
    }
}

void ZModuleSlot::OnBankChanged()
{
    // Brings the range and currentBank in line with bankCount before they are compared below.
    ResizeBanks(false);
    if (bankCount < 2)
        return;
    const int32_t bank = bank_.GetBank();
    // The event can arrive without a new bank, and loading the same one again would overwrite the
    // module's present settings.
    if (bank == currentBank)
        return;
    // Set before ApplyBank, which loads whichever bank currentBank names.
    currentBank = std::clamp(bank, 0, bankCount - 1);
    ApplyBank();
}

void ZModuleSlot::OnBankParameterChanged(ZEvent24::PayloadType*) { OnBankChanged(); }

bool ZModuleSlotBase::EnabledParameter::SetNormalized(double x)
{
    // A false result from the base class ends the call here, so it costs no graph rebuild.
    if (!ZSwitchParameter::SetNormalized(x))
        return false;
    // The rebuild runs on the control thread.
    host_.RequestRebuild();
    return true;
}
