/*
 * Fills a block with values read from one waveform table, either plainly or through a numbered
 * phase-shaping kernel. RenderWavetableBlock is the ramp-driven entry: it hands type 0 straight to
 * a kernel that takes a start and a step, and for types 1 to 29 it builds phase and amount buffers
 * piece by piece and passes them to RenderWaveformByType. That function maps the type number to a
 * kernel and can also be called with ready-made arrays. Nothing is kept between calls, so a caller
 * that wants a continuous wave feeds the returned phase back as the next start.
 */
#include "library/dsp/generator/ZWavetableBlock.h"

#include "library/kernels/ZWaveformKernels.h"

#include <algorithm>
#include <cmath>

// For types 1 to 29, amounts needs ((count - 1) >> amountShift) + 1 entries: 1024 samples use 1024
// entries at shift 0, but one at shift 30. Type 0 ignores amounts and amountShift.
void RenderWaveformByType(const float* table, int32_t type, float* out, const float* phases, const float* amounts,
                          int32_t amountShift, int32_t count, bool cubic)
{
    switch (type)
    {
    // The kernels take a pointer to a table pointer, so each call passes the address of the local
    // parameter, which is gone once this function returns.
    case 0:
        if (cubic)
            ZVectorKernels::WavetableLookupCubic(&table, out, phases, count);
        else
            ZVectorKernels::WavetableLookupLinear(&table, out, phases, count);
        return;
    case 1:
        ZVectorKernels::WaveformType1(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 2:
        ZVectorKernels::WaveformType2(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 3:
        ZVectorKernels::WaveformType3(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 4:
        ZVectorKernels::WaveformType4(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 5:
        ZVectorKernels::WaveformType5(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 6:
        ZVectorKernels::WaveformType6(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 7:
        ZVectorKernels::WaveformType7(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 8:
        ZVectorKernels::WaveformType8(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 9:
        ZVectorKernels::WaveformType9(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 10:
        ZVectorKernels::WaveformType10(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 11:
        ZVectorKernels::WaveformType11(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 12:
        ZVectorKernels::WaveformType12(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 13:
        ZVectorKernels::WaveformType13(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 14:
        ZVectorKernels::WaveformType14(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 15:
        ZVectorKernels::WaveformType15(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 16:
        ZVectorKernels::WaveformType16(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 17:
        ZVectorKernels::WaveformType17(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 18:
        ZVectorKernels::WaveformType18(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 19:
        ZVectorKernels::WaveformType19(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 20:
        ZVectorKernels::WaveformType20(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 21:
        ZVectorKernels::WaveformType21(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 22:
        ZVectorKernels::WaveformType22(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 23:
        ZVectorKernels::WaveformType23(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 24:
        ZVectorKernels::WaveformType24(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 25:
        ZVectorKernels::WaveformType25(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 26:
        ZVectorKernels::WaveformType26(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 27:
        ZVectorKernels::WaveformType27(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 28:
        ZVectorKernels::WaveformType28(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    case 29:
        ZVectorKernels::WaveformType29(&table, out, phases, amounts, amountShift, count, cubic);
        return;
    // out keeps its old contents here; it is not cleared to silence.
    default:
        return;
    }
}

// Only the phase comes back: to continue an amount ramp, the caller works out amountStart + count
// * amountStep itself. With types 1 to 29 a count of 0 skips the loop and returns start.
double RenderWavetableBlock(const float* table, int32_t type, float* out, double start, double step, double amountStart,
                            double amountStep, int32_t count, bool cubic)
{
    if (type == 0)
        return cubic ? ZVectorKernels::WavetableCubic(&table, out, start, step, count)
                     : ZVectorKernels::WavetableLinear(&table, out, start, step, count);
    // Checked before the loop, because RenderWaveformByType would write nothing for such a type
    // while the phase still advanced.
    if (type < 1 || type > 29)
        return 0.0;
    constexpr int32_t kPiece = 1024;
    // The two buffers take 8 KiB of stack whatever count is.
    alignas(32) float phases[kPiece];
    alignas(32) float amounts[kPiece];
    const bool single = std::fabs(amountStep) < 1e-10;
    // A shift of 30 makes every sample read the one amount.
    if (single)
        amounts[0] = float(amountStart);
    // Held in double from piece to piece; only the buffered phases are floats, so their rounding
    // does not carry into the next piece.
    double phase = start;
    for (int32_t done = 0; done < count; done += kPiece)
    {
        // A count of 2500 runs as pieces of 1024, 1024 and 452.
        const int32_t n = std::min(kPiece, count - done);
        const double next = ZVectorKernels::PhaseRamp(phases, phase, step, n);
        // Worked out from the index in the whole block, not added up, so pieces join without a
        // jump or drift. With amountStart 0.25 and amountStep 0.001, sample 1024 gives 1.274,
        // stored as 1.
        if (!single)
            for (int32_t i = 0; i < n; ++i)
                amounts[i] = float(std::clamp(amountStart + double(done + i) * amountStep, 0.0, 1.0));
        // In the single case only amounts[0] has been set, so a smaller shift could read
        // uninitialised entries.
        RenderWaveformByType(table, type, out + done, phases, amounts, single ? 30 : 0, n, cubic);
        phase = next;
    }
    return phase;
}
