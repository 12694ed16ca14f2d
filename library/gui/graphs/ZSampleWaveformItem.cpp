#include "library/gui/graphs/ZSampleWaveformItem.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <algorithm>
#include <cmath>

ZSampleWaveformItem::ZSampleWaveformItem()
{
    AlphaFactor = 0.75f;
    SetFlags(uint8_t(GetFlags() & ~kInteractive));
}

void ZSampleWaveformItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const ZSampleBuffer* s = sample_;
    if (s == nullptr || s->GetLength() <= 0 || s->GetChannelCount() <= 0 || s->GetChannelArrayCount() <= 0)
        return;
    const ZRect plot = editor.GetPlotRect();
    const int32_t columns = plot.right - plot.left + 1;
    if (columns <= 0 || plot.bottom < plot.top)
        return;
    const int32_t channels = std::min(s->GetChannelCount(), s->GetChannelArrayCount());
    const int32_t firstChannel = Channel >= 0 ? Channel : 0;
    const int32_t lastChannel = Channel >= 0 ? Channel : channels - 1;
    if (firstChannel >= channels)
        return;
    const double length = s->GetLength();
    const double first = std::clamp(editor.GetMinX(), 0.0, 1.0) * length;
    const double last = std::clamp(editor.GetMaxX(), 0.0, 1.0) * length;
    // The view's 0 .. 1 in Y is the amplitude -1 .. 1.
    const double minY = editor.GetMinY() * 2 - 1, maxY = editor.GetMaxY() * 2 - 1;
    const double spanY = maxY - minY;
    if (!(last > first) || !(spanY > 0))
        return;
    const auto row = [&](double v)
    {
        const double t = (v - minY) / spanY;
        return int32_t(std::lround(plot.bottom - t * (plot.bottom - plot.top)));
    };
    const ZColor color = GetColor(drawer);
    const ZRect saved = drawer.GetClipRect();
    drawer.SetClipRect(IntersectRect(saved, plot));
    for (int32_t c = 0; c < columns; ++c)
    {
        const int32_t a = int32_t(first + (last - first) * c / columns);
        const int32_t b = std::max(a + 1, int32_t(first + (last - first) * (c + 1) / columns));
        const int32_t end = std::min(b, s->GetLength());
        float low = 0, high = 0;
        bool any = false;
        for (int32_t ch = firstChannel; ch <= lastChannel; ++ch)
        {
            const float* data = s->GetChannel(ch);
            if (data == nullptr)
                continue;
            const int16_t* narrow = reinterpret_cast<const int16_t*>(data);
            for (int32_t i = a; i < end; ++i)
            {
                const float v = s->Is16BitStorage() ? narrow[i] * (1.0f / 32768) : data[i];
                low = any ? std::min(low, v) : v;
                high = any ? std::max(high, v) : v;
                any = true;
            }
        }
        if (!any)
            continue;
        const int32_t top = row(high), bottom = row(low);
        drawer.FillRectangle(ZRect{plot.left + c, std::min(top, bottom), plot.left + c, std::max(top, bottom)}, color,
                             ZBlendMode::AlphaBlend);
    }
    drawer.SetClipRect(saved);
}
