// Decoding the image data in one call: the whole run of IDAT chunks is read
// into memory, inflated by libdeflate into a buffer of exactly the size the
// header gives, and the rows are un-filtered and placed from there, the
// buffer's pages given back as the rows leave them. Only a run that is whole
// and sound takes this way: anything else (a CRC that does not match, a
// stream cut short, damaged, longer or shorter than the image) leaves
// everything as it was and the streaming decoder reads the data again, so
// that a damaged file yields the same rows and messages either way.
//
// Memory: while a large picture inflates, its compressed data and its
// filtered rows are held besides the picture itself. That is worth it only
// where the data is small against the rows (flat pictures, which libdeflate
// inflates several times faster than zlib); a large picture that compresses
// less (a photograph) streams through zlib with two rows of memory.
#include <libdeflate.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/HugePages.h"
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
// Below this the buffers cost little whatever the data; above it the
// filtered rows must be at least this many times the compressed data.
constexpr std::uint64_t SmallImage = std::uint64_t{1} << 20;
constexpr std::uint64_t MinWholeRatio = 8;
// The filtered rows already placed are given back in steps of this many
// bytes (whole huge pages).
constexpr std::size_t ReleaseStep = std::size_t{2} << 20;

struct TDataSpan {
    std::int64_t at;
    std::int64_t length;
};

// The image data of the whole run, read into one buffer.
struct TImageData {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

struct TFreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Walks the run of IDAT chunks that starts with the data of the one just
// met, noting where each one's data lies and where the run ends. False
// where a length does not fit in the stream.
bool FindImageChunks(TStream& stream, std::int64_t length, std::vector<TDataSpan>& spans, std::int64_t& end) {
    const std::int64_t size = stream.Size();
    for (;;) {
        const std::int64_t at = stream.Position();
        if (length < 0 || at < 0 || size - at < length + 4 + 8) return false;
        spans.push_back({at, length});
        stream.SetPosition(at + length + 4);
        std::uint8_t frame[8] = {};
        if (stream.Read(frame, 8) != 8) return false;
        if (std::memcmp(frame + 4, "IDAT", 4) != 0) {
            end = at + length + 4;
            return true;
        }
        length = ReadBigEndian32(frame);
        if (length > 0x7FFFFFFF) return false;
    }
}

// Reads the data those chunks hold into one buffer, checking each CRC.
bool ReadImageChunks(TStream& stream, const std::vector<TDataSpan>& spans, TImageData& data) {
    std::uint64_t total = 0;
    for (const TDataSpan& span : spans) total += static_cast<std::uint64_t>(span.length);
    data.size = static_cast<std::size_t>(total);
    data.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(data.size);
    AdviseHugePages(data.bytes.get(), data.size);
    std::uint8_t* out = data.bytes.get();
    for (const TDataSpan& span : spans) {
        const auto count = static_cast<std::size_t>(span.length);
        std::uint8_t stored[4] = {};
        stream.SetPosition(span.at);
        if (stream.Read(out, count) != count || stream.Read(stored, 4) != 4) return false;
        const std::uint32_t crc =
            UpdateCrc(UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>("IDAT"), 4), out, count);
        if (~crc != ReadBigEndian32(stored)) return false;
        out += count;
    }
    return true;
}

// Whether data of this many bytes, inflating to expected, is worth holding.
bool WorthHolding(std::uint64_t data, std::uint64_t expected) {
    if (data * MaxDeflateRatio < expected) return false;
    return expected <= SmallImage || data * MinWholeRatio <= expected;
}

// Reads the run of IDAT chunks that starts with the data of the one just
// met, checking each CRC, and leaves the stream after the last of them.
// False where the streaming decoder would meet something amiss, or where
// the data is not worth holding.
bool GatherImageData(TStream& stream, std::int32_t length, std::uint64_t expected, TImageData& data) {
    std::vector<TDataSpan> spans;
    std::int64_t end = 0;
    if (!FindImageChunks(stream, length, spans, end)) return false;
    std::uint64_t total = 0;
    for (const TDataSpan& span : spans) total += static_cast<std::uint64_t>(span.length);
    if (!WorthHolding(total, expected) || !ReadImageChunks(stream, spans, data)) return false;
    stream.SetPosition(end);
    return true;
}

}  // namespace

void SetWholeDecoding(bool enabled) { WholeDecoding = enabled; }

std::uint64_t WholeDecodeCount() { return WholeDecodes.load(); }

bool TIdatCodec::DecodeWhole(TStream& stream, std::int32_t length) {
    const int interlacing = FOwnerImage->Interlacing();
    if (!WholeDecoding || FRowSize < 0 || interlacing > 1) return false;
    const TChunkIHDR& h = *FHeaderChunk;
    const std::uint64_t expected = FilteredImageSize(FWidth, FHeight, h.ColorType, h.BitDepth, interlacing == 1);
    if (expected == 0 || expected > MaxWholeImage) return false;
    TImageData data;
    if (!GatherImageData(stream, length, expected, data)) return false;
    const std::unique_ptr<libdeflate_decompressor, TFreeDecompressor> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return false;
    const auto size = static_cast<std::size_t>(expected);
    const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    AdviseHugePages(filtered.get(), size);
    std::size_t used = 0, made = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), data.bytes.get(), data.size,
                                                                   filtered.get(), size, &used, &made);
    if (result != LIBDEFLATE_SUCCESS || made != size) return false;
    data = {};
    PlaceFilteredRows(filtered.get(), interlacing == 1);
    ++WholeDecodes;
    return true;
}

// Un-filters the rows in place, each against the one before it (a zero row
// for the first row of the image or of a pass), and places them; the pages
// of rows no longer needed go back to the system as the picture's own
// pages fill, so the two are not held whole at once.
void TIdatCodec::PlaceFilteredRows(std::uint8_t* data, bool interlaced) {
    const TChunkIHDR& h = *FHeaderChunk;
    const std::vector<std::uint8_t> zero(static_cast<std::size_t>(FRowSize) + 1, 0);
    std::uint8_t* const start = data;
    std::size_t released = 0;
    const auto release = [&](const std::uint8_t* needed) {
        const auto upTo = static_cast<std::size_t>(needed - start) / ReleaseStep * ReleaseStep;
        if (upTo <= released) return;
        ReleasePages(start + released, upTo - released);
        released = upTo;
    };
    const auto pass = [&](std::int32_t rowSize, std::int32_t first, std::int32_t rowStep, std::int32_t column,
                          std::int32_t columnStep, std::int32_t pixels) {
        const auto stride = static_cast<std::size_t>(rowSize) + 1;
        const std::uint8_t* previous = zero.data();
        for (std::int32_t y = first; y < FHeight; y += rowStep, data += stride) {
            UnfilterRow(data[0], data + 1, previous + 1, static_cast<std::size_t>(rowSize), FFilterDistance);
            PlaceRow(data + 1, y, column, columnStep, pixels);
            if (previous != zero.data()) release(previous);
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
