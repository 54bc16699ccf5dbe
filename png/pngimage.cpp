// The image object, its chunk list, the chunk class registry, the base chunk
// with its framing, and the shared helpers.
#include "png/pngimage_internal.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/files/ReplaceFile.h"

namespace quirn {

namespace {

// Every file must start with these eight bytes: LoadFromStream compares the first eight bytes it
// reads against them, and SaveToStream writes them before any chunk.
constexpr std::uint8_t PngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Compares exactly four bytes with no terminator, so text must hold at least four characters; the
// chunk types passed here all have four.
bool TypeIs(const TChunkName& type, const char* text) { return std::memcmp(type.data(), text, 4) == 0; }

}  // namespace

// ---------------------------------------------------------------- helpers

// libdeflate's CRC-32 folds with carry-less multiplication where the
// processor has it; it inverts on the way in and out, the chunk CRC's
// running value does not.
std::uint32_t UpdateCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    // Inverting before and after cancels libdeflate's own inversions, so the value can be carried
    // across calls. Callers start from 0xFFFFFFFF and invert the result themselves, as in
    // WriteChunk: ~UpdateCrc(UpdateCrc(0xFFFFFFFF, type, 4), data, size).
    return ~libdeflate_crc32(~crc, bytes, count);
}

std::uint8_t PaethValue(std::uint8_t left, std::uint8_t above, std::uint8_t upperLeft) {
    // Computed in int so that left + above - upperLeft can go negative or above 255 without
    // wrapping.
    const int p = left + above - upperLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - upperLeft);
    // Picks the neighbour nearest to p, and ties go to left, then above. Example: left 10, above
    // 20, upperLeft 15 give p 15, pa 5, pb 5, pc 0, so upperLeft wins.
    if (pa <= pb && pa <= pc) return left;
    if (pb <= pc) return above;
    return upperLeft;
}

std::int32_t RowByteCount(std::int32_t pixels, TPngColorType colorType, TPngBitDepth bitDepth) {
    // Widened to 64 bits so that pixels times bitDepth times channels cannot overflow before the
    // limit check below.
    const std::int64_t n = pixels;
    std::int64_t bytes = 0;
    switch (colorType) {
        case ctGray:
        // One channel may pack several pixels into a byte, so a partial last byte is rounded up.
        // Example: 3 pixels at 1 bit give (3 + 7) / 8 = 1 byte.
        case ctPalette: bytes = (n * bitDepth + 7) / 8; break;
        // The multi-channel types are valid only at 8 or 16 bits, so the division is exact.
        // Example: 10 RGB pixels at 16 bits give 10 * 16 * 3 / 8 = 60 bytes.
        case ctRGB: bytes = n * bitDepth * 3 / 8; break;
        case ctGrayAlpha: bytes = n * bitDepth * 2 / 8; break;
        case ctRGBA: bytes = n * bitDepth * 4 / 8; break;
        default: return 0;
    }
    // Returns -1 when the row does not fit in int32, and 0 for an unknown colour type.
    return bytes > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(bytes);
}

// The byte distance the filters reach back to, which is one whole pixel. Depths below 8 bits still
// use 1. Example: RGBA at 16 bits gives 8, RGB at 8 bits gives 3.
std::int32_t FilterByteDistance(TPngColorType colorType, TPngBitDepth bitDepth) {
    switch (colorType) {
        case ctGray: return bitDepth == bd16 ? 2 : 1;
        case ctRGB: return bitDepth * 3 / 8;
        case ctPalette: return 1;
        case ctGrayAlpha: return bitDepth * 2 / 8;
        case ctRGBA: return bitDepth * 4 / 8;
        default: return 0;
    }
}

std::uint64_t FilteredImageSize(std::int32_t width, std::int32_t height, TPngColorType colorType, TPngBitDepth bitDepth,
                                bool interlaced) {
    // Each row carries one leading filter-type byte. Example: a 10 by 2 RGB image at 8 bits gives
    // 2 * (30 + 1) = 62 bytes.
    if (!interlaced)
        return static_cast<std::uint64_t>(height) *
               (static_cast<std::uint64_t>(RowByteCount(width, colorType, bitDepth)) + 1);
    std::uint64_t total = 0;
    for (const TAdam7Pass& pass : Adam7Passes) {
        // The number of this pass's columns in the image, rounded up; it is 0 when the image is
        // narrower than the pass's first column.
        const std::int32_t passWidth = (width - pass.firstColumn + pass.columnStep - 1) / pass.columnStep;
        const std::int32_t rowSize = RowByteCount(passWidth, colorType, bitDepth);
        // A pass whose first row lies at or below the image height contributes no rows.
        const std::int32_t rows =
            height > pass.firstRow ? (height - pass.firstRow + pass.rowStep - 1) / pass.rowStep : 0;
        // A pass with no bytes per row also gets no filter bytes, so empty passes add nothing.
        if (rowSize > 0) total += static_cast<std::uint64_t>(rows) * (static_cast<std::uint64_t>(rowSize) + 1);
    }
    return total;
}

// Allows only the colour type and bit depth pairs the PNG standard permits. An unknown colour type
// is never valid.
bool IsValidColorFormat(TPngColorType colorType, TPngBitDepth bitDepth) {
    switch (colorType) {
        case ctGray:
            return bitDepth == bd1 || bitDepth == bd2 || bitDepth == bd4 || bitDepth == bd8 || bitDepth == bd16;
        case ctPalette: return bitDepth == bd1 || bitDepth == bd2 || bitDepth == bd4 || bitDepth == bd8;
        case ctRGB:
        case ctGrayAlpha:
        case ctRGBA: return bitDepth == bd8 || bitDepth == bd16;
        default: return false;
    }
}

// ---------------------------------------------------------------- lists

void* TPNGPointerList::ItemAt(std::int64_t index) const {
    // An index out of range yields nullptr instead of failing.
    if (index < 0 || index >= static_cast<std::int64_t>(FItems.size())) return nullptr;
    return FItems[static_cast<std::size_t>(index)];
}

void TPNGPointerList::SetItemAt(std::int64_t index, void* item) {
    if (index < 0 || index >= static_cast<std::int64_t>(FItems.size())) return;
    FItems[static_cast<std::size_t>(index)] = item;
}

void TPNGPointerList::InsertAt(std::int64_t index, void* item) {
    // Only inserts before an existing item. An index equal to the count is ignored as well, so
    // this cannot append.
    if (index < 0 || index >= static_cast<std::int64_t>(FItems.size())) return;
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(index), item);
}

void* TPNGPointerList::Extract(void* item) {
    // Searches from the end and removes only the last matching entry. It returns nullptr when the
    // item is absent.
    for (std::size_t i = FItems.size(); i-- > 0;) {
        if (FItems[i] == item) {
            FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
            return item;
        }
    }
    return nullptr;
}

TChunk* TPNGList::ItemAt(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(FItems.size())) return nullptr;
    return FItems[static_cast<std::size_t>(index)].get();
}

void TPNGList::SetItemAt(std::int64_t index, std::unique_ptr<TChunk> chunk) {
    if (index < 0 || index >= static_cast<std::int64_t>(FItems.size())) return;
    FItems[static_cast<std::size_t>(index)] = std::move(chunk);
}

TChunk& TPNGList::Append(std::unique_ptr<TChunk> chunk) {
    FItems.push_back(std::move(chunk));
    return *FItems.back();
}

void TPNGList::InsertAt(std::int64_t index, std::unique_ptr<TChunk> chunk) {
    if (index < 0 || index >= static_cast<std::int64_t>(FItems.size())) return;
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(index), std::move(chunk));
}

// Like the pointer list's Extract, but the chunk's ownership passes to the caller; nullptr when it
// is not in the list.
std::unique_ptr<TChunk> TPNGList::Extract(const TChunk* chunk) {
    for (std::size_t i = FItems.size(); i-- > 0;) {
        if (FItems[i].get() == chunk) {
            std::unique_ptr<TChunk> taken = std::move(FItems[i]);
            FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
            return taken;
        }
    }
    return nullptr;
}

void TPNGList::Clear() {
    // Later chunks may look at the header while they go: free from the end.
    while (!FItems.empty()) FItems.pop_back();
}

// Returns the first chunk, in list order, that the class accepts.
TChunk* TPNGList::FindChunk(const TChunkClass& cls) const {
    for (const auto& chunk : FItems)
        if (cls.IsInstance(chunk.get())) return chunk.get();
    return nullptr;
}

TChunk& TPNGList::AddChunk(const TChunkClass& cls) {
    // The critical chunks cannot be added this way, and gAMA and tRNS may appear only once.
    if (&cls == &ChunkClassOf<TChunkIHDR>() || &cls == &ChunkClassOf<TChunkIDAT>() ||
        &cls == &ChunkClassOf<TChunkPLTE>() || &cls == &ChunkClassOf<TChunkIEND>())
        RaisePngError<EPngError>(EPngCannotAddChunkText);
    if ((&cls == &ChunkClassOf<TChunkgAMA>() && Find<TChunkgAMA>()) ||
        (&cls == &ChunkClassOf<TChunktRNS>() && Find<TChunktRNS>()))
        RaisePngError<EPngError>(EPngCannotAddChunkText);
    // The placement below needs both a header and an end chunk to position against.
    if (!Find<TChunkIEND>() || !Find<TChunkIHDR>()) RaisePngError<EPngError>(EPngCannotAddInvalidImageText);

    // Yields -1 for a chunk not in the list. The lookups below that could miss are guarded by the
    // checks above.
    auto indexOf = [this](const TChunk* chunk) {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == chunk) return static_cast<std::int64_t>(i);
        return std::int64_t{-1};
    };
    std::unique_ptr<TChunk> chunk = cls.Create(*FOwner);
    TChunk* made = chunk.get();
    std::int64_t at;
    if (&cls == &ChunkClassOf<TChunkgAMA>()) {
        // gAMA goes directly after the header.
        at = indexOf(Find<TChunkIHDR>()) + 1;
    } else if (&cls == &ChunkClassOf<TChunktRNS>()) {
        // tRNS goes after the palette if there is one, else before the first image data, else
        // after the header.
        if (const TChunk* palette = Find<TChunkPLTE>()) at = indexOf(palette) + 1;
        else if (const TChunk* data = Find<TChunkIDAT>()) at = indexOf(data);
        else at = indexOf(Find<TChunkIHDR>()) + 1;
    } else if (&cls == &ChunkClassOf<TChunkoFFs>() && Find<TChunkIDAT>()) {
        at = indexOf(Find<TChunkIDAT>());  // the standard puts it before the image data
    } else {
        // Every other chunk goes just before IEND.
        at = indexOf(Find<TChunkIEND>());
    }
    // at equals the count when the anchor chunk is last, so the chunk is appended.
    if (at >= static_cast<std::int64_t>(FItems.size())) FItems.push_back(std::move(chunk));
    else FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
    return *made;
}

// ---------------------------------------------------------------- registry

namespace {

std::unique_ptr<TPNGPointerList>& ChunkClassRegistry() {
    // Function-local, so the registry exists before any registration during static initialization.
    // It is created lazily on the first RegisterChunkClass.
    static std::unique_ptr<TPNGPointerList> registry;
    return registry;
}

}  // namespace

void RegisterChunkClass(const TChunkClass& cls) {
    auto& registry = ChunkClassRegistry();
    if (!registry) registry = std::make_unique<TPNGPointerList>(nullptr);
    // The list holds untyped pointers; CreateChunkForType casts them back to const TChunkClass.
    registry->Append(const_cast<TChunkClass*>(&cls));
}

// A lookup takes the first class whose Type matches, so registration order decides between
// duplicates.
void RegisterStandardChunks() {
    RegisterChunkClass(ChunkClassOf<TChunkIEND>());
    RegisterChunkClass(ChunkClassOf<TChunkIHDR>());
    RegisterChunkClass(ChunkClassOf<TChunkIDAT>());
    RegisterChunkClass(ChunkClassOf<TChunkPLTE>());
    RegisterChunkClass(ChunkClassOf<TChunkgAMA>());
    RegisterChunkClass(ChunkClassOf<TChunktRNS>());
    RegisterChunkClass(ChunkClassOf<TChunktIME>());
    RegisterChunkClass(ChunkClassOf<TChunkoFFs>());
    RegisterChunkClass(ChunkClassOf<TChunktEXt>());
    RegisterChunkClass(ChunkClassOf<TChunkzTXt>());
}

// After this, CreateChunkForType falls back to the base TChunk for every type.
void FreeChunkClassRegistry() { ChunkClassRegistry().reset(); }

std::unique_ptr<TChunk> CreateChunkForType(TPNGObject& image, const TChunkName& type) {
    // The type as text: a zero byte ends it.
    const std::string text(reinterpret_cast<const char*>(type.data()),
                           strnlen(reinterpret_cast<const char*>(type.data()), 4));
    // Unregistered types, or an empty registry, get the base chunk, which keeps the bytes as read.
    const TChunkClass* chosen = &ChunkClassOf<TChunk>();
    if (const auto& registry = ChunkClassRegistry()) {
        for (std::uint32_t i = 0; i < registry->ItemCount(); ++i) {
            const auto* cls = static_cast<const TChunkClass*>(registry->ItemAt(i));
            if (text == cls->Type) {
                chosen = cls;
                break;
            }
        }
    }
    std::unique_ptr<TChunk> chunk = chosen->Create(image);
    // The name is set from the actual type so that a base chunk writes back the type it was read
    // with.
    chunk->SetName(type);
    return chunk;
}

// ---------------------------------------------------------------- base chunk

TChunk::TChunk(TPNGObject& owner) : FContent(1, 0), FOwnerImage(&owner) {}

// FContent always holds one zero byte past the content; a negative size counts as 0. resize keeps
// the existing bytes and zeroes new ones.
void TChunk::SetContentSize(std::int32_t size) {
    if (size < 0) size = 0;
    FContent.resize(static_cast<std::size_t>(size) + 1, 0);
    FContentSize = size;
}

// Copies the type and bytes only; the owner image stays this chunk's own.
void TChunk::CopyFrom(const TChunk& source) {
    FChunkType = source.FChunkType;
    SetContentSize(source.FContentSize);
    std::memcpy(FContent.data(), source.FContent.data(), static_cast<std::size_t>(FContentSize));
}

bool TChunk::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    // The length is not trusted: the data grows as it arrives, so a length
    // that the stream cannot back sizes no memory. A short read then fails
    // the CRC check below.
    if (length < 0) RaisePngError<EPngInvalidCRC>(EPngInvalidCRCText);
    // Each read asks for max(have, 1 MiB) bytes, so the buffer at most doubles past what has
    // arrived. Example: a 5 MiB length is read as 1, 1, 2 and then 1 MiB.
    constexpr std::int32_t step = 1 << 20;
    std::int32_t have = 0;
    SetContentSize(std::min(length, step));
    while (have < length) {
        const std::int32_t want = std::min(length - have, std::max(have, step));
        if (have + want > FContentSize) SetContentSize(have + want);
        const std::size_t got = stream.Read(FContent.data() + have, static_cast<std::size_t>(want));
        have += static_cast<std::int32_t>(got);
        // A short read trims the content to what arrived and stops; the check below then raises.
        if (got < static_cast<std::size_t>(want)) {
            SetContentSize(have);
            break;
        }
    }
    // Zeroed so that a short CRC read leaves no unset bytes.
    std::uint8_t stored[4] = {};
    stream.Read(stored, 4);
    // The CRC covers the type and the data, but not the length field.
    std::uint32_t crc = UpdateCrc(0xFFFFFFFFu, type.data(), 4);
    crc = ~UpdateCrc(crc, FContent.data(), static_cast<std::size_t>(FContentSize));
    if (have < length || crc != ReadBigEndian32(stored)) RaisePngError<EPngInvalidCRC>(EPngInvalidCRCText);
    return true;
}

bool TChunk::WriteToStream(TStream& stream) { return WriteFramed(stream); }

// The frame is big-endian length, type, data, then the CRC over type and data.
void WriteChunk(TStream& stream, const TChunkName& type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t frame[8];
    WriteBigEndian32(frame, static_cast<std::uint32_t>(size));
    std::memcpy(frame + 4, type.data(), 4);
    stream.WriteBuffer(frame, 8);
    stream.WriteBuffer(data, size);
    std::uint32_t crc = UpdateCrc(0xFFFFFFFFu, type.data(), 4);
    crc = ~UpdateCrc(crc, data, size);
    WriteBigEndian32(frame, crc);
    stream.WriteBuffer(frame, 4);
}

bool TChunk::WriteFramed(TStream& stream) {
    WriteChunk(stream, FChunkType, FContent.data(), static_cast<std::size_t>(FContentSize));
    return true;
}

// Returns -1 when this chunk is not in its owner's list.
int TChunk::IndexInImage() const {
    const TPNGList& list = FOwnerImage->Chunks();
    for (std::uint32_t i = 0; i < list.Count(); ++i)
        if (list.ItemAt(i) == this) return static_cast<int>(i);
    return -1;
}

// Looks only at the first position, where the loader requires the header. It returns null when
// some other chunk is first.
TChunkIHDR* TChunk::ImageHeader() const { return dynamic_cast<TChunkIHDR*>(FOwnerImage->Chunks().ItemAt(0)); }

// ---------------------------------------------------------------- the image

namespace {

// Registers the chunk classes and the picture format for the life of the
// program. It lives in this file so that every program using the codec
// links it.
struct TPngUnitInit {
    // Runs during the static initialization of this file, before main.
    TPngUnitInit() {
        RegisterStandardChunks();
        TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", "TPNGObject",
                                     [] { return std::make_unique<TPNGObject>(); });
    }
    ~TPngUnitInit() {
        TPicture::UnregisterGraphicClass("TPNGObject");
        FreeChunkClassRegistry();
    }
};
const TPngUnitInit PngUnitInit;

}  // namespace

// Gamma and inverse gamma start as identity tables.
TPNGObject::TPNGObject() : FChunks(*this) {
    for (int i = 0; i < 256; ++i) FGammaTable[i] = FInverseGamma[i] = static_cast<std::uint8_t>(i);
}

TPNGObject::~TPNGObject() {
    ClearChunks();
    DeletePalette();
}

void TPNGObject::DeletePalette() { FPalette.reset(); }

// The text bytes still allowed; min keeps this from wrapping when more than the maximum was
// inflated. Example: maximum 10, inflated 12 gives 0.
std::size_t TPNGObject::TextBudget() const { return MaxTextPerFile - std::min(FTextInflated, MaxTextPerFile); }

void TPNGObject::ClearChunks() {
    // Resets the gamma tables and the text count so that a reload starts from the same state as a
    // new object.
    for (int i = 0; i < 256; ++i) FGammaTable[i] = FInverseGamma[i] = static_cast<std::uint8_t>(i);
    FTextInflated = 0;
    FChunks.Clear();
}

bool TPNGObject::HasHeader() const { return dynamic_cast<TChunkIHDR*>(FChunks.ItemAt(0)) != nullptr; }

// Raises instead of returning null, so callers check HasHeader first when no header is possible.
TChunkIHDR& TPNGObject::HeaderChunk() const {
    auto* header = dynamic_cast<TChunkIHDR*>(FChunks.ItemAt(0));
    if (!header) RaisePngError<EPNGHeaderNotPresent>(EPngHeaderNotPresentText);
    return *header;
}

void TPNGObject::RowLayout(std::int32_t& rowBytes, std::int32_t& filterDistance) const {
    // Both are 0 without a header.
    rowBytes = filterDistance = 0;
    if (!HasHeader()) return;
    const TChunkIHDR& h = HeaderChunk();
    rowBytes = RowByteCount(static_cast<std::int32_t>(h.Width), h.ColorType, h.BitDepth);
    filterDistance = FilterByteDistance(h.ColorType, h.BitDepth);
}

int TPNGObject::GetWidth() const { return HasHeader() ? static_cast<int>(HeaderChunk().Width) : 0; }

int TPNGObject::GetHeight() const { return HasHeader() ? static_cast<int>(HeaderChunk().Height) : 0; }

// Size comes only from the header, so any resize request raises.
void TPNGObject::SetWidth(int) { RaisePngError<EPngError>(EPngCannotResizeText); }

void TPNGObject::SetHeight(int) { RaisePngError<EPngError>(EPngCannotResizeText); }

void TPNGObject::SetCompressionLevel(int level) {
    FCompressionLevel = static_cast<std::uint8_t>(std::clamp(level, 0, 9));
}

void TPNGObject::LoadFromStream(TStream& stream) {
    // Clearing first means a failed load leaves only the chunks read before the error.
    ClearChunks();
    std::uint8_t signature[8] = {};
    if (stream.Read(signature, 8) != 8 || std::memcmp(signature, PngSignature, 8) != 0)
        RaisePngError<EPNGInvalidFileHeader>(EPngInvalidFileHeaderText);

    bool haveImageData = false;
    for (;;) {
        std::uint8_t frame[8] = {};
        const std::size_t got = stream.Read(frame, 4);
        // A stream that ends where a chunk frame should begin raises, so a file missing IEND
        // fails.
        if (got == 0) RaisePngError<EPngUnexpectedEnd>(EPngUnexpectedEndText);
        stream.Read(frame + 4, 4);
        const std::uint32_t length = ReadBigEndian32(frame);
        TChunkName type;
        std::memcpy(type.data(), frame + 4, 4);

        // The first chunk must be IHDR.
        if (FChunks.Count() == 0 && !TypeIs(type, "IHDR")) RaisePngError<EPNGIHDRNotFirst>(EPngIHDRNotFirstText);
        // Beyond the standard's limit of 2^31 - 1: nothing may be sized or
        // skipped by it.
        if (length > 0x7FFFFFFFu) RaisePngError<EPngInvalidCRC>(EPngInvalidCRCText);

        // Every IDAT after the first, and each cHRM, is skipped unread: the seek passes its data
        // and 4-byte CRC, so that CRC is never checked.
        if ((haveImageData && TypeIs(type, "IDAT")) || TypeIs(type, "cHRM")) {
            stream.Seek(static_cast<std::int64_t>(length) + 4, TSeekOrigin::soCurrent);
            continue;
        }
        if (TypeIs(type, "IDAT")) haveImageData = true;
        TChunk& chunk = FChunks.Append(CreateChunkForType(*this, type));
        // An unknown type whose first byte has bit 5 clear marks a critical chunk the codec cannot
        // handle, so loading stops. Unknown ancillary types stay as base chunks.
        if (&chunk.Class() == &ChunkClassOf<TChunk>() && type[0] != 0 && (type[0] & 0x20) == 0)
            RaisePngError<EPNGUnknownCriticalChunk>(EPngUnknownCriticalChunkText);
        if (!chunk.ReadFromStream(stream, type, static_cast<std::int32_t>(length))) break;
        // Reading stops at IEND; bytes after it are not read.
        if (TypeIs(type, "IEND")) break;
    }
    // At least one IDAT must have been seen.
    if (!haveImageData) RaisePngError<EPNGNoImageData>(EPngNoImageDataText);
}

void TPNGObject::SaveToStream(TStream& stream) {
    stream.WriteBuffer(PngSignature, 8);
    // Chunks are written in list order, with no reordering or checks.
    for (std::uint32_t i = 0; i < FChunks.Count(); ++i) FChunks.ItemAt(i)->WriteToStream(stream);
}

void TPNGObject::SaveToFile(const std::string& fileName) {
    ReplaceFileWith(fileName, [this](TStream& file) { SaveToStream(file); });
}

}  // namespace quirn
