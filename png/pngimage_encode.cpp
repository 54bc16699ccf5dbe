// Image data encoding: packs each row (or Adam7 pass row) of the header's
// buffers into PNG samples, chooses its filter, and deflates the filtered
// rows into IDAT chunks of MaxIdatSize bytes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/ScopeExit.h"
#include "png/SegmentDeflate.h"
#include "png/pngimage_internal.h"

namespace quirn {

namespace {

// Positions 2 to n - 1 whose byte equals one of the two bytes before it.
int RepetitionCount(const std::uint8_t* row, std::size_t n) {
    int count = 0;
    for (std::size_t i = 2; i < n; ++i)
        if (row[i] == row[i - 1] || row[i] == row[i - 2]) ++count;
    return count;
}

}  // namespace

// Takes the header, the row sizes, the row buffers and the packers of the
// image's pixel layout; returns the depth the samples are written with.
TPngBitDepth TIdatCodec::StartEncoding() {
    FHeaderChunk = dynamic_cast<TChunkIHDR*>(FOwnerImage->Chunks().ItemAt(0));
    // Only a header the codec can hold reaches the packers: a colour format
    // without a row layout, or missing buffers, has nothing to write.
    if (!FHeaderChunk || !FHeaderChunk->HasImage() ||
        !IsValidColorFormat(FHeaderChunk->ColorType, WrittenDepth(FHeaderChunk->BitDepth)))
        RaisePngError<EPNGHeaderNotPresent>(EPngHeaderNotPresentText);
    FWidth = static_cast<std::int32_t>(FHeaderChunk->Width);
    FHeight = static_cast<std::int32_t>(FHeaderChunk->Height);
    // The buffer holds 2-bit samples as 4-bit pixels, written at depth 4.
    const TPngBitDepth depth = WrittenDepth(FHeaderChunk->BitDepth);
    FRowSize = RowByteCount(FWidth, FHeaderChunk->ColorType, depth);
    FFilterDistance = FilterByteDistance(FHeaderChunk->ColorType, depth);
    if (FRowSize < 0) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    const std::size_t full = static_cast<std::size_t>(FRowSize);
    // The smallest file tries every filter, whatever the set.
    const std::uint8_t filters = FOwnerImage->SmallestFile() ? 0x1F : FOwnerImage->FilterSet();
    FFilters = FOwnerImage->FilterSet();
    FEncodeRows[PackedRow].assign(full, 0);
    FEncodeRows[LastRawRow].assign(full, 0);
    for (int t = 1; t <= 4; ++t) {
        if (filters & (1 << t)) FEncodeRows[t].assign(full, 0);
        else FEncodeRows[t] = {};
    }
    const TRowPackers packers =
        ChooseRowPackers(FHeaderChunk->ColorType, depth, IsIdentityTable(FOwnerImage->InverseGamma()));
    FPackWhole = packers.sequential;
    FPackColumns = packers.strided;
    return depth;
}

// The segment deflater for an image large enough (any image when the
// smallest file is wanted), or null: then the zlib stream of the state
// compresses it.
std::unique_ptr<TSegmentDeflater> TIdatCodec::StartSegments(TStream& stream, TZlibState& state, TPngBitDepth depth) {
    TImageSegmenting segmenting = ImageSegmenting();
    if (FOwnerImage->EncoderThreads()) segmenting.Options.Threads = FOwnerImage->EncoderThreads();
    if (FOwnerImage->SmallestFile()) {
        // Every picture, however small, goes through the candidates.
        segmenting.Options.Smallest = true;
        segmenting.Minimum = 0;
    }
    const bool interlaced = FOwnerImage->Interlacing() == 1;
    if (FilteredImageSize(FWidth, FHeight, FHeaderChunk->ColorType, depth, interlaced) < segmenting.Minimum)
        return nullptr;
    // The compressed pieces go out in IDAT chunks of MaxIdatSize bytes,
    // collected in the state's output buffer as the zlib stream would.
    const std::uint32_t size = FOwnerImage->MaxIdatSize();
    state.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    state.BufferSize = size;
    state.Stream = &stream;
    state.ZStream.next_out = state.Buffer.get();
    state.ZStream.avail_out = size;
    return std::make_unique<TSegmentDeflater>(
        FOwnerImage->CompressionLevel(),
        [this, &state](const std::uint8_t* bytes, std::size_t count) { CollectIdatBytes(state, bytes, count); },
        segmenting.Options);
}

bool TChunkIDAT::WriteToStream(TStream& stream) { return TIdatCodec(*FOwnerImage).Write(stream); }

bool TIdatCodec::Write(TStream& stream) {
    const TPngBitDepth depth = StartEncoding();
    if (FOwnerImage->SmallestFile() && FOwnerImage->Interlacing() == 0) FFilters = SmallestFilterSet();
    TZlibState state;
    const std::unique_ptr<TSegmentDeflater> segments = StartSegments(stream, state, depth);
    {
        // The segment deflater is lent to the row loop for this write only.
        FSegments = segments.get();
        const TScopeExit giveBack([this] { FSegments = nullptr; });
        // libpng's choice, and so what most PNG files are written with:
        // rows filtered with anything but None deflate with Z_FILTERED.
        const int strategy = (FFilters & 0x1E) ? Z_FILTERED : Z_DEFAULT_STRATEGY;
        if (!segments)
            StartDeflate(stream, FOwnerImage->CompressionLevel(), FOwnerImage->MaxIdatSize(), state, strategy);
        if (FOwnerImage->Interlacing() == 1) EncodeAdam7(stream, state);
        else EncodeSequential(stream, state);
    }
    EndDeflate(state);
    for (auto& row : FEncodeRows) row = {};
    return true;
}

void TIdatCodec::EncodeSequential(TStream&, TZlibState& state) {
    for (std::int32_t y = 0; y < FHeight; ++y) {
        PackRow(y, 0, 1, FWidth);
        const std::uint8_t t = static_cast<std::uint8_t>(ChooseRowFilter());
        DeflateToIdat(state, &t, 1);
        DeflateToIdat(state, FEncodeRows[t].data(), static_cast<std::size_t>(FRowSize));
    }
    FinishIdatStream(state);
}

void TIdatCodec::EncodeAdam7(TStream&, TZlibState& state) {
    const TChunkIHDR& h = *FHeaderChunk;
    const TPngBitDepth depth = WrittenDepth(h.BitDepth);
    for (const TAdam7Pass& pass : Adam7Passes) {
        const std::int32_t passWidth = (FWidth - pass.firstColumn + pass.columnStep - 1) / pass.columnStep;
        FRowSize = RowByteCount(passWidth, h.ColorType, depth);
        std::memset(FEncodeRows[LastRawRow].data(), 0, static_cast<std::size_t>(FRowSize));
        if (FRowSize == 0) continue;
        for (std::int32_t y = pass.firstRow; y < FHeight; y += pass.rowStep) {
            PackRow(y, pass.firstColumn, pass.columnStep, passWidth);
            const std::uint8_t t = static_cast<std::uint8_t>(ChooseRowFilter());
            DeflateToIdat(state, &t, 1);
            DeflateToIdat(state, FEncodeRows[t].data(), static_cast<std::size_t>(FRowSize));
        }
    }
    FinishIdatStream(state);
}

void TIdatCodec::PackRow(std::int64_t line, std::int32_t first, std::int32_t step, std::int32_t pixels) {
    const TChunkIHDR& h = *FHeaderChunk;
    const TRowBuffers from{h.Row(line), h.AlphaRow(line), FOwnerImage->InverseGamma().data()};
    (first == 0 && step == 1 ? FPackWhole : FPackColumns)(from, FEncodeRows[PackedRow].data(), {first, step, pixels});
}

int TIdatCodec::ChooseRowFilter() {
    const std::uint8_t* x = FEncodeRows[PackedRow].data();
    const std::uint8_t* b = FEncodeRows[LastRawRow].data();
    const std::size_t n = static_cast<std::size_t>(FRowSize);
    const std::uint8_t filters = FFilters;
    for (std::uint8_t t = 1; t <= 4; ++t)
        if (filters & (1 << t)) FilterRow(t, FEncodeRows[t].data(), x, b, n, FFilterDistance);
    // The raw row becomes the next row's previous row and the None row.
    std::memcpy(FEncodeRows[LastRawRow].data(), x, n);
    if (filters == 0 || filters == 1) return 0;
    int best = 0, result = 0;
    for (int t = 0; t <= 4; ++t) {
        if (!(filters & (1 << t))) continue;
        if (filters == (1 << t)) return t;
        const int count = RepetitionCount(FEncodeRows[t].data(), n);
        if (count > best) {
            best = count;
            result = t;
        }
    }
    return result;
}

void TIdatCodec::DeflateToIdat(TZlibState& state, const std::uint8_t* bytes, std::size_t count) {
    if (FSegments) {
        FSegments->Write(bytes, count);
        return;
    }
    z_stream& z = state.ZStream;
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(count);
    const auto size = static_cast<uInt>(state.BufferSize);
    while (z.avail_in > 0) {
        deflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0) {
            WriteIdatChunk(*state.Stream, state.Buffer.get(), size);
            z.next_out = state.Buffer.get();
            z.avail_out = size;
        }
    }
}

void TIdatCodec::FinishIdatStream(TZlibState& state) {
    z_stream& z = state.ZStream;
    const auto size = static_cast<uInt>(state.BufferSize);
    if (FSegments) {
        FSegments->Finish();
        if (size - z.avail_out > 0) WriteIdatChunk(*state.Stream, state.Buffer.get(), size - z.avail_out);
        return;
    }
    z.avail_in = 0;
    for (;;) {
        const int result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_END) break;
        // Anything else but progress would repeat for ever.
        if (result != Z_OK && result != Z_BUF_ERROR) RaiseZlibError(result);
        if (size - z.avail_out > 0) WriteIdatChunk(*state.Stream, state.Buffer.get(), size - z.avail_out);
        z.next_out = state.Buffer.get();
        z.avail_out = size;
    }
    if (size - z.avail_out > 0) WriteIdatChunk(*state.Stream, state.Buffer.get(), size - z.avail_out);
}

void TIdatCodec::CollectIdatBytes(TZlibState& state, const std::uint8_t* bytes, std::size_t count) {
    z_stream& z = state.ZStream;
    while (count > 0) {
        const std::size_t take = std::min<std::size_t>(count, z.avail_out);
        std::memcpy(z.next_out, bytes, take);
        z.next_out += take;
        z.avail_out -= static_cast<uInt>(take);
        bytes += take;
        count -= take;
        if (z.avail_out == 0) {
            WriteIdatChunk(*state.Stream, state.Buffer.get(), state.BufferSize);
            z.next_out = state.Buffer.get();
            z.avail_out = static_cast<uInt>(state.BufferSize);
        }
    }
}

void TIdatCodec::WriteIdatChunk(TStream& stream, const std::uint8_t* bytes, std::size_t count) {
    WriteChunk(stream, {'I', 'D', 'A', 'T'}, bytes, count);
}

}  // namespace quirn
