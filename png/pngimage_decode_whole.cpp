// Decoding the image data in one call: the whole run of IDAT chunks is read
// into memory, inflated by libdeflate into a buffer of exactly the size the
// header gives, and the rows are un-filtered and placed from there. Only a
// run that is whole and sound takes this way: anything else (a CRC that does
// not match, a stream cut short, damaged, longer or shorter than the image)
// leaves everything as it was and the streaming decoder reads the data
// again, so that a damaged file yields the same rows and messages either way.
#include <libdeflate.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "png/pngimage_internal.h"

namespace quirn {

namespace {

bool WholeDecoding = true;
std::atomic<std::uint64_t> WholeDecodes{0};

// Beyond this the filtered image is left to the streaming decoder, which
// needs only two rows of memory: the one-call buffer costs at most about a
// 4K picture's pixels at 8 bits per sample (16-bit 4K pictures, twice that,
// would nearly triple the memory a comparison of two of them needs).
constexpr std::uint64_t MaxWholeImage = std::uint64_t{32} << 20;
// Deflate expands at most about 1032 to 1: image data that could not give
// the image's size is not worth the buffer.
constexpr std::uint64_t MaxDeflateRatio = 1040;

struct TFreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

void SetWholeDecoding(bool enabled) { WholeDecoding = enabled; }

std::uint64_t WholeDecodeCount() { return WholeDecodes.load(); }

bool TIdatCodec::DecodeWhole(TStream& stream, std::int32_t length) {
    const int interlacing = FOwnerImage->FInterlacing;
    if (!WholeDecoding || FRowSize < 0 || interlacing > 1) return false;
    const TChunkIHDR& h = *FHeaderChunk;
    const std::uint64_t expected = FilteredImageSize(FWidth, FHeight, h.ColorType, h.BitDepth, interlacing == 1);
    if (expected == 0 || expected > MaxWholeImage) return false;
    std::vector<std::uint8_t> data;
    if (!GatherImageData(stream, length, data) || data.size() * MaxDeflateRatio < expected) return false;
    const std::unique_ptr<libdeflate_decompressor, TFreeDecompressor> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return false;
    const auto size = static_cast<std::size_t>(expected);
    const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::size_t used = 0, made = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(decompressor.get(), data.data(), data.size(), filtered.get(), size, &used, &made);
    if (result != LIBDEFLATE_SUCCESS || made != size) return false;
    data = {};
    PlaceFilteredRows(filtered.get(), interlacing == 1);
    ++WholeDecodes;
    return true;
}

// Reads the run of IDAT chunks that starts with the data of the one just
// met, checking each CRC, and leaves the stream after the last of them.
// False where the streaming decoder would meet something amiss.
bool TIdatCodec::GatherImageData(TStream& stream, std::int32_t length, std::vector<std::uint8_t>& data) {
    const std::int64_t size = stream.Size();
    std::int64_t chunkLength = length;
    for (;;) {
        const std::int64_t at = stream.Position();
        if (chunkLength < 0 || at < 0 || size - at < chunkLength + 4) return false;
        const std::size_t old = data.size();
        const auto count = static_cast<std::size_t>(chunkLength);
        data.resize(old + count);
        std::uint8_t stored[4] = {};
        if (stream.Read(data.data() + old, count) != count || stream.Read(stored, 4) != 4) return false;
        const std::uint32_t crc = UpdateCrc(UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>("IDAT"), 4),
                                            data.data() + old, count);
        if (~crc != ReadBigEndian32(stored)) return false;
        std::uint8_t frame[8] = {};
        if (stream.Read(frame, 8) != 8) return false;
        if (std::memcmp(frame + 4, "IDAT", 4) != 0) {
            stream.Seek(-8, TSeekOrigin::soCurrent);
            return true;
        }
        chunkLength = ReadBigEndian32(frame);
        if (chunkLength > 0x7FFFFFFF) return false;
    }
}

// Un-filters the rows in place, each against the one before it (a zero row
// for the first row of the image or of a pass), and places them.
void TIdatCodec::PlaceFilteredRows(std::uint8_t* data, bool interlaced) {
    const TChunkIHDR& h = *FHeaderChunk;
    const std::vector<std::uint8_t> zero(static_cast<std::size_t>(FRowSize) + 1, 0);
    const auto pass = [&](std::int32_t rowSize, std::int32_t first, std::int32_t rowStep, std::int32_t column,
                          std::int32_t columnStep, std::int32_t pixels) {
        const auto stride = static_cast<std::size_t>(rowSize) + 1;
        const std::uint8_t* previous = zero.data();
        for (std::int32_t y = first; y < FHeight; y += rowStep, data += stride) {
            UnfilterRow(data[0], data + 1, previous + 1, static_cast<std::size_t>(rowSize), FFilterDistance);
            PlaceRow(data + 1, y, column, columnStep, pixels);
            previous = data;
        }
    };
    if (!interlaced) {
        pass(FRowSize, 0, 1, 0, 1, FWidth);
        return;
    }
    for (const TAdam7Pass& p : Adam7Passes) {
        const std::int32_t passWidth = (FWidth - p.firstColumn + p.columnStep - 1) / p.columnStep;
        const std::int32_t rowSize = RowByteCount(passWidth, h.ColorType, h.BitDepth);
        if (rowSize > 0) pass(rowSize, p.firstRow, p.rowStep, p.firstColumn, p.columnStep, passWidth);
    }
}

}  // namespace quirn
