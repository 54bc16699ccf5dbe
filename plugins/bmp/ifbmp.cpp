// ifbmp.spi: the picture plug-in for BMP and DIB files. It answers the
// interface's four calls; the reading itself is BmpDecoder's.
#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>

#include "platform/LocalMemory.h"
#endif

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "plugins/bmp/BmpDecoder.h"
#include "spi/SpiPlugin.h"

namespace bmp = quirn::bmp;
namespace spi = quirn::spi;

namespace {

constexpr const char* InfoTexts[] = {
    spi::PictureApiVersion,
    "Quirn BMP/DIB plug-in",
    "*.bmp;*.dib",
    "Windows bitmap (BMP, DIB)",
};

// The plug-in's own owners (it does not link the host's platform library):
// a reading that runs out of memory still closes its file and frees its
// blocks.
#ifdef _WIN32
struct TCloseFile {
    void operator()(HANDLE file) const { ::CloseHandle(file); }
};
using TFile = std::unique_ptr<void, TCloseFile>;
#else
struct TCloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<std::FILE, TCloseFile>;
#endif
struct TFreeLocal {
    void operator()(HLOCAL block) const { ::LocalFree(block); }
};
using TLocalBlock = std::unique_ptr<void, TFreeLocal>;

// Data in memory, or the bytes of a file from an offset on.
bool ReadInput(const char* buffer, std::intptr_t length, unsigned flag, std::vector<std::uint8_t>& copy,
               const std::uint8_t*& data, std::size_t& size) {
    if (!buffer) return false;
    if ((flag & 7) == spi::siMemory) {
        if (length <= 0) return false;
        data = reinterpret_cast<const std::uint8_t*>(buffer);
        size = static_cast<std::size_t>(length);
        return true;
    }
    if ((flag & 7) != spi::siFile || length < 0) return false;
#ifdef _WIN32
    HANDLE opened = ::CreateFileA(buffer, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const TFile owner(opened);
    const HANDLE file = owner.get();
    LARGE_INTEGER fileSize{}, offset{};
    offset.QuadPart = length;
    bool ok = ::GetFileSizeEx(file, &fileSize) && fileSize.QuadPart >= length &&
              static_cast<std::uint64_t>(fileSize.QuadPart - length) <= 0x7FFFFFFF &&
              ::SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
    if (ok) {
        copy.resize(static_cast<std::size_t>(fileSize.QuadPart - length));
        DWORD read = 0;
        ok = copy.empty() || (::ReadFile(file, copy.data(), static_cast<DWORD>(copy.size()), &read, nullptr) &&
                              read == copy.size());
    }
    if (!ok) return false;
#else
    const TFile owner(std::fopen(buffer, "rb"));
    std::FILE* file = owner.get();
    if (!file) return false;
    bool ok = std::fseek(file, static_cast<long>(length), SEEK_SET) == 0;
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) copy.insert(copy.end(), chunk, chunk + n);
    ok = ok && !std::ferror(file);
    if (!ok) return false;
#endif
    data = copy.data();
    size = copy.size();
    return true;
}

// A movable block holding `bytes`, filled by `fill`; null when out of memory.
template <class Fill>
TLocalBlock MakeBlock(std::size_t bytes, Fill fill) {
    TLocalBlock block(::LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes));
    auto* p = block ? static_cast<std::uint8_t*>(::LocalLock(block.get())) : nullptr;
    if (!p) return nullptr;
    fill(p);
    ::LocalUnlock(block.get());
    return block;
}

int Decode(const std::uint8_t* data, std::size_t size, spi::THandle* info, spi::THandle* bits) {
    bmp::TBmpPicture picture;
    if (const bmp::TBmpResult result = bmp::ReadBmp(data, size, picture); result != bmp::brOk) return result;
    const std::vector<std::uint8_t> header = bmp::OutputInfo(picture);
    TLocalBlock infoBlock =
        MakeBlock(header.size(), [&](std::uint8_t* p) { std::memcpy(p, header.data(), header.size()); });
    if (!infoBlock) return spi::spiNoMemory;
    TLocalBlock bitsBlock = MakeBlock(picture.OutputImageSize(),
                                      [&](std::uint8_t* p) { bmp::DecodePixels(picture, data, size, p); });
    if (!bitsBlock) return spi::spiNoMemory;
    *info = infoBlock.release();
    *bits = bitsBlock.release();
    return spi::spiSuccess;
}

}  // namespace

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int bufferLength) {
    if (infoNo < 0 || infoNo >= static_cast<int>(std::size(InfoTexts)) || !buffer || bufferLength <= 0) return 0;
    const std::size_t length = std::min(std::strlen(InfoTexts[infoNo]), static_cast<std::size_t>(bufferLength - 1));
    std::memcpy(buffer, InfoTexts[infoNo], length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

// `data` is the address of the picture's first bytes, of which the interface
// promises at least 2 KB. Small values are file handles of hosts that pass
// files that way; this plug-in declines those rather than read them.
QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char*, std::uintptr_t data) {
    if (data <= 0xFFFF) return 0;
    return bmp::LooksLikeBmp(reinterpret_cast<const std::uint8_t*>(data), 2048) ? 1 : 0;
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPictureInfo(const char* buffer, std::intptr_t length, unsigned flag,
                                                   spi::TPictureInfo* info) {
    if (!info) return spi::spiInternalError;
    try {
        std::vector<std::uint8_t> copy;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (!ReadInput(buffer, length, flag, copy, data, size)) return spi::spiFileReadError;
        bmp::TBmpPicture picture;
        if (const bmp::TBmpResult result = bmp::ReadBmp(data, size, picture); result != bmp::brOk) return result;
        *info = spi::TPictureInfo{0, 0, picture.Width, picture.Height, 0, 0,
                                  static_cast<std::int16_t>(picture.BitCount), nullptr};
        return spi::spiSuccess;
    } catch (const std::bad_alloc&) {
        return spi::spiNoMemory;
    } catch (...) {
        return spi::spiInternalError;
    }
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPicture(const char* buffer, std::intptr_t length, unsigned flag,
                                               spi::THandle* info, spi::THandle* bits,
                                               spi::TProgressCallback progress, std::intptr_t data) {
    if (!info || !bits) return spi::spiInternalError;
    *info = nullptr;
    *bits = nullptr;
    try {
        if (progress && progress(0, 1, data)) return spi::spiCancelled;
        std::vector<std::uint8_t> copy;
        const std::uint8_t* input = nullptr;
        std::size_t size = 0;
        if (!ReadInput(buffer, length, flag, copy, input, size)) return spi::spiFileReadError;
        const int result = Decode(input, size, info, bits);
        if (result == spi::spiSuccess && progress) progress(1, 1, data);
        return result;
    } catch (const std::bad_alloc&) {
        return spi::spiNoMemory;
    } catch (...) {
        return spi::spiInternalError;
    }
}
