// Image data decoding: inflates the IDAT run straight from the stream, one
// row at a time into two swapping row buffers, reverses the row filters and
// places each row in the header's image buffers.
#include <cstring>

#include "png/pngimage_internal.h"

namespace quirn {

bool TChunkIDAT::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    return TIdatCodec(*FOwnerImage).Read(stream, type, length);
}

bool TIdatCodec::Read(TStream& stream, const TChunkName& type, std::int32_t length) {
    FHeaderChunk = dynamic_cast<TChunkIHDR*>(FOwnerImage->Chunks().ItemAt(0));
    // A header without buffers was refused when it was read; never decode
    // into missing buffers all the same.
    if (!FHeaderChunk || !FHeaderChunk->HasImage()) RaisePngError<EPngInvalidIHDR>(EPngInvalidIHDRText);
    if (FHeaderChunk->UsesPalette()) BuildGrayRamp();
    FWidth = static_cast<std::int32_t>(FHeaderChunk->Width);
    FHeight = static_cast<std::int32_t>(FHeaderChunk->Height);
    FOwnerImage->RowLayout(FRowSize, FFilterDistance);
    const TRowPlacers placers =
        ChooseRowPlacers(FHeaderChunk->ColorType, FHeaderChunk->BitDepth, IsIdentityTable(FOwnerImage->GammaTable()));
    FPlaceWhole = placers.sequential;
    FPlaceColumns = placers.strided;
    const std::int64_t start = stream.Position();
    if (DecodeWhole(stream, length)) return true;
    stream.SetPosition(start);
    std::uint32_t crc = UpdateCrc(0xFFFFFFFFu, type.data(), 4);

    TZlibState state;
    StartInflate(stream, state);
    std::int64_t chunkLeft = length;
    FRows[0].assign(static_cast<std::size_t>(FRowSize) + 1, 0);
    FRows[1].assign(static_cast<std::size_t>(FRowSize) + 1, 0);
    FCurrentRow = 1;
    if (FOwnerImage->Interlacing() == 0) DecodeSequential(state, crc, chunkLeft);
    else if (FOwnerImage->Interlacing() == 1) DecodeAdam7(state, crc, chunkLeft);

    // The rows may be complete before the chunk's data is used up (the tail
    // of the compressed stream): take the rest into the CRC so that the
    // stored CRC is read from where it really stands.
    while (chunkLeft > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(chunkLeft, InflateBufferSize));
        const std::size_t got = stream.Read(state.Buffer.get(), want);
        crc = UpdateCrc(crc, state.Buffer.get(), got);
        chunkLeft -= static_cast<std::int64_t>(got);
        if (got < want) break;
    }
    EndInflate(state);
    FRows[0] = {};
    FRows[1] = {};

    std::uint8_t stored[4] = {};
    const std::size_t got = stream.Read(stored, 4);
    if (got != 4 || ReadBigEndian32(stored) != ~crc) RaisePngError<EPngInvalidCRC>(EPngInvalidCRCText);
    return true;
}

std::int32_t TIdatCodec::ReadImageBytes(TZlibState& state, std::uint8_t* destination, std::int32_t count,
                                        std::uint32_t& crc, std::int64_t& chunkLeft) {
    z_stream& z = state.ZStream;
    z.next_out = destination;
    z.avail_out = static_cast<uInt>(count);
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && chunkLeft == 0) {
            // This chunk's data is used up: check it, and go on to the next.
            std::uint8_t frame[12] = {};
            state.Stream->Read(frame, 4);
            if (ReadBigEndian32(frame) != ~crc) RaisePngError<EPngInvalidCRC>(EPngInvalidCRCText);
            state.Stream->Read(frame + 4, 8);
            if (std::memcmp(frame + 8, "IDAT", 4) != 0)
                RaisePngError<EPNGMissingMultipleIDAT>(EPngMissingMultipleIDATText);
            const std::uint32_t length = ReadBigEndian32(frame + 4);
            if (length > 0x7FFFFFFFu) RaisePngError<EPngInvalidCRC>(EPngInvalidCRCText);
            crc = UpdateCrc(0xFFFFFFFFu, frame + 8, 4);
            chunkLeft = length;
            continue;
        }
        if (z.avail_in == 0) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(chunkLeft, InflateBufferSize));
            const std::size_t got = state.Stream->Read(state.Buffer.get(), want);
            if (got == 0) return count - static_cast<std::int32_t>(z.avail_out);
            crc = UpdateCrc(crc, state.Buffer.get(), got);
            chunkLeft -= static_cast<std::int64_t>(got);
            z.next_in = state.Buffer.get();
            z.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        // The compressed stream ended (or wants a dictionary nobody has)
        // while rows are still missing: inflate would answer the same way
        // for ever.
        if (result == Z_STREAM_END && z.avail_out > 0)
            RaisePngError<EPNGMissingMultipleIDAT>(EPngMissingMultipleIDATText);
        if (result == Z_NEED_DICT || result < 0) RaiseZlibError(result);
    }
    return count;
}

void TIdatCodec::UndoRowFilter() {
    std::uint8_t* cur = FRows[FCurrentRow].data();
    const std::uint8_t* prev = FRows[1 - FCurrentRow].data();
    UnfilterRow(cur[0], cur + 1, prev + 1, static_cast<std::size_t>(FRowSize), FFilterDistance);
}

void TIdatCodec::BuildGrayRamp() {
    TChunkIHDR& h = *FHeaderChunk;
    if (h.ColorType != ctGray && h.ColorType != ctGrayAlpha) return;
    const int bits = h.BitCount();
    if (bits != 1 && bits != 4 && bits != 8) return;
    const int count = 1 << bits;
    const auto& gamma = FOwnerImage->GammaTable();
    for (int n = 0; n < count; ++n) {
        const std::uint8_t v = gamma[n * 255 / (count - 1)];
        h.SetColor(n, {v, v, v, 0});
    }
}

void TIdatCodec::DecodeSequential(TZlibState& state, std::uint32_t& crc, std::int64_t& chunkLeft) {
    for (std::int32_t y = 0; y < FHeight; ++y) {
        if (ReadImageBytes(state, FRows[FCurrentRow].data(), FRowSize + 1, crc, chunkLeft) == 0) return;
        UndoRowFilter();
        PlaceRow(FRows[FCurrentRow].data() + 1, y, 0, 1, FWidth);
        FCurrentRow ^= 1;
    }
}

void TIdatCodec::DecodeAdam7(TZlibState& state, std::uint32_t& crc, std::int64_t& chunkLeft) {
    const TChunkIHDR& h = *FHeaderChunk;
    for (const TAdam7Pass& pass : Adam7Passes) {
        const std::int32_t passWidth = (FWidth - pass.firstColumn + pass.columnStep - 1) / pass.columnStep;
        FRowSize = RowByteCount(passWidth, h.ColorType, h.BitDepth);
        // The first row of every pass is filtered against a zero row.
        std::memset(FRows[1 - FCurrentRow].data(), 0, static_cast<std::size_t>(FRowSize) + 1);
        if (FRowSize == 0) continue;
        for (std::int32_t r = pass.firstRow; r < FHeight; r += pass.rowStep) {
            if (ReadImageBytes(state, FRows[FCurrentRow].data(), FRowSize + 1, crc, chunkLeft) == 0) break;
            UndoRowFilter();
            PlaceRow(FRows[FCurrentRow].data() + 1, r, pass.firstColumn, pass.columnStep, passWidth);
            FCurrentRow ^= 1;
        }
    }
}

void TIdatCodec::PlaceRow(const std::uint8_t* src, std::int64_t line, std::int32_t first, std::int32_t step,
                          std::int32_t pixels) {
    const TChunkIHDR& h = *FHeaderChunk;
    const TRowBuffers to{h.Row(line), h.AlphaRow(line), FOwnerImage->GammaTable().data()};
    (first == 0 && step == 1 ? FPlaceWhole : FPlaceColumns)(src, to, {first, step, pixels});
}

}  // namespace quirn
