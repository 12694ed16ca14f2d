#include "platform/image/ZJpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg's errors come back by a long jump to the setjmp of DecodeJpegWithJump, which keeps its state in a
// heap object (no automatic object of it changes between setjmp and the jump) and holds nothing with a destructor.

namespace
{
constexpr size_t kJpegInputPiece = 4096;

struct JpegDecodeState
{
    jpeg_decompress_struct decompressor{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool created = false;
    bool aborted = false;
    bool rejected = false;
};

struct JpegSource
{
    jpeg_source_mgr base;
    platform::ZJpegReadTarget* target;
    JOCTET* buffer;
    bool startOfFile;
    JpegDecodeState* state;
};

void JpegErrorExit(j_common_ptr common)
{
    // The error manager is the first thing the state's decompressor points at; the state holds it.
    auto* state =
        reinterpret_cast<JpegDecodeState*>(reinterpret_cast<char*>(common->err) - offsetof(JpegDecodeState, errors));
    (*common->err->format_message)(common, state->message);
    std::longjmp(state->jump, 1);
}

// Warnings of damaged but decodable data (extraneous bytes, a premature end) are no error of the caller's: the
// picture decodes as far as it goes, and nothing is printed to the host's error output.
void JpegQuietMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr decompressor)
{
    reinterpret_cast<JpegSource*>(decompressor->src)->startOfFile = true;
}

boolean JpegFillInput(j_decompress_ptr decompressor)
{
    auto* source = reinterpret_cast<JpegSource*>(decompressor->src);
    int64_t got = source->target->ReadBytes(source->buffer, kJpegInputPiece);
    if (got < 0)
    {
        source->state->aborted = true;
        std::longjmp(source->state->jump, 1);
    }
    if (got == 0)
    {
        if (source->startOfFile)
            ERREXIT(decompressor, JERR_INPUT_EMPTY);
        WARNMS(decompressor, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = static_cast<size_t>(got);
    source->startOfFile = false;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr decompressor, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decompressor->src;
    auto remaining = static_cast<size_t>(count);
    while (remaining > source->bytes_in_buffer)
    {
        remaining -= source->bytes_in_buffer;
        (void)JpegFillInput(decompressor);
    }
    source->next_input_byte += remaining;
    source->bytes_in_buffer -= remaining;
}

void JpegTermSource(j_decompress_ptr) {}

// CMYK as Adobe writes it (inverted) or plain, to blue, green, red, alpha in place.
void JpegCmykToBgra(uint8_t* row, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; ++x)
    {
        uint8_t* p = row + 4 * x;
        uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted)
        {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        p[0] = static_cast<uint8_t>(y * k / 255);
        p[1] = static_cast<uint8_t>(m * k / 255);
        p[2] = static_cast<uint8_t>(c * k / 255);
        p[3] = 255;
    }
}

platform::ZJpegResult DecodeJpegWithJump(JpegDecodeState* state, platform::ZJpegReadTarget& target, uint32_t reduction)
{
    using platform::ZJpegResult;
    state->decompressor.err = jpeg_std_error(&state->errors);
    state->errors.error_exit = JpegErrorExit;
    state->errors.output_message = JpegQuietMessage;
    if (setjmp(state->jump))
    {
        if (state->created)
            jpeg_destroy_decompress(&state->decompressor);
        state->created = false;
        return state->aborted ? ZJpegResult::kAborted : ZJpegResult::kError;
    }
    jpeg_create_decompress(&state->decompressor);
    state->created = true;
    j_decompress_ptr d = &state->decompressor;
    auto* source = static_cast<JpegSource*>(
        (*d->mem->alloc_small)(reinterpret_cast<j_common_ptr>(d), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->buffer = static_cast<JOCTET*>(
        (*d->mem->alloc_small)(reinterpret_cast<j_common_ptr>(d), JPOOL_PERMANENT, kJpegInputPiece));
    source->base.init_source = JpegInitSource;
    source->base.fill_input_buffer = JpegFillInput;
    source->base.skip_input_data = JpegSkipInput;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = JpegTermSource;
    source->base.bytes_in_buffer = 0;
    source->base.next_input_byte = nullptr;
    source->target = &target;
    source->startOfFile = true;
    source->state = state;
    d->src = &source->base;

    jpeg_read_header(d, TRUE);
    const bool cmyk = d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
    d->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    if (reduction == 2 || reduction == 4 || reduction == 8)
    {
        d->scale_num = 1;
        d->scale_denom = reduction;
    }
    jpeg_calc_output_dimensions(d);
    const JDIMENSION width = d->output_width, height = d->output_height;
    const platform::ZJpegPixels pixels = target.BeginPixels(width, height);
    if (pixels.firstRow == nullptr)
    {
        jpeg_destroy_decompress(d);
        state->created = false;
        return ZJpegResult::kRejected;
    }
    jpeg_start_decompress(d);
    if (d->output_width != width || d->output_height != height || d->output_components != 4)
        ERREXIT(d, JERR_CONVERSION_NOTIMPL);
    while (d->output_scanline < d->output_height)
    {
        JSAMPROW row = pixels.firstRow + static_cast<ptrdiff_t>(d->output_scanline) * pixels.stride;
        if (jpeg_read_scanlines(d, &row, 1) != 1)
            ERREXIT(d, JERR_INPUT_EMPTY);
        if (cmyk)
            JpegCmykToBgra(row, d->output_width, d->saw_Adobe_marker != 0);
    }
    jpeg_finish_decompress(d);
    jpeg_destroy_decompress(d);
    state->created = false;
    return ZJpegResult::kOk;
}
}

namespace platform
{
ZJpegResult ReadJpeg(ZJpegReadTarget& target, std::string& errorText, uint32_t reduction)
{
    auto state = std::make_unique<JpegDecodeState>();
    const ZJpegResult result = DecodeJpegWithJump(state.get(), target, reduction);
    if (result == ZJpegResult::kError)
        errorText = state->message;
    return result;
}
}
