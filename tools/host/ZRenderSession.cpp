/*
 * Makes test signals and runs a signal through a hosted plug-in block by block. RenderThrough
 * checks its settings, starts the plug-in, and for each block delivers due parameter changes,
 * input and MIDI before Process writes straight into the result. The position done ties these
 * together: event frames count from the start of the render, while the plug-in sees offsets within
 * the block. Timing, MIDI output and progress are gathered after each block, and the plug-in is
 * stopped at the end.
 */
#include "tools/host/ZRenderSession.h"

#include "library/core/ZException.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>
#include <random>

ZChannels MakeImpulse(int32_t channels, int64_t frames)
{
    // At least one frame is made, so that channel[0] below exists even when frames is zero or
    // negative.
    ZChannels signal(size_t(std::max(channels, 0)), std::vector<float>(size_t(std::max<int64_t>(frames, 1)), 0.0f));
    for (auto& channel : signal)
        channel[0] = 1.0f;
    return signal;
}

ZChannels MakeNoise(int32_t channels, int64_t frames, uint32_t seed, float amplitude)
{
    // One generator runs on through all channels, so they get different noise, while the same seed
    // repeats the same signal with the same standard library.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    ZChannels signal(size_t(std::max(channels, 0)), std::vector<float>(size_t(std::max<int64_t>(frames, 0))));
    for (auto& channel : signal)
        for (float& x : channel)
            x = uniform(random);
    return signal;
}

ZChannels MakeSine(int32_t channels, int64_t frames, double cyclesPerFrame, float amplitude)
{
    std::vector<float> sine(size_t(std::max<int64_t>(frames, 1)));
    // fmod drops the whole cycles before the multiplication, which keeps the argument of sin small
    // in long signals: at 0.25 cycles per frame, frame 6 is at 1.5 cycles and is computed as 0.5.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = amplitude * float(std::sin(2.0 * std::numbers::pi * std::fmod(cyclesPerFrame * double(i), 1.0)));
    return ZChannels(size_t(std::max(channels, 0)), sine);
}

void CheckRenderRate(double sampleRate)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(sampleRate >= 1000.0 && sampleRate <= 1536000.0))
        throw ZException(ZString("The sample rate must lie between 1000 and 1536000 Hz."), kErrorInvalidArgument);
}

ZRenderResult RenderThrough(ZHostedPlugin& plugin, const ZChannels& input, const ZRenderSettings& settings)
{
    CheckRenderRate(settings.sampleRate);
    if (settings.blockSize < 1 || settings.blockSize > 1 << 20 || settings.minBlock > settings.blockSize)
        throw ZException(ZString("Invalid block size."), kErrorInvalidArgument);

    const int32_t inputs = plugin.GetInputCount();
    const int32_t outputs = plugin.GetOutputCount();
    const int64_t inputFrames = input.empty() ? 0 : int64_t(input[0].size());
    // The tail is rounded to whole frames: 48000 input frames and 2 s at 48000 Hz make 144000.
    const int64_t total = inputFrames + int64_t(settings.tailSeconds * settings.sampleRate + 0.5);

    ZRenderResult result;
    result.output.assign(size_t(outputs), std::vector<float>(size_t(total), 0.0f));
    std::vector<float> silence(size_t(settings.blockSize), 0.0f);
    std::vector<std::vector<float>> inBlocks(size_t(inputs), std::vector<float>(size_t(settings.blockSize)));
    // At least one entry, so that data() is a valid pointer even for a plug-in without inputs; the
    // same goes for the outputs.
    std::vector<float*> inPointers(size_t(std::max(inputs, 1)), nullptr);
    std::vector<float*> outPointers(size_t(std::max(outputs, 1)), nullptr);
    std::vector<ZRenderMidiEvent> midi = settings.midi;
    // The sort must be stable: events on the same frame keep the order given, which matters for a
    // note off followed by a note on.
    std::stable_sort(midi.begin(), midi.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    size_t nextEvent = 0;
    std::vector<ZHostedMidiEvent> events;
    std::vector<ZRenderAutomation> automation = settings.automation;
    std::stable_sort(automation.begin(), automation.end(),
                     [](const auto& a, const auto& b) { return a.frame < b.frame; });
    size_t nextChange = 0;
    const bool offsets = plugin.TakesParameterOffsets();
    // What each automated parameter holds, for the step's first point.
    std::vector<float> held(size_t(std::max(plugin.GetParameterCount(), 0)), 0.0f);
    // Checked before Start and before held is indexed by these numbers, so a bad index throws
    // while the plug-in is still unstarted.
    for (const ZRenderAutomation& change : automation)
        if (change.index < 0 || change.index >= plugin.GetParameterCount())
            throw ZException(ZString("An automated parameter does not exist."), kErrorInvalidArgument);
    for (size_t i = 0; i < held.size(); ++i)
        held[i] = plugin.GetParameter(int32_t(i));
    std::mt19937 random(settings.seed);
    // The upper bound is never below the lower one, because minBlock was checked against blockSize
    // above.
    std::uniform_int_distribution<int32_t> sizes(std::max(1, settings.minBlock), settings.blockSize);

    plugin.Start(settings.sampleRate, settings.blockSize, settings.offline);
    const std::clock_t started = std::clock();
    int64_t nextReport = total / 20;
    for (int64_t done = 0; done < total;)
    {
        const int32_t size = settings.minBlock >= 1 ? sizes(random) : settings.blockSize;
        int32_t n = int32_t(std::min<int64_t>(size, total - done));
        if (offsets)
        {
            // Takes the changes that fall inside this block. With done at 512 and a block of 512,
            // one at frame 700 gets offset 188; a frame before the start is moved to 0.
            for (; nextChange < automation.size() && automation[nextChange].frame < done + n; ++nextChange)
            {
                const ZRenderAutomation& change = automation[nextChange];
                float& value = held[size_t(change.index)];
                plugin.QueueParameterStep(change.index, int32_t(std::max<int64_t>(0, change.frame - done)), value,
                                          change.value);
                // Remembered so that a second change of the same parameter, even in this block,
                // starts from where the first one ended.
                value = change.value;
            }
        }
        else
        {
            for (; nextChange < automation.size() && automation[nextChange].frame <= done; ++nextChange)
                plugin.SetParameter(automation[nextChange].index, automation[nextChange].value);
            // Without offsets a change can only take effect between blocks, so the block ends
            // where the next change begins: at done 0, a change at frame 300 cuts 512 to 300. The
            // loop above has consumed all changes up to done, so n stays at least 1.
            if (nextChange < automation.size() && automation[nextChange].frame < done + n)
                n = int32_t(automation[nextChange].frame - done);
        }
        for (int32_t c = 0; c < inputs; ++c)
        {
            std::vector<float>& block = inBlocks[size_t(c)];
            // The blocks are reused, so old samples must be cleared where the input ends inside
            // the block or has run out.
            std::fill(block.begin(), block.begin() + n, 0.0f);
            if (!input.empty())
            {
                // Plug-in inputs beyond the given channels repeat the last one, so a mono signal
                // feeds both sides of a stereo input.
                const std::vector<float>& source = input[size_t(std::min<int32_t>(c, int32_t(input.size()) - 1))];
                // With 1000 input frames, done at 768 and n at 512, 232 frames are copied and the
                // rest stays silent.
                const int64_t available = std::clamp<int64_t>(inputFrames - done, 0, n);
                std::copy(source.begin() + done, source.begin() + done + available, block.begin());
            }
            inPointers[size_t(c)] = block.data();
        }
        for (int32_t c = 0; c < outputs; ++c)
            outPointers[size_t(c)] = result.output[size_t(c)].data() + done;
        events.clear();
        while (nextEvent < midi.size() && midi[nextEvent].frame < done + n)
        {
            ZHostedMidiEvent event;
            event.offset = int32_t(std::max<int64_t>(0, midi[nextEvent].frame - done));
            std::copy(midi[nextEvent].bytes, midi[nextEvent].bytes + 4, event.bytes);
            events.push_back(event);
            ++nextEvent;
        }
        const auto before = std::chrono::steady_clock::now();
        plugin.Process(inPointers.data(), outPointers.data(), n, events);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        // The first block is recorded apart and never counts as the longest, so any one-time work
        // in it does not hide the later peak.
        if (done == 0)
            result.firstBlockSeconds = took;
        else if (took > result.longestBlockSeconds)
        {
            result.longestBlockSeconds = took;
            result.longestBlockFrames = n;
            result.longestBlockFrame = done;
        }
        for (const ZHostedMidiEvent& sent : plugin.GetMidiOutput())
        {
            ZRenderMidiEvent event;
            // Turns the offset back into a frame of the whole render, which must happen before
            // done advances.
            event.frame = done + sent.offset;
            std::copy(sent.bytes, sent.bytes + 4, event.bytes);
            result.midiOut.push_back(event);
        }
        done += n;
        ++result.blocks;
        if (settings.progress && done >= nextReport)
        {
            settings.progress(double(done) / double(total));
            // The step is at least 1, since total / 20 is 0 for renders under 20 frames. It moves
            // once per report, so blocks longer than a step report once each.
            nextReport += std::max<int64_t>(1, total / 20);
        }
    }
    // Covers the whole loop, with the copying and the progress calls, not just Process.
    result.cpuSeconds = double(std::clock() - started) / CLOCKS_PER_SEC;
    plugin.Stop();
    result.audioSeconds = double(total) / settings.sampleRate;
    // Above 1 means faster than real time; 0 stands for a time too short to measure.
    result.realTimeFactor = result.cpuSeconds > 0.0 ? result.audioSeconds / result.cpuSeconds : 0.0;
    return result;
}
