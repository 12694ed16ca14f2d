/*
 * Links sources and listeners in both directions and readies or releases the storage of each
 * resolution level. A registration is one entry in each side's list, so registering twice leaves
 * two entries on both sides. Nothing here takes the lock; that is left to the caller.
 */
#include "library/dsp/analysis/ZSpectrumSource.h"

#include "platform/signal/ZSignal.h"

#include <algorithm>

namespace
{
template <class T>
void EraseFirst(std::vector<T*>& list, T* item)
{
    const auto at = std::find(list.begin(), list.end(), item);
    if (at != list.end())
        list.erase(at);
}
}  // namespace

ZSpectrumListener::~ZSpectrumListener()
{
    // Erases one entry per registration, so a source registered twice is visited twice and keeps
    // no pointer to this listener.
    for (ZSpectrumSource* source : registrations_)
        EraseFirst(source->listeners_, this);
    registrations_.clear();
}

ZSpectrumSource::~ZSpectrumSource()
{
    for (ZSpectrumListener* listener : listeners_)
        EraseFirst(listener->registrations_, this);
    listeners_.clear();
}

void ZSpectrumSource::AddListener(ZSpectrumListener& listener)
{
    listeners_.push_back(&listener);
    listener.registrations_.push_back(this);
}

void ZSpectrumSource::NotifyListeners()
{
    // Walks the live list, so OnSpectrum must not add or destroy a listener of this source.
    for (ZSpectrumListener* listener : listeners_)
        listener->OnSpectrum(*this);
}

void ZSpectrumSource::SetupLevel(int32_t level, int32_t frames, int32_t fftSize, double framesPerSecond)
{
    Level& l = levels[level];
    l.frame.SetCount(fftSize);
    platform::signal::Zero(l.frame.Items(), fftSize);
    l.fill = 0;
    l.odd = false;
    for (ZFilterSectionState& s : l.lowPass)
        s = ZFilterSectionState();
    for (auto& averager : l.averagers)
        if (averager)
            averager->Setup(frames, fftSize, framesPerSecond);
}

void ZSpectrumSource::FreeLevel(int32_t level)
{
    Level& l = levels[level];
    l.frame.Free();
    l.fill = 0;
    for (auto& averager : l.averagers)
        averager.reset();
}
