// One thread sets values as a host does, one reads them and runs the event queue as the audio thread does,
// one stores the state: every value read is one that was written, and (under ThreadSanitizer) no data race.
#include "library/params/host/ZAudioPluginBase.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <thread>
#include <vector>

using testsupport::TestPlugin;

namespace
{
constexpr double kWritten[] = {1.0 / 3, 2.0 / 3, 0.1, 0.9};
constexpr int kRows = 12;

bool IsWritten(double v)
{
    return v == 0 || std::find(std::begin(kWritten), std::end(kWritten), v) != std::end(kWritten);
}

struct Plugin : TestPlugin
{
    Plugin()
    {
        for (int i = 0; i < kRows; ++i)
        {
            values.emplace_back(0, 1, 0);
            ZValueParameter& p = values.back();
            p.InitReal(this, ZString("P") + ZString::FromInteger(i), ZString("P") + ZString::FromInteger(i), "");
            // Half the rows take host changes at once, half through sample-accurate ramps.
            if (i % 2 == 0)
                p.SetFlagBits(ZParameter::kFlagImmediate);
        }
        toggle.InitSwitch(this, "Switch", "Switch", "", false, 0, false);
        Initialize();
        SetChannelCount(2);
        SetSampleRate(48000);
    }
    std::deque<ZValueParameter> values;
    ZSwitchParameter toggle;
};
}

TEST(ZParameterConcurrency, HostAudioAndStoreThreadsSeeWholeValues)
{
    Plugin plugin;
    std::atomic<int> torn{0};
    std::atomic<int> blocks{0};

    std::atomic<int> writersLeft{2};
    std::atomic<int> rounds{0};  // the host's and the store's, together
    std::thread host(
        [&]
        {
            for (int round = 0; round < 4000; ++round)
            {
                const int row = round % (kRows + 1);
                const double value = kWritten[round % 4];
                plugin.SetParameterFromHost(row % 3 == 0 ? 0 : 1 + round % 200, row, value);
                ++rounds;
            }
            --writersLeft;
        });

    std::thread audio(
        [&]
        {
            std::vector<float> left(256, 1.0f), right(256, 1.0f);
            float* channels[2] = {left.data(), right.data()};
            // Runs while the other threads work, and on until it has processed a block: a busy try-lock
            // skips a block, as the audio thread does.
            for (int block = 0; block < 600 || writersLeft.load() > 0 || blocks.load() == 0; ++block)
            {
                if (!plugin.GetProcessingLock().Lock(kLockExclusive))
                    continue;
                {
                    const ZLockGuard guard = ZLockGuard::Wait(plugin.GetBlockLock());
                    plugin.MarkBlockProcessed();
                    int32_t limit = 64;
                    int32_t n = plugin.InterpolationPrepare(256, limit, 64);
                    for (int32_t done = 0; done < 256;)
                    {
                        n = std::clamp(n, 1, 256 - done);
                        for (int i = 0; i < kRows; ++i)
                        {
                            ZValueParameter& p = plugin.values[size_t(i)];
                            const double effective = p.GetEffectiveValue();
                            if (!(effective >= 0 && effective <= 1))
                                ++torn;
                            if (i % 2 == 0 && !IsWritten(effective))
                                ++torn;
                            if (!IsWritten(p.GetCurrentValue()))
                                ++torn;
                        }
                        plugin.ApplyGainRampInPlace(plugin.values[1], channels, n, 1.0);
                        done += n;
                        n = plugin.InterpolationProcess(n, std::max(256 - done, 1));
                    }
                    plugin.InterpolationFinish();
                }
                plugin.GetProcessingLock().Unlock(kLockExclusive);
                ++blocks;
                // A real audio thread waits for its next buffer here. This one waits for the next round of the
                // host or the store instead: taking the lock again at once would starve their waits for the
                // running block.
                const int seen = rounds.load();
                while (writersLeft.load() > 0 && rounds.load() == seen)
                    std::this_thread::yield();
            }
        });

    std::thread store(
        [&]
        {
            for (int round = 0; round < 150; ++round)
            {
                ZXMLNode state("Test");
                ZStoreContext save{ZStoreContext::kSaving, &state};
                plugin.Store(save);
                for (int i = 0; i < kRows; ++i)
                {
                    const ZXMLKey key(ZString("#P") + ZString::FromInteger(i));
                    if (state.HasAttribute(key) && !IsWritten(state.GetCachedAttribute().ToDouble()))
                        ++torn;
                }
                ++rounds;
            }
            --writersLeft;
        });

    host.join();
    audio.join();
    store.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(blocks.load(), 0);
}
