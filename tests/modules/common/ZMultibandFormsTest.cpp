// The multiband forms of the effect modules, each made by its registry factory and run with its bands shaping
// the sound: the same output for every host block size, a state that round-trips byte for byte, and a damaged
// state that changes nothing.
#include "library/core/containers/ZBuffer.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/modules/dynamics/ZDynamicsMB.h"
#include "library/modules/limiter/ZLimiterMBPlugin.h"
#include "library/modules/ratio/ZRatioMB.h"
#include "library/modules/saturator/ZSaturatorMBPlugin.h"
#include "library/modules/transient/ZTransient.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace multibandforms
{
namespace
{
using Signal = std::vector<std::vector<float>>;

struct FormCase
{
    const char* type;
    ZAudioPlugin* (*factory)(ZModule& module);
};

const FormCase kForms[] = {
    {"TransientMB", CreateTransientMBModule}, {"DynamicsMB", CreateDynamicsMBModule},
    {"SaturatorMB", CreateSaturatorMBModule}, {"LimiterMB", CreateLimiterMBModule},
    {"RatioMB", CreateRatioMBModule},
};

struct FormRig
{
    explicit FormRig(const FormCase& form) : plugin(form.factory(module)), adapter(*plugin)
    {
        plugin->GetOptions().smartBypass = false;
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000.0);
        adapter.SetMaxBlockSize(4096);
        adapter.ApplyProcessingSetup(false);
    }
    ~FormRig() { plugin->Uninitialize(); }

    std::vector<uint8_t> Save()
    {
        ZBuffer chunk;
        EXPECT_TRUE(adapter.SaveState(chunk));
        return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    }

    ZModule module;
    std::unique_ptr<ZAudioPlugin> plugin;
    testsupport::TestAdapter adapter;
};

// Drum-like: decaying noise bursts of rising level, a low thump under each.
Signal Drums(size_t n)
{
    Signal s = testsupport::Noise(2, n, 23);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < n; ++i)
        {
            const size_t hit = i % 4800;
            const double level = 0.2 + 0.8 * double((i / 4800) % 4) / 3.0;
            const double envelope = std::exp(-double(hit) / 600.0);
            s[c][i] = float(level * envelope * (0.6 * s[c][i] + 0.4 * std::sin(double(hit) * 0.013)));
        }
    return s;
}
}  // namespace

// With this processor's kernels and with the SSE2 build (whose filter sections step two samples at a time, so
// the crossover feeds them sample by sample there).
TEST(ZMultibandForms, EveryHostBlockSizeGivesTheSameOutput)
{
    const Signal in = Drums(20000);
    for (int32_t level : {GetCPUFeatureLevel(), 0})
        for (const FormCase& form : kForms)
        {
            SCOPED_TRACE(testing::Message() << form.type << " at kernel level " << level);
            Signal reference;
            const std::vector<int32_t> blocks =
                level != 0 ? std::vector<int32_t>{4096, 1, 7, 64, 441, 1000} : std::vector<int32_t>{4096, 1, 3, 441};
            for (int32_t block : blocks)
            {
                SCOPED_TRACE(block);
                FormRig rig(form);
                // After the rig: the library's start-up binds every slot to this processor's kernels.
                for (int32_t k = 0; k < ZVectorKernels::kSlotCount; ++k)
                    ZVectorKernels::SlotInfo(k)->bind(level);
                const Signal out = testsupport::RunInBlocks(rig.adapter, in, block);
                if (reference.empty())
                {
                    reference = out;
                    double change = 0.0;
                    for (size_t c = 0; c < 2; ++c)
                        for (size_t i = 0; i < in[c].size(); ++i)
                        {
                            ASSERT_TRUE(std::isfinite(out[c][i])) << i;
                            change = std::max(change, std::fabs(double(out[c][i]) - double(in[c][i])));
                        }
                    // The bands and the crossover are heard: the output is not the input.
                    EXPECT_GT(change, 1e-4);
                    continue;
                }
                for (size_t c = 0; c < 2; ++c)
                    for (size_t i = 0; i < in[c].size(); ++i)
                        ASSERT_EQ(out[c][i], reference[c][i]) << c << " " << i;
            }
        }
    ZVectorKernels::Prepare();
}

TEST(ZMultibandForms, AStateRoundTripsByteForByteAndADamagedOneChangesNothing)
{
    const Signal in = Drums(4096);
    for (const FormCase& form : kForms)
    {
        SCOPED_TRACE(form.type);
        FormRig source(form);
        // Moved away from the defaults: the first band's own parameters somewhere in their ranges.
        const ZArray<ZParameter*>& first =
            static_cast<ZAudioPluginMB&>(*source.plugin).GetBandPlugin(0).GetDefinedParameters();
        const auto move = [&](double offset)
        {
            int32_t moved = 0;
            for (int32_t i = 0; i < first.GetCount(); ++i)
            {
                const double x = std::fmod(offset + 0.13 * double(i), 1.0);
                first[i]->SetNormalized(x);
                first[i]->SetEffectiveNormalized(x);
                ++moved;
            }
            return moved;
        };
        EXPECT_GE(move(0.2), 3);
        testsupport::RunInBlocks(source.adapter, in, 512);
        // Moved again and saved before the bands run: the state holds what was set (the look-ahead delays
        // among it), not what the bands last applied.
        move(0.45);
        const std::vector<uint8_t> chunk = source.Save();
        FormRig target(form);
        ASSERT_TRUE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
        EXPECT_EQ(target.Save(), chunk);
        // A block applies the loaded settings and the state stays what was loaded.
        testsupport::RunInBlocks(target.adapter, in, 512);
        EXPECT_EQ(target.Save(), chunk);
        testsupport::RunInBlocks(source.adapter, in, 512);
        EXPECT_EQ(source.Save(), chunk);

        FormRig damaged(form);
        const std::vector<uint8_t> before = damaged.Save();
        for (size_t cut : {chunk.size() / 2, chunk.size() - 3})
        {
            std::vector<uint8_t> broken(chunk.begin(), chunk.begin() + std::ptrdiff_t(cut));
            EXPECT_FALSE(damaged.adapter.LoadState(broken.data(), int64_t(broken.size())));
            EXPECT_EQ(damaged.Save(), before);
        }
    }
}

// On the audio thread, every parameter (the bands' included) moved every block, in blocks of changing sizes:
// nothing allocates or blocks.
TEST(ZMultibandForms, AutomatingEveryBandParameterOnTheAudioThreadStaysRealtimeSafe)
{
    for (const FormCase& form : kForms)
    {
        SCOPED_TRACE(form.type);
        FormRig rig(form);
        ZAudioPluginMB& host = static_cast<ZAudioPluginMB&>(*rig.plugin);
        Signal in = Drums(256);
        Signal out(2, std::vector<float>(256));
        float* ip[4] = {in[0].data(), in[1].data(), in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        ASSERT_GE(host.GetParameterCount(), 6 * 5);
        std::thread audio(
            [&]
            {
                ZAudioPluginBase::MarkAudioThread();
                rig.adapter.ProcessAudio(ip, op, 256);
                for (int32_t step = 0; step < 24; ++step)
                {
                    for (int32_t i = 0; i < host.GetParameterCount(); ++i)
                        if (ZParameter* parameter = host.GetParameter(i))
                        {
                            const double x = std::fmod(0.37 * double(step) + 0.11 * double(i), 1.0);
                            parameter->SetNormalized(x);
                            parameter->SetEffectiveNormalized(x);
                        }
                    const auto counts = testsupport::CountRealtimeViolations(
                        [&] { rig.adapter.ProcessAudio(ip, op, 1 + (step * 37) % 256); });
                    EXPECT_TRUE(counts.Clean()) << counts << " step " << step;
                }
            });
        audio.join();
    }
}
}  // namespace multibandforms
