// The parameter definitions of the reverb's Early and Late panels: keys, captions, ranges, defaults, help texts,
// update marks and listeners, once for each of the four early and six late generators.

#include "library/core/ZRandomState.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "library/params/parameters/ZKeptNameTexts.h"
#include "library/params/presets/ZGroupPresetManager.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace ZReverbSetup;

namespace
{
constexpr double kLog20 = 1.3010299956639813;
constexpr double kLog20k = 4.301029995663981;
constexpr double kSqrtHalf = 0.7071067811865476;
constexpr uint32_t kModulationColour = 0xFF00497F;
constexpr uint32_t kFilterColour = 0xFF007F1B;

// A key with its generator's number, "LengthE2": written on the stack and handed out as the process's kept copy,
// which the parameter keeps anyway (thousands of keys per instance, the same in every one).
ZString Numbered(const char* base, int32_t n)
{
    char text[48];
    const size_t length = std::strlen(base);
    if (length + 12 > sizeof(text))
        return ZString(base) + ZString::FromInteger(n);
    std::memcpy(text, base, length);
    char* end = std::to_chars(text + length, text + sizeof(text), n).ptr;
    return zkepttexts::KeepBytes(text, int32_t(end - text));
}

// A tap parameter's name, "Early 0 Channel 1 Tap 2 Time", or its key, the same without spaces; appended with its
// terminator. Returns its length.
int32_t AppendEarlyTapText(std::vector<char>& out, int32_t generator, int32_t channel, int32_t tap, const char* what,
                           bool key)
{
    char text[64];
    char* end = text;
    const auto put = [&](const char* part)
    {
        while (*part != 0)
            *end++ = *part++;
    };
    const auto number = [&](int32_t n) { end = std::to_chars(end, text + sizeof(text), n).ptr; };
    put(key ? "Early" : "Early ");
    number(generator);
    put(key ? "Channel" : " Channel ");
    number(channel);
    put(key ? "Tap" : " Tap ");
    number(tap);
    put(key ? "" : " ");
    put(what);
    *end++ = 0;
    out.insert(out.end(), text, end);
    return int32_t(end - text) - 1;
}

// Every tap parameter's name and key, the same in each generator of every instance: written once for the process
// and never freed, so that the parameters refer to them instead of each holding two copies (an instance names
// thousands of taps).
class EarlyTapTexts
{
public:
    static const EarlyTapTexts& Get()
    {
        static const EarlyTapTexts* texts = new EarlyTapTexts();
        return *texts;
    }
    const ZTinyString& Name(int32_t generator, int32_t channel, int32_t tap, int32_t which) const
    {
        return texts_[size_t(Index(generator, channel, tap, which) * 2)];
    }
    const ZTinyString& Key(int32_t generator, int32_t channel, int32_t tap, int32_t which) const
    {
        return texts_[size_t(Index(generator, channel, tap, which) * 2 + 1)];
    }

private:
    static constexpr int32_t kTaps = ZEarlyReflections::kTapCount;
    static constexpr int32_t kCount = ZDeepverbPlugin::kEarlyCount * 2 * kTaps * 2;
    static int32_t Index(int32_t generator, int32_t channel, int32_t tap, int32_t which)
    {
        return ((generator * 2 + channel) * kTaps + tap) * 2 + which;
    }

    EarlyTapTexts()
    {
        std::vector<int32_t> lengths;
        lengths.reserve(size_t(kCount) * 2);
        for (int32_t g = 0; g < ZDeepverbPlugin::kEarlyCount; ++g)
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t t = 0; t < kTaps; ++t)
                    for (int32_t which = 0; which < 2; ++which)
                        for (int32_t key = 0; key < 2; ++key)
                            lengths.push_back(
                                AppendEarlyTapText(text_, g, c, t, which == 0 ? "Time" : "Level", key != 0));
        // The texts are all written: their places stay.
        texts_.reserve(lengths.size());
        const char* at = text_.data();
        for (const int32_t length : lengths)
        {
            texts_.push_back(ZTinyString::FromLastingText(at, length));
            at += length + 1;
        }
    }

    std::vector<char> text_;
    std::vector<ZTinyString> texts_;
};

// The shared generator's next 32-bit draw.
uint32_t DrawGlobal() { return uint32_t(ZRandomState::Draw() >> 16); }

const char* kEarlyHelp =
    "<name>Early panel</name> contains parameters of the Early reflections generator. It is based on a complex delay "
    "system, which you can access directly, or you can let the plugin generate the features automatically, analyzer "
    "an impulse response file etc. Early reflections describe the room properties and their purpose is usually to "
    "give some initial punch and width to the sound. It is often complicated to set them up manually, as the taps "
    "need to follow specific rules, otherwise strong artifacts, typically comb-filtering, may occur, therefore it is "
    "often advantageous to let the plugin generate them automatically.";
const char* kSparseHelp =
    "<name>Sparse</name> lets you avoid filtering all internal delaylines and save CPU. The effect of dampening is "
    "lowered this way, but it is in fact more natural as it sort-of simulates different reflection surfaces. Value 1 "
    "means that every delay is filtered and provides highest dampening and highest CPU usage. Value 2 that every "
    "second delay is filtered etc.";
}  // namespace

namespace
{
const char* const kCoefficientWhat[3] = {"Delay", "Input", "Output"};

// The late generators' texts joined from pieces (a generator's or a row's number, a row's word), the same in every
// instance: joined once for the process into storage never freed and handed out as literals, so that an instance
// neither joins them again nor holds copies.
class LateTexts
{
public:
    static const LateTexts& Get()
    {
        static const LateTexts* texts = new LateTexts();
        return *texts;
    }

    struct Generator
    {
        ZString tab;
        ZString late;
        ZString paramKey[3];
    };
    Generator generators[ZDeepverbPlugin::kLateCount];
    ZString paramName[3];
    ZString paramHelp[3];
    ZString orderName[3];
    ZString orderHelp[3];
    ZString focusName[3];
    ZString focusHelp[3];
    ZString widthName[3];
    ZString widthHelp[3];
    ZString sparseLowHelp;
    ZString sparseHighHelp;

private:
    LateTexts()
    {
        for (int32_t i = 0; i < ZDeepverbPlugin::kLateCount; ++i)
        {
            const ZString number = ZString::FromInteger(i + 1);
            Generator& g = generators[size_t(i)];
            g.tab = Lasting(ZString("LR ") + number);
            g.late = Lasting(ZString("Late reflections ") + number);
            for (int32_t k = 0; k < 3; ++k)
                g.paramKey[k] = Lasting(ZString("Param") + ZString::FromInteger(k + 1) + ZString("L") + number);
        }
        for (int32_t k = 0; k < 3; ++k)
        {
            const ZString digit = ZString::FromInteger(k + 1);
            paramName[k] = Lasting(ZString("Param ") + digit);
            paramHelp[k] = Lasting(ZString("<name>Param ") + digit +
                                   ZString("</name> controls the user defined parameter, which you can implant into "
                                           "the <reference>Algorithm</reference> via '$") +
                                   digit +
                                   ZString("'. Note that processing changes to this parameter requires an additional "
                                           "CPU power."));
            const ZString what(kCoefficientWhat[k]);
            orderName[k] = Lasting(what + ZString(" order"));
            orderHelp[k] =
                Lasting(ZString("<name>") + what + ZString(" order</name> defines the order of the drawn values."));
            focusName[k] = Lasting(what + ZString(" focus"));
            focusHelp[k] = Lasting(ZString("<name>") + what +
                                   ZString(" focus</name> skews the distribution of the drawn values."));
            widthName[k] = Lasting(what + ZString(" width"));
            widthHelp[k] = Lasting(ZString("<name>") + what +
                                   ZString(" width</name> defines how far the channels' values differ."));
        }
        sparseLowHelp = Lasting(ZString(kSparseHelp) + ZString(" Note that this parameter is supported only by "
                                                               "<value>R</value> and <value>RD</value> algorithm "
                                                               "modules."));
        sparseHighHelp = Lasting(ZString(kSparseHelp) + ZString("Note that this parameter is supported only by "
                                                                "<value>R</value> and <value>RD</value> algorithm "
                                                                "modules."));
    }

    // The built text as a literal of its own lasting copy (the texts are all plain ASCII).
    ZString Lasting(const ZString& built)
    {
        const int32_t length = built.Length();
        auto& copy = storage_.emplace_back(std::make_unique<char[]>(size_t(length) + 1));
        for (int32_t k = 0; k < length; ++k)
        {
            if (built[k] > 0x7F)
                return built;
            copy[size_t(k)] = char(built[k]);
        }
        copy[size_t(length)] = 0;
        return ZString::Literal(copy.get(), length);
    }

    std::vector<std::unique_ptr<char[]>> storage_;
};
}  // namespace

void ZDeepverbPlugin::DefineEarlyParameters()
{
    const EarlyTapTexts& tapTexts = EarlyTapTexts::Get();
    for (int32_t g = 0; g < kEarlyCount; ++g)
    {
        ZEarlyReflections& e = early[size_t(g)];
        const int32_t n = g + 1;
        const ZString number = ZString::FromInteger(n);
        if (g == 0)
            e.tab.SetNames(this, ZString("ER ") + number, ZString("Tab"), ZString());
        else
            e.tab.RegisterWithoutKey(this, ZString("ER ") + number);
        PanelSwitch(this, e.early, g == 0, ZString("Early reflections ") + number, Numbered("Early", n),
                    ZString(kEarlyHelp), false, 0xFF007F7D);
        // Each generator's panel opens a top-level name group: its rows and sub-panels are named
        // "Early reflections 2 - Modulation - Depth" in the host's table, distinct per generator.
        e.early.SetPanelFlags(uint8_t(e.early.GetPanelFlags() | ZPanelParameter::kPanelTopLevel));
        ZGroupPresetManager::Attach(e.early, ZString("ZDeepverbEarly"), 39);
        Choice(this, e.mode, 0, ZString("Mode"), Numbered("ModeE", n), Help("Reverb_ER_Mode"), false);
        Real(this, e.complexity, 1.0, 64.0, 30.0, ZString("Complexity"), Numbered("ComplexityE", n),
             ZString("<name>Complexity</name> controls the number of early reflections. The more reflections, the "
                     "more CPU it requires, but the more dense the early reflections can be. With modes other than "
                     "<value>Direct</value> it is often enough to have just a few reflections."),
             false);
        e.complexity.GetValue().SetFormat(ZString("{0.2}"));
        Real(this, e.length, 0.001, 1.0, 0.1, ZString("Length"), Numbered("LengthE", n),
             ZString("<name>Length</name> controls the length of the early reflection interval, basically the time "
                     "until the last early reflection arives to the listener. It generally controls the room size, "
                     "which is especially advantageous since it is independent on the late reflection time, hence "
                     "you can create a big room with short ambience for example."),
             false);
        e.length.SetFlagBits(ZParameter::kFlagImmediate, true);
        Real(this, e.decay, -60.0, 60.0, -10.0, ZString("Decay"), Numbered("DecayE", n),
             ZString("<name>Decay</name> controls the level of the reflections with increasing time. By lowering the "
                     "decay you can make the reflections, which arrive later, sound less prominent, which is natural, "
                     "however it also shortens them early reverberation section. By increasing the decay towards 0dB "
                     "you can make all reflections similar in loudness, providing less natural sound, which can "
                     "however provide some sort of tightness often useful when mixing."),
             false);
        Real(this, e.deform, -1.0, 1.0, 0.0, ZString("Deform"), Numbered("DeformE", n),
             ZString("<name>Deform</name> moves the taps towards the start (negative) or the end (positive) of the "
                     "interval."),
             false);
        Real(this, e.predelay, 0.0, 1.0, 0.0, ZString("Predelay"), Numbered("PredelayE", n),
             ZString("<name>Predelay</name> delays the output of this generator."), false);
        Real(this, e.volume, 0.0, 2.0, 1.0, ZString("Volume"), Numbered("VolumeE", n),
             ZString("<name>Volume</name> defines the output level of this generator."), false);
        Real(this, e.panorama, -1.0, 1.0, 0.0, ZString("Panorama"), Numbered("PanoramaE", n),
             ZString("<name>Panorama</name> defines the panorama of this generator's output."), false);
        e.widening.GetValue().SetOriginFraction(1.0 / 3.0);
        Real(this, e.widening, -1.0, 2.0, 0.0, ZString("Widening"), Numbered("WideningE", n), Help("P_Widening"),
             false);
        Real(this, e.cross, 0.0, 2.0, 0.0, ZString("Cross"), Numbered("CrossE", n), Help("Reverb_Cross"), false);
        if (g >= 1)
        {
            Real(this, e.input, 0.0, 2.0, 0.0, ZString("Input"), Numbered("InputE", n), Help("Reverb_Input"), false);
            Real(this, e.output, 0.0, 2.0, 1.0, ZString("Output"), Numbered("OutputE", n), Help("Reverb_Output"),
                 false);
        }
        else
        {
            // Not registered: the first generator has no previous one. Its output mixes in at full.
            e.output.GetValue().SetRange(0.0, 2.0);
            e.output.GetValue().SetDefault(1.0);
            e.output.GetValue().Set(1.0);
            e.output.CommitEffective();
        }
        Switch(this, e.monophonic, false, ZString("Monophonic"), Numbered("MonophonicE", n),
               ZString("<name>Monophonic</name> uses one set of taps for all channels."), false);
        Switch(this, e.invert, false, ZString("Invert"), Numbered("InvertE", n),
               ZString("<name>Invert</name> inverts the phase of this generator's output."), false);
        PanelSwitch(this, e.modulation, false, ZString("Modulation"), Numbered("ModulationE", n),
                    ZString("<name>Modulation panel</name> modulates the generator's input with a short delay."), false,
                    kModulationColour);
        Real(this, e.depth, 0.0, 1.0, 0.5, ZString("Depth"), Numbered("ModulationDepthE", n),
             ZString("<name>Depth</name> defines the depth of the modulation."), false);
        Real(this, e.rate, 0.01, 10.0, 0.2, ZString("Rate"), Numbered("ModulationRateE", n),
             ZString("<name>Rate</name> defines the speed of the modulation."), false);
        PanelSwitch(this, e.highPass, false, ZString("High-pass"), Numbered("HPE", n),
                    ZString("<name>High-pass panel</name> filters the generator's output."), false, kFilterColour);
        Real(this, e.highPassFrequency, kLog20, kLog20k, kLog20, ZString("Frequency"), Numbered("HPEF", n),
             ZString("<name>Frequency</name> defines the filter cut-off frequency."), false);
        Real(this, e.highPassQ, 0.05, 100.0, kSqrtHalf, ZString("Q"), Numbered("HPEQ", n),
             ZString("<name>Q</name> defines resonance of the filter."), true);
        PanelSwitch(this, e.lowPass, false, ZString("Low-pass"), Numbered("LPE", n),
                    ZString("<name>Low-pass panel</name> filters the generator's output."), false, kFilterColour);
        Real(this, e.lowPassFrequency, kLog20, kLog20k, kLog20k, ZString("Frequency"), Numbered("LPEF", n),
             ZString("<name>Frequency</name> defines the filter cut-off frequency."), false);
        e.lowPassFrequency.GetValue().SetOriginFraction(1.0);
        Real(this, e.lowPassQ, 0.05, 100.0, kSqrtHalf, ZString("Q"), Numbered("LPEQ", n),
             ZString("<name>Q</name> defines resonance of the filter."), true);
        e.tapsHeader.InitPanel(this, ZString("Taps"), ZString(), ZString(), false);

        for (int32_t c = 0; c < 2; ++c)
            for (int32_t t = 0; t < ZEarlyReflections::kTapCount; ++t)
            {
                const uint32_t s1 = DrawGlobal();
                const double u = s1 == 0xFFFFFFFFu ? 0.0 : double(s1) / 4294967296.0;
                const uint32_t s2 = DrawGlobal();
                const double v = s2 == 0xFFFFFFFFu ? -1.0 : double(s2) / 2147483648.0 - 1.0;
                const double w = v > 0 ? std::pow(v, 0.4) : -std::pow(-v, 0.4);
                for (int32_t which = 0; which < 2; ++which)
                {
                    ZValueParameter& p = which == 0 ? static_cast<ZValueParameter&>(e.TapTime(c, t))
                                                    : static_cast<ZValueParameter&>(e.TapLevel(c, t));
                    p.GetValue().SetRange(which == 0 ? 0.0 : -1.0, 1.0);
                    p.GetValue().SetDefault(which == 0 ? u : w);
                    p.GetValue().Set(which == 0 ? u : w);
                    p.SetNames(this, tapTexts.Name(g, c, t, which), tapTexts.Key(g, c, t, which));
                    p.SetFlagBits(ZParameter::kFlagImmediate, false);
                    p.CommitEffective();
                    p.SetFlagBits(ZParameter::kFlagHostVisible | ZParameter::kFlagStored, false);
                }
            }
        e.complexity.GetValueChangedEvent().Connect(this, &ZDeepverbPlugin::OnTapLayoutChanged);
        e.length.GetValueChangedEvent().Connect(this, &ZDeepverbPlugin::OnTapLayoutChanged);
        e.monophonic.GetValueChangedEvent().Connect(this, &ZDeepverbPlugin::OnTapLayoutChanged);
    }
}

void ZDeepverbPlugin::AttachTapsGraph(int32_t generator, ZTapsGraphView* view)
{
    if (generator < 0 || generator >= kEarlyCount)
        return;
    if (view != nullptr && !tapListeners_)
    {
        tapListeners_ = true;
        // Under one hold of the library lock, not one per tap.
        const ZLibraryLockGuard connections;
        for (ZEarlyReflections& e : early)
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t t = 0; t < ZEarlyReflections::kTapCount; ++t)
                {
                    e.TapTime(c, t).GetValueChangedEvent().Connect(this, &ZDeepverbPlugin::OnTapChanged);
                    e.TapLevel(c, t).GetValueChangedEvent().Connect(this, &ZDeepverbPlugin::OnTapChanged);
                }
    }
    early[size_t(generator)].graphView = view;
}

void ZDeepverbPlugin::DefineLateParameters()
{
    const LateTexts& lateTexts = LateTexts::Get();
    for (int32_t i = 0; i < kLateCount; ++i)
    {
        ZLateReflections& l = late[size_t(i)];
        const int32_t n = i + 1;
        const LateTexts::Generator& texts = lateTexts.generators[size_t(i)];
        l.tab.RegisterWithoutKey(this, texts.tab);
        PanelSwitch(this, l.late, i == 0, texts.late, Numbered("Late", n),
                    ZString("<name>Late panel</name> contains parameters of the Late reflections generator."), true,
                    0xFF007F7D);
        l.late.SetPanelFlags(uint8_t(l.late.GetPanelFlags() | ZPanelParameter::kPanelTopLevel));
        ZGroupPresetManager::Attach(l.late, ZString("ZDeepverbLate"), 39);
        l.late.SetFlagBits(ZParameter::kFlagImmediate, true);
        Switch(this, l.earlySwitch, false, ZString("Early"), Numbered("EarlyL", n),
               ZString("<name>Early</name> switch makes the plugin think this LR is actually an early reflections "
                       "generator. It makes it work well with the <reference>Early/late</reference> parameter. Without "
                       "it you could still use a multiparameter to simulate proper early/late mix, but this option "
                       "makes it much easier."),
               true);
        Real(this, l.length, 0.1, 60.0, 2.0, ZString("Length"), Numbered("LengthL", n),
             ZString("<name>Length</name> controls the decay length, an approximate time until the reverb decays to "
                     "-60dB. Note that the actual decay time may vary with several other settings. Also the "
                     "<reference>Algorithm</reference> may highly affect the decay length."),
             true);
        l.length.SetFlagBits(ZParameter::kFlagImmediate, true);
        Integer(this, l.complexity, 1, 64, 8, ZString("Complexity"), Numbered("ComplexityL", n),
                ZString("<name>Complexity</name> controls the number of processing units of the algorithm."), true);
        Real(this, l.size, 0.0, 1.0, 0.5, ZString("Size"), Numbered("SizeL", n),
             ZString("<name>Size</name> scales the delays of the algorithm."), true);
        l.size.SetFlagBits(ZParameter::kFlagImmediate, true);
        Real(this, l.predelay, 0.0, 1.0, 0.0, ZString("Predelay"), Numbered("PredelayL", n),
             ZString("<name>Predelay</name> delays the output of this generator."), true);
        Real(this, l.volume, 0.0, 2.0, 1.0, ZString("Volume"), Numbered("VolumeL", n),
             ZString("<name>Volume</name> defines the output level of this generator."), false);
        Real(this, l.panorama, -1.0, 1.0, 0.0, ZString("Panorama"), Numbered("PanoramaL", n),
             ZString("<name>Panorama</name> defines the panorama of this generator's output."), false);
        l.widening.GetValue().SetOriginFraction(1.0 / 3.0);
        Real(this, l.widening, -1.0, 2.0, 0.0, ZString("Widening"), Numbered("WideningL", n), Help("P_Widening"),
             false);
        Real(this, l.cross, 0.0, 2.0, 0.0, ZString("Cross"), Numbered("CrossL", n), Help("Reverb_Cross"), false);
        Real(this, l.input, 0.0, 2.0, 0.0, ZString("Input"), Numbered("InputL", n), Help("Reverb_Input"), false);
        Real(this, l.output, 0.0, 2.0, 1.0, ZString("Output"), Numbered("OutputL", n), Help("Reverb_Output"), false);
        Switch(this, l.invert, false, ZString("Invert"), Numbered("InvertL", n),
               ZString("<name>Invert</name> inverts the phase of this generator's output."), false);
        PanelSwitch(this, l.modulation, false, ZString("Modulation"), Numbered("ModulationL", n),
                    ZString("<name>Modulation panel</name> contains the moduation parameters for this generator. When "
                            "this is disabled, the processor is taking the input signal directly. If you enable it, "
                            "the input signal is modulated first, which often provides a pleasing evolving character "
                            "at the expense of additional CPU requirements. It also effectively diminishes the "
                            "possibility of comb filtering. Note that you can perform additional modulations within "
                            "the actual <reference>Algorithm</reference>."),
                    false, kModulationColour);
        Real(this, l.depth, 0.0, 1.0, 0.5, ZString("Depth"), Numbered("ModulationDepthL", n),
             ZString("<name>Depth</name> defines the depth of the modulation."), false);
        Real(this, l.rate, 0.01, 10.0, 0.2, ZString("Rate"), Numbered("ModulationRateL", n),
             ZString("<name>Rate</name> defines the speed of the modulation."), false);
        PanelSwitch(this, l.highPass, false, ZString("High-pass"), Numbered("HPL", n),
                    ZString("<name>High-pass panel</name> filters the generator's output."), false, kFilterColour);
        Real(this, l.highPassFrequency, kLog20, kLog20k, kLog20, ZString("Frequency"), Numbered("HPLF", n),
             ZString("<name>Frequency</name> defines the filter cut-off frequency."), false);
        Real(this, l.highPassQ, 0.05, 100.0, kSqrtHalf, ZString("Q"), Numbered("HPLQ", n),
             ZString("<name>Q</name> defines resonance of the filter."), true);
        PanelSwitch(this, l.lowPass, false, ZString("Low-pass"), Numbered("LPL", n),
                    ZString("<name>Low-pass panel</name> filters the generator's output."), false, kFilterColour);
        Real(this, l.lowPassFrequency, kLog20, kLog20k, kLog20k, ZString("Frequency"), Numbered("LPLF", n),
             ZString("<name>Frequency</name> defines the filter cut-off frequency."), false);
        l.lowPassFrequency.GetValue().SetOriginFraction(1.0);
        Real(this, l.lowPassQ, 0.05, 100.0, kSqrtHalf, ZString("Q"), Numbered("LPLQ", n),
             ZString("<name>Q</name> defines resonance of the filter."), true);

        // Dampening panels.
        PanelSwitch(this, l.dampLowEnabled, true, ZString("Dampening Low"), Numbered("DampLowEnabledL", n),
                    ZString("<name>Dampening Low panel</name> damps the low frequencies inside the algorithm's delay "
                            "network; whether and how it is used depends on the algorithm."),
                    true, kFilterColour);
        l.dampLowEnabled.SetFlagBits(ZParameter::kFlagImmediate, true);
        Real(this, l.dampLow, -20.0, 0.0, -3.0, ZString("Gain"), Numbered("DampLowL", n),
             ZString("<name>Gain</name> defines the dampening gain."), true);
        l.dampLow.GetValue().SetOriginFraction(1.0);
        Real(this, l.dampLowFrequency, 20.0, 20000.0, 200.0, ZString("Frequency"), Numbered("DampLowFL", n),
             ZString("<name>Frequency</name> defines the dampening frequency."), true);
        Real(this, l.dampLowQ, 0.05, kSqrtHalf, 0.4, ZString("Q"), Numbered("DampLowQL", n),
             ZString("<name>Q</name> defines the dampening filter's Q."), true);
        Integer(this, l.dampLowSparse, 1, 8, 4, ZString("Sparse"), Numbered("DampLowSparseL", n),
                lateTexts.sparseLowHelp, true);
        PanelSwitch(this, l.dampHighEnabled, true, ZString("Dampening High"), Numbered("DampHighEnabledL", n),
                    ZString("<name>Dampening High panel</name> damps the high frequencies inside the algorithm's "
                            "delay network; whether and how it is used depends on the algorithm."),
                    true, kFilterColour);
        l.dampHighEnabled.SetFlagBits(ZParameter::kFlagImmediate, true);
        Real(this, l.dampHigh, -20.0, 0.0, -3.0, ZString("Gain"), Numbered("DampHighL", n),
             ZString("<name>Gain</name> defines the dampening gain."), true);
        l.dampHigh.GetValue().SetOriginFraction(1.0);
        Real(this, l.dampHighFrequency, 20.0, 20000.0, 8000.0, ZString("Frequency"), Numbered("DampHighFL", n),
             ZString("<name>Frequency</name> defines the dampening frequency."), true);
        Real(this, l.dampHighQ, 0.05, kSqrtHalf, 0.4, ZString("Q"), Numbered("DampHighQL", n),
             ZString("<name>Q</name> defines the dampening filter's Q."), true);
        Integer(this, l.dampHighSparse, 1, 8, 2, ZString("Sparse"), Numbered("DampHighSparseL", n),
                lateTexts.sparseHighHelp, true);

        // Designer panel.
        l.designer.InitPanel(this, ZString("Designer"), Numbered("Designer", n),
                             ZString("<name>Designer panel</name> controls the algorithm used in the late reflections "
                                     "generator and its parameters."),
                             false);
        l.algorithm.SetupWithType(this, ZString("Algorithm"), Numbered("AlgorithmL", n), Help("Reverb_Algorithm"),
                                  ZString("reverb"), 0, 0);
        l.algorithm.GetValueChangedEvent().Connect(this, &ZDeepverbPlugin::OnLateAlgorithmChanged);
        Integer(this, l.seed, 0, 2147483647, 12345678, ZString("Seed"), Numbered("SeedL", n),
                ZString("<name>Seed</name> controls the pseudorandom value generator for the delays and input/output "
                        "coefficients. When the seed is the same, the generator always produces the same results, "
                        "hence also the coefficients are the same. By clicking the button you can create a completely "
                        "new sequence, hence it is an easy way to randomly change the results without messing with "
                        "complicated parameters the generator is based on. There are billions of combinations the "
                        "generator can produce."),
                true);
        ZValueParameter* params[3] = {&l.param1, &l.param2, &l.param3};
        for (int32_t k = 0; k < 3; ++k)
        {
            Real(this, *params[k], -1.0, 1.0, 1.0, lateTexts.paramName[k], texts.paramKey[k], lateTexts.paramHelp[k],
                 true);
            params[k]->SetFlagBits(ZParameter::kFlagImmediate, true);
            params[k]->GetValue().SetOriginFraction(0.5);
        }
        Real(this, l.delayMin, 0.0, 1.0, 0.05, ZString("Delay min"), Numbered("DelayMinL", n),
             ZString("<name>Delay min</name> defines the shortest delay the algorithm may draw."), true);
        Real(this, l.delayMax, 0.0, 1.0, 0.5, ZString("Delay max"), Numbered("DelayMaxL", n),
             ZString("<name>Delay max</name> defines the longest delay the algorithm may draw."), true);
        Real(this, l.pitchShift, -12.0, 12.0, 0.0, ZString("Pitch shift"), Numbered("PitchShiftL", n),
             ZString("<name>Pitch shift</name> defines the interval of the algorithm's pitch shifters."), true);
        l.pitchShift.GetValue().SetFormat(ZString("{0;+.02}"));
        struct Coefficients
        {
            ZListParameter* order;
            ZValueParameter* focus;
            ZValueParameter* width;
            const char* orderKey;
            const char* focusKey;
            const char* widthKey;
            double focusDefault;
            double widthDefault;
        };
        // In the order of kCoefficientWhat.
        const Coefficients rows[3] = {
            {&l.orderDelay, &l.focusDelay, &l.widthDelay, "OrderDelayL", "FocusDelayL", "WidthDelayL", -1.0, 0.2},
            {&l.orderIn, &l.focusIn, &l.widthIn, "OrderInL", "FocusInL", "WidthInL", 4.0, 0.0},
            {&l.orderOut, &l.focusOut, &l.widthOut, "OrderOutL", "FocusOutL", "WidthOutL", 4.0, 0.0}};
        for (int32_t k = 0; k < 3; ++k)
        {
            const Coefficients& r = rows[k];
            Choice(this, *r.order, 0, lateTexts.orderName[k], Numbered(r.orderKey, n), lateTexts.orderHelp[k], true);
            Real(this, *r.focus, -4.0, 4.0, r.focusDefault, lateTexts.focusName[k], Numbered(r.focusKey, n),
                 lateTexts.focusHelp[k], true);
            Real(this, *r.width, 0.0, 1.0, r.widthDefault, lateTexts.widthName[k], Numbered(r.widthKey, n),
                 lateTexts.widthHelp[k], true);
        }
        Integer(this, l.panic, 0, 2147483647, 12345678, ZString("Panic"), Numbered("PanicL", n),
                ZString("<name>Panic</name> parameter has no direct meaning, but whenever it is changed, the LR module "
                        "is reset. This may get handy when changing multiple controls via a multiparameter, where "
                        "each change may cause various audio artifacts due to the delay lines being changed. You can "
                        "then map this parameter to the same multiparameter, with completely random values, so that "
                        "it is changed as well and as a result the whole engine is reset and no audio artifacts will "
                        "occur. The drawback is that it then takes time before the reverb starts sounding the way it "
                        "should since the delays are empty."),
                true);
        Switch(this, l.unrelated, false, ZString("Channels unrelated"), Numbered("UnrelatedL", n),
               ZString("<name>Channels unrelated</name> selects a different algorithm for generating delays for "
                       "different channels. It will provide different stereo width results, depending on the "
                       "algorithm and seed."),
               true);
        Switch(this, l.unrelatedSeed, false, ZString("Channel seeds unrelated"), Numbered("UnrelatedSeedL", n),
               ZString("<name>Channel seeds unrelated</name> starts randomization for each channel with a different "
                       "seed. This helps providing a wider image, since different channels will be processed "
                       "differently. Note that this option does not affect generating delays and input & output "
                       "coefficients."),
               true);
    }
}
