/*
 * Sizes the buffers of a pass, renders each source's block into them on request and hands out
 * drift courses. Prepare comes first at set-up, then BeginPass before each pass. The courses
 * outlive the pass and are matched by request order alone, so callers must ask for them in the
 * same order each time to meet their own course again.
 */
#include "library/params/parameters/ZModulationSourceBank.h"

#include <algorithm>

// ---- Context ----

void ZProcessContext::Prepare(int32_t sources, int32_t maxBlock, int32_t driftStates)
{
    if (int32_t(buffers.size()) < sources)
        buffers.resize(size_t(sources));
    for (BlockBuffer& b : buffers)
        if (int32_t(b.buffer.capacity()) < maxBlock)
            b.buffer.reserve(size_t(maxBlock));
    // Reserved but not filled: NextDriftState draws the starting values of a course when it is
    // first asked for.
    if (int32_t(drift.capacity()) < driftStates)
        drift.reserve(size_t(driftStates));
}

void ZProcessContext::BeginPass()
{
    for (BlockBuffer& b : buffers)
        b.rendered = 0;
    driftCursor = 0;
}

float ZProcessContext::NextRandom()
{
    // The mask keeps the state modulo 2^48, so overflow of the 64-bit product does no harm. From
    // state 0 the first step gives 11.
    randomState = (randomState * 25214903917ull + 11ull) & ((uint64_t(1) << 48) - 1);
    const uint32_t bits = uint32_t(randomState >> 16);
    return bits == 0xFFFFFFFFu ? 0.0f : float(double(bits) * 0x1p-32);
}

ZDriftState& ZProcessContext::NextDriftState()
{
    // A push beyond the reserved capacity moves the courses, and references returned earlier then
    // dangle.
    if (driftCursor >= int32_t(drift.size()))
    {
        ZDriftState state;
        for (float& p : state.p)
            p = NextRandom();
        drift.push_back(state);
    }
    return drift[size_t(driftCursor++)];
}

// ---- Bank ----

void ZModulationSourceBank::Add(ZModulator* modulator, const ZString& name) { entries_.push_back({modulator, name}); }

void ZModulationSourceBank::Clear() { entries_.clear(); }

ZString ZModulationSourceBank::GetName(int32_t index) const
{
    return index >= 0 && index < GetCount() ? entries_[size_t(index)].name : ZString();
}

int32_t ZModulationSourceBank::FindExact(const ZString& name) const
{
    // With duplicate names the one added first wins.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (entries_[size_t(i)].name.EqualsNoCase(name))
            return i;
    return -1;
}

int32_t ZModulationSourceBank::FindSourceIndex(const ZString& name) const
{
    const int32_t found = FindExact(name);
    // More than five characters guarantees that something follows the prefix, so At(0) below has a
    // character to read. "note velocity" is looked up again as "Velocity".
    if (found >= 0 || name.Length() <= 5 || !name.Left(5).EqualsNoCase(ZString("Note ")))
        return found;
    ZString rest = name.Mid(5, name.Length() - 5);
    const char16_t first = rest.At(0);
    if (first >= u'a' && first <= u'z')
    {
        const char16_t upper[2] = {char16_t(first - u'a' + u'A'), u'\0'};
        rest = ZString(upper) + rest.Mid(1, rest.Length() - 1);
    }
    return FindExact(rest);
}

float* ZModulationSourceBank::RenderSourceBlock(ZProcessContext& context, const ZParameter* target, int32_t index,
                                                int32_t n)
{
    if (index >= int32_t(context.buffers.size()))
        context.buffers.resize(size_t(index) + 1);
    ZProcessContext::BlockBuffer& r = context.buffers[size_t(index)];
    ZModulator* modulator = Get(index);
    const bool active = context.IsActive(index) && modulator != nullptr;
    // A shorter block does not serve: after 32 samples, a request for 64 renders all 64 again. An
    // inactive source skips the reuse and gets fresh zeros.
    if (active && r.rendered > 0 && r.rendered >= n && !modulator->NeedsRender(context, r.state))
        return r.buffer.data();
    r.rendered = n;
    if (int32_t(r.buffer.size()) < n)
    {
        // Grown (never shrunk) to n, or the next power of two at or above it.
        int32_t size = n;
        if (n >= 3)
        {
            size = 1;
            while (size < n)
                size *= 2;
        }
        // For n = 100 the loop stops at 128; if the capacity is 256 the size becomes 256, and
        // later requests up to that length resize nothing.
        r.buffer.resize(size_t(std::max(size, int32_t(r.buffer.capacity()))));
    }
    float* out = r.buffer.data();
    if (active)
        modulator->RenderBlock(context, r.hasState ? r.state : nullptr, target, out, n);
    else
        std::fill(out, out + n, 0.0f);
    return out;
}
