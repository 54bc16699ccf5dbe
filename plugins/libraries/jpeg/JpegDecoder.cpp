// ifjpeg.spi: JPEG pictures through libjpeg-turbo, turned as their EXIF
// orientation says. Damaged data fails rather than leaving grey rows: every
// warning of the library (data ending early, corrupt data) is an error, as
// its own tools' -strict option makes it. A progressive file may have at
// most MaxJpegScans scans, and a file is refused before anything is allocated
// when its compressed data is too small to code the blocks its header
// declares. The library shows the components of a sequential file whose
// later scans are missing (cut short, its end marker put back) as grey,
// without a warning: a sequential file of several scans has its coded data
// walked first (JpegEntropy.h).
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "plugins/common/ExifOrientation.h"
#include "plugins/common/JpegBlocks.h"
#include "plugins/common/JpegEntropy.h"
#include "plugins/common/PluginDecoder.h"

namespace quirn::plugin {

namespace {

constexpr const char* InfoTexts[] = {spi::PictureApiVersion, "Quirn JPEG plug-in (libjpeg-turbo)",
                                     "*.jpg;*.jpeg;*.jpe;*.jfif", "JPEG pictures"};

struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

[[noreturn]] void Fail(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }

// A warning means the picture is not what its data says: the data ended
// before the picture did, or part of it is corrupt. Trace messages
// (level > 0) are no concern.
void Message(j_common_ptr info, int level) {
    if (level < 0) Fail(info);
}

void CountScans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxJpegScans) Fail(info);
}

// The library's decompressor, destroyed on every way out. The library keeps
// the addresses of its parts: neither copied nor moved.
struct TDecompressor {
    jpeg_decompress_struct Info{};
    TJpegError Error{};
    jpeg_progress_mgr Progress{};
    TDecompressor() {
        Info.err = jpeg_std_error(&Error.Manager);
        Error.Manager.error_exit = Fail;
        Error.Manager.emit_message = Message;
        Progress.progress_monitor = CountScans;
    }
    ~TDecompressor() { jpeg_destroy_decompress(&Info); }
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;
};

// Whether size bytes can hold the blocks the header declares.
bool DataCanHoldBlocks(const jpeg_decompress_struct& info, std::size_t size) {
    if (info.arith_code) return true;
    std::vector<TJpegSampling> components;
    for (int c = 0; c < info.num_components; ++c)
        components.push_back({info.comp_info[c].h_samp_factor, info.comp_info[c].v_samp_factor});
    return HuffmanDataCanHold(JpegFrameBlocks(info.image_width, info.image_height, components), info.progressive_mode,
                              size);
}

// Inverted CMYK (as Adobe writes it, marked by its APP14 segment) holds
// 255 - ink; plain CMYK holds the ink.
void CmykToBgra(const std::uint8_t* cmyk, int width, bool inverted, std::uint8_t* out) {
    for (int x = 0; x < width; ++x, cmyk += 4, out += 4) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? cmyk[2 - c] : 255u - cmyk[2 - c];
            out[c] = static_cast<std::uint8_t>((v * k + 127) / 255);
        }
        out[3] = 255;
    }
}

// Everything that longjmp may skip lives in the caller's frame.
int Decode(TDecompressor& d, const std::uint8_t* data, std::size_t size, TDecodedPicture& picture, bool sizeOnly,
           std::vector<std::uint8_t>& cmykRow) {
    if (setjmp(d.Error.Jump)) return spi::spiBrokenData;
    jpeg_create_decompress(&d.Info);
    d.Info.progress = &d.Progress;
    jpeg_mem_src(&d.Info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d.Info, TRUE) != JPEG_HEADER_OK) return spi::spiBrokenData;
    const bool cmyk = d.Info.jpeg_color_space == JCS_CMYK || d.Info.jpeg_color_space == JCS_YCCK;
    d.Info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    if (!SizeAllowed(d.Info.image_width, d.Info.image_height)) return spi::spiNoMemory;
    if (!DataCanHoldBlocks(d.Info, size)) return spi::spiBrokenData;
    if (!d.Info.progressive_mode && jpeg_has_multiple_scans(&d.Info) && !JpegScansComplete(data, size))
        return spi::spiBrokenData;
    if (sizeOnly) {
        picture.Width = static_cast<int>(d.Info.image_width);
        picture.Height = static_cast<int>(d.Info.image_height);
        return spi::spiSuccess;
    }
    jpeg_start_decompress(&d.Info);
    if (d.Info.output_components != 4 || !picture.Allocate(d.Info.output_width, d.Info.output_height))
        return spi::spiBrokenData;
    if (cmyk) cmykRow.resize(static_cast<std::size_t>(picture.Width) * 4);
    while (d.Info.output_scanline < d.Info.output_height) {
        const int y = static_cast<int>(d.Info.output_scanline);
        JSAMPROW row = cmyk ? cmykRow.data() : picture.Row(y);
        if (jpeg_read_scanlines(&d.Info, &row, 1) != 1) return spi::spiBrokenData;
        if (cmyk) CmykToBgra(cmykRow.data(), picture.Width, d.Info.saw_Adobe_marker, picture.Row(y));
    }
    jpeg_finish_decompress(&d.Info);
    return spi::spiSuccess;
}

}  // namespace

const char* InfoText(int infoNo) {
    return infoNo >= 0 && infoNo < static_cast<int>(std::size(InfoTexts)) ? InfoTexts[infoNo] : nullptr;
}

bool IsPicture(const std::uint8_t* head, std::size_t available) {
    return available >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

int DecodePicture(const std::uint8_t* data, std::size_t size, TDecodedPicture& picture, bool sizeOnly) {
    if (!IsPicture(data, size)) return spi::spiUnknownFormat;
    std::vector<std::uint8_t> cmykRow;
    int result;
    {
        TDecompressor decompressor;
        result = Decode(decompressor, data, size, picture, sizeOnly, cmykRow);
    }
    if (result != spi::spiSuccess) {
        picture = {};
        return result;
    }
    const int orientation = JpegOrientation(data, size);
    if (!sizeOnly) ApplyOrientation(picture, orientation);
    else if (orientation >= 5) std::swap(picture.Width, picture.Height);
    return spi::spiSuccess;
}

}  // namespace quirn::plugin
