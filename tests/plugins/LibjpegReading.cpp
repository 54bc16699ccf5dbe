/*
 * Decodes a JPEG held in memory with libjpeg and sorts the outcome into clean, warned, failed or
 * larger than wanted. ReadWithLibjpeg installs handlers that turn fatal errors into a longjmp and
 * count warnings. ReadAll then sets the jump point, reads the header, checks the pixel count,
 * decodes every row into one scratch row and finishes. The caller destroys the decompressor
 * afterwards, whatever the outcome.
 */
#include "plugins/LibjpegReading.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

namespace quirn::test {

namespace {

struct TErrors {
    // Must stay the first member: the library keeps only a pointer to it, and the callbacks cast
    // that pointer back to the whole TErrors.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    int Warnings = 0;
};

// A fatal error never returns to the library: control goes back to the setjmp in ReadAll, which
// then returns Failed.
void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<TErrors*>(info->err)->Jump, 1); }

void OnMessage(j_common_ptr info, int level) {
    // Negative levels are warnings and are counted; trace levels are dropped, so nothing is
    // printed.
    if (level < 0) ++reinterpret_cast<TErrors*>(info->err)->Warnings;
}

// Reads every row. No C++ object with a destructor lives in a frame that
// longjmp leaves.
ELibjpegReading ReadAll(jpeg_decompress_struct& info, TErrors& errors, const std::uint8_t* data, std::size_t size,
                        std::uint64_t maxPixels) {
    if (setjmp(errors.Jump)) return ELibjpegReading::Failed;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Checked before start_decompress, so an oversized frame is never decoded; widened to 64 bits
    // so that 65535 x 65535 does not wrap.
    if (std::uint64_t{info.image_width} * info.image_height > maxPixels) return ELibjpegReading::Larger;
    jpeg_start_decompress(&info);
    // A single row from the image pool, which the library frees; each row read overwrites the
    // last.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    return errors.Warnings ? ELibjpegReading::Warned : ELibjpegReading::Clean;
}

}  // namespace

ELibjpegReading ReadWithLibjpeg(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels) {
    jpeg_decompress_struct info{};
    TErrors errors;
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = OnError;
    errors.Manager.emit_message = OnMessage;
    const ELibjpegReading reading = ReadAll(info, errors, data, size, maxPixels);
    // Runs for every outcome, Failed and Larger included, so the decompressor is released after an
    // early return or a jump.
    jpeg_destroy_decompress(&info);
    return reading;
}

}  // namespace quirn::test
