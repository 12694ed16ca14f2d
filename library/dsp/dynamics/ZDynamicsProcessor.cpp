#include "library/dsp/dynamics/ZDynamicsProcessor.h"

#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/kernels/ZArrayKernels.h"
#include "library/kernels/ZBlockKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr ZXMLKey kLinkChannels("LinkChannels");
constexpr ZXMLKey kSideChainPlay("SideChainPlay");
constexpr ZXMLKey kSideChainSecondaryChannel("SideChainSecondaryChannel");
constexpr ZXMLKey kLookAheadDelay("LookAheadDelay");
constexpr ZXMLKey kTrueRMS("TrueRMS");
constexpr ZXMLKey kSuperFastAttack("SuperFastAttack");

// Channel pointer lists of a piece live on the stack up to this many channels.
constexpr int32_t kStackChannels = 64;

// A list of channel block pointers for one piece: on the stack for up to kStackChannels channels.
template <class T>
class PointerList
{
public:
    explicit PointerList(int32_t count) : items_(count <= kStackChannels ? local_ : new T[size_t(count)]) {}
    ~PointerList()
    {
        if (items_ != local_)
            delete[] items_;
    }
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    T& operator[](int32_t i) { return items_[i]; }
    T* Items() { return items_; }

private:
    T local_[kStackChannels];
    T* items_;
};
}

void ZDynamicsProcessor::Store(const ZStoreContext& c, bool storeBandLimits)
{
    ZXMLNode& node = c.Node();
    if (c.IsSaving())
    {
        node.SetAttribute(kLinkChannels, ZVariant(linkChannels));
        node.SetAttribute(kSideChainPlay, ZVariant(sideChainPlay));
        node.SetAttribute(kSideChainSecondaryChannel, ZVariant(sideChainSecondaryChannel));
        node.SetAttribute(kLookAheadDelay, ZVariant(lookAheadDelay));
        if (!trueRMS)
            node.SetAttribute(kTrueRMS, ZVariant(false));
        if (superFastAttack)
            node.SetAttribute(kSuperFastAttack, ZVariant(true));
    }
    else
    {
        if (const ZVariant* attribute = node.FindAttribute(kLinkChannels))
            linkChannels = attribute->ToDouble();
        if (const ZVariant* attribute = node.FindAttribute(kSideChainPlay))
            sideChainPlay = attribute->ToBool();
        if (const ZVariant* attribute = node.FindAttribute(kSideChainSecondaryChannel))
            sideChainSecondaryChannel = attribute->ToBool();
        if (node.HasAttribute(kLookAheadDelay))
            lookAheadDelay = std::clamp(node.GetCachedAttribute().ToInt32(), 0, kMaxLookAheadDelay);
        trueRMS = node.HasAttribute(kTrueRMS) ? node.GetCachedAttribute().ToBool() : true;
        superFastAttack = node.HasAttribute(kSuperFastAttack) ? node.GetCachedAttribute().ToBool() : false;
    }
    sideChain.Store(c, storeBandLimits);
}

void ZDynamicsProcessor::UpdateSideChainFilters(double sampleRateHz)
{
    sideChain.UpdateFilters(sampleRateHz);
    // Designed here, on the settings side, so that the audio path never redesigns the equaliser.
    if (sideChain.sideChainEqOn)
        sideChain.UpdateEq();
}

void ZDynamicsProcessor::Prepare(ZDynamicsSettings& s)
{
    s.trueRMS = trueRMS;
    // The owners store the lowest stage threshold here: the envelope then never falls below it and an attack
    // starts from it.
    s.levelFloor = superFastAttack ? s.threshold : 0.0;
    Setup(s);
    if (bypass)
    {
        lookAheadActive = false;
        return;
    }
    sideChain.equalizer.lock = ownerLock;
    sideChain.UpdateBandLimits(s.sampleRate);
    lookAheadActive = lookAheadDelay > 0;
    secondaryActive = sideChainSecondaryChannel;
}

void ZDynamicsProcessor::PrepareDetector(ZDynamicsSettings& s)
{
    s.trueRMS = trueRMS;
    s.levelFloor = superFastAttack ? s.threshold : 0.0;
    ZLevelDetector::Setup(s, false);
    if (bypass)
    {
        lookAheadActive = false;
        return;
    }
    sideChain.equalizer.lock = ownerLock;
    sideChain.UpdateBandLimits(s.sampleRate);
    lookAheadActive = lookAheadDelay > 0;
    secondaryActive = sideChainSecondaryChannel;
}

void ZDynamicsProcessor::ReserveChannel(ZDynamicsChannel& c, double rmsSamples, double holdSamples, int32_t lookAhead)
{
    c.Reserve(rmsSamples, holdSamples);
    c.lookAhead.Reserve(std::clamp(lookAhead, 1, kMaxLookAheadDelay));
}

void ZDynamicsProcessor::BindChannel(ZDynamicsChannel& c)
{
    ZLevelDetector::BindChannel(c);
    if (!bypass)
    {
        if (lookAheadDelay > 0)
            c.lookAhead.SetDelay(lookAheadDelay);
        else
            c.lookAhead.Clear();
    }
    sideChain.PrepareState(c.sideChainState);
    GrowSampleBuffer(c.sideChainBuffer, kPiece);
    ReserveMeters(c, maxBlockSize);
}

void ZDynamicsProcessor::ResetChannel(ZDynamicsChannel& c)
{
    ZLevelDetector::ResetChannel(c);
    sideChain.ResetState(c.sideChainState);
    c.lookAhead.Clear();
}

void ZDynamicsProcessor::OnLinkChanged(int32_t count, ZDynamicsChannel* const* channels)
{
    if (count < 2)
        return;
    if (!FullyLinked(linkChannels))
    {
        for (int32_t i = 1; i < count; ++i)
        {
            channels[i]->envelope = channels[0]->envelope;
            channels[i]->autoReleaseSamples = channels[0]->autoReleaseSamples;
            channels[i]->logEnvelopeValid = false;
        }
        return;
    }
    // Only channel 0's detector runs while fully linked. The others are cleared and bound again, so they
    // keep their coefficients; their audio delay and side-chain memory stay as they are.
    for (int32_t i = 1; i < count; ++i)
    {
        ZLevelDetector::ResetChannel(*channels[i]);
        ZLevelDetector::BindChannel(*channels[i]);
    }
}

bool ZDynamicsProcessor::HasDecayed(int32_t count, ZDynamicsChannel* const* channels)
{
    if (bypass || count <= 0)
        return true;
    bool decayed = true;
    for (int32_t i = 0; i < count; ++i)
    {
        ZDynamicsChannel& c = *channels[i];
        if (c.displayLevel - 1e-8 > c.envelope)
            c.displayLevel = c.envelope;
        if (!(c.envelope < 1e-5))
            decayed = false;
    }
    return decayed;
}

void ZDynamicsProcessor::Process(const float* const* inputs, float* const* outputs, const float* const* sc, int32_t n,
                                 int32_t count, ZDynamicsChannel* const* channels)
{
    if (n <= 0 || count <= 0)
        return;
    if (bypass)
    {
        const float k = float(1.0 - wet + wetGain);
        for (int32_t i = 0; i < count; ++i)
            platform::signal::MulC(outputs[i], inputs[i], n, k);
        lookAheadActive = false;
        SetIdleMeters(*channels[0], n);
        return;
    }
    if (FullyLinked(linkChannels) || count == 1)
        GrowMeters(*channels[0], n);
    else
        for (int32_t i = 0; i < count; ++i)
            GrowMeters(*channels[i], n);
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, kPiece);
        ProcessPiece(inputs, outputs, sc, m, done, count, channels);
        done += m;
    }
}

void ZDynamicsProcessor::ProcessPiece(const float* const* inputs, float* const* outputs, const float* const* sc,
                                      int32_t m, int32_t o, int32_t count, ZDynamicsChannel* const* channels)
{
    const float* const* source = secondaryActive && sc != nullptr ? sc : inputs;
    PointerList<const float*> det(count);
    PointerList<float*> out(count);
    for (int32_t i = 0; i < count; ++i)
    {
        det[i] = source[i] + o;
        out[i] = outputs[i] + o;
    }

    if (sideChain.IsActive() || sideChainPlay)
        for (int32_t i = 0; i < count; ++i)
        {
            float* buffer = channels[i]->sideChainBuffer.Items();
            sideChain.Process(channels[i]->sideChainState, det[i], buffer, m, !sideChainPlay);
            det[i] = buffer;
        }

    // A detector block must not change before every gain that reads it is computed. Outputs change when the
    // delay or the copy of an input writes them, and, unless one gain serves all channels, when a channel's gain
    // is applied while later channels still read its detector block. Such blocks are copied aside first.
    const bool oneGain = FullyLinked(linkChannels) && count > 1;
    const bool separate = count == 1 || std::fabs(linkChannels) < 1e-10;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = 0; j < count; ++j)
        {
            if (det[i] != out[j])
                continue;
            const bool written = lookAheadActive || inputs[j] != outputs[j];
            const bool gainedFirst = !oneGain && (!separate || j != i);
            if (written || gainedFirst)
            {
                float* buffer = channels[i]->sideChainBuffer.Items();
                platform::signal::Copy(buffer, det[i], m);
                det[i] = buffer;
                break;
            }
        }

    // Without the delay the gains read the inputs themselves (one pass instead of a copy and a gain), unless an
    // input is another channel's output, which an earlier channel's gain would have written.
    bool direct = !lookAheadActive;
    for (int32_t i = 0; i < count && direct; ++i)
        for (int32_t j = 0; j < count; ++j)
            if (j != i && inputs[i] == outputs[j])
            {
                direct = false;
                break;
            }
    PointerList<const float*> gained(count);
    for (int32_t i = 0; i < count; ++i)
    {
        if (lookAheadActive)
            channels[i]->lookAhead.Process(inputs[i] + o, out[i], m);
        else if (inputs[i] != outputs[i] && !direct)
            platform::signal::Copy(out[i], inputs[i] + o, m);
        gained[i] = direct ? inputs[i] + o : out[i];
    }

    LinkedGainsPiece(det.Items(), gained.Items(), out.Items(), m, o, count, channels, linkChannels);

    // Listening: the user hears the filtered detector signal.
    if (sideChain.bandPassOn && sideChainPlay)
        for (int32_t i = 0; i < count; ++i)
            if (det[i] != out[i])
                platform::signal::Copy(out[i], det[i], m);
}

void ZDynamicsProcessor::ComputeLinkedGains(const float* const* detector, float* const* outputs, int32_t n,
                                            int32_t count, ZDynamicsChannel* const* channels, double link)
{
    if (n <= 0 || count <= 0)
        return;
    if (FullyLinked(link) || count == 1)
        GrowMeters(*channels[0], n);
    else
        for (int32_t i = 0; i < count; ++i)
            GrowMeters(*channels[i], n);
    PointerList<const float*> det(count);
    PointerList<float*> out(count);
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, kPiece);
        for (int32_t i = 0; i < count; ++i)
        {
            det[i] = detector[i] + done;
            out[i] = outputs[i] + done;
        }
        LinkedGainsPiece(det.Items(), out.Items(), out.Items(), m, done, count, channels, link);
        done += m;
    }
}

void ZDynamicsProcessor::LinkedGainsPiece(const float* const* det, const float* const* source, float* const* out,
                                          int32_t m, int32_t o, int32_t count, ZDynamicsChannel* const* channels,
                                          double link)
{
    // The detector input is power: g^2 times the squared samples.
    const double g2 = inputGain * inputGain;
    float t[kPiece];
    if (FullyLinked(link) && count > 1)
    {
        ZVectorKernels::ChannelReduce(t, det, count, m, float(g2 / double(count)));
        ComputePiece(*channels[0], t, m, o);
        meterChannels = 1;
        for (int32_t c = 0; c < count; ++c)
            platform::signal::Mul(out[c], source[c], t, m);
        return;
    }
    meterChannels = count;
    if (count == 1)
    {
        ZVectorKernels::MulMulConst(t, det[0], det[0], m, float(g2));
        ComputePiece(*channels[0], t, m, o);
        platform::signal::Mul(out[0], source[0], t, m);
        return;
    }
    // Separate or partly linked detectors: a few channels at a time, so that their followers step side by side.
    // Every detector block is read before any gain of the batch is applied (an output block that a later batch
    // still reads was copied aside by ProcessPiece).
    const bool separate = std::fabs(link) < 1e-10;
    const double own = separate ? 1.0 : (1.0 - link) + link / double(count);
    const double other = link / double(count);
    float levels[kPieceLanes][kPiece];
    for (int32_t first = 0; first < count; first += kPieceLanes)
    {
        const int32_t lanes = std::min(count - first, kPieceLanes);
        float* v[kPieceLanes];
        for (int32_t k = 0; k < lanes; ++k)
        {
            const int32_t c = first + k;
            v[k] = levels[k];
            // Partial: own + (count - 1) x other = 1, so at link 1 every channel hears the mean power.
            ZVectorKernels::MulMulConst(v[k], det[c], det[c], m, float(own * g2));
            if (!separate)
                for (int32_t j = 0; j < count; ++j)
                    if (j != c)
                        ZVectorKernels::MulMulConstAdd(v[k], det[j], det[j], m, float(other * g2));
        }
        ComputePieces(channels + first, v, lanes, m, o);
        for (int32_t k = 0; k < lanes; ++k)
            platform::signal::Mul(out[first + k], source[first + k], v[k], m);
    }
}

void ZDynamicsProcessor::ProcessIdle(int32_t n, int32_t count, ZDynamicsChannel* const* channels)
{
    if (bypass || count <= 0)
        return;
    if (sideChain.IsActive())
        for (int32_t i = 0; i < count; ++i)
        {
            ZSideChainChannel& s = channels[i]->sideChainState;
            if (sideChain.psychoAcousticPrefilter)
                std::fill(std::begin(s.prefilterStates), std::end(s.prefilterStates), ZFilterSectionState{});
            if (sideChain.loudnessPrefilter)
                std::fill(std::begin(s.kWeightingStates), std::end(s.kWeightingStates), ZFilterSectionState{});
            if (sideChain.lowPassActive)
                s.lowPassState = {};
            if (sideChain.highPassActive)
                s.highPassState = {};
            if (sideChain.threePhaseFiltering)
                std::fill(std::begin(s.phaseSplitterStates), std::end(s.phaseSplitterStates), ZFilterSectionState{});
        }
    if (FullyLinked(linkChannels))
    {
        meterChannels = 1;
        ProcessSilence(*channels[0], n);
        return;
    }
    meterChannels = count;
    for (int32_t i = 0; i < count; ++i)
        ProcessSilence(*channels[i], n);
}
