#include "io/PictureIO.h"

#include <thread>

#include "platform/Colors.h"
#include "platform/ReplaceFile.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "png/pngimage.h"
#include "spi/SPILib.h"

namespace quirn {

namespace {

bool IsPngFileName(const std::string& fileName) { return LowerCase(ExtractFileExt(fileName)) == ".png"; }

TPictureLoad TryLoad(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture) {
    TPictureLoad load;
    try {
        load.Found = LoadPictureFile(fileName, plugin, picture);
    } catch (...) {
        load.Error = std::current_exception();
    }
    return load;
}

}  // namespace

bool LoadPictureFile(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture) {
    if (!FileExists(fileName)) return false;
    TBitmap bitmap;
    if (IsPngFileName(fileName)) {
        // The decoded pixels become the bitmap's without a copy.
        TPNGObject png;
        png.LoadFromFile(fileName);
        png.MoveToBitmap(bitmap);
    } else {
        plugin.DecodeFile(fileName, bitmap);
    }
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    picture.Swap(bitmap);
    return true;
}

std::array<TPictureLoad, 2> LoadPicturePair(const std::array<std::string, 2>& fileNames, TSpiLib32& plugin,
                                            const std::array<TBitmap*, 2>& pictures, bool concurrently) {
    std::array<TPictureLoad, 2> loads;
    // The side that goes to the helper thread must not need the plug-ins.
    const int helper = !concurrently ? -1 : IsPngFileName(fileNames[1]) ? 1 : IsPngFileName(fileNames[0]) ? 0 : -1;
    if (helper < 0) {
        for (int side = 0; side < 2; ++side) loads[side] = TryLoad(fileNames[side], plugin, *pictures[side]);
        return loads;
    }
    std::thread thread([&] { loads[helper] = TryLoad(fileNames[helper], plugin, *pictures[helper]); });
    loads[1 - helper] = TryLoad(fileNames[1 - helper], plugin, *pictures[1 - helper]);
    thread.join();
    return loads;
}

namespace {

void SetCompression(TPNGObject& png, const TCompression& compression) {
    png.SetCompressionLevel(compression.Level);
    if (compression.Smallest) {
        png.SetFilterSet(0x1F);  // None, Sub, Up, Average and Paeth
        png.SetSmallestFile(true);
    }
}

void SaveWithKey(TPNGObject& png, TColor key, const std::string& fileName, const TCompression& compression = {}) {
    SetCompression(png, compression);
    png.SetBitTransparentColor(key);
    png.SaveToFile(fileName);
}

}  // namespace

void SaveExtraction(const TBitmap& clip, const std::string& colorText, const std::string& fileName) {
    TPNGObject png;
    png.Assign(clip);
    SaveWithKey(png, StringToColor(colorText), fileName);
}

void MoveExtractionToFile(TBitmap& clip, const std::string& colorText, const std::string& fileName, unsigned threads,
                          const TCompression& compression) {
    const TColor key = StringToColor(colorText);
    // The key is set anew: a transparency the picture came with plays no part.
    clip.SetTransparent(false);
    clip.SetTransparentColor(clDefault);
    TPNGObject png;
    png.SetEncoderThreads(threads);
    png.TakeFromBitmap(clip);
    SaveWithKey(png, key, fileName, compression);
}

void MovePictureToFile(TBitmap& picture, const std::string& fileName, unsigned threads,
                       const TCompression& compression) {
    picture.SetTransparent(false);
    picture.SetTransparentColor(clDefault);
    TPNGObject png;
    png.SetEncoderThreads(threads);
    png.TakeFromBitmap(picture);
    SetCompression(png, compression);
    png.SaveToFile(fileName);
}

void CopyPictureFile(const std::string& source, const std::string& target) {
    TFileStream in(source, TFileMode::fmOpenRead);
    TReplacementFile out(target);
    out.CopyFrom(in, 0);
    if (!out.Commit()) throw EFCreateError(FormatMessage("ファイル %s を作成できません", target));
}

}  // namespace quirn
