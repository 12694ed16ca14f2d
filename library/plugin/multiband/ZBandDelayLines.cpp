/*
 * Keeps an array of bands, each an array of delay lines, changed only at its end so that surviving
 * entries keep their index, and set up from the outside in: band count, line counts, then Reserve,
 * which reaches only the lines that exist by then.
 */
#include "library/plugin/multiband/ZBandDelayLines.h"

#include <algorithm>
#include <cstring>

void ZBandDelayLines::Clear() { bands_.Clear(); }

void ZBandDelayLines::Truncate(int32_t n)
{
    if (n > bands_.GetCount())
        return;
    // A negative n counts as 0 and empties the array.
    while (bands_.GetCount() > std::max(n, 0))
        bands_.RemoveAt(bands_.GetCount() - 1, false, false);
}

void ZBandDelayLines::SetBandCount(int32_t n)
{
    if (n <= bands_.GetCount())
    {
        Truncate(n);
        return;
    }
    while (bands_.GetCount() < n)
        bands_.Add(new ZOwnedPtrArray<ZDelayLine>());
}

void ZBandDelayLines::SetLineCount(int32_t band, int32_t lines)
{
    ZOwnedPtrArray<ZDelayLine>& entry = *bands_[band];
    while (entry.GetCount() > std::max(lines, 0))
        entry.RemoveAt(entry.GetCount() - 1, false, false);
    while (entry.GetCount() < lines)
        entry.Add(new ZDelayLine());
}

void ZBandDelayLines::Reserve(int32_t samples)
{
    for (int32_t b = 0; b < bands_.GetCount(); ++b)
        for (int32_t c = 0; c < bands_[b]->GetCount(); ++c)
        {
            ZDelayLine& line = *(*bands_[b])[c];
            const int32_t requested = line.GetRequestedDelay();
            // A rotation for a delay change needs room for twice the delay.
            if (line.GetSize() < 2 * samples + 2)
            {
                // Raising the delay makes the line grow, and the delay read beforehand is then put
                // back: for samples = 100, a line smaller than 202 goes to 202 and returns.
                line.SetDelay(2 * samples + 2);
                line.SetDelay(requested);
            }
        }
}

void ZBandDelayLines::Silence()
{
    for (int32_t b = 0; b < bands_.GetCount(); ++b)
        for (int32_t c = 0; c < bands_[b]->GetCount(); ++c)
        {
            ZDelayLine& line = *(*bands_[b])[c];
            if (line.GetSize() > 0)
                std::memset(line.GetStorage(), 0, sizeof(float) * size_t(line.GetSize()));
        }
}
