// The PNG codec: TPNGObject, a picture held as the ordered list of its PNG
// chunks, and the chunk classes that read, keep and write each kind of chunk.
//
// The decoded image lives in the header chunk (TChunkIHDR) in device-
// independent-bitmap form:
//   - pixel rows bottom-up, each padded to a multiple of 4 bytes, at 1, 4, 8
//     or 24 bits per pixel (24-bit pixels blue, green, red; at 1 and 4 bits
//     the leftmost pixel sits in the high bits of a byte);
//   - a 256-entry colour table in FDibInfo: the palette of a palette image,
//     the grey ramp of a grey image;
//   - for grey-with-alpha and RGBA images an alpha plane of width x height
//     bytes, rows top-down, 0 transparent and 255 opaque.
// 16-bit samples are kept as their high byte and 2-bit samples as 4-bit
// pixels. On Windows the rows are a DIB section with a memory device context,
// elsewhere a zeroed heap block of the same layout; both come from the
// platform's TDibImage and are freed with the header chunk. Callers reach
// the rows through Row and AlphaRow and read the rest through the header's
// getters; only the image's conversions (TPNGObject) write the buffers whole.
// Every other piece of chunk content has a typed getter and setter.
//
// Every error is an exception of one of the E* classes below carrying its
// English message (pnglang). The object owns its chunks; a chunk only
// refers back to the object that owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/GdiHandles.h"
#include "imaging/Graphics.h"
#include "platform/files/Streams.h"
#include "platform/SysUtils.h"

namespace quirn {

// ---------------------------------------------------------------- errors
// Each class derives directly from Exception and only names the failure.

class EPngError : public Exception {
public:
    using Exception::Exception;
};
class EPNGOutMemory : public Exception {
public:
    using Exception::Exception;
};
class EPngUnexpectedEnd : public Exception {
public:
    using Exception::Exception;
};
class EPngInvalidCRC : public Exception {
public:
    using Exception::Exception;
};
class EPngInvalidIHDR : public Exception {
public:
    using Exception::Exception;
};
class EPNGMissingMultipleIDAT : public Exception {
public:
    using Exception::Exception;
};
class EPNGZLIBError : public Exception {
public:
    using Exception::Exception;
};
class EPNGInvalidPalette : public Exception {
public:
    using Exception::Exception;
};
class EPNGInvalidFileHeader : public Exception {
public:
    using Exception::Exception;
};
class EPNGIHDRNotFirst : public Exception {
public:
    using Exception::Exception;
};
class EPNGSizeExceeds : public Exception {
public:
    using Exception::Exception;
};
class EPNGUnknownCriticalChunk : public Exception {
public:
    using Exception::Exception;
};
class EPNGUnknownCompression : public Exception {
public:
    using Exception::Exception;
};
class EPNGUnknownInterlace : public Exception {
public:
    using Exception::Exception;
};
class EPNGNoImageData : public Exception {
public:
    using Exception::Exception;
};
class EPNGCannotChangeTransparent : public Exception {
public:
    using Exception::Exception;
};
class EPNGHeaderNotPresent : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------- helpers

// The colour types of the header: bit 1 colour, bit 2 alpha, bit 0 palette.
enum TPngColorType : std::uint8_t {
    ctGray = 0,
    ctRGB = 2,
    ctPalette = 3,
    ctGrayAlpha = 4,
    ctRGBA = 6,
};

// The sample bit depths of the header.
enum TPngBitDepth : std::uint8_t { bd1 = 1, bd2 = 2, bd4 = 4, bd8 = 8, bd16 = 16 };

using TChunkName = std::array<std::uint8_t, 4>;

// ---------------------------------------------------------------- chunk classes

class TPNGObject;
class TChunk;
class TChunkIHDR;

// A chunk class reference: its type text (empty for TChunk), a virtual
// constructor, and a test for instances of the class or its descendants.
struct TChunkClass {
    const char* Type;
    std::unique_ptr<TChunk> (*Create)(TPNGObject& owner);
    bool (*IsInstance)(const TChunk* chunk);
};

// A new chunk of class C takes the class's type as its type bytes when the
// type has four letters.
template <class C>
std::unique_ptr<TChunk> CreateChunkOfClass(TPNGObject& owner);

template <class C>
const TChunkClass& ChunkClassOf() {
    static const TChunkClass cls{C::TypeName, &CreateChunkOfClass<C>,
                                 [](const TChunk* chunk) { return dynamic_cast<const C*>(chunk) != nullptr; }};
    return cls;
}

// The chunks of one image, in file order. The list owns its chunks.
class TPNGList {
public:
    explicit TPNGList(TPNGObject& owner) : FOwner(&owner) {}
    TPNGObject& Owner() const { return *FOwner; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(FItems.size()); }
    // Null outside 0 to Count - 1.
    TChunk* ItemAt(std::int64_t index) const;
    // Replaces (and frees) the chunk at index; ignored out of range.
    void SetItemAt(std::int64_t index, std::unique_ptr<TChunk> chunk);
    TChunk& Append(std::unique_ptr<TChunk> chunk);
    // Does nothing (and frees chunk) when index >= Count.
    void InsertAt(std::int64_t index, std::unique_ptr<TChunk> chunk);
    // Removes the last slot holding chunk and hands it back; null when absent.
    std::unique_ptr<TChunk> Extract(const TChunk* chunk);
    // Frees every chunk.
    void Clear();
    // The first chunk of the class or of a class derived from it.
    TChunk* FindChunk(const TChunkClass& cls) const;
    template <class C>
    C* Find() const {
        return static_cast<C*>(FindChunk(ChunkClassOf<C>()));
    }
    // Creates an ancillary chunk of the class at its place in the list.
    TChunk& AddChunk(const TChunkClass& cls);
    template <class C>
    C& Add() {
        return static_cast<C&>(AddChunk(ChunkClassOf<C>()));
    }

private:
    TPNGObject* FOwner;
    std::vector<std::unique_ptr<TChunk>> FItems;
};

// The base chunk: keeps its data as read and writes it back unchanged. The
// class of every chunk whose type is not registered.
class TChunk {
public:
    static constexpr const char* TypeName = "";
    explicit TChunk(TPNGObject& owner);
    virtual ~TChunk() = default;
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;

    virtual const TChunkClass& Class() const { return ChunkClassOf<TChunk>(); }
    // The class's type text ("IHDR", ...; empty for TChunk).
    std::string ChunkType() const { return Class().Type; }
    virtual void CopyFrom(const TChunk& source);
    // Reads the data and CRC that follow an already read length and type.
    // False tells the image to stop reading chunks.
    virtual bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length);
    virtual bool WriteToStream(TStream& stream);
    // Writes length, type, data and CRC from the chunk's own fields.
    bool WriteFramed(TStream& stream);
    // Resizes the data, keeping bytes up to the smaller size.
    void SetContentSize(std::int32_t size);
    int IndexInImage() const;
    // Item 0 of the owner's list when it is a header chunk, else null.
    TChunkIHDR* ImageHeader() const;

    std::uint8_t* Content() { return FContent.data(); }
    const std::uint8_t* Content() const { return FContent.data(); }
    std::int32_t ContentSize() const { return FContentSize; }
    const TChunkName& Name() const { return FChunkType; }
    void SetName(const TChunkName& name) { FChunkType = name; }
    TPNGObject& OwnerImage() const { return *FOwnerImage; }

protected:
    std::vector<std::uint8_t> FContent;  // always FContentSize + 1 bytes
    std::int32_t FContentSize = 0;
    TPNGObject* FOwnerImage;
    TChunkName FChunkType{};
};

class TChunkIEND : public TChunk {
public:
    static constexpr const char* TypeName = "IEND";
    using TChunk::TChunk;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunkIEND>(); }
};

// BITMAPINFOHEADER and BITMAPINFO with room for 256 colours, laid out as
// Windows lays them out so GDI can take them directly.
struct TPngBitmapInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(TPngBitmapInfoHeader) == 40);

struct TPngBitmapInfo {
    TPngBitmapInfoHeader bmiHeader;
    TRGBQuad bmiColors[256];
};

// The header chunk; owns the decoded image (see the top of this file).
class TChunkIHDR : public TChunk {
public:
    static constexpr const char* TypeName = "IHDR";
    explicit TChunkIHDR(TPNGObject& owner);
    ~TChunkIHDR() override;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunkIHDR>(); }
    void CopyFrom(const TChunk& source) override;
    bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) override;
    bool WriteToStream(TStream& stream) override;

    // (Re)creates the buffers for the header fields, all zero. A colour type
    // and bit depth without a buffer format leave no buffers at all; a
    // buffer the system cannot provide raises EPNGOutMemory.
    void PrepareImage();
    void ReleaseImage();
    // Hands the pixel buffer over; the header is left without buffers.
    std::unique_ptr<TDibImage> TakeImage();
    // Takes image, a 24-bit DIB of the header's size, as the pixel buffer
    // of a colour type 2 header.
    void AdoptImage(std::unique_ptr<TDibImage> image);
    void SetDibFormat(int bitCount, bool usesPalette);
    // True when the pixel buffer exists.
    bool HasImage() const { return FPixels != nullptr; }
    // True when the alpha plane exists (colour types 4 and 6).
    bool HasAlpha() const { return FAlphaPlane != nullptr; }
    // Row y from the top (no range check).
    std::uint8_t* Row(std::int64_t y) const {
        return FPixels + static_cast<std::int64_t>(FRowStride) * (Height - 1 - y);
    }
    std::uint8_t* AlphaRow(std::int64_t y) const {
        return FAlphaPlane ? FAlphaPlane.get() + static_cast<std::int64_t>(Width) * y : nullptr;
    }
    int BitCount() const { return FDibInfo.bmiHeader.biBitCount; }
    // The DIB header and the 256-entry colour table.
    const TPngBitmapInfo& DibInfo() const { return FDibInfo; }
    // Colour-table entry index; indices outside 0 to 255 are ignored.
    void SetColor(int index, const TRGBQuad& color);
    // Bytes per DIB row, a multiple of 4; 0 without buffers.
    std::int32_t RowStride() const { return FRowStride; }
    // True when the DIB format has a colour table (1, 4 or 8 bits per pixel).
    bool UsesPalette() const { return FUsesPalette; }
    HBITMAP BitmapHandle() const { return FImage ? FImage->Handle() : nullptr; }
    HDC MemoryDC() const { return FMemoryDC.get(); }

    // Header fields, host byte order.
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    TPngBitDepth BitDepth{};
    TPngColorType ColorType{};
    std::uint8_t CompressionMethod = 0;
    std::uint8_t FilterMethod = 0;
    std::uint8_t InterlaceMethod = 0;

private:
    // The conversions from bitmaps fill the rows and colour table whole.
    friend class TPNGObject;
    // Image buffers.
    bool FUsesPalette = false;
    TPngBitmapInfo FDibInfo{};
    std::int32_t FRowStride = 0;
    std::uint8_t* FPixels = nullptr;  // owned by FImage
    struct TFree {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, TFree> FAlphaPlane;
    void SetFieldsFromContent();
    int SelectDibFormat();
    void AllocateBuffers(int bitCount);
    // A memory device context beside the image buffers (Windows); true
    // where the system has none to give.
    bool CreateMemoryDC();
    std::unique_ptr<TDibImage> FImage;
    TMemoryDC FMemoryDC;
};

class TChunkPLTE : public TChunk {
public:
    static constexpr const char* TypeName = "PLTE";
    using TChunk::TChunk;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunkPLTE>(); }
    void CopyFrom(const TChunk& source) override;
    bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) override;
    bool WriteToStream(TStream& stream) override;
    // Colour-table entry index as $00RRGGBB (blue in the low byte); raises
    // EPngError (EPngInvalidPaletteIndexText) at or beyond the entry count.
    std::uint32_t EntryColor(int index) const;
    // The palette's entries: the first EntryCount of the header's colour
    // table. Counts outside 0 to 256 are taken as the nearest of them.
    std::int32_t EntryCount() const { return FEntryCount; }
    void SetEntryCount(std::int32_t count);

private:
    std::int32_t FEntryCount = 0;
};

class TChunktRNS : public TChunk {
public:
    static constexpr const char* TypeName = "tRNS";
    using TChunk::TChunk;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunktRNS>(); }
    void CopyFrom(const TChunk& source) override;
    bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) override;
    bool WriteToStream(TStream& stream) override;
    // The transparent colour as a Windows RGB value $00BBGGRR: for grey and
    // RGB images the colour that pixels with the key's samples show after
    // loading (reduced to 8 bits and through the gamma table as they are).
    std::uint32_t KeyColor() const;
    // Keys the samples whose pixels show rgb (as near as the depth allows).
    void SetKeyColor(std::uint32_t rgb);
    // The chunk's data, as read: for a palette image the alpha of each entry
    // (255 past the data), for grey and RGB the key's 16-bit samples, high
    // byte first, at the depth of the image they were read or set for.
    const std::array<std::uint8_t, 256>& AlphaValues() const { return FAlphaValues; }
    // Replaces the data as reading would: at most 256 bytes (more raise
    // EPNGInvalidPalette), taken at the header's colour type and depth.
    void SetAlphaValues(const std::uint8_t* values, std::size_t count);
    // True when one colour is fully transparent and all else opaque.
    bool IsBitTransparent() const { return FIsBitTransparent; }

private:
    // The content as the data: FAlphaValues and the flag, as reading sets them.
    void TakeContent();
    bool FIsBitTransparent = false;
    std::array<std::uint8_t, 256> FAlphaValues{};
    // The bit depth of the grey or RGB samples in FAlphaValues: the image's
    // depth when they were read or set. The header may be written at
    // another depth (2 becomes 4), and the key is written at that one.
    TPngBitDepth FSampleDepth = bd8;
    std::uint16_t Sample(int channel) const;
    // What the image's pixel buffer holds for pixels with the key's sample
    // of channel (grey: the ramp index; RGB: the colour byte).
    std::uint8_t BufferValue(int channel) const;
    // The sample of channel as written with the header's bit depth.
    std::uint16_t WrittenSample(int channel) const;
};

class TChunkgAMA : public TChunk {
public:
    static constexpr const char* TypeName = "gAMA";
    explicit TChunkgAMA(TPNGObject& owner);
    const TChunkClass& Class() const override { return ChunkClassOf<TChunkgAMA>(); }
    void CopyFrom(const TChunk& source) override;
    bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) override;
    // The image gamma times 100000.
    std::uint32_t GammaValue();
    void SetGammaValue(std::uint32_t value);

private:
    std::uint32_t StoredValue() const;
};

// Stands in the list for the whole run of image data chunks: reading decodes
// the image into the header's buffers, writing encodes it again. The work
// of both is done by a TIdatCodec (pngimage_internal.h) for one call.
class TChunkIDAT : public TChunk {
public:
    static constexpr const char* TypeName = "IDAT";
    using TChunk::TChunk;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunkIDAT>(); }
    bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) override;
    bool WriteToStream(TStream& stream) override;
};

class TChunktIME : public TChunk {
public:
    static constexpr const char* TypeName = "tIME";
    using TChunk::TChunk;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunktIME>(); }
    void CopyFrom(const TChunk& source) override;
    bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) override;
    bool WriteToStream(TStream& stream) override;
    std::uint16_t Year = 0;
    std::uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// The image's place on a larger page (oFFs): the position of its top-left
// corner, signed, in pixels (unit 0) or micrometres (unit 1). The content is
// kept as read; a content of another length than 9 bytes reads as 0, 0, 0.
class TChunkoFFs : public TChunk {
public:
    static constexpr const char* TypeName = "oFFs";
    using TChunk::TChunk;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunkoFFs>(); }
    static constexpr std::uint8_t UnitPixel = 0, UnitMicrometre = 1;
    std::int32_t OffsetX() const;
    std::int32_t OffsetY() const;
    std::uint8_t Unit() const;
    void SetOffset(std::int32_t x, std::int32_t y, std::uint8_t unit = UnitPixel);
};

class TChunktEXt : public TChunk {
public:
    static constexpr const char* TypeName = "tEXt";
    using TChunk::TChunk;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunktEXt>(); }
    void CopyFrom(const TChunk& source) override;
    bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) override;
    bool WriteToStream(TStream& stream) override;
    // Keyword and text: bytes in the file's own encoding, no conversion.
    const std::string& KeyName() const { return FKeyName; }
    void SetKeyName(std::string key) { FKeyName = std::move(key); }
    const std::string& TextBody() const { return FTextBody; }
    void SetTextBody(std::string text) { FTextBody = std::move(text); }

protected:
    std::string FKeyName;
    std::string FTextBody;
};

class TChunkzTXt : public TChunktEXt {
public:
    static constexpr const char* TypeName = "zTXt";
    using TChunktEXt::TChunktEXt;
    const TChunkClass& Class() const override { return ChunkClassOf<TChunkzTXt>(); }
    bool ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) override;
    bool WriteToStream(TStream& stream) override;
};

template <class C>
std::unique_ptr<TChunk> CreateChunkOfClass(TPNGObject& owner) {
    auto chunk = std::make_unique<C>(owner);
    const std::string type = C::TypeName;
    if (type.size() == 4)
        chunk->SetName({static_cast<std::uint8_t>(type[0]), static_cast<std::uint8_t>(type[1]),
                        static_cast<std::uint8_t>(type[2]), static_cast<std::uint8_t>(type[3])});
    return chunk;
}

// ---------------------------------------------------------------- registry

void RegisterChunkClass(const TChunkClass& cls);
void RegisterStandardChunks();
void FreeChunkClassRegistry();
// A new chunk of the first registered class whose type equals `type` taken
// as text (TChunk when none), with its type bytes set to `type`.
std::unique_ptr<TChunk> CreateChunkForType(TPNGObject& image, const TChunkName& type);

// ---------------------------------------------------------------- the image

enum class TPNGTransparencyMode { trNone, trBit, trPartial };

class TPNGObject : public TGraphic {
public:
    TPNGObject();
    ~TPNGObject() override;
    TPNGObject(const TPNGObject&) = delete;
    TPNGObject& operator=(const TPNGObject&) = delete;

    // TPersistent
    void Assign(const TPersistent& source) override;
    void AssignTo(TPersistent& dest) const override;
    const char* ClassName() const override { return "TPNGObject"; }
    // Gives a 24-bit image to bitmap as AssignTo would, but hands the pixel
    // buffer over instead of copying it; the object is left without an
    // image. Other images are copied as AssignTo copies them.
    void MoveToBitmap(TBitmap& bitmap);

    // TGraphic
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override { return FChunks.Count() == 0; }
    int GetWidth() const override;
    int GetHeight() const override;
    // Always refused: EPngError (EPngCannotResizeText).
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    bool GetTransparent() const override;
    HPALETTE GetPalette() override;
    std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TPNGObject>(); }
    // Writes to a temporary file beside fileName and puts it in place only
    // when the whole image is written, so a failed save leaves the old file.
    void SaveToFile(const std::string& fileName);

    // Chunks.
    TPNGList& Chunks() { return FChunks; }
    const TPNGList& Chunks() const { return FChunks; }
    void ClearChunks();
    bool HasHeader() const;
    // Item 0; raises EPNGHeaderNotPresent when it is not a header chunk.
    TChunkIHDR& HeaderChunk() const;
    // Row bytes for the full width and filter byte distance; 0, 0 without a header.
    void RowLayout(std::int32_t& rowBytes, std::int32_t& filterDistance) const;

    // Conversion.
    void AssignFromPng(const TPNGObject& source);
    // Builds the image from a bitmap's rows and colour table: colour type 3
    // at the bitmap's depth below 16 bits per pixel, else RGB at 8 bits.
    void AssignFromBitmap(const TBitmap& bitmap, bool transparent, TColor transparentColor);
    // As Assign(bitmap), but a 24-bit bitmap's pixel buffer is taken over
    // instead of copied, and the bitmap is left empty.
    void TakeFromBitmap(TBitmap& bitmap);

    // Transparency and pixels.
    TPNGTransparencyMode TransparencyMode() const;
    TColor BitTransparentColor() const;
    void SetBitTransparentColor(TColor color);
    std::uint8_t* RowPointer(int y) const;
    virtual TColor PixelColor(int x, int y) const;
    virtual void SetPixelColor(int x, int y, TColor color);

    // Encoder settings.
    std::uint8_t FilterSet() const { return FFilterSet; }
    void SetFilterSet(std::uint8_t filters) { FFilterSet = filters & 0x1F; }
    std::uint8_t CompressionLevel() const { return FCompressionLevel; }
    // Levels above 9 are stored as 9: deflate knows no others.
    void SetCompressionLevel(int level);
    std::uint32_t MaxIdatSize() const { return FMaxIdatSize; }
    // Values below 65535 become 65535.
    void SetMaxIdatSize(std::uint32_t size) { FMaxIdatSize = size < 65535 ? 65535 : size; }
    std::uint8_t Interlacing() const { return FInterlacing; }
    // 1 for Adam7; any other value means none, the only other method.
    void SetInterlacing(std::uint8_t method) { FInterlacing = method == 1 ? 1 : 0; }
    // Threads that compress large images: 0 for one per core. The bytes
    // written do not depend on it.
    unsigned EncoderThreads() const { return FEncoderThreads; }
    void SetEncoderThreads(unsigned threads) { FEncoderThreads = threads; }
    // Deflate for the smallest image data at any cost in time: the
    // strongest compressors are tried, whatever the compression level.
    bool SmallestFile() const { return FSmallestFile; }
    void SetSmallestFile(bool smallest) { FSmallestFile = smallest; }

    // Gamma tables: stored sample value to shown value, and back. The
    // identity until a gAMA chunk is read, which alone changes them.
    const std::array<std::uint8_t, 256>& GammaTable() const { return FGammaTable; }
    const std::array<std::uint8_t, 256>& InverseGamma() const { return FInverseGamma; }

    // Compressed text is inflated at most this far per chunk and per file
    // (nothing in the program reads it; a small file must not cost much).
    static constexpr std::size_t MaxTextPerChunk = std::size_t{8} << 20;
    static constexpr std::size_t MaxTextPerFile = std::size_t{32} << 20;

#ifdef _WIN32
    void SaveToClipboardFormat(std::uint16_t& format, void*& data, HPALETTE& palette);
    void LoadFromClipboardFormat(std::uint16_t format, void* data, HPALETTE palette);
#endif

private:
    // The chunks that keep the image's own state: the header frees the
    // palette handle with the buffers, gAMA sets the gamma tables, zTXt
    // counts the text it inflates.
    friend class TChunkIHDR;
    friend class TChunkgAMA;
    friend class TChunkzTXt;
    void DeletePalette();
    // Fills the gamma tables for a gAMA value (image gamma times 100000).
    void ApplyGamma(std::uint32_t value);
    // Text bytes the file may still inflate, and counting what was.
    std::size_t TextBudget() const;
    void CountInflatedText(std::size_t bytes) { FTextInflated += bytes; }
    void AssignToBitmap(TBitmap& bitmap) const;
    // Building from a bitmap: the chunk list and prepared header for the
    // bitmap's size and bits per pixel, then the palette count and key colour.
    TChunkIHDR& BeginFromBitmap(int width, int height, int bits, bool transparent, bool prepareImage = true);
    void FinishFromBitmap(int bits, std::uint32_t transparentRGB);
#ifdef _WIN32
    // GDI gives the rows and colour table of the bitmap.
    void AssignFromBitmapHandle(HBITMAP bitmap, bool transparent, std::uint32_t transparentRGB);
#endif

    // Text bytes inflated since the chunks were last cleared.
    std::size_t FTextInflated = 0;
    // Gamma tables: stored value to shown value, and back.
    std::array<std::uint8_t, 256> FGammaTable{};
    std::array<std::uint8_t, 256> FInverseGamma{};
    TGdiPalette FPalette;
    std::uint8_t FFilterSet = 2;
    std::uint8_t FCompressionLevel = 7;
    std::uint32_t FMaxIdatSize = 65535;
    std::uint8_t FInterlacing = 0;
    unsigned FEncoderThreads = 0;
    bool FSmallestFile = false;
    TPNGList FChunks;
};

}  // namespace quirn
