// The PNG codec's own helpers, shared by its source files and its tests but
// not by callers of the codec: error raising, CRC, filters, the Adam7 pass
// table, the row functions, the zlib adapter, the image data codec and the
// chunk class registry's pointer list.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "png/pngimage.h"
#include "png/pnglang.h"

namespace quirn {

// Every error of the codec is raised here: the class E with message text.
template <class E>
[[noreturn]] void RaisePngError(const std::string& message) {
    throw E(message);
}
template <class E>
[[noreturn]] void RaisePngError(TPngMessage number) {
    throw E(PngMessage(number));
}

// ---------------------------------------------------------------- helpers

// CRC-32 of the PNG standard, table-driven. A chunk's CRC starts at
// 0xFFFFFFFF, runs over type and data and is complemented at the end.
std::uint32_t UpdateCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);
// The Paeth predictor; ties go to left, then above, then upper-left.
std::uint8_t PaethValue(std::uint8_t left, std::uint8_t above, std::uint8_t upperLeft);
// Bytes of one filtered row of `pixels` pixels, without its filter byte; 0
// for a colour type without a row layout, -1 for a row beyond 2^31 - 1 bytes.
std::int32_t RowByteCount(std::int32_t pixels, TPngColorType colorType, TPngBitDepth bitDepth);
// Bytes between a byte and the same byte of the pixel to its left (>= 1);
// 0 for a colour type without a row layout.
std::int32_t FilterByteDistance(TPngColorType colorType, TPngBitDepth bitDepth);
// Writes one chunk: length, type, data and the CRC over type and data.
void WriteChunk(TStream& stream, const TChunkName& type, const std::uint8_t* data, std::size_t size);

// The seven passes of Adam7 interlacing, in order.
struct TAdam7Pass {
    int firstRow, firstColumn, rowStep, columnStep;
};
inline constexpr TAdam7Pass Adam7Passes[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                              {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// The filtered image data in bytes: every row of the image, or of every
// Adam7 pass, with its filter-type byte.
std::uint64_t FilteredImageSize(std::int32_t width, std::int32_t height, TPngColorType colorType, TPngBitDepth bitDepth,
                                bool interlaced);

// The depth the buffers hold samples of bitDepth at, and the encoder
// writes them with: 2-bit samples become 4-bit pixels.
constexpr TPngBitDepth WrittenDepth(TPngBitDepth bitDepth) { return bitDepth == bd2 ? bd4 : bitDepth; }

// True for the colour type and bit depth pairs the PNG standard allows.
bool IsValidColorFormat(TPngColorType colorType, TPngBitDepth bitDepth);

// Reverses a row filter in place: row and previous hold `size` bytes each
// (previous all zero for a first row); distance is the filter byte distance.
// Filter types above 4 leave the row as it is. UnfilterRow takes the fast
// routines where they exist (switched off by SetFastFilters(false));
// UnfilterRowPlain is the plain version they are tested against.
void UnfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t size, int distance);
void UnfilterRowPlain(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t size,
                      int distance);
void SetFastFilters(bool enabled);
// Filters a row: out receives `size` bytes, row filtered against previous
// (all zero for a first row) with the filter type (above 4: None).
void FilterRow(std::uint8_t filter, std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* previous,
               std::size_t size, int distance);
// The SSE2 routines for Average and Paeth on 3- and 4-byte pixels and Sub
// on 4-byte ones; false, leaving the row, for anything else.
bool UnfilterRowSse2(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t size,
                     int distance);
// Whether image data that is whole and sound is inflated in one call
// (the default) or always by the streaming decoder.
void SetWholeDecoding(bool enabled);
// How many images were decoded in one call so far, on every thread.
std::uint64_t WholeDecodeCount();

// ---------------------------------------------------------------- rows

// One row moved between PNG samples and the image buffers (see the top of
// pngimage.h): pixel k of the row is buffer column first + k * step.
struct TRowColumns {
    std::int32_t first, step, count;
};
// The header's buffers for one row: the DIB row, the alpha row (null
// without alpha) and the table colour samples pass through (the gamma
// table when decoding, its inverse when encoding).
struct TRowBuffers {
    std::uint8_t* pixels;
    std::uint8_t* alpha;
    const std::uint8_t* gamma;
};
// Decoding: source holds the row's samples with the filter undone.
using TPlaceRow = void (*)(const std::uint8_t* source, TRowBuffers to, TRowColumns columns);
// Encoding: out receives every byte of the row's samples.
using TPackRow = void (*)(TRowBuffers from, std::uint8_t* out, TRowColumns columns);

// The functions of one pixel layout, chosen once per image. The strided one
// takes any columns and is the plain reference; the sequential one only
// whole rows (first 0, step 1), and is a tight loop where the layout is
// common. identityGamma allows the layouts that skip the table.
struct TRowPlacers {
    TPlaceRow sequential, strided;
};
struct TRowPackers {
    TPackRow sequential, strided;
};
// bitDepth is the header's; the packers take 2-bit images at depth 4, as
// the buffers hold and the encoder writes them.
TRowPlacers ChooseRowPlacers(TPngColorType colorType, TPngBitDepth bitDepth, bool identityGamma);
TRowPackers ChooseRowPackers(TPngColorType colorType, TPngBitDepth bitDepth, bool identityGamma);
bool IsIdentityTable(const std::array<std::uint8_t, 256>& table);
// Red and blue trade places in count 3-byte pixels: RGB samples to
// blue-green-red pixels and back. SwapRgbRow takes the SSE2 routine where
// it exists and the plain loop for the rest; SwapRgbRowPlain is the plain
// version it is tested against.
void SwapRgbRow(const std::uint8_t* from, std::uint8_t* to, std::int32_t count);
void SwapRgbRowPlain(const std::uint8_t* from, std::uint8_t* to, std::int32_t count);
// The SSE2 routine: the whole 48-byte blocks of the first n bytes; returns
// how many bytes it did (0 where there is no SSE2).
std::int64_t SwapRgbSse2(const std::uint8_t* from, std::uint8_t* to, std::int64_t n);

// ---------------------------------------------------------------- zlib adapter

// One streaming inflate or deflate through the IDAT chunks. The destructor
// ends a stream that is still open, so an exception never leaks zlib state.
struct TZlibState {
    TZlibState() = default;
    ~TZlibState();
    TZlibState(const TZlibState&) = delete;
    TZlibState& operator=(const TZlibState&) = delete;

    z_stream ZStream{};
    // inflate: input; deflate: output. Not zero-filled: only what zlib or
    // the stream writes into it is ever read.
    std::unique_ptr<std::uint8_t[]> Buffer;
    std::size_t BufferSize = 0;
    TStream* Stream = nullptr;
    bool Inflating = false;
    bool Deflating = false;
};

constexpr std::size_t InflateBufferSize = 65535;

// EPNGZLIBError: the codec's message followed by the text of zlib's result.
[[noreturn]] void RaiseZlibError(int result);

void StartInflate(TStream& stream, TZlibState& state);
void EndInflate(TZlibState& state);
// A level outside 0 to 9 is corrected to the nearest of them.
void StartDeflate(TStream& stream, int level, std::uint32_t bufferSize, TZlibState& state,
                  int strategy = Z_DEFAULT_STRATEGY);
void EndDeflate(TZlibState& state);
// Whole-buffer (de)compression. False on failure, with zlib's message (or
// the codec's text) in errorText; output then holds nothing. Inflating stops
// with a failure once the output would pass outputLimit bytes; consumed
// receives the bytes inflated before the stop, or on success.
bool InflateBuffer(const std::uint8_t* input, std::size_t inputSize, std::vector<std::uint8_t>& output,
                   std::string& errorText, std::size_t outputLimit = SIZE_MAX, std::size_t* consumed = nullptr);
bool DeflateBuffer(const std::uint8_t* input, std::size_t inputSize, int level, std::vector<std::uint8_t>& output,
                   std::string& errorText);

// ---------------------------------------------------------------- image data

class TSegmentDeflater;

// The image data codec of one TChunkIDAT call: Read decodes the run of IDAT
// chunks that starts at the stream into the header's buffers, Write
// encodes the buffers into IDAT chunks. Its state lives for that call only.
class TIdatCodec {
public:
    explicit TIdatCodec(TPNGObject& owner) : FOwnerImage(&owner) {}
    bool Read(TStream& stream, const TChunkName& type, std::int32_t length);
    bool Write(TStream& stream);

private:
    // Decoding.
    std::int32_t ReadImageBytes(TZlibState& state, std::uint8_t* destination, std::int32_t count, std::uint32_t& crc,
                                std::int64_t& chunkLeft);
    void UndoRowFilter();
    void BuildGrayRamp();
    void DecodeSequential(TZlibState& state, std::uint32_t& crc, std::int64_t& chunkLeft);
    void DecodeAdam7(TZlibState& state, std::uint32_t& crc, std::int64_t& chunkLeft);
    void PlaceRow(const std::uint8_t* source, std::int64_t line, std::int32_t firstColumn, std::int32_t columnStep,
                  std::int32_t pixels);
    bool DecodeWhole(TStream& stream, std::int32_t length);
    void PlaceFilteredRows(std::uint8_t* data, bool interlaced);
    // Encoding.
    TPngBitDepth StartEncoding();
    std::unique_ptr<TSegmentDeflater> StartSegments(TStream& stream, TZlibState& state, TPngBitDepth depth);
    void EncodeSequential(TStream& stream, TZlibState& state);
    void EncodeAdam7(TStream& stream, TZlibState& state);
    void PackRow(std::int64_t line, std::int32_t firstColumn, std::int32_t columnStep, std::int32_t pixels);
    int ChooseRowFilter();
    std::uint8_t SmallestFilterSet() const;
    std::uint64_t SampledSize(std::uint8_t filters);
    void DeflateToIdat(TZlibState& state, const std::uint8_t* bytes, std::size_t count);
    void FinishIdatStream(TZlibState& state);
    void CollectIdatBytes(TZlibState& state, const std::uint8_t* bytes, std::size_t count);
    void WriteIdatChunk(TStream& stream, const std::uint8_t* bytes, std::size_t count);

    TChunkIHDR* FHeaderChunk = nullptr;
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::int32_t FRowSize = 0;
    std::int32_t FFilterDistance = 0;
    // The encoder's rows, each as long as a full-width row. Index t from 1
    // to 4 holds the current row filtered with filter type t (where the
    // filter set has t); LastRawRow the previous raw row while the filters
    // run (zero before a first row), and after them the current one, which
    // is the row filtered with None; PackedRow the current raw row as the
    // row packer produced it.
    std::array<std::vector<std::uint8_t>, 6> FEncodeRows;
    static constexpr int LastRawRow = 0, PackedRow = 5;
    std::uint8_t FFilters = 0;  // the filter set the rows are written with
    // Set while a large image is compressed in segments on every core; the
    // zlib stream of the state is not used then.
    TSegmentDeflater* FSegments = nullptr;
    std::array<std::vector<std::uint8_t>, 2> FRows;
    std::uint8_t FCurrentRow = 0;
    // The row functions of the image's pixel layout, for whole rows and for
    // any columns; chosen once when reading or writing starts.
    TPlaceRow FPlaceWhole = nullptr, FPlaceColumns = nullptr;
    TPackRow FPackWhole = nullptr, FPackColumns = nullptr;

    TPNGObject* FOwnerImage;
};

// A growable array of untyped, unowned pointers (the chunk class registry).
class TPNGPointerList {
public:
    explicit TPNGPointerList(TPNGObject* owner) : FOwner(owner) {}
    virtual ~TPNGPointerList() = default;
    TPNGObject* Owner() const { return FOwner; }
    std::uint32_t ItemCount() const { return static_cast<std::uint32_t>(FItems.size()); }
    // New slots hold null.
    void SetCount(std::uint32_t count) { FItems.resize(count); }
    void* ItemAt(std::int64_t index) const;
    void SetItemAt(std::int64_t index, void* item);
    void Append(void* item) { FItems.push_back(item); }
    // Does nothing when index >= ItemCount.
    void InsertAt(std::int64_t index, void* item);
    // Removes the last slot holding item; returns it, or null when absent.
    virtual void* Extract(void* item);

private:
    TPNGObject* FOwner;
    std::vector<void*> FItems;
};

}  // namespace quirn
