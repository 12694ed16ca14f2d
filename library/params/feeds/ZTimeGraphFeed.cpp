/*
 * Passes a block's gains on to a gain reduction history, but only while the attached time graph
 * shows the meter panel or the graph layer. Create builds the history and displays, Attach hands
 * them to the host and publishes it in host_, and from then on feeding and display setters take
 * effect. Both test host_ first, so before Attach and after Detach they do nothing.
 */
#include "library/params/feeds/ZTimeGraphFeed.h"

#include <algorithm>

ZTimeGraphDisplay::Factory ZTimeGraphDisplay::factory = nullptr;

ZGainReductionFeed::~ZGainReductionFeed() { Detach(); }

void ZGainReductionFeed::Create(const ZString& first, const ZString& second)
{
    // Detaching comes first, while the history and displays known to the host still exist. The new
    // ones stay detached until the next Attach.
    Detach();
    history_ = std::make_unique<ZGainReductionCurve>();
    meter_.reset();
    graph_.reset();
    if (ZTimeGraphDisplay::factory == nullptr)
        return;
    meter_ = ZTimeGraphDisplay::factory(ZTimeGraphDisplay::Kind::MeterPanel, first, *history_);
    graph_ = ZTimeGraphDisplay::factory(ZTimeGraphDisplay::Kind::GraphLayer, second, *history_);
    // A reduction's meters sit lower than a level's.
    if (meter_ != nullptr)
        meter_->SetRecordLevels(0.25, 0.5);
}

void ZGainReductionFeed::Attach(ZTimeGraphHost& host)
{
    if (history_ == nullptr)
        return;
    Detach();
    host.AttachFeed(*history_, meter_.get(), graph_.get());
    // Stored only after the host has taken the feed, so a processing thread that sees the pointer
    // also sees the finished attachment.
    host_.store(&host, std::memory_order_release);
}

void ZGainReductionFeed::Detach()
{
    // The exchange clears host_ before the host lets go, and makes a second Detach do nothing.
    ZTimeGraphHost* host = host_.exchange(nullptr, std::memory_order_acq_rel);
    if (host != nullptr && history_ != nullptr)
        host->DetachFeed(*history_, meter_.get(), graph_.get());
}

template <class Set>
void ZGainReductionFeed::ForDisplays(Set set)
{
    // Values set while detached are dropped, not kept for a later Attach.
    if (!IsAttached())
        return;
    for (ZTimeGraphDisplay* display : {meter_.get(), graph_.get()})
        if (display != nullptr)
            set(*display);
}

void ZGainReductionFeed::SetDisplayFlags(int32_t flags)
{
    ForDisplays([&](ZTimeGraphDisplay& d) { d.SetDisplayFlags(flags); });
}

void ZGainReductionFeed::SetLabel(const ZString& text)
{
    ForDisplays([&](ZTimeGraphDisplay& d) { d.SetLabel(text); });
}

void ZGainReductionFeed::SetSecondLabel(const ZString& text)
{
    ForDisplays([&](ZTimeGraphDisplay& d) { d.SetSecondLabel(text); });
}

void ZGainReductionFeed::SetShown(bool shown)
{
    ForDisplays([&](ZTimeGraphDisplay& d) { d.SetShown(shown); });
}

void ZGainReductionFeed::SetColor(uint32_t color)
{
    if (IsAttached() && graph_ != nullptr)
        graph_->SetColor(color);
}

void ZGainReductionFeed::SetColorStored(bool stored)
{
    if (IsAttached() && graph_ != nullptr)
        graph_->SetColorStored(stored);
}

bool ZGainReductionFeed::HandleMenuCommand(uint64_t command)
{
    return IsAttached() && meter_ != nullptr && meter_->HandleMenuCommand(command);
}

ZTimeGraphHost* ZGainReductionFeed::ActiveHost() const
{
    ZTimeGraphHost* host = host_.load(std::memory_order_acquire);
    if (host == nullptr)
        return nullptr;
    // A feed without displays fails both tests, so its history gets no samples even when attached.
    const bool meter = meter_ != nullptr && host->IsMeterPanelActive(*meter_);
    const bool graph = graph_ != nullptr && host->IsGraphActive(*graph_);
    return meter || graph ? host : nullptr;
}

void ZGainReductionFeed::Feed(int32_t channel, const float* samples, int32_t count)
{
    if (ActiveHost() != nullptr)
        history_->FeedChannel(channel, samples, count);
}

void ZGainReductionFeed::FeedConstant(int32_t channel, float value, int32_t count)
{
    if (ActiveHost() == nullptr)
        return;
    float piece[kConstantPiece];
    std::fill(piece, piece + kConstantPiece, value);
    // A count of 150 goes as pieces of 64, 64 and 22. One channel can run through all its pieces
    // before the next channel starts, since its staging then holds the same value throughout.
    for (int32_t done = 0; done < count; done += kConstantPiece)
        history_->FeedChannel(channel, piece, std::min(kConstantPiece, count - done));
}

void ZGainReductionFeed::FeedAll(const float* const* channels, int32_t count, int32_t channelCount)
{
    // FeedChannels lowers the count further if the curve was set up for fewer channels.
    if (ZTimeGraphHost* host = ActiveHost())
        history_->FeedChannels(channels, count, std::min(channelCount, host->GetMaxChannels()));
}
