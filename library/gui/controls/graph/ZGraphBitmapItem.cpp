/*
 * Paints one of two things over the graph's plot area: a picture cut to the zoomed part, or an
 * image of a sample rendered here. ShowSample and the setters only store what to show, and the
 * rendering waits for Paint. In sample mode Paint goes through UpdateSampleImage, which compares a
 * Drawn record of the inputs with the last one and renders into bitmap_ only when they differ. In
 * picture mode Paint reads shown_ and cuts out the zoomed part on each call, tinting a copy when
 * the colour is not white.
 */
#include "library/gui/controls/graph/ZGraphBitmapItem.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <algorithm>
#include <cmath>

ZGraphBitmapItem::ZGraphBitmapItem() = default;

ZGraphBitmapItem::~ZGraphBitmapItem()
{
    analysers_.clear();
    bitmap_.SetSize(0, 0);
}

// Keeps only the pointer. The own bitmap becomes the shown one, so GetShownBitmap returns the
// image that the next Paint renders. With a null sample Paint takes its picture branch.
void ZGraphBitmapItem::ShowSample(const ZSampleBuffer* sample, SampleView view, int32_t channel)
{
    sample_ = sample;
    view_ = view;
    channel_ = channel;
    drawnValid_ = false;
    if (sample != nullptr)
        shown_ = &bitmap_;
}

// The colours and the scale are not part of Drawn, so their setters must clear drawnValid_
// themselves; otherwise the comparison would find nothing changed and keep the old image.
void ZGraphBitmapItem::SetWaveformColors(ZColor evenChannels, ZColor oddChannels)
{
    evenColor_ = evenChannels;
    oddColor_ = oddChannels;
    drawnValid_ = false;
}

void ZGraphBitmapItem::SetWaveformScale(ZWaveformScale scale)
{
    scale_ = scale;
    drawnValid_ = false;
}

// Needs a sample: sample_ is used unchecked, and Paint calls this only when it is not null.
void ZGraphBitmapItem::UpdateSampleImage(ZGraphItemHost& graph, const ZRect& area)
{
    const ZGraphItemHost::Zoom h = graph.GetHorizontalZoom(), v = graph.GetVerticalZoom();
    Drawn now;
    now.sample = sample_;
    // The length belongs to the record because a buffer can change its length behind the same
    // pointer.
    now.length = sample_->GetLength();
    now.channel = channel_;
    now.width = area.right - area.left + 1;
    now.height = area.bottom - area.top + 1;
    now.view = view_;
    // Zoom shares are clamped to 0 .. 1, and an end never lies before its start. Position 0.25
    // with factor 0.5 gives 0.25 .. 0.75, which on the vertical axis of a waveform becomes the
    // values -0.5 .. +0.5.
    now.x0 = h.enabled ? std::clamp(h.position, 0.0, 1.0) : 0.0;
    now.x1 = h.enabled ? std::clamp(h.position + h.factor, now.x0, 1.0) : 1.0;
    now.y0 = v.enabled ? std::clamp(v.position, 0.0, 1.0) : 0.0;
    now.y1 = v.enabled ? std::clamp(v.position + v.factor, now.y0, 1.0) : 1.0;
    now.revision = sampleRevision_;
    if (drawnValid_ && now == drawn_)
        return;
    // Recorded before the length test below, so an empty sample also counts as drawn and leaves
    // the bitmap at its zero fill.
    drawn_ = now;
    drawnValid_ = true;
    bitmap_.SetSize(now.width, now.height);
    bitmap_.Fill(ZColor(0u));
    // One channel alone: a borrowed one-channel view of it.
    ZSampleBuffer single;
    const ZSampleBuffer* shown = sample_;
    // A channel outside the sample's range, such as the default -1, draws all channels.
    if (channel_ >= 0 && channel_ < sample_->GetChannelArrayCount())
    {
        float* const channel[1] = {const_cast<float*>(sample_->GetChannel(channel_))};
        single.SetSamples(channel, 1, sample_->GetLength(), 0);
        single.SetSampleRate(sample_->GetSampleRate());
        shown = &single;
    }
    const int32_t length = shown->GetLength();
    if (length <= 0)
        return;
    // Rounded outwards so that partly visible samples at both ends are included. With 1001
    // samples, shares 0.25 .. 0.5 give samples 250 to 500.
    const int32_t first = int32_t(std::floor(now.x0 * (length - 1)));
    const int32_t last = std::max(first, int32_t(std::ceil(now.x1 * (length - 1))));
    if (view_ == SampleView::Spectrogram)
    {
        spectrogram_.firstSample = first;
        spectrogram_.lastSample = last;
        // The vertical zoom counts from the bottom of the value range (ZGraphMapping), as the band axis does.
        spectrogram_.low = now.y0;
        spectrogram_.high = now.y1;
        RenderSampleSpectrogram(spectrogram_, *shown, bitmap_);
        return;
    }
    // The full range shows -1 .. +1.
    RenderSampleWaveform(*shown, bitmap_, false, first, last, -1.0 + 2.0 * now.y0, -1.0 + 2.0 * now.y1, evenColor_,
                         oddColor_, scale_);
}

void ZGraphBitmapItem::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    if (sample_ != nullptr)
    {
        const ZRect area = graph.GetGraphArea();
        if (area.IsEmpty())
            return;
        // The zoom is already part of this image and its size equals the area's, so the whole
        // bitmap is blitted.
        UpdateSampleImage(graph, area);
        if (bitmap_.GetWidth() > 0 && bitmap_.GetHeight() > 0)
            drawer.StretchBlt(area, bitmap_, ZRect{0, 0, bitmap_.GetWidth() - 1, bitmap_.GetHeight() - 1},
                              uint8_t(std::clamp(std::lround(alpha_ * 255.0f), 0L, 255L)), ZBlendMode::AlphaBlend);
        return;
    }
    const ZBitmap& picture = *shown_;
    if (picture.GetWidth() <= 0 || picture.GetHeight() <= 0)
        return;
    const ZRect area = graph.GetGraphArea();
    if (area.IsEmpty())
        return;
    // The visible part of the picture under each axis' zoom.
    const ZGraphItemHost::Zoom h = graph.GetHorizontalZoom(), v = graph.GetVerticalZoom();
    // Turns a zoom into an inclusive pixel span, rounded outwards. For size 200, position 0.25 and
    // factor 0.5 it gives 50 to 149. At least one pixel remains however small the factor is. The
    // size must be above 0, as tested above, for the clamp limits to be in order.
    const auto part = [](const ZGraphItemHost::Zoom& zoom, int32_t size, int32_t& from, int32_t& to)
    {
        from = 0;
        to = size - 1;
        if (!zoom.enabled)
            return;
        from = std::clamp(int32_t(std::floor(zoom.position * size)), 0, size - 1);
        to = std::clamp(int32_t(std::ceil((zoom.position + zoom.factor) * size)) - 1, from, size - 1);
    };
    ZRect source;
    part(h, picture.GetWidth(), source.left, source.right);
    part(v, picture.GetHeight(), source.top, source.bottom);
    const auto alpha = uint8_t(std::clamp(std::lround(alpha_ * 255.0f), 0L, 255L));
    // White would multiply each channel by 255/255, so the picture is drawn without a copy.
    if (color_ == 0xFFFFFF)
    {
        drawer.StretchBlt(area, picture, source, alpha, ZBlendMode::AlphaBlend);
        return;
    }
    // The item's colour tints the picture alone, not what lies under it: a tinted copy of the visible part.
    ZBitmap tinted(source.right - source.left + 1, source.bottom - source.top + 1);
    // The picture is const and may belong to another owner, so an indexed one is expanded in a
    // copy before its pixels are read as colours.
    const bool indexed = picture.IsIndexed();
    ZBitmap expanded;
    if (indexed)
    {
        expanded.CopyFrom(picture);
        expanded.ExpandIndexed();
    }
    const ZBitmap& pixels = indexed ? expanded : picture;
    const uint32_t factor[3] = {color_ & 255u, (color_ >> 8) & 255u, (color_ >> 16) & 255u};
    for (int32_t y = 0; y < tinted.GetHeight(); ++y)
        for (int32_t x = 0; x < tinted.GetWidth(); ++x)
        {
            const uint32_t p = pixels.PixelAt(source.left + x, source.top + y);
            // The top byte passes through unchanged; the lower three are scaled with rounding. A
            // channel of 200 with factor 128 gives (25600 + 127) / 255 = 100.
            uint32_t q = p & 0xFF000000u;
            for (int32_t c = 0; c < 3; ++c)
                q |= ((((p >> (8 * c)) & 255u) * factor[c] + 127u) / 255u) << (8 * c);
            tinted.PixelAt(x, y) = q;
        }
    drawer.StretchBlt(area, tinted, ZRect{0, 0, tinted.GetWidth() - 1, tinted.GetHeight() - 1}, alpha,
                      ZBlendMode::AlphaBlend);
}
