#include "io/PictureIO.h"

#include "platform/Colors.h"
#include "platform/SysUtils.h"
#include "png/pngimage.h"
#include "spi/SPILib.h"

namespace quirn {

bool LoadPictureFile(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture) {
    if (!FileExists(fileName)) return false;
    TPNGObject png;
    TBitmap bitmap;
    if (LowerCase(ExtractFileExt(fileName)) == ".png") {
        png.LoadFromFile(fileName);
        bitmap.Assign(png);
    } else {
        plugin.DecodeFile(fileName, bitmap);
    }
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    picture.Swap(bitmap);
    return true;
}

void SaveExtraction(const TBitmap& clip, const std::string& colorText, const std::string& fileName) {
    TPNGObject png;
    png.Assign(clip);
    png.SetCompressionLevel(9);
    png.SetBitTransparentColor(StringToColor(colorText));
    png.SaveToFile(fileName);
}

}  // namespace quirn
