// Decoding speed of the PNG codec against libpng and libspng. Each decodes
// the same files to a 24-bit picture: the codec into its image buffers (a
// palette picture then through a bitmap converted to 24 bits, as the
// program loads it), libpng to blue-green-red rows, libspng to RGB8.
// Prints the fastest time of each and the codec's time ratios. Every run
// decodes into a new picture. The codec inflates whole image data in one
// call where it can.
#include <libdeflate.h>
#include <png.h>
#include <spng.h>

#include <malloc.h>

#include <cstdio>
#include <stdexcept>

#include "BenchPictures.h"
#include "imaging/Bitmap.h"
#include "platform/files/Streams.h"
#include "png/pngimage.h"

using namespace pngbench;

namespace {

struct TMemoryReader {
    const std::vector<std::uint8_t>* data;
    std::size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<TMemoryReader*>(png_get_io_ptr(png));
    if (reader->at + length > reader->data->size()) png_error(png, "read past the end");
    std::copy_n(reader->data->data() + reader->at, length, out);
    reader->at += length;
}

void DecodeWithLibpng(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& out) {
    TMemoryReader reader{&file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng cannot read");
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    png_set_palette_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    out.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void DecodeWithLibspng(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& out) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
    out.resize(size);
    const int error = spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGB8, 0);
    spng_ctx_free(ctx);
    if (error) throw std::runtime_error(spng_strerror(error));
}

void DecodeWithCodec(quirn::TMemoryStream& stream, quirn::TBitmap& bitmap) {
    stream.SetPosition(0);
    quirn::TPNGObject png;
    png.LoadFromStream(stream);
    if (png.HeaderChunk().BitCount() != 24) {
        bitmap.Assign(png);
        bitmap.SetPixelFormat(quirn::TPixelFormat::pf24bit);
    }
}

// The image data of a PNG file: its IDAT chunks' contents, joined.
std::vector<std::uint8_t> ImageData(const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> data;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                   std::size_t{file[at + 2]} << 8 | file[at + 3];
        if (std::equal(file.begin() + at + 4, file.begin() + at + 8, "IDAT"))
            data.insert(data.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        at += 12 + length;
    }
    return data;
}

// The size of the filtered rows the image data holds.
std::size_t InflatedSize(const std::vector<std::uint8_t>& data, const TPicture& picture) {
    std::vector<std::uint8_t> out(std::size_t(picture.width + 8) * picture.height * 4);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::size_t size = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress(d, data.data(), data.size(), out.data(), out.size(), &size);
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS) throw std::runtime_error("libdeflate cannot inflate");
    return size;
}

// Inflating the image data alone, in one libdeflate call into a new buffer:
// the floor of any decoder that inflates with libdeflate.
void InflateOnly(const std::vector<std::uint8_t>& data, std::size_t size) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    const libdeflate_result result = libdeflate_zlib_decompress(d, data.data(), data.size(), out.get(), size, nullptr);
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS) throw std::runtime_error("libdeflate cannot inflate");
}

}  // namespace

int main() {
    // Blocks of a picture's size come fresh from the system and go back to
    // it on every run, as in a program that opens one file: glibc would
    // otherwise keep them in its heap after the first few runs, and each
    // decoder's time would depend on what the one before it left there.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    struct Case {
        TPicture picture;
        TEncodeOptions options;
        const char* kind;
    };
    std::printf("making pictures...\n");
    const TPicture screen = Screenshot(3840, 2160), photo = Photo(1920, 1080);
    const Case cases[] = {
        {screen, {}, "RGB"},
        {photo, {}, "RGB"},
        {photo, {6, true}, "RGB, interlaced"},
        {photo, {6, false, true}, "palette"},
        {screen, {6, false, true}, "palette"},
    };
    std::printf("%-24s %-16s %9s %9s %9s %9s %10s %9s %10s\n", "picture", "kind", "file KB", "codec ms", "libpng ms",
                "spng ms", "inflate ms", "/libpng", "/libspng");
    bool met = true;
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = EncodeWithLibpng(c.picture, c.options);
        quirn::TMemoryStream stream;
        stream.WriteBuffer(file.data(), file.size());
        const std::vector<std::uint8_t> data = ImageData(file);
        const std::size_t filtered = InflatedSize(data, c.picture);
        // Each run makes a new picture and lets it go, as a program that
        // opens a file does: no decoder writes into memory kept from the
        // run before.
        const auto times = Fastest(15, {[&] {
                                            quirn::TBitmap bitmap;
                                            DecodeWithCodec(stream, bitmap);
                                        },
                                        [&] {
                                            std::vector<std::uint8_t> out;
                                            DecodeWithLibpng(file, out);
                                        },
                                        [&] {
                                            std::vector<std::uint8_t> out;
                                            DecodeWithLibspng(file, out);
                                        },
                                        [&] { InflateOnly(data, filtered); }});
        const double codec = times[0], libpng = times[1], spng = times[2], inflate = times[3];
        std::printf("%-24s %-16s %9zu %9.2f %9.2f %9.2f %10.2f %9.3f %10.3f\n", c.picture.name.c_str(), c.kind,
                    file.size() / 1024, codec * 1e3, libpng * 1e3, spng * 1e3, inflate * 1e3, codec / libpng,
                    codec / spng);
        // Whole, sound RGB files inflate in one call: the fastest decoders' way.
        const double bound = c.options.palette || c.options.interlace ? 1.0 : 0.6;
        if (codec / libpng > bound) {
            std::printf("  NOT met: %.3f x libpng, the bound is %.1f; inflating alone takes %.3f x libpng\n",
                        codec / libpng, bound, inflate / libpng);
            met = false;
        }
    }
    std::printf("targets (RGB <= 0.6 x libpng, the others <= 1.0 x libpng): %s\n", met ? "met" : "NOT met");
    std::printf("load average when done: %.2f\n", LoadAverage());
    return 0;
}
