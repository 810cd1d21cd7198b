// JPEG files through libjpeg-turbo, decoded straight into the image's rows
// as blue, green, red, alpha 255 (the little-endian word 0xFFRRGGBB).
//
// libjpeg reports errors through its error manager, which longjmps back into
// jpeg_decode: nothing between the setjmp and the jumps owns memory through
// a destructor, and the image being filled is held in a volatile local that
// the error path frees.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <vrell/draw/image_decode_internal.h>
#include <vrell/runtime/image_internal.h>

namespace vrell {

namespace {
// A legitimate progressive file has about ten scans; thousands of tiny ones
// are a way to make decoding take very long.
constexpr int MAX_SCANS = 256;
// libjpeg's working memory (coefficient buffers of progressive files): enough
// for the largest picture the caps allow.
constexpr long MAX_WORKING_MEMORY = 1L << 30;

struct JpegErrors {
    jpeg_error_mgr manager;  // first: libjpeg hands the handlers a pointer to it
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

JpegErrors& errors_of(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

[[noreturn]] void jpeg_error_jump(j_common_ptr info) {
    JpegErrors& e = errors_of(info);
    (*info->err->format_message)(info, e.message);
    std::longjmp(e.jump, 1);
}

// Warnings that mean damaged data stop the picture: libjpeg would go on and
// fill what it lost with grey. The others (an unknown JFIF version, bytes
// between markers) do not change a pixel and are let pass.
void jpeg_warning(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL: jpeg_error_jump(info);
        default: break;
    }
}

void jpeg_scan_limit(j_common_ptr info) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (info->is_decompressor && d->input_scan_number > MAX_SCANS) {
        info->err->msg_code = JERR_BAD_PROGRESSION;
        std::snprintf(errors_of(info).message, sizeof errors_of(info).message, "more than %d scans", MAX_SCANS);
        std::longjmp(errors_of(info).jump, 1);
    }
}
}  // namespace

void jpeg_decode(std::FILE* file, DecodedImage& out) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_error_jump;
    errors.manager.emit_message = jpeg_warning;
    errors.progress.progress_monitor = jpeg_scan_limit;
    Image* volatile image = nullptr;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        out.image = image;
        decode_fail(out, IMAGE_LOAD_BAD_DATA, "JPEG: %s", errors.message);
        return;
    }
    jpeg_create_decompress(&info);
    info.progress = &errors.progress;
    info.mem->max_memory_to_use = MAX_WORKING_MEMORY;
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    out.width = static_cast<std::int32_t>(info.image_width);
    out.height = static_cast<std::int32_t>(info.image_height);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        decode_fail(out, IMAGE_LOAD_BAD_DATA, "JPEG: CMYK pictures are not read");
        return;
    }
    if (!decode_size_allowed(out, "JPEG")) {
        jpeg_destroy_decompress(&info);
        return;
    }
    info.out_color_space = JCS_EXT_BGRA;
    info.dct_method = JDCT_ISLOW;
    // Every pixel is decoded into, so the mask fill is left out.
    image = image_create_unfilled(out.width, out.height);
    if (image == nullptr) {
        jpeg_destroy_decompress(&info);
        decode_fail_no_memory(out, "JPEG");
        return;
    }
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4)
        ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
    unsigned char* const first = reinterpret_cast<unsigned char*>(image_pixels(image));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[4];
        const JDIMENSION at = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(4, info.output_height - at);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = first + static_cast<std::size_t>(at + i) * static_cast<std::size_t>(image->pitch);
        // A source that runs dry ends in a warning, never in no lines; a
        // call that gives none anyway must not make this loop spin.
        if (jpeg_read_scanlines(&info, rows, count) == 0) ERREXIT(&info, JERR_INPUT_EMPTY);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    image_fill_padding(image);
    out.image = image;
    out.status = IMAGE_LOAD_OK;
}

}  // namespace vrell
