// ifwic.spi: pictures through the Windows Imaging Component, the decoder
// service every Windows since Vista carries (and Wine implements). The file
// is handed over from memory; the first frame is converted to 32-bit BGRA, the one target every source format converts
// to and copies out of, and JPEG photos are turned as their EXIF orientation says, which WIC itself never does.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>
#include <string>
#include <utility>

#include "platform/Com_win.h"
#include "plugins/common/ExifOrientation.h"
#include "plugins/common/PluginDecoder.h"
#include "plugins/wic/DeclaredSize.h"

namespace quirn::plugin {

namespace {

bool CreateFactory(TComPtr<IWICImagingFactory>& factory) {
    return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        __uuidof(IWICImagingFactory), factory.ReceiveVoid()));
}

constexpr char AlwaysPattern[] = "*.jpg;*.jpeg;*.jpe;*.jfif;*.gif;*.tif;*.tiff";
// Formats that only some machines have a decoder for.
constexpr const char* OptionalExtensions[] = {".webp", ".heic", ".heif", ".avif", ".jxr", ".wdp"};

// The file extensions of every decoder installed, lower case, each
// followed by a comma.
std::string InstalledExtensions() {
    TComApartment com(COINIT_MULTITHREADED);
    TComPtr<IWICImagingFactory> factory;
    TComPtr<IEnumUnknown> components;
    if (!com.Usable() || !CreateFactory(factory) ||
        FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, components.Receive())))
        return {};
    std::string all;
    for (;;) {
        TComPtr<IUnknown> component;
        ULONG fetched = 0;
        if (components->Next(1, component.Receive(), &fetched) != S_OK || fetched != 1) break;
        TComPtr<IWICBitmapDecoderInfo> info;
        UINT length = 0;
        if (FAILED(component->QueryInterface(__uuidof(IWICBitmapDecoderInfo), info.ReceiveVoid())) ||
            FAILED(info->GetFileExtensions(0, nullptr, &length)) || length == 0 || length > 4096)
            continue;
        std::wstring text(length, L'\0');
        if (FAILED(info->GetFileExtensions(length, text.data(), &length))) continue;
        for (wchar_t c : text)
            if (c != L'\0') all += c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?';
        all += ',';
    }
    return all;
}

bool Installed(const std::string& extensions, const char* extension) {
    const std::string item(extension);
    for (std::size_t at = extensions.find(item); at != std::string::npos; at = extensions.find(item, at + 1)) {
        const std::size_t end = at + item.size();
        if ((at == 0 || extensions[at - 1] == ',') && end < extensions.size() && extensions[end] == ',') return true;
    }
    return false;
}

// Asked of WIC once, when the host first wants the patterns (or a header).
struct TOptionalFormats {
    std::string Pattern = AlwaysPattern;
    bool Webp = false, Heif = false, JpegXr = false;
    TOptionalFormats() {
        const std::string installed = InstalledExtensions();
        for (const char* extension : OptionalExtensions)
            if (Installed(installed, extension)) Pattern += std::string(";*") + extension;
        Webp = Installed(installed, ".webp");
        Heif = Installed(installed, ".heic") || Installed(installed, ".heif") || Installed(installed, ".avif");
        JpegXr = Installed(installed, ".jxr") || Installed(installed, ".wdp");
    }
};

const TOptionalFormats& Optional() {
    static const TOptionalFormats formats;
    return formats;
}

bool IsHeifFamily(const std::uint8_t* head, std::size_t available) {
    if (available < 12 || std::memcmp(head + 4, "ftyp", 4) != 0) return false;
    static constexpr const char* Brands[] = {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1", "avif", "avis"};
    return std::any_of(std::begin(Brands), std::end(Brands),
                       [&](const char* brand) { return std::memcmp(head + 8, brand, 4) == 0; });
}

}  // namespace

const char* InfoText(int infoNo) {
    switch (infoNo) {
        case 0: return spi::PictureApiVersion;
        case 1: return "Quirn WIC plug-in (Windows Imaging Component)";
        case 2: return Optional().Pattern.c_str();
        case 3: return "Pictures Windows can decode";
        default: return nullptr;
    }
}

bool IsPicture(const std::uint8_t* head, std::size_t available) {
    if (available < 12) return false;
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return true;                       // JPEG
    if (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0) return true;  // GIF
    if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0) return true;    // TIFF
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) return Optional().Webp;
    if (IsHeifFamily(head, available)) return Optional().Heif;
    if (head[0] == 'I' && head[1] == 'I' && head[2] == 0xBC && head[3] <= 1) return Optional().JpegXr;
    return false;
}

int DecodePicture(const std::uint8_t* data, std::size_t size, TDecodedPicture& picture, bool sizeOnly) {
    if (!IsPicture(data, size)) return spi::spiUnknownFormat;
    if (size > 0xFFFFFFFFu || !DeclaredSizesAllowed(data, size)) return spi::spiNoMemory;
    if (!JpegCodedDataAllowed(data, size)) return spi::spiBrokenData;
    // Wine's WIC decodes every frame of a GIF when its decoder is made; the
    // first frame is all that is shown, so it is given the first alone.
    std::vector<std::uint8_t> firstFrame;
    if (const std::size_t first = GifFirstPictureLength(data, size); first < size) {
        firstFrame.assign(data, data + first);
        firstFrame.push_back(0x3B);
        data = firstFrame.data();
        size = firstFrame.size();
    }
    TComApartment com(COINIT_MULTITHREADED);
    if (!com.Usable()) return spi::spiInternalError;
    TComPtr<IWICImagingFactory> factory;
    TComPtr<IWICStream> stream;
    if (!CreateFactory(factory) || FAILED(factory->CreateStream(stream.Receive())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))))
        return spi::spiInternalError;
    TComPtr<IWICBitmapDecoder> decoder;
    GUID container{};
    if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.Receive())) ||
        FAILED(decoder->GetContainerFormat(&container)))
        return spi::spiUnknownFormat;
    TComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    if (FAILED(decoder->GetFrame(0, frame.Receive())) || FAILED(frame->GetSize(&width, &height)))
        return spi::spiBrokenData;
    if (!SizeAllowed(width, height)) return spi::spiNoMemory;
    const int orientation = container == GUID_ContainerFormatJpeg ? JpegOrientation(data, size) : 1;
    if (sizeOnly) {
        picture.Width = static_cast<int>(orientation >= 5 ? height : width);
        picture.Height = static_cast<int>(orientation >= 5 ? width : height);
        return spi::spiSuccess;
    }
    // Converting straight to 24 bits is accepted but then fails to copy for
    // palette, grey and 16-bit sources; 32-bit BGRA copies from all of them.
    TComPtr<IWICBitmapSource> converted;
    if (FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), converted.Receive())))
        return spi::spiUnknownFormat;
    if (!picture.Allocate(width, height)) return spi::spiNoMemory;
    if (FAILED(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.Pixels.size()),
                                     picture.Pixels.data()))) {
        picture = {};
        return spi::spiBrokenData;
    }
    ApplyOrientation(picture, orientation);
    return spi::spiSuccess;
}

}  // namespace quirn::plugin
