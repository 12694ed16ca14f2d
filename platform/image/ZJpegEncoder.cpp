#include "platform/image/ZJpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

// As in the decoder: the state lives on the heap, so nothing automatic changes between setjmp and the jump.

namespace
{
struct JpegEncodeState
{
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    unsigned char* buffer = nullptr;  // jpeg_mem_dest's, freed with free()
    unsigned long size = 0;
    bool created = false;
};

void JpegEncodeErrorExit(j_common_ptr common)
{
    auto* state =
        reinterpret_cast<JpegEncodeState*>(reinterpret_cast<char*>(common->err) - offsetof(JpegEncodeState, errors));
    (*common->err->format_message)(common, state->message);
    std::longjmp(state->jump, 1);
}

bool EncodeWithJump(JpegEncodeState& state, const uint8_t* firstRow, ptrdiff_t stride, uint32_t width, uint32_t height,
                    int quality)
{
    state.compressor.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = JpegEncodeErrorExit;
    if (setjmp(state.jump) != 0)
        return false;
    jpeg_create_compress(&state.compressor);
    state.created = true;
    jpeg_mem_dest(&state.compressor, &state.buffer, &state.size);
    state.compressor.image_width = width;
    state.compressor.image_height = height;
    state.compressor.input_components = 4;
    state.compressor.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&state.compressor);
    jpeg_set_quality(&state.compressor, quality, TRUE);
    state.compressor.dct_method = JDCT_ISLOW;
    state.compressor.optimize_coding = TRUE;
    // Full-resolution colour: the editor's coloured texts would blur at half chroma resolution.
    for (int c = 0; c < state.compressor.num_components; ++c)
        state.compressor.comp_info[c].h_samp_factor = state.compressor.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&state.compressor, TRUE);
    while (state.compressor.next_scanline < height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(firstRow + ptrdiff_t(state.compressor.next_scanline) * stride);
        jpeg_write_scanlines(&state.compressor, &row, 1);
    }
    jpeg_finish_compress(&state.compressor);
    return true;
}
}  // namespace

bool platform::WriteJpeg(const uint8_t* firstRow, ptrdiff_t stride, uint32_t width, uint32_t height, int quality,
                         std::vector<uint8_t>& out, std::string& errorText)
{
    auto state = std::make_unique<JpegEncodeState>();
    const bool ok = EncodeWithJump(*state, firstRow, stride, width, height, quality);
    if (ok)
        out.assign(state->buffer, state->buffer + state->size);
    else
        errorText = state->message;
    if (state->created)
        jpeg_destroy_compress(&state->compressor);
    std::free(state->buffer);
    return ok;
}
