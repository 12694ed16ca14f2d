#include "library/modules/reverb/ZLateReflections.h"

const char* const ZLateReflections::kOrderNames[kOrderCount] = {
    "Random",        "Up",           "Up (2 sets)", "Up (3 sets)", "Up (4 sets)", "Down", "Down (2 sets)",
    "Down (3 sets)", "Down (4 sets)"};

namespace
{
std::unique_ptr<ZBoundInt> Integer(int32_t minimum, int32_t maximum)
{
    return std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(minimum), minimum, maximum);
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

namespace
{
ZValueBinding<double> At(double v) { return ZValueBinding<double>(v); }
constexpr double kLogHzDefault = 2.6434526764861874;
constexpr double kLogHzMinimum = 1.3010299956639813;
constexpr double kLogHzMaximum = 4.301029995663981;
constexpr double kSquareRootHalf = 0.7071067811865476;
using Lent = ZValueParameter::LentValue;
}  // namespace

ZLateReflections::Values::Values()
    : length(At(0.0), 0.0, 1.0), predelay(At(0.0), 0.0, 1.0), size(At(0.0), 0.0, 1.0), cross(At(0.0), 0.0, 1.0),
      depth(At(0.0), 0.0, 1.0), volume(At(1.0), 0.0, 2.0), panorama(At(0.0), -1.0, 1.0), widening(At(0.0), -1.0, 2.0),
      rate(At(20.0), 20.0, 20000.0), highPassFrequency(At(kLogHzDefault), kLogHzMinimum, kLogHzMaximum),
      lowPassFrequency(At(kLogHzDefault), kLogHzMinimum, kLogHzMaximum), highPassQ(At(kSquareRootHalf), 0.05, 100.0),
      lowPassQ(At(kSquareRootHalf), 0.05, 100.0), dampLow(At(0.0), -24.0, 24.0),
      dampLowFrequency(At(200.0), 20.0, 20000.0), dampLowQ(At(0.0), 0.0, 1.0), dampHigh(At(0.0), -24.0, 24.0),
      dampHighFrequency(At(8000.0), 20.0, 20000.0), dampHighQ(At(0.0), 0.0, 1.0), param1(At(0.0), 0.0, 1.0),
      param2(At(0.0), 0.0, 1.0), param3(At(0.0), 0.0, 1.0), delayMin(At(0.0), 0.0, 1.0), delayMax(At(0.0), 0.0, 1.0),
      pitchShift(At(0.0), -12.0, 12.0), focusDelay(At(0.0), 0.0, 1.0), widthDelay(At(0.0), 0.0, 1.0),
      focusIn(At(0.0), 0.0, 1.0), widthIn(At(0.0), 0.0, 1.0), focusOut(At(0.0), 0.0, 1.0), widthOut(At(0.0), 0.0, 1.0)
{
    highPassFrequency.SetDefault(kLogHzDefault);
    lowPassFrequency.SetDefault(kLogHzDefault);
    dampLow.SetDecibelFormat();
    dampHigh.SetDecibelFormat();
}

ZLateReflections::ZLateReflections()
    : length(Lent{values.length}), complexity(Integer(1, 64)), size(Lent{values.size}), predelay(Lent{values.predelay}),
      volume(values.volume, true), panorama(Lent{values.panorama}), widening(Lent{values.widening}),
      cross(Lent{values.cross}), input(ZString("{0}% prev, {1}% dry")), output(ZString("{0}% out, {1}% prev")),
      depth(Lent{values.depth}), rate(values.rate), highPassFrequency(Lent{values.highPassFrequency}),
      highPassQ(Lent{values.highPassQ}), lowPassFrequency(Lent{values.lowPassFrequency}),
      lowPassQ(Lent{values.lowPassQ}), dampLow(Lent{values.dampLow}), dampLowFrequency(values.dampLowFrequency),
      dampLowQ(Lent{values.dampLowQ}), dampLowSparse(Integer(1, 8)), dampHigh(Lent{values.dampHigh}),
      dampHighFrequency(values.dampHighFrequency), dampHighQ(Lent{values.dampHighQ}), dampHighSparse(Integer(1, 8)),
      seed(Integer(0, 2147483647)), param1(Lent{values.param1}), param2(Lent{values.param2}),
      param3(Lent{values.param3}), delayMin(Lent{values.delayMin}), delayMax(Lent{values.delayMax}),
      pitchShift(Lent{values.pitchShift}), orderDelay(kOrderNames, kOrderCount, 0), focusDelay(Lent{values.focusDelay}),
      widthDelay(Lent{values.widthDelay}), orderIn(kOrderNames, kOrderCount, 0), focusIn(Lent{values.focusIn}),
      widthIn(Lent{values.widthIn}), orderOut(kOrderNames, kOrderCount, 0), focusOut(Lent{values.focusOut}),
      widthOut(Lent{values.widthOut}), panic(Integer(0, 2147483647))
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
