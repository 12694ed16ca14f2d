// The reverb module's update before a block (late algorithms built and configured, the dynamics processor set
// up) and its reset at every set-up.

#include "library/core/ZException.h"
#include "library/core/containers/ZKeptList.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "library/modules/reverb/algorithm/ZAlgorithmBudget.h"
#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"
#include "library/modules/reverb/algorithm/ZAlgorithmPitch.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"
#include "library/multiparams/expression/ZExpression.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
bool Moved(double a, double b) { return !(std::fabs(a - b) < 1e-10); }

// The block a new tree's load is measured on (a common host block).
constexpr int32_t kLoadBlock = 512;

// Every field of the two settings bit for bit (stricter than the contexts' own comparison).
bool DeepverbSameSettings(const ZAlgorithmSettings& a, const ZAlgorithmSettings& b)
{
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof(double)) == 0; };
    bool equal = a.independentDelays == b.independentDelays && a.seedPerInstance == b.seedPerInstance &&
                 a.reservedFlag == b.reservedFlag && a.mode == b.mode && a.instanceCount == b.instanceCount &&
                 a.seed == b.seed && a.delayOrder == b.delayOrder && a.poolAOrder == b.poolAOrder &&
                 a.poolBOrder == b.poolBOrder && same(a.decayTime, b.decayTime) && same(a.sampleRate, b.sampleRate) &&
                 same(a.size, b.size) && same(a.delaySkew, b.delaySkew) && same(a.poolASkew, b.poolASkew) &&
                 same(a.poolBSkew, b.poolBSkew) && same(a.delayVariation, b.delayVariation) &&
                 same(a.poolAVariation, b.poolAVariation) && same(a.poolBVariation, b.poolBVariation) &&
                 same(a.delayRangeStart, b.delayRangeStart) && same(a.delayRangeEnd, b.delayRangeEnd) &&
                 same(a.nodeFilterLast, b.nodeFilterLast);
    for (int32_t i = 0; i < 2; ++i)
        equal = equal && a.nodeFilterFlags[i] == b.nodeFilterFlags[i] && a.nodeFilterModes[i] == b.nodeFilterModes[i];
    for (int32_t i = 0; i < 6; ++i)
        equal = equal && same(a.nodeFilterValues[i], b.nodeFilterValues[i]);
    return equal;
}

// Whether every context was last worked out from these settings for the tree it serves (its tables are the
// size the tree counted) and left no line behind: a forced configuration would give the nodes what they have.
bool DeepverbContextsKeep(ZAlgorithmContextArray& holder, const ZAlgorithmSettings& s)
{
    for (int32_t c = 0; c < holder.GetCount(); ++c)
    {
        const ZAlgorithmBuildContext& context = holder[c];
        if (context.deferredLines != 0 || !DeepverbSameSettings(context.settings, s) ||
            context.poolA.GetCount() != context.poolACount || context.poolB.GetCount() != context.poolBCount ||
            context.delays.GetCount() != context.delayCount)
            return false;
    }
    return holder.GetCount() > 0;
}
}  // namespace

// ---- Update ----

void ZDeepverbPlugin::UpdateProcessing()
{
    TakeFinishedBuilds();
    bool settling = false;
    // Lines left behind move only when their turn is due: an update for any other reason takes no turn.
    const bool settleDue = settleAt_ >= 0 && settleAt_ <= clock_;
    for (int32_t k = 0; k < kLateCount; ++k)
    {
        ZLateReflections& l = late[size_t(k)];
        const bool old = l.base.active;
        const bool on = l.late.GetState();
        l.base.active = on;
        if (!on)
            continue;
        l.fadeAllowed = old;
        const bool changed = BuildAlgorithm(k, l.holder, true);
        l.fadeAllowed = false;
        int32_t seed = l.seed.GetCurrentValue();
        // A new seed for a running tree means new values everywhere: built beside it like a new tree.
        if (old && !changed && l.holder.root && seed != l.treeSeed)
        {
            const double parameters[3] = {l.builtParameters[0], l.builtParameters[1], l.builtParameters[2]};
            if (QueueBuild(k, l.builtCount, parameters))
                seed = l.treeSeed;
        }
        if (l.holder.root)
            settling = ConfigureAlgorithm(k, l.holder, seed, changed || !old, settleDue) || settling;
        else
            l.base.active = false;
    }
    UpdateDynamics();
    // Lines a size move left behind take their lengths a fixed number of samples on (ProcessBasicPlugin).
    if (!settling)
        settleAt_ = -1;
    else if (settleAt_ <= clock_)
        settleAt_ = clock_ + kSettleSpacing;
}

void ZDeepverbPlugin::ForgetPieceRamps(bool keepGainsRamp)
{
    // Nothing sounded (a reset) or sounds (asleep): the gain compensation starts at its value when sound comes, the
    // topology is the one switched to, and the lines hold no old decay's energy. After a reset the Early/Late gains
    // start at their values too; asleep their ramp goes on through the silent pieces (ProcessAsleep).
    compensating_ = false;
    topologyDip_ = -1;
    topologyParallel_ = parallel.GetState();
    if (!keepGainsRamp)
    {
        piecesAngle_ = std::numeric_limits<float>::quiet_NaN();
        gainsRampDone_ = kGainsRamp;
    }
    for (ZLateReflections& l : late)
    {
        l.decayEnergy.Forget();
        l.fadingEnergy.Forget();
    }
}

void ZDeepverbPlugin::UpdateAsleepLocked()
{
    ForgetPieceRamps(true);
    // Nothing sounds: no fade is left to run (a result that waited for one comes in now).
    for (ZLateReflections& l : late)
        EndFadesUnheard(l);
    ZAudioPlugin::UpdateAsleepLocked();
    TakeFinishedBuilds();
    // A tree that came in just now (the change that woke this update, built here offline, or a result taken) follows
    // nothing heard either: it hears its input whole from the first sample, and the one it replaced goes unheard.
    for (ZLateReflections& l : late)
        EndFadesUnheard(l);
    for (ZEarlyReflections& e : early)
    {
        e.TakeModeWhileSilent();
        e.inputFadePosition = e.inputFadeLength = 0;
    }
    // Nothing sounds through the output filters and pitch nodes: they take their settings at once instead of
    // gliding there when sound comes.
    for (ZEarlyReflections& e : early)
        e.base.highPassMemory.valid = e.base.lowPassMemory.valid = false;
    for (ZLateReflections& l : late)
    {
        l.base.highPassMemory.valid = l.base.lowPassMemory.valid = false;
        if (l.holder.root)
            SettlePitchNodes(*l.holder.root);
        if (l.fadingRoot)
            SettlePitchNodes(*l.fadingRoot);
    }
    // Nothing sounds: the lines take what is wanted now, in one configure (not a turn at a time, nor their output
    // weights in small steps).
    settleAtOnce_ = true;
    for (int32_t turn = 0; turn < 8 && settleAt_ >= 0; ++turn)
    {
        settleAt_ = clock_;
        UpdateProcessing();
    }
    settleAtOnce_ = false;
}

// The pitch nodes of a late text's top level (where a pitch shift of the whole stage stands).
void ZDeepverbPlugin::SettlePitchNodes(ZAlgorithmNode& root)
{
    if (auto* pitch = dynamic_cast<ZAlgorithmPitch*>(&root))
        pitch->SettleWhileSilent();
    else if (auto* serial = dynamic_cast<ZAlgorithmSerial*>(&root))
        for (int32_t i = 0; i < serial->GetChildCount(); ++i)
            if (auto* child = dynamic_cast<ZAlgorithmPitch*>(&serial->GetChild(i)))
                child->SettleWhileSilent();
}

namespace
{
// Substituted texts by their text and parameters (bits): every instance's late generators substitute the same
// few texts with the same values, and each brace expression is compiled. Bounded: past the limit a text is
// substituted and not kept.
struct KeptSubstitution
{
    ZString text;
    std::array<uint64_t, 3> parameters{};
    ZString result;
};

std::array<uint64_t, 3> ParameterBits(const double parameters[3])
{
    std::array<uint64_t, 3> bits{};
    std::memcpy(bits.data(), parameters, sizeof(bits));
    return bits;
}
}  // namespace

ZString ZDeepverbPlugin::SubstituteAlgorithmText(ZString text, const double parameters[3])
{
    const std::array<uint64_t, 3> bits = ParameterBits(parameters);
    ZKeptList<KeptSubstitution, 32>& kept = ZKeptList<KeptSubstitution, 32>::ForProcess();
    ZString result;
    const auto matches = [&](const KeptSubstitution& k) { return k.parameters == bits && k.text == text; };
    if (kept.FindAndUse(matches, [&](const KeptSubstitution& k) { result = k.result; }))
        return result;
    // A malformed expression throws here, before anything is kept.
    result = SubstituteAlgorithmTextAnew(text, parameters);
    kept.Keep(matches, [&] { return KeptSubstitution{text.Owned(), bits, result.Owned()}; });
    return result;
}

ZString ZDeepverbPlugin::SubstituteAlgorithmTextAnew(ZString text, const double parameters[3])
{
    for (int32_t i = 0; i < 3; ++i)
    {
        const ZString marker = ZString("$") + ZString::FromInteger(i + 1);
        const ZString value = ZString::FormatDouble(parameters[i], 4);
        int32_t at = text.FindNoCase(marker, 0);
        while (at >= 0)
        {
            text.ReplaceRange(at, marker.Length(), value);
            at = text.FindNoCase(marker, at + value.Length());
        }
    }
    int32_t start = 0;
    for (;;)
    {
        const int32_t open = text.Find(u'{', start);
        if (open < 0)
            break;
        const int32_t close = text.Find(u'}', open + 1);
        const ZString expression = close < 0 ? ZString() : text.Mid(open + 1, close - open - 1);
        ZExpression variables;
        auto program = ZExpression::Compile(expression, variables);
        if (!program)
            throw ZException(ZString("Expression '") + expression + ZString("' gives no value."));
        const ZString value = ZString::FormatDouble(program->Evaluate(), 4);
        program.reset();
        const int32_t end = close < 0 ? text.Length() : close + 1;
        text.ReplaceRange(open, end - open, value);
        start = open;
    }
    return text;
}

bool ZDeepverbPlugin::BuildAlgorithm(int32_t index, ZAlgorithmContextArray& holder, bool checkChanges)
{
    ZLateReflections& l = late[size_t(index)];
    // The text is copied (under its lock) only when its version moved.
    const uint32_t version = l.algorithm.GetVersion();
    const bool textMoved = !l.built || version != l.builtTextVersion;
    ZString text = textMoved ? l.algorithm.GetValueText() : l.builtText;
    const int32_t count = l.complexity.GetCurrentValue();
    const double parameters[3] = {l.param1.GetEffectiveValue(), l.param2.GetEffectiveValue(),
                                  l.param3.GetEffectiveValue()};
    const int32_t panicValue = l.panic.GetCurrentValue();
    if (checkChanges)
    {
        const bool differs = !l.built || text != l.builtText || count != l.builtCount ||
                             Moved(parameters[0], l.builtParameters[0]) || Moved(parameters[1], l.builtParameters[1]) ||
                             Moved(parameters[2], l.builtParameters[2]);
        l.builtTextVersion = version;
        if (!differs)
        {
            if (panicValue == l.builtPanic)
                return false;
            l.builtPanic = panicValue;
            if (holder.root)
                holder.root->Reset();
            return true;
        }
        l.built = true;
        l.builtText = text;
        l.builtCount = count;
        l.builtPanic = panicValue;
        for (int32_t i = 0; i < 3; ++i)
            l.builtParameters[i] = parameters[i];
    }
    // A running generator keeps its tree while the new one is built on a worker; it comes in at a later block.
    if (l.fadeAllowed && holder.root && QueueBuild(index, count, parameters))
        return false;
    // Where no worker builds (an offline render), no worker frees the trees retired before either: a glide retires
    // a tree per generator and step, and held until the list is full they kept 32 trees' memory mapped (about
    // 250 MB for a Form move). This thread allocates the new tree already.
    if (!BuildsInBackground())
        ReleaseRetiredTrees();
    // The new tree is parsed and judged before the running one goes: a tree beyond the budget leaves it running.
    std::unique_ptr<ZAlgorithmNode> tree;
    bool textFailed = false;
    int64_t treeBytes = 0;
    try
    {
        tree = ParseAlgorithmText(SubstituteAlgorithmText(text, parameters), count);
    }
    catch (const ZException& e)
    {
        // A malformed brace expression reads like a parse error: status text, this generator silent.
        tree.reset();
        textFailed = true;
        l.SetErrorText(e.GetMessage());
    }
    if (tree)
    {
        try
        {
            ZAlgorithmSettings s = FillSettings(index);
            s.mode = count;
            treeBytes = CheckAlgorithmCost(*tree, s, TreeBudget(index));
            KeepTreeBytes(index, treeBytes);
        }
        catch (const ZException& e)
        {
            RetireTree(std::move(tree));
            l.SetErrorText(e.GetMessage());
            statusDirty_.store(true, std::memory_order_release);
            return false;
        }
    }
    if (!textFailed)
        l.SetErrorText(ZString());
    // A running tree fades out instead of being cut; any other goes to the release list. A fade still running goes
    // on, cut by nothing: the tree that came in with it goes instead, its lines barely reached by its fading-in
    // input (a glide of a user parameter asks for a new tree every block).
    if (l.fadeAllowed && holder.root)
    {
        if (!l.fadingRoot)
            l.StartFadingOut(std::move(holder.root), SwitchFadeSamples());
        l.inputFadePosition = 0;
        l.inputFadeLength = SwitchFadeSamples();
    }
    RetireTree(std::move(holder.root));
    statusDirty_.store(true, std::memory_order_release);
    if (!tree)
    {
        KeepTreeBytes(index, 0);
        return false;
    }
    holder.root = std::move(tree);
    l.treeCount = count;
    return true;
}

std::vector<size_t> ZDeepverbPlugin::ListUnwrittenRoom() const
{
    std::vector<size_t> sizes;
    ZUnwrittenRoomWalk walk;
    walk.sizes = &sizes;
    for (const ZLateReflections& l : late)
        if (l.roomUnwritten && l.holder.root)
            l.holder.root->WalkUnwrittenRoom(walk);
    return sizes;
}

void ZDeepverbPlugin::TakeWrittenRoom(ZLateReflections& generator)
{
    generator.roomUnwritten = false;
    ZUnwrittenRoomWalk walk;
    walk.reserve = reserve_;
    if (generator.holder.root)
        generator.holder.root->WalkUnwrittenRoom(walk);
    if (generator.fadingRoot)
        generator.fadingRoot->WalkUnwrittenRoom(walk);
    if (walk.missed > 0)
        roomMisses_.fetch_add(walk.missed, std::memory_order_relaxed);
}

bool ZDeepverbPlugin::SleepsUnheard(int32_t index) const
{
    const ZLateReflections& l = late[size_t(index)];
    return l.asleep && !l.fadingRoot && (topologyParallel_ ? RestsAtZero(l.volume) : RestsAtZero(l.output));
}

ZAlgorithmSettings ZDeepverbPlugin::FillSettings(int32_t index) const
{
    const ZLateReflections& l = late[size_t(index)];
    ZAlgorithmSettings s = ZAlgorithmContextArray::DefaultSettings();
    s.independentDelays = l.unrelated.GetState();
    s.seedPerInstance = l.unrelatedSeed.GetState();
    s.reservedFlag = false;
    s.mode = l.complexity.GetCurrentValue();
    s.decayTime = l.length.GetEffectiveValue();
    s.sampleRate = GetSampleRate();
    s.instanceCount = GetChannelCount();
    s.size = l.size.GetEffectiveValue();
    s.seed = l.seed.GetCurrentValue();
    s.delaySkew = -l.focusDelay.GetEffectiveValue();
    s.poolASkew = -l.focusIn.GetEffectiveValue();
    s.poolBSkew = -l.focusOut.GetEffectiveValue();
    s.delayVariation = l.widthDelay.GetEffectiveValue();
    s.poolAVariation = l.widthIn.GetEffectiveValue();
    s.poolBVariation = l.widthOut.GetEffectiveValue();
    s.delayRangeStart = l.delayMin.GetEffectiveValue();
    s.delayRangeEnd = l.delayMax.GetEffectiveValue();
    s.delayOrder = l.orderDelay.GetIndex();
    s.poolAOrder = l.orderIn.GetIndex();
    s.poolBOrder = l.orderOut.GetIndex();
    // A damping side that is off hands frequency, Q and gain 0 and sparse 1.
    s.nodeFilterFlags[0] = l.dampLowEnabled.GetState();
    s.nodeFilterFlags[1] = l.dampHighEnabled.GetState();
    for (double& v : s.nodeFilterValues)
        v = 0.0;
    s.nodeFilterModes[0] = s.nodeFilterModes[1] = 1;
    if (s.nodeFilterFlags[0])
    {
        s.nodeFilterValues[0] = l.dampLowFrequency.GetEffectiveValue();
        s.nodeFilterValues[2] = l.dampLowQ.GetEffectiveValue();
        s.nodeFilterValues[4] = l.dampLow.GetEffectiveValue();
        s.nodeFilterModes[0] = l.dampLowSparse.GetCurrentValue();
    }
    if (s.nodeFilterFlags[1])
    {
        s.nodeFilterValues[1] = l.dampHighFrequency.GetEffectiveValue();
        s.nodeFilterValues[3] = l.dampHighQ.GetEffectiveValue();
        s.nodeFilterValues[5] = l.dampHigh.GetEffectiveValue();
        s.nodeFilterModes[1] = l.dampHighSparse.GetCurrentValue();
    }
    s.nodeFilterLast = l.pitchShift.GetEffectiveValue();
    return s;
}

bool ZDeepverbPlugin::ConfigureTree(ZAlgorithmContextArray& holder, const ZAlgorithmSettings& s, bool force,
                                    bool settleDue, bool* configured, bool unwrittenRoom)
{
    const int32_t k = s.instanceCount;
    holder.SetCount(k);
    if (!holder.root)
        return false;
    ZAlgorithmTreeCounter counter(*holder.root);
    bool left = false;
    for (int32_t c = 0; c < k; ++c)
    {
        ZAlgorithmBuildContext& context = holder[c];
        const bool changed = context.Update(&counter, s, 1024 * c, c == 0 ? nullptr : &holder[c - 1]);
        context.defaultPitch = s.nodeFilterLast;
        context.unwrittenRoom = unwrittenRoom;
        const bool settling = context.deferredLines > 0 && settleDue;
        if (changed || force || settling)
        {
            context.deferredLines = 0;
            context.spreadStretches = !force;
            holder.root->Configure(c, context);
            if (configured)
                *configured = true;
        }
        left = left || context.deferredLines > 0;
    }
    return left;
}

bool ZDeepverbPlugin::ConfigureAlgorithm(int32_t index, ZAlgorithmContextArray& holder, int32_t seed, bool force,
                                         bool settleDue)
{
    ZLateReflections& l = late[size_t(index)];
    ZAlgorithmSettings s = FillSettings(index);
    s.seed = seed;
    s.mode = l.treeCount;
    l.treeSeed = seed;
    bool configured = false;
    const bool unwritten = SleepsUnheard(index);
    const bool left = ConfigureTree(holder, s, force || settleAtOnce_, settleDue, &configured, unwritten);
    l.roomUnwritten = l.roomUnwritten || unwritten;
    // Silent lines hold no energy of an old decay to follow.
    if (l.asleep || IsAsleep())
        l.decayEnergy.Forget();
    if (configured && holder.root && holder.GetCount() > 0)
        l.decayEnergy.Take(holder.root.get(), holder[0].decayPerSample, holder.root->GetOutputPower(0),
                           GetSampleRate());
    return left;
}

// ---- Background builds ----

void ZLateBuildTask::Execute(ZWorkerPool&, ZWorkerThread&)
{
    ZLateReflections& l = plugin_.late[size_t(index_)];
    // The contexts a swap gave back, any tree left over and the trees the audio thread retired are freed here,
    // off the audio thread.
    result.root.reset();
    plugin_.ReleaseRetiredTrees();
    result.SetCount(settings.instanceCount);
    result.ResetSettings();
    failed = true;
    refused = false;
    const ZString text = l.algorithm.GetValueText();
    bool parsed = false;
    try
    {
        const ZString substituted = ZDeepverbPlugin::SubstituteAlgorithmText(text, parameters);
        result.root = ParseAlgorithmText(substituted, count);
        parsed = true;
        const int64_t bytes = result.root ? CheckAlgorithmCost(*result.root, settings, plugin_.TreeBudget(index_)) : 0;
        // Counted from here: a build of another generator meanwhile judges against this tree, which comes in next.
        plugin_.KeepTreeBytes(index_, bytes);
        l.SetErrorText(ZString());
        failed = false;
    }
    catch (const ZException& e)
    {
        result.root.reset();
        refused = parsed;
        // A text that fails leaves the generator without a tree; a refused one leaves the running tree counted.
        if (!parsed)
            plugin_.KeepTreeBytes(index_, 0);
        l.SetErrorText(e.GetMessage());
    }
    if (!failed)
    {
        ZDeepverbPlugin::ConfigureTree(result, settings, true, true, nullptr, unwrittenRoom);
        if (result.root)
        {
            // Measured here, on the worker: a text the parser accepts may still be too costly to run live. It is
            // kept, and the status says why the audio breaks up.
            l.SetErrorText(AlgorithmLoadWarning(MeasureAlgorithmLoad(*result.root, settings, kLoadBlock)));
            // Clearing the fresh tree touches its memory here, not in the audio thread's first block; a reset
            // is always followed by a configuration.
            result.root->Reset();
            ZDeepverbPlugin::ConfigureTree(result, settings, true, true, nullptr, unwrittenRoom);
        }
    }
    if (!IsCancelled())
        ready.store(true, std::memory_order_release);
}

ZAlgorithmBudgetShare ZDeepverbPlugin::TreeBudget(int32_t index)
{
    int64_t others = 0;
    for (int32_t k = 0; k < kLateCount; ++k)
        if (k != index)
            others += late[size_t(k)].treeBytes.load(std::memory_order_acquire);
    const int64_t own = late[size_t(index)].treeBytes.load(std::memory_order_acquire);
    const int64_t otherModules = TreeCount().load(std::memory_order_acquire) - others - own;
    ZAlgorithmBudgetShare share;
    share.availableBytes = kAlgorithmMaxDelayBytes - others;
    share.scope = others > 0 ? ZAlgorithmBudgetShare::Scope::Module : ZAlgorithmBudgetShare::Scope::Tree;
    const int64_t graphLeft = kAlgorithmGraphBytes - otherModules - others;
    if (graphLeft < share.availableBytes)
    {
        share.availableBytes = graphLeft;
        share.scope = ZAlgorithmBudgetShare::Scope::Graph;
    }
    return share;
}

void ZDeepverbPlugin::KeepTreeBytes(int32_t index, int64_t bytes)
{
    std::atomic<int64_t>& kept = late[size_t(index)].treeBytes;
    const int64_t old = kept.load(std::memory_order_acquire);
    if (!ReserveAlgorithmBytes(TreeCount(), old, bytes, kAlgorithmGraphBytes))
    {
        ZAlgorithmBudgetShare share = TreeBudget(index);
        share.scope = ZAlgorithmBudgetShare::Scope::Graph;
        RefuseAlgorithmCost(bytes, share);
    }
    kept.store(bytes, std::memory_order_release);
}

std::atomic<int64_t>& ZDeepverbPlugin::TreeCount()
{
    std::atomic<int64_t>& count = GetSharedReservedBytes();
    std::atomic<int64_t>* was = countedIn_.load(std::memory_order_acquire);
    if (was != &count && countedIn_.compare_exchange_strong(was, &count, std::memory_order_acq_rel))
    {
        int64_t own = 0;
        for (const ZLateReflections& l : late)
            own += l.treeBytes.load(std::memory_order_acquire);
        if (was)
            was->fetch_sub(own, std::memory_order_acq_rel);
        count.fetch_add(own, std::memory_order_acq_rel);
    }
    return count;
}

bool ZDeepverbPlugin::BuildsInBackground() const
{
    return backgroundBuilds_ && !IsOffline() && ZWorkerPool::GetDefault().IsRunning();
}

bool ZDeepverbPlugin::QueueBuild(int32_t index, int32_t count, const double parameters[3])
{
    ZLateBuildTask& task = *buildTasks_[size_t(index)];
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    if (!BuildsInBackground())
        return false;
    ZLateReflections& l = late[size_t(index)];
    // A build still running (or a result not taken yet) takes these inputs only when it ends.
    buildsOut_ = true;
    if (task.GetState() != ZTask::kStateIdle || task.ready.load(std::memory_order_acquire))
    {
        l.rebuildWaiting = true;
        return true;
    }
    task.count = count;
    for (int32_t i = 0; i < 3; ++i)
        task.parameters[i] = parameters[i];
    task.settings = FillSettings(index);
    task.settings.mode = count;
    task.unwrittenRoom = SleepsUnheard(index);
    l.rebuildWaiting = false;
    return pool.AddTask(&task, 2, false);
}

void ZDeepverbPlugin::TakeFinishedBuilds()
{
    // Nothing queued, running, finished or waiting since the last look: every block passes here.
    if (!buildsOut_)
        return;
    for (int32_t k = 0; k < kLateCount; ++k)
    {
        ZLateBuildTask& task = *buildTasks_[size_t(k)];
        ZLateReflections& l = late[size_t(k)];
        if (!task.ready.load(std::memory_order_acquire))
        {
            // Inputs that changed during the last build go out once the task is idle again.
            if (l.rebuildWaiting && task.GetState() == ZTask::kStateIdle)
            {
                const double parameters[3] = {l.builtParameters[0], l.builtParameters[1], l.builtParameters[2]};
                QueueBuild(k, l.builtCount, parameters);
            }
            continue;
        }
        // A replaced tree still fading out is not cut: the result waits until that fade has run.
        if (l.fadingRoot && l.holder.root)
            continue;
        task.ready.store(false, std::memory_order_relaxed);
        // A tree beyond the budget was not built: the running one stays, the status says why.
        if (task.refused)
        {
            statusDirty_.store(true, std::memory_order_release);
            continue;
        }
        // The running tree fades out; the new one and its contexts come in whole, its input fading in.
        if (l.holder.root)
        {
            l.StartFadingOut(std::move(l.holder.root), SwitchFadeSamples());
            l.inputFadePosition = 0;
            l.inputFadeLength = l.fadeLength;
        }
        if (task.failed || task.result.GetCount() != GetChannelCount())
        {
            l.base.active = false;
        }
        else
        {
            l.holder.Swap(task.result);
            l.roomUnwritten = l.roomUnwritten || task.unwrittenRoom;
            l.treeCount = task.count;
            l.treeSeed = task.settings.seed;
            l.base.active = l.late.GetState() && l.holder.root != nullptr;
            // Built from the settings of when its build began: moved since (a Time glide while it was built), the
            // tree takes the current ones now, at once, while its lines are still empty (left to the next
            // configure, a Size move's seconds later, its decay stepped there). Lines such a configure leaves for
            // later turns (a Size move) take their lengths in a second, forced one.
            if (l.holder.root && ConfigureAlgorithm(k, l.holder, l.treeSeed, false, false))
                ConfigureAlgorithm(k, l.holder, l.treeSeed, true, false);
        }
        statusDirty_.store(true, std::memory_order_release);
    }
    // A task becomes idle only after its result is marked ready (or it was cancelled, leaving nothing to take).
    buildsOut_ = false;
    for (int32_t k = 0; k < kLateCount; ++k)
    {
        const ZLateBuildTask& task = *buildTasks_[size_t(k)];
        if (task.GetState() != ZTask::kStateIdle || task.ready.load(std::memory_order_acquire) ||
            late[size_t(k)].rebuildWaiting)
            buildsOut_ = true;
    }
}

void ZDeepverbPlugin::WaitForBuilds()
{
    for (int32_t round = 0; round < 4; ++round)
    {
        for (auto& task : buildTasks_)
            task->WaitWhileState(false);
        TakeFinishedBuilds();
    }
}

void ZDeepverbPlugin::CancelBuilds()
{
    for (auto& task : buildTasks_)
    {
        if (!task)
            continue;
        ZWorkerPool::GetDefault().CancelTask(task.get(), 1000);
        task->WaitWhileState(false);
        task->ready.store(false, std::memory_order_relaxed);
        task->result.root.reset();
    }
    for (ZLateReflections& l : late)
        l.rebuildWaiting = false;
}

void ZDeepverbPlugin::UpdateDynamics()
{
    ZReverbDynamics& d = dynamics;
    d.gateHandleVisible = d.gate.GetState();
    d.compressorHandleVisible = d.compressor.GetState();
    const bool on = d.dynamics.GetState();
    d.enabled.store(on, std::memory_order_relaxed);
    if (!on)
        return;
    ZDynamicsSettings& s = d.settings;
    const double fs = GetSampleRate();
    s.sampleRate = fs;
    s.attack = d.attack.GetEffectiveValue();
    s.release = d.release.GetEffectiveValue();
    s.rmsLength = d.rmsLength.GetEffectiveValue();
    s.peakHold = d.peakHold.GetEffectiveValue();
    s.releaseTimeMode = d.releaseMode.GetIndex();
    s.mix = d.dryWet.GetEffectiveValue();
    s.inputGain = std::exp(d.gainIn.GetEffectiveValue() * 0.11512925464970228);
    s.outputGain = std::exp(d.gainOut.GetEffectiveValue() * 0.11512925464970228);
    s.threshold = 0.3;

    ZDynamicsStage stages[2];
    int32_t count = 0;
    const auto ratioOf = [](double r) { return std::fabs(r - 20.0) < 1e-10 ? 1.7e308 : r; };
    if (d.gate.GetState())
    {
        const double t = d.gateThreshold.GetEffectiveValue();
        const double knee = d.gateKnee.GetEffectiveValue();
        stages[count++] = ZDynamicsStage{t * t, ratioOf(d.gateRatio.GetEffectiveValue()), knee * knee,
                                         d.gateRange.GetEffectiveValue(), false};
    }
    if (d.compressor.GetState())
    {
        const double t = d.compThreshold.GetEffectiveValue() * d.compThreshold.GetEffectiveValue();
        const double knee = std::fabs(t - 1.0) >= 1e-10 ? d.compKnee.GetEffectiveValue() : 0.0;
        stages[count++] =
            ZDynamicsStage{t, ratioOf(d.compRatio.GetEffectiveValue()), knee, d.compRange.GetEffectiveValue(), true};
    }
    s.transferCurve.RemoveAllPoints();
    const double smallest = ZDynamicsProcessor::BuildTransferCurve(stages, count, nullptr, s.transferCurve, 0.0, true);
    if (smallest <= 1.0)
        s.threshold = smallest;
    d.displayCurve.RemoveAllPoints();
    for (int32_t i = 0; i < s.transferCurve.GetPointCount(); ++i)
    {
        const ZCurveShapePoint& p = s.transferCurve.GetPoint(i);
        d.displayCurve.AddPoint(std::sqrt(std::max(p.x, 0.0)), std::sqrt(std::max(p.y, 0.0)));
    }
    d.displayCurve.AdvanceChangeCounter();

    ZDynamicsProcessor& processor = d.processor;
    processor.sideChain.bandPassOn = true;
    processor.sideChain.lowEdge = d.frequencyMin.GetEffectiveValue();
    processor.sideChain.highEdge = d.frequencyMax.GetEffectiveValue();
    processor.sideChain.resonance = 0.7071067811865476;
    processor.sideChain.UpdateFilters(fs);
    processor.sideChainSecondaryChannel = d.sideChain.GetState() || d.drySideChain.GetState();
    processor.lookAheadDelay = int32_t(std::nearbyint(fs * d.lookAhead.GetEffectiveValue()));
    processor.maxBlockSize = std::max(scratchCapacity_, 1024);
    processor.Prepare(s);
    for (int32_t c = 0; c < d.channels.GetCount(); ++c)
        processor.BindChannel(d.channels[c]);
    d.prepared = true;
}

// ---- Reset ----

void ZDeepverbPlugin::Reset()
{
    CancelBuilds();
    settleAt_ = -1;
    ForgetPieceRamps();
    ReleaseRetiredTrees();
    const int32_t k = GetChannelCount();
    const double fs = GetSampleRate();
    modulationSpan_ = int32_t(0.005 * fs);
    uint64_t random = kRandomSeed;
    for (ZEarlyReflections& e : early)
    {
        e.base.Reset(k, modulationSpan_, random);
        e.ResetTapState(k, fs);
        e.inputFadePosition = e.inputFadeLength = 0;
    }
    ResetLateGenerators(random);
    // After a set-up every generator starts where its switch stands, without a fade.
    for (ZEarlyReflections& e : early)
    {
        e.base.switchGain = e.early.GetState() ? 1.0f : 0.0f;
        e.base.polarity = e.invert.GetState() ? -1.0f : 1.0f;
    }
    for (ZLateReflections& l : late)
    {
        l.base.switchGain = l.base.active ? 1.0f : 0.0f;
        l.base.polarity = l.invert.GetState() ? -1.0f : 1.0f;
    }
    globalPolarity_ = invert.GetState() ? -1.0f : 1.0f;
    auditionMode_ = AuditionFromSwitches();
    auditionSwap_ = swapLR.GetState();
    auditionFade_ = 1 << 30;
    for (int32_t i = 0; i < 2; ++i)
    {
        ZReverbEqSection& s = eq[size_t(i)];
        s.displayRefresh.store(true, std::memory_order_relaxed);
        s.Setup(i == 0 ? std::max(k, 1) : std::max(std::min(k, 2), 1), fs);
    }
    ResetDynamics();
    while (globalPredelayLines.size() < size_t(k))
        globalPredelayLines.push_back(std::make_unique<ZGlideDelayLine>());
    globalPredelayLines.resize(size_t(k));
    // The output predelay (a control hosts automate) keeps a ring for its longest delay; the generators' predelays
    // grow when they must.
    const int32_t longestPredelay = int32_t(std::ceil(predelay.GetValue().GetMaximum() * fs));
    // The ring of the predelay as it stands is written now; the rest of the room once a longer delay reaches it.
    const double seconds = predelay.GetEffectiveValue();
    const int32_t expected = seconds > 0.0 ? int32_t(std::min(std::ceil(seconds * fs), 2e9)) : 0;
    for (auto& line : globalPredelayLines)
    {
        line->Empty();
        line->Reserve(longestPredelay, expected);
    }
    rightDelayLine.Prepare(int32_t(std::ceil(0.1 * fs)), fs);
    sideChainIndex_ = GetChannelsPerPort();
    PrepareScratch(k, std::max({GetInternalMaxBlockSize(), GetSubBlockLimit(), 1024}));
    // The channels were just reset unprepared: a reset no update follows (a modular host's, a host's clear)
    // would otherwise leave the dynamics out until a parameter moved.
    UpdateDynamics();
}

void ZDeepverbPlugin::ResetLateGenerators(uint64_t& random)
{
    const int32_t k = GetChannelCount();
    for (int32_t j = 0; j < kLateCount; ++j)
    {
        ZLateReflections& l = late[size_t(j)];
        l.base.Reset(k, modulationSpan_, random);
        l.TakeFadingRoot().reset();
        l.fadeAllowed = false;
        l.inputFadePosition = l.inputFadeLength = 0;
        // The lines start silent: an unheard generator need not run them empty first.
        l.asleep = true;
        l.quietSamples = 0;
        const bool sameCount = l.holder.GetCount() == k;
        l.holder.SetCount(k);
        const bool old = l.base.active;
        const bool on = l.late.GetState();
        l.base.active = on;
        if (!on)
        {
            l.holder.ResetSettings();
            continue;
        }
        const bool changed = BuildAlgorithm(j, l.holder, true);
        // The contexts' values follow from their settings and the tree's counts alone: for the running tree
        // and contexts they are the ones the configure below asks for (a load of the running state), and the
        // settings that differ are worked out again there. Another tree, count or a generator that was off
        // works them all out anew.
        if (!old || changed || !sameCount)
            l.holder.ResetSettings();
        if (l.holder.root)
        {
            const int32_t seed = l.seed.GetCurrentValue();
            // The running tree with the settings it runs (a load of the running state): its state cleared in
            // place, nothing configured again. Otherwise, or when a node cannot, reset and configured whole.
            ZAlgorithmSettings s = FillSettings(j);
            s.seed = seed;
            s.mode = l.treeCount;
            if (old && !changed && sameCount && DeepverbContextsKeep(l.holder, s) &&
                l.holder.root->ClearKeepingConfiguration())
            {
                l.treeSeed = seed;
                continue;
            }
            if (old && !changed)
                l.holder.root->Reset();
            ConfigureAlgorithm(j, l.holder, seed, true);
        }
        else
            l.base.active = false;
    }
}

void ZDeepverbPlugin::ResetDynamics()
{
    dynamics.ResetChannels(GetChannelCount(), GetSampleRate());
    dynamics.processor.maxBlockSize = std::max(GetInternalMaxBlockSize(), 1024);
}

void ZDeepverbPlugin::PrepareScratch(int32_t channels, int32_t capacity)
{
    channels = std::max(channels, 1);
    capacity = std::max(capacity, 1);
    // Rounded to 8 samples so that every bank stays 32-byte aligned.
    capacity = (capacity + 7) & ~7;
    // Banks T, B, W, the fading tree's bank and one zero block.
    if (channels * capacity * 5 > scratch_.GetCount())
        scratch_.SetCount(channels * capacity * 5);
    if (capacity > phaseScratch_.GetCount())
        phaseScratch_.SetCount(capacity);
    scratchCapacity_ = capacity;
    scratchChannels_ = channels;
    // With fewer channels or a shorter capacity the silent block lies where earlier banks wrote.
    std::fill_n(scratch_.Items() + 4 * size_t(channels) * size_t(capacity), size_t(channels) * size_t(capacity), 0.0f);
}
