// Pictures on the Windows clipboard. A picture goes there in two formats: a
// DIB (CF_DIB; Windows offers it as CF_DIBV5 and CF_BITMAP too) for every
// program that reads bitmaps, and "PNG", the registered format in which
// image programs exchange PNG files, which can carry a transparent colour.
// Reading takes "PNG" first (through the PNG codec), then CF_DIBV5, then
// CF_DIB, and gives a 24-bit working bitmap.
#pragma once

#include <windows.h>

#include <optional>

#include "imaging/Bitmap.h"

namespace quirn {

// The registered clipboard format "PNG".
UINT PngClipboardFormat();

// Replaces the clipboard's contents with picture; with a key, the PNG marks
// that colour transparent (a tRNS chunk), as the saved extraction does.
// Raises Exception when the clipboard cannot be opened or filled.
void CopyPictureToClipboard(HWND owner, const TBitmap& picture, std::optional<TColor> key);

// Whether the clipboard offers a picture in one of the formats read here.
bool ClipboardHasPicture();

// Reads the clipboard's picture into picture. False, with picture unchanged,
// when there is none; errors of the codec pass through.
bool PastePictureFromClipboard(HWND owner, TBitmap& picture);

}  // namespace quirn
