// The two ends of a comparison, shared by the window and quirn-extract:
// reading a picture file into a 24-bit working bitmap, and writing the
// extraction as a PNG whose background colour is transparent. Every PNG the
// programs read or write, as a file or as bytes, goes through these verbs;
// nothing above this layer sees the codec.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"

namespace quirn {

class TSpiLib32;

// Reads fileName into picture: a ".png" file (by its lower-cased extension)
// through the PNG codec, anything else through the plug-ins; then converts
// it to 24 bits. A file no plug-in reads gives an empty picture. Returns
// false, changing nothing, when no file of that name exists. Errors of the
// codec, the platform and the plug-ins (the silent abort) pass through, and
// picture is then unchanged.
bool LoadPictureFile(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture);

// As LoadPictureFile, and the picture's alpha into alpha: one byte per
// pixel, rows from the top, or empty when the picture has none (every pixel
// opaque). Alpha comes from PNG colour types 4 and 6, from tRNS in every
// colour type (a grey or RGB key: the pixels that show the key's colour),
// and from a plug-in's 32-bit picture whose fourth bytes are not all 0.
bool LoadPictureFileWithAlpha(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture,
                              std::vector<std::uint8_t>& alpha);

// The outcome of one picture of LoadPicturePair: whether the file existed
// (LoadPictureFile's result), or the error its loading raised.
struct TPictureLoad {
    bool Found = false;
    std::exception_ptr Error;
};

// Reads both pictures of a comparison, each as LoadPictureFile reads it:
// concurrently, a PNG file on a thread of its own while the other picture
// loads on the calling thread; else one after the other on the calling
// thread. Plug-ins are only ever called from the calling thread, one
// picture after the other. Errors are not raised but returned, so that the
// caller meets them in picture order.
std::array<TPictureLoad, 2> LoadPicturePair(const std::array<std::string, 2>& fileNames, TSpiLib32& plugin,
                                            const std::array<TBitmap*, 2>& pictures, bool concurrently = true);

// How an extraction is compressed. Level 9 is the window's; Smallest tries
// every row filter on each row and the strongest compressors, whatever the
// level, for the smallest file at several times the time.
struct TCompression {
    int Level = 9;
    bool Smallest = false;
};

// Where a picture sits on a larger page, in pixels (the oFFs chunk): a piece
// cut from a picture names the top-left corner it was cut at.
struct TPngOffset {
    std::int32_t X = 0, Y = 0;
};

// What a PNG written from a working bitmap carries besides its pixels.
struct TPngWrite {
    TCompression Compression{};
    // Pixels of this colour are marked transparent (tRNS); RGB output only.
    std::optional<TColor> Key{};
    // One alpha byte per pixel, rows from the top, width × height bytes: the
    // file is then RGBA with 8 bits a sample, and Key plays no part.
    const std::vector<std::uint8_t>* Alpha = nullptr;
    std::optional<TPngOffset> Offset{};
    // Threads that compress the image data (0: one per core); the bytes
    // written are the same for any count.
    unsigned Threads = 0;
};

// Reads PNG bytes, or a PNG file, into a 24-bit working bitmap. The codec's
// errors pass through, and picture is then unchanged.
void LoadPngBytes(const std::vector<std::uint8_t>& bytes, TBitmap& picture);
void LoadPngFile(const std::string& fileName, TBitmap& picture);

// picture as a PNG: its bytes, or a file that replaces fileName only once
// it is whole. A 24-bit picture gives RGB at 8 bits a sample (RGBA with an
// alpha plane); a bitmap of fewer bits is written as the codec writes it.
std::vector<std::uint8_t> PngBytesOf(const TBitmap& picture, const TPngWrite& write = {});
void SavePngFile(const TBitmap& picture, const std::string& fileName, const TPngWrite& write = {});
// As SavePngFile for a 24-bit picture that is not needed afterwards: its
// pixels go to the encoder without a copy, and picture is left empty. With
// a key, a transparency the picture came with plays no part.
void MovePngToFile(TBitmap& picture, const std::string& fileName, const TPngWrite& write = {});

// Writes clip as an RGB PNG at compression level 9 whose tRNS chunk names
// the colour of colorText. An invalid colour text raises EConvertError
// before anything is written.
void SaveExtraction(const TBitmap& clip, const std::string& colorText, const std::string& fileName);

// As SaveExtraction, for a 24-bit clip that is not needed afterwards: its
// pixels go to the encoder without a copy, and clip is left empty (unless
// the colour text is invalid). threads compress the image data (0: one per
// core); the bytes written are the same for any count.
void MoveExtractionToFile(TBitmap& clip, const std::string& colorText, const std::string& fileName,
                          unsigned threads = 0, const TCompression& compression = {});

// Writes a 24-bit picture that is looked at rather than extracted (the
// difference picture, a browser's copy of a picture of another format) as
// an RGB PNG without transparency. Its pixels go to the encoder without a
// copy and picture is left empty. An existing file is replaced only when
// the new one is whole.
void MovePictureToFile(TBitmap& picture, const std::string& fileName, unsigned threads = 0,
                       const TCompression& compression = {});

// Copies a picture file byte for byte, as it is; an existing target is
// replaced only when the copy is whole. Raises EFOpenError for a source
// that cannot be read and EFCreateError for a target that cannot be written.
void CopyPictureFile(const std::string& source, const std::string& target);

}  // namespace quirn
