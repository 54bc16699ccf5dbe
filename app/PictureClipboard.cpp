/*
 * Moves pictures between the program and the Windows clipboard. Copying encodes the picture as PNG
 * bytes and a packed DIB before the clipboard is opened, then empties it and hands each block over
 * through Put. Pasting keeps the clipboard open only long enough to copy out the PNG block or,
 * failing that, the CF_DIBV5 and CF_DIB blocks. It decodes them after the clipboard is closed, PNG
 * first.
 */
#include "app/PictureClipboard.h"

#include <cstring>
#include <vector>

#include "io/PictureIO.h"
#include "platform/Handles_win.h"
#include "imaging/PackedDib.h"

namespace quirn {

namespace {

// Hands a copy of bytes to the open clipboard as format.
void Put(UINT format, const std::vector<std::uint8_t>& bytes) {
    // Until release() the wrapper owns the block, so a failed lock or a refused SetClipboardData
    // frees it on the way out.
    TGlobalHandle memory(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!memory) throw EOutOfMemory("メモリが不足しています");
    {
        const TGlobalLock lock(memory.get());
        if (!lock.get()) throw EOutOfMemory("メモリが不足しています");
        std::memcpy(lock.get(), bytes.data(), bytes.size());
    }
    if (!::SetClipboardData(format, memory.get())) throw Exception("クリップボードに書き込めません");
    memory.release();  // the clipboard owns it now
}

// The bytes of a clipboard format held in global memory (empty when absent).
std::vector<std::uint8_t> Get(UINT format) {
    // The clipboard keeps this handle: it is only locked and copied here, never freed. The size is
    // GlobalSize's, which is that of the whole block.
    HGLOBAL memory = ::GetClipboardData(format);
    if (!memory) return {};
    const TGlobalLock lock(memory);
    if (!lock.get()) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(lock.get());
    return {bytes, bytes + ::GlobalSize(memory)};
}

}  // namespace

UINT PngClipboardFormat() {
    // Registered on the first call only; later calls return the stored value.
    static const UINT format = ::RegisterClipboardFormatW(L"PNG");
    return format;
}

void CopyPictureToClipboard(HWND owner, const TBitmap& picture, std::optional<TColor> key) {
    if (picture.Empty()) return;
    // Level 7, the codec's own: the clipboard's copy is quick rather than small.
    const std::vector<std::uint8_t> png = PngBytesOf(picture, {.Compression = {7}, .Key = key}),
                                    dib = PackedDibOf(picture);
    TClipboardScope clipboard(owner);
    if (!clipboard || !::EmptyClipboard()) throw Exception("クリップボードを開けません");
    Put(CF_DIB, dib);
    Put(PngClipboardFormat(), png);
}

bool ClipboardHasPicture() {
    return ::IsClipboardFormatAvailable(PngClipboardFormat()) || ::IsClipboardFormatAvailable(CF_DIBV5) ||
           ::IsClipboardFormatAvailable(CF_DIB);
}

bool PastePictureFromClipboard(HWND owner, TBitmap& picture) {
    std::vector<std::uint8_t> png, dibV5, dib;
    {
        TClipboardScope clipboard(owner);
        if (!clipboard) return false;
        png = Get(PngClipboardFormat());
        // The DIB formats are copied out only when there is no PNG.
        if (png.empty()) dibV5 = Get(CF_DIBV5);
        if (png.empty()) dib = Get(CF_DIB);
    }
    if (!png.empty()) {
        LoadPngBytes(png, picture);
        return true;
    }
    // CF_DIBV5 is tried first, then CF_DIB.
    return ReadPackedDib(dibV5.data(), dibV5.size(), picture) || ReadPackedDib(dib.data(), dib.size(), picture);
}

}  // namespace quirn
