#include "library/modules/reverb/ZLateReflections.h"

const char* const ZLateReflections::kOrderNames[kOrderCount] = {
    "Random",        "Up",           "Up (2 sets)", "Up (3 sets)", "Up (4 sets)", "Down", "Down (2 sets)",
    "Down (3 sets)", "Down (4 sets)"};

namespace
{
std::unique_ptr<ZBoundDouble> Unit() { return std::make_unique<ZBoundDouble>(ZValueBinding<double>(0.0), 0.0, 1.0); }
std::unique_ptr<ZBoundPercent> Percent()
{
    return std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.0), 0.0, 1.0);
}
std::unique_ptr<ZBoundTime> Time() { return std::make_unique<ZBoundTime>(ZValueBinding<double>(0.0), 0.0, 1.0); }
std::unique_ptr<ZBoundInt> Integer(int32_t minimum, int32_t maximum)
{
    return std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(minimum), minimum, maximum);
}
std::unique_ptr<ZBoundDouble> LogHz()
{
    auto v = std::make_unique<ZBoundDouble>(ZValueBinding<double>(2.6434526764861874), 1.3010299956639813,
                                            4.301029995663981);
    v->SetDefault(2.6434526764861874);
    return v;
}
}  // namespace

ZAlgorithmContextArray::~ZAlgorithmContextArray()
{
    root.reset();
    Clear(false, true);
}

ZAlgorithmSettings ZAlgorithmContextArray::DefaultSettings()
{
    ZAlgorithmSettings s;
    s.independentDelays = false;
    s.seedPerInstance = false;
    s.reservedFlag = false;
    s.mode = 4;
    s.decayTime = 1.0;
    s.sampleRate = 0.0;
    s.instanceCount = 1;
    s.size = 0.5;
    s.seed = -1;
    s.delaySkew = s.poolASkew = s.poolBSkew = 0.0;
    s.delayVariation = s.poolAVariation = s.poolBVariation = 0.0;
    s.delayRangeStart = 0.0;
    s.delayRangeEnd = 1.0;
    s.delayOrder = s.poolAOrder = s.poolBOrder = 0;
    s.nodeFilterFlags[0] = s.nodeFilterFlags[1] = false;
    for (double& v : s.nodeFilterValues)
        v = 0.0;
    s.nodeFilterModes[0] = s.nodeFilterModes[1] = 1;
    s.nodeFilterLast = 12.0;
    return s;
}

void ZAlgorithmContextArray::SetCount(int32_t count)
{
    const size_t k = size_t(count < 0 ? 0 : count);
    if (contexts_.size() > k)
        contexts_.resize(k);
    while (contexts_.size() < k)
    {
        auto context = std::make_unique<ZAlgorithmBuildContext>();
        context->settings = DefaultSettings();
        contexts_.push_back(std::move(context));
    }
}

void ZAlgorithmContextArray::Clear(bool keepObjects, bool freeStorage)
{
    if (keepObjects)
    {
        for (auto& context : contexts_)
            context.release();  // NOLINT: the caller keeps the objects
    }
    contexts_.clear();
    if (freeStorage)
        contexts_.shrink_to_fit();
}

void ZAlgorithmContextArray::ResetSettings()
{
    for (auto& context : contexts_)
    {
        context->settings = DefaultSettings();
        context->delayCursor = 0;
        context->poolACursor = 0;
        context->poolBCursor = 0;
    }
}

ZLateReflections::ZLateReflections()
    : length(Time()), complexity(Integer(1, 64)), size(Percent()), predelay(Time()),
      volume(std::make_unique<ZBoundGain>(ZValueBinding<double>(1.0), 0.0, 2.0), true),
      panorama(std::make_unique<ZBoundPanorama>(ZValueBinding<double>(0.0), -1.0, 1.0)),
      widening(std::make_unique<ZStereoWidthValue>(ZValueBinding<double>(0.0), -1.0, 2.0)), cross(Percent()),
      input(ZString("{0}% prev, {1}% dry")), output(ZString("{0}% out, {1}% prev")), depth(Percent()),
      rate(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(20.0), 20.0, 20000.0)),
      highPassFrequency(LogHz()),
      highPassQ(std::make_unique<ZQuarticValue>(ZValueBinding<double>(0.7071067811865476), 0.05, 100.0)),
      lowPassFrequency(LogHz()),
      lowPassQ(std::make_unique<ZQuarticValue>(ZValueBinding<double>(0.7071067811865476), 0.05, 100.0)),
      dampLow(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0)),
      dampLowFrequency(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(200.0), 20.0, 20000.0)),
      dampLowQ(Unit()), dampLowSparse(Integer(1, 8)),
      dampHigh(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0)),
      dampHighFrequency(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(8000.0), 20.0, 20000.0)),
      dampHighQ(Unit()), dampHighSparse(Integer(1, 8)), seed(Integer(0, 2147483647)), param1(Unit()), param2(Unit()),
      param3(Unit()), delayMin(Percent()), delayMax(Percent()),
      pitchShift(std::make_unique<ZBoundSignedDouble>(ZValueBinding<double>(0.0), -12.0, 12.0)),
      orderDelay(kOrderNames, kOrderCount, 0), focusDelay(Percent()), widthDelay(Percent()),
      orderIn(kOrderNames, kOrderCount, 0), focusIn(Percent()), widthIn(Percent()),
      orderOut(kOrderNames, kOrderCount, 0), focusOut(Percent()), widthOut(Percent()), panic(Integer(0, 2147483647))
{
}

ZLateReflections::~ZLateReflections() = default;

ZString ZLateReflections::GetErrorText() const
{
    const ZLockGuard guard = ZLockGuard::Wait(errorLock_);
    return errorText_;
}

void ZLateReflections::SetErrorText(const ZString& text)
{
    const ZLockGuard guard = ZLockGuard::Wait(errorLock_);
    errorText_ = text;
}
