// Image data encoding: packs each row (or Adam7 pass row) of the header's
// buffers into PNG samples, chooses its filter, and deflates the filtered
// rows into IDAT chunks of MaxIdatSize bytes.
#include <algorithm>
#include <cstring>
#include <memory>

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

// Lends the segment deflater to the row loop for one write.
class TSegmentLoan {
public:
    TSegmentLoan(TSegmentDeflater*& slot, TSegmentDeflater* deflater) : FSlot(slot) { FSlot = deflater; }
    ~TSegmentLoan() { FSlot = nullptr; }
    TSegmentLoan(const TSegmentLoan&) = delete;
    TSegmentLoan& operator=(const TSegmentLoan&) = delete;

private:
    TSegmentDeflater*& FSlot;
};

}  // namespace

bool TChunkIDAT::WriteToStream(TStream& stream) {
    FHeaderChunk = dynamic_cast<TChunkIHDR*>(FOwnerImage->Chunks().ItemAt(0));
    // Only a header the codec can hold reaches the packers: a colour format
    // without a row layout, or missing buffers, has nothing to write.
    if (!FHeaderChunk || !FHeaderChunk->HasImage() ||
        !IsValidColorFormat(FHeaderChunk->ColorType, FHeaderChunk->BitDepth == 2 ? 4 : FHeaderChunk->BitDepth))
        RaisePngError<EPNGHeaderNotPresent>(EPngHeaderNotPresentText);
    FWidth = static_cast<std::int32_t>(FHeaderChunk->Width);
    FHeight = static_cast<std::int32_t>(FHeaderChunk->Height);
    // The buffer holds 2-bit samples as 4-bit pixels, written at depth 4.
    const int depth = FHeaderChunk->BitDepth == 2 ? 4 : FHeaderChunk->BitDepth;
    FRowSize = RowByteCount(FWidth, FHeaderChunk->ColorType, depth);
    FFilterDistance = FilterByteDistance(FHeaderChunk->ColorType, depth);
    if (FRowSize < 0) RaisePngError<EPNGOutMemory>(EPngOutMemoryText);
    const std::size_t full = static_cast<std::size_t>(FRowSize);
    const std::uint8_t filters = FOwnerImage->FFilterSet;
    FEncodeRows[5].assign(full, 0);
    FEncodeRows[0].assign(full, 0);
    for (int t = 1; t <= 4; ++t) {
        if (filters & (1 << t)) FEncodeRows[t].assign(full, 0);
        else FEncodeRows[t] = {};
    }
    FInverseIsIdentity = true;
    for (int i = 0; i < 256; ++i) FInverseIsIdentity = FInverseIsIdentity && FOwnerImage->FInverseGamma[i] == i;
    TZlibState state;
    const bool interlaced = FOwnerImage->FInterlacing == 1;
    std::unique_ptr<TSegmentDeflater> segments;
    TImageSegmenting segmenting = ImageSegmenting();
    if (FOwnerImage->FEncoderThreads) segmenting.Options.Threads = FOwnerImage->FEncoderThreads;
    if (FOwnerImage->FSmallestFile) {
        // Every picture, however small, goes through the candidates.
        segmenting.Options.Smallest = true;
        segmenting.Minimum = 0;
    }
    if (FilteredImageSize(FWidth, FHeight, FHeaderChunk->ColorType, depth, interlaced) >= segmenting.Minimum) {
        // The compressed pieces go out in IDAT chunks of MaxIdatSize bytes,
        // collected in the state's output buffer as the zlib stream would.
        const std::uint32_t size = FOwnerImage->FMaxIdatSize;
        state.Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        state.BufferSize = size;
        state.Stream = &stream;
        state.ZStream.next_out = state.Buffer.get();
        state.ZStream.avail_out = size;
        segments = std::make_unique<TSegmentDeflater>(
            FOwnerImage->FCompressionLevel,
            [this, &state](const std::uint8_t* bytes, std::size_t count) { CollectIdatBytes(state, bytes, count); },
            segmenting.Options);
    }
    {
        TSegmentLoan loan(FSegments, segments.get());
        // libpng's choice, and so what most PNG files are written with:
        // rows filtered with anything but None deflate with Z_FILTERED.
        const int strategy = (filters & 0x1E) ? Z_FILTERED : Z_DEFAULT_STRATEGY;
        if (!segments) StartDeflate(stream, FOwnerImage->FCompressionLevel, FOwnerImage->FMaxIdatSize, state, strategy);
        if (interlaced) EncodeAdam7(stream, state);
        else EncodeSequential(stream, state);
    }
    EndDeflate(state);
    for (auto& row : FEncodeRows) row = {};
    return true;
}

void TChunkIDAT::EncodeSequential(TStream&, TZlibState& state) {
    for (std::int32_t y = 0; y < FHeight; ++y) {
        PackRow(y, 0, 1, FWidth);
        const std::uint8_t t = static_cast<std::uint8_t>(ChooseRowFilter());
        DeflateToIdat(state, &t, 1);
        DeflateToIdat(state, FEncodeRows[t].data(), static_cast<std::size_t>(FRowSize));
    }
    FinishIdatStream(state);
}

void TChunkIDAT::EncodeAdam7(TStream&, TZlibState& state) {
    const TChunkIHDR& h = *FHeaderChunk;
    const int depth = h.BitDepth == 2 ? 4 : h.BitDepth;
    for (const TAdam7Pass& pass : Adam7Passes) {
        const std::int32_t passWidth = (FWidth - pass.firstColumn + pass.columnStep - 1) / pass.columnStep;
        FRowSize = RowByteCount(passWidth, h.ColorType, depth);
        std::memset(FEncodeRows[0].data(), 0, static_cast<std::size_t>(FRowSize));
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

void TChunkIDAT::PackRow(std::int64_t line, std::int32_t first, std::int32_t step, std::int32_t pixels) {
    const TChunkIHDR& h = *FHeaderChunk;
    const std::uint8_t* src = h.Row(line);
    const std::uint8_t* alpha = h.AlphaRow(line);
    std::uint8_t* out = FEncodeRows[5].data();
    const auto& inv = FOwnerImage->FInverseGamma;
    const bool sequential = first == 0 && step == 1;
    const int depth = h.BitDepth == 2 ? 4 : h.BitDepth;
    switch (h.ColorType) {
        case 0:
        case 3:
            if (depth == 16) {
                for (std::int64_t k = 0; k < pixels; ++k) {
                    out[2 * k] = src[first + k * step];
                    out[2 * k + 1] = 0;
                }
            } else if (sequential) {
                std::memcpy(out, src, static_cast<std::size_t>(FRowSize));
            } else if (depth == 8) {
                for (std::int64_t k = 0; k < pixels; ++k) out[k] = src[first + k * step];
            } else {
                // Pack the chosen samples anew, most significant bits first.
                std::memset(out, 0, static_cast<std::size_t>(FRowSize));
                for (std::int64_t k = 0; k < pixels; ++k) {
                    const std::int64_t x = first + k * step;
                    const std::int64_t bitIn = x * depth, bitOut = k * depth;
                    const unsigned mask = (1u << depth) - 1;
                    const unsigned s = (src[bitIn >> 3] >> (8 - depth - (bitIn & 7))) & mask;
                    out[bitOut >> 3] = static_cast<std::uint8_t>(out[bitOut >> 3] | (s << (8 - depth - (bitOut & 7))));
                }
            }
            break;
        case 2:
            if (depth == 8 && sequential && FInverseIsIdentity) {
                // The common case of saving a working bitmap: a plain swap.
                for (std::int64_t k = 0; k < pixels; ++k, src += 3, out += 3) {
                    out[0] = src[2];
                    out[1] = src[1];
                    out[2] = src[0];
                }
                break;
            }
            for (std::int64_t k = 0; k < pixels; ++k) {
                const std::uint8_t* p = src + 3 * (first + k * step);
                if (depth == 16) {
                    std::uint8_t* o = out + 6 * k;
                    o[0] = inv[p[2]], o[1] = 0, o[2] = inv[p[1]], o[3] = 0, o[4] = inv[p[0]], o[5] = 0;
                } else {
                    std::uint8_t* o = out + 3 * k;
                    o[0] = inv[p[2]], o[1] = inv[p[1]], o[2] = inv[p[0]];
                }
            }
            break;
        case 4:
            for (std::int64_t k = 0; k < pixels; ++k) {
                const std::int64_t x = first + k * step;
                if (depth == 16) {
                    std::uint8_t* o = out + 4 * k;
                    o[0] = src[x], o[1] = 0, o[2] = alpha[x], o[3] = 0;
                } else {
                    out[2 * k] = src[x];
                    out[2 * k + 1] = alpha[x];
                }
            }
            break;
        case 6:
            for (std::int64_t k = 0; k < pixels; ++k) {
                const std::int64_t x = first + k * step;
                const std::uint8_t* p = src + 3 * x;
                if (depth == 16) {
                    std::uint8_t* o = out + 8 * k;
                    o[0] = inv[p[2]], o[1] = 0, o[2] = inv[p[1]], o[3] = 0, o[4] = inv[p[0]], o[5] = 0;
                    o[6] = alpha[x], o[7] = 0;
                } else {
                    std::uint8_t* o = out + 4 * k;
                    o[0] = inv[p[2]], o[1] = inv[p[1]], o[2] = inv[p[0]], o[3] = alpha[x];
                }
            }
            break;
        default: break;
    }
}

int TChunkIDAT::ChooseRowFilter() {
    const std::uint8_t* x = FEncodeRows[5].data();
    const std::uint8_t* b = FEncodeRows[0].data();
    const std::size_t n = static_cast<std::size_t>(FRowSize);
    const std::size_t d = static_cast<std::size_t>(FFilterDistance);
    const std::uint8_t filters = FOwnerImage->FFilterSet & 0x1F;
    if (filters & 2) {
        std::uint8_t* o = FEncodeRows[1].data();
        for (std::size_t i = 0; i < n && i < d; ++i) o[i] = x[i];
        for (std::size_t i = d; i < n; ++i) o[i] = static_cast<std::uint8_t>(x[i] - x[i - d]);
    }
    if (filters & 4) {
        std::uint8_t* o = FEncodeRows[2].data();
        for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<std::uint8_t>(x[i] - b[i]);
    }
    if (filters & 8) {
        std::uint8_t* o = FEncodeRows[3].data();
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned left = i >= d ? x[i - d] : 0;
            o[i] = static_cast<std::uint8_t>(x[i] - ((left + b[i]) >> 1));
        }
    }
    if (filters & 16) {
        std::uint8_t* o = FEncodeRows[4].data();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t left = i >= d ? x[i - d] : 0, upperLeft = i >= d ? b[i - d] : 0;
            o[i] = static_cast<std::uint8_t>(x[i] - PaethValue(left, b[i], upperLeft));
        }
    }
    // The raw row becomes the next row's previous row and the None row.
    std::memcpy(FEncodeRows[0].data(), x, n);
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

void TChunkIDAT::DeflateToIdat(TZlibState& state, const std::uint8_t* bytes, std::size_t count) {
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

void TChunkIDAT::FinishIdatStream(TZlibState& state) {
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

void TChunkIDAT::CollectIdatBytes(TZlibState& state, const std::uint8_t* bytes, std::size_t count) {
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

void TChunkIDAT::WriteIdatChunk(TStream& stream, const std::uint8_t* bytes, std::size_t count) {
    WriteChunk(stream, {'I', 'D', 'A', 'T'}, bytes, count);
}

}  // namespace quirn
