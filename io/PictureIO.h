// The two ends of a comparison, shared by the window and quirn-extract:
// reading a picture file into a 24-bit working bitmap, and writing the
// extraction as a PNG whose background colour is transparent.
#pragma once

#include <string>

#include "platform/Bitmap.h"

namespace quirn {

class TSpiLib32;

// Reads fileName into picture: a ".png" file (by its lower-cased extension)
// through the PNG codec, anything else through the plug-ins; then converts
// it to 24 bits. A file no plug-in reads gives an empty picture. Returns
// false, changing nothing, when no file of that name exists. Errors of the
// codec, the platform and the plug-ins (the silent abort) pass through, and
// picture is then unchanged.
bool LoadPictureFile(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture);

// Writes clip as an RGB PNG at compression level 9 whose tRNS chunk names
// the colour of colorText. An invalid colour text raises EConvertError
// before anything is written.
void SaveExtraction(const TBitmap& clip, const std::string& colorText, const std::string& fileName);

}  // namespace quirn
