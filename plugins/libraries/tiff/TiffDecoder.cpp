// iftiff.spi: the first picture of a TIFF file through libtiff's RGBA
// reader, which handles every photometric kind, bit depth and compression
// the library knows. 16-bit samples come down to 8 bits as the library
// rounds them.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <vector>

#include <tiffio.h>

#include "platform/OwnedHandle.h"
#include "plugins/common/PluginDecoder.h"

namespace quirn::plugin {

namespace {

constexpr const char* InfoTexts[] = {spi::PictureApiVersion, "Quirn TIFF plug-in (libtiff)", "*.tif;*.tiff",
                                     "TIFF pictures"};

// No single allocation of the library may exceed what the largest picture
// needs; a damaged strip size then fails instead of taking gigabytes.
constexpr tmsize_t MaxAllocation = static_cast<tmsize_t>(MaxPicturePixels * 4);

struct TMemoryFile {
    const std::uint8_t* Data;
    toff_t Size;
    toff_t Position = 0;
};

tmsize_t Read(thandle_t handle, void* out, tmsize_t wanted) {
    auto* file = static_cast<TMemoryFile*>(handle);
    if (wanted <= 0 || file->Position >= file->Size) return 0;
    const auto n = static_cast<tmsize_t>(std::min<toff_t>(static_cast<toff_t>(wanted), file->Size - file->Position));
    std::memcpy(out, file->Data + file->Position, static_cast<std::size_t>(n));
    file->Position += static_cast<toff_t>(n);
    return n;
}
tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<TMemoryFile*>(handle);
    const toff_t base = whence == SEEK_CUR ? file->Position : whence == SEEK_END ? file->Size : 0;
    if (offset > ~toff_t{0} - base) return static_cast<toff_t>(-1);
    file->Position = base + offset;
    return file->Position;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return static_cast<TMemoryFile*>(handle)->Size; }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffTraits {
    static void Close(TIFF* tiff) { TIFFClose(tiff); }
};
using TTiffFile = TOwnedHandle<TIFF*, TTiffTraits>;

// The library's reader of memory, closed on every way out; empty when the
// data is no TIFF file.
TTiffFile OpenTiff(TMemoryFile& memory) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return {};
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    TTiffFile file(TIFFClientOpenExt("memory", "rm", &memory, Read, Write, Seek, Close, Size, Map, Unmap, options));
    TIFFOpenOptionsFree(options);
    return file;
}

// The library keeps the address of Image: neither copied nor moved.
struct TRgbaReader {
    TIFFRGBAImage Image{};
    bool Begun = false;
    TRgbaReader() = default;
    TRgbaReader(const TRgbaReader&) = delete;
    TRgbaReader& operator=(const TRgbaReader&) = delete;
    ~TRgbaReader() {
        if (Begun) TIFFRGBAImageEnd(&Image);
    }
};

}  // namespace

const char* InfoText(int infoNo) {
    return infoNo >= 0 && infoNo < static_cast<int>(std::size(InfoTexts)) ? InfoTexts[infoNo] : nullptr;
}

bool IsPicture(const std::uint8_t* head, std::size_t available) {
    if (available < 4) return false;
    return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

int DecodePicture(const std::uint8_t* data, std::size_t size, TDecodedPicture& picture, bool sizeOnly) {
    if (!IsPicture(data, size)) return spi::spiUnknownFormat;
    TMemoryFile memory{data, size};
    const TTiffFile tiff = OpenTiff(memory);
    std::uint32_t width = 0, height = 0;
    if (!tiff.get() || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return spi::spiBrokenData;
    if (!SizeAllowed(width, height)) return spi::spiNoMemory;
    if (sizeOnly) {
        picture.Width = static_cast<int>(width);
        picture.Height = static_cast<int>(height);
        return spi::spiSuccess;
    }
    char message[1024] = "";
    TRgbaReader reader;
    if (!TIFFRGBAImageOK(tiff.get(), message) || !TIFFRGBAImageBegin(&reader.Image, tiff.get(), 1, message))
        return spi::spiUnknownFormat;
    reader.Begun = true;
    reader.Image.req_orientation = ORIENTATION_TOPLEFT;
    if (!picture.Allocate(width, height)) return spi::spiNoMemory;
    // The library writes packed 32-bit pixels, red in the low byte.
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    if (!TIFFRGBAImageGet(&reader.Image, raster.data(), width, height)) {
        picture = {};
        return spi::spiBrokenData;
    }
    std::uint8_t* out = picture.Pixels.data();
    for (std::uint32_t p : raster) {
        out[0] = static_cast<std::uint8_t>(TIFFGetB(p));
        out[1] = static_cast<std::uint8_t>(TIFFGetG(p));
        out[2] = static_cast<std::uint8_t>(TIFFGetR(p));
        out[3] = static_cast<std::uint8_t>(TIFFGetA(p));
        out += 4;
    }
    return spi::spiSuccess;
}

}  // namespace quirn::plugin
