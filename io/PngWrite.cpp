// Writing working bitmaps as PNG: the settings of TPngWrite applied to the
// codec's image, RGBA built from an alpha plane, and the extraction's save.
#include <cstring>

#include "io/PictureIO.h"
#include "platform/Colors.h"
#include "platform/files/Streams.h"
#include "png/pngimage.h"

namespace quirn {

namespace {

// An RGBA image of picture's 24-bit pixels and the alpha plane.
void BuildRgba(TPNGObject& png, const TBitmap& source, const std::vector<std::uint8_t>& alpha) {
    TBitmap copy;
    const TBitmap* picture = &source;
    if (source.PixelFormat() != TPixelFormat::pf24bit) {
        copy.Assign(source);
        copy.SetPixelFormat(TPixelFormat::pf24bit);
        picture = &copy;
    }
    const auto width = static_cast<std::size_t>(picture->Width()), height = static_cast<std::size_t>(picture->Height());
    if (alpha.size() != width * height) throw Exception("the alpha plane does not fit the picture");
    png.ClearChunks();
    TPNGList& chunks = png.Chunks();
    auto& header = static_cast<TChunkIHDR&>(chunks.Append(ChunkClassOf<TChunkIHDR>().Create(png)));
    chunks.Append(ChunkClassOf<TChunkIDAT>().Create(png));
    chunks.Append(ChunkClassOf<TChunkIEND>().Create(png));
    header.Width = static_cast<std::uint32_t>(width);
    header.Height = static_cast<std::uint32_t>(height);
    header.BitDepth = bd8;
    header.ColorType = ctRGBA;
    header.PrepareImage();
    for (std::size_t y = 0; y < height; ++y) {
        std::memcpy(header.Row(static_cast<std::int64_t>(y)), picture->ScanLine(static_cast<int>(y)), 3 * width);
        std::memcpy(header.AlphaRow(static_cast<std::int64_t>(y)), alpha.data() + y * width, width);
    }
}

// The settings of write that come after the pixels.
void Finish(TPNGObject& png, const TPngWrite& write) {
    png.SetCompressionLevel(write.Compression.Level);
    if (write.Compression.Smallest) {
        png.SetFilterSet(0x1F);  // None, Sub, Up, Average and Paeth
        png.SetSmallestFile(true);
    }
    if (write.Key && !write.Alpha) png.SetBitTransparentColor(*write.Key);
    if (write.Offset) png.Chunks().Add<TChunkoFFs>().SetOffset(write.Offset->X, write.Offset->Y);
}

void Build(TPNGObject& png, const TBitmap& picture, const TPngWrite& write) {
    png.SetEncoderThreads(write.Threads);
    if (write.Alpha) BuildRgba(png, picture, *write.Alpha);
    else png.Assign(picture);
    Finish(png, write);
}

}  // namespace

std::vector<std::uint8_t> PngBytesOf(const TBitmap& picture, const TPngWrite& write) {
    TPNGObject png;
    Build(png, picture, write);
    TMemoryStream stream;
    png.SaveToStream(stream);
    const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
    return {bytes, bytes + stream.Size()};
}

void SavePngFile(const TBitmap& picture, const std::string& fileName, const TPngWrite& write) {
    TPNGObject png;
    Build(png, picture, write);
    png.SaveToFile(fileName);
}

void MovePngToFile(TBitmap& picture, const std::string& fileName, const TPngWrite& write) {
    TPNGObject png;
    if (write.Alpha) {
        Build(png, picture, write);
    } else {
        if (write.Key) {
            // The key is set anew: a transparency the picture came with plays no part.
            picture.SetTransparent(false);
            picture.SetTransparentColor(clDefault);
        }
        png.SetEncoderThreads(write.Threads);
        png.TakeFromBitmap(picture);  // copies, and leaves the picture, when it is not 24-bit
        Finish(png, write);
    }
    picture.FreeImage();
    png.SaveToFile(fileName);
}

void MovePictureToFile(TBitmap& picture, const std::string& fileName, unsigned threads,
                       const TCompression& compression) {
    picture.SetTransparent(false);
    picture.SetTransparentColor(clDefault);
    MovePngToFile(picture, fileName, {.Compression = compression, .Threads = threads});
}

void SaveExtraction(const TBitmap& clip, const std::string& colorText, const std::string& fileName) {
    SavePngFile(clip, fileName, {.Key = StringToColor(colorText)});
}

void MoveExtractionToFile(TBitmap& clip, const std::string& colorText, const std::string& fileName, unsigned threads,
                          const TCompression& compression) {
    const TColor key = StringToColor(colorText);
    MovePngToFile(clip, fileName, {.Compression = compression, .Key = key, .Threads = threads});
}

}  // namespace quirn
