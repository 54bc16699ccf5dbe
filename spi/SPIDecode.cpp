// TSpiLib32: decoding a picture through the registered plug-ins.
#include <cstring>
#include <limits>

#include "platform/Dib.h"
#include "platform/LocalMemory.h"
#include "platform/SysUtils.h"
#include "spi/SPILib.h"

namespace quirn {

namespace {

// The two handles a plug-in delivers. They are released in this order
// whatever happens: unlock the pixel rows, unlock the information block,
// free the pixel rows, free the information block.
struct TPlugInOutput {
    TLocalBlock Info;
    TLocalBlock Bits;
    TPlugInOutput(spi::THandle info, spi::THandle bits) : Info(info), Bits(bits) {}
    ~TPlugInOutput() {
        Bits.Unlock();
        Info.Unlock();
        Bits.Free();
        Info.Free();
    }
};

// Sizes the bitmap from the information block and copies the rows into it.
// Everything is checked before the bitmap is touched; what does not fit
// ends with the silent abort. Missing rows (no pixel handle, or one that
// cannot be locked) leave the bitmap sized, as it was made.
void CopyPicture(TPlugInOutput& output, TBitmap& bitmap) {
    const void* bits = output.Bits.Lock();
    const void* info = output.Info.Lock();
    if (!info) Abort();
    TDibFormat format;
    if (!ReadDibFormat(info, output.Info.Size(), format)) Abort();
    const std::size_t bitsSize = output.Bits.Size();
    if (bits && bitsSize < format.ImageSize()) Abort();
    // Width and height at once: the platform's bitmap keeps no width while
    // its height is 0, so setting them one after the other would lose it.
    bitmap.SetSize(format.Width, format.Height);
    if (bits) CopyDibRows(format, bits, bitsSize, bitmap);
}

}  // namespace

void TSpiLib32::DecodeFile(const std::string& fileName, TBitmap& bitmap) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    DecodeStream(file, bitmap);
}

void TSpiLib32::DecodeStream(TStream& stream, TBitmap& bitmap) {
    const std::int64_t size = stream.Size();
    if (size < 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max())
        throw EOutOfMemory("メモリが不足しています");
    TMemoryImage image(static_cast<std::size_t>(size));
    stream.SetPosition(0);
    if (size > 0) stream.ReadBuffer(image.Data(), image.Size());
    DecodeImage(image, bitmap);
}

void TSpiLib32::DecodeMemory(const void* buffer, std::size_t size, TBitmap& bitmap) {
    if (size == 0 || !buffer) return;
    TMemoryImage image(size);
    std::memcpy(image.Data(), buffer, size);
    DecodeImage(image, bitmap);
}

bool TSpiLib32::Accepts(TPicPlug& plug, const TMemoryImage& image) {
    if (plug.Host) {
        bool accepted = false;
        CallHosted(plug, "IsSupported", [&] { accepted = plug.Host->Accepts(plug.HostIndex, image); });
        return accepted;
    }
    const spi::TIsSupported isSupported = plug.IsSupported;
    const auto data = reinterpret_cast<std::uintptr_t>(image.Data());
    int accepted = 0;
    CallPlugIn(plug, "IsSupported", [&] { accepted = isSupported(nullptr, data); });
    return accepted != 0;
}

void TSpiLib32::GetPicture(TPicPlug& plug, const TMemoryImage& image, spi::THandle& info, spi::THandle& bits) {
    if (plug.Host) {
        CallHosted(plug, "GetPicture", [&] { plug.Host->Picture(plug.HostIndex, image, info, bits); });
        return;
    }
    const spi::TGetPicture getPicture = plug.GetPicture;
    const auto* data = reinterpret_cast<const char*>(image.Data());
    const auto size = static_cast<std::intptr_t>(image.Size());
    // The result code is not examined: what the handles hold decides. After
    // a fault they are neither read nor freed: they may hold anything.
    CallPlugIn(plug, "GetPicture", [&] { getPicture(data, size, spi::siMemory, &info, &bits, nullptr, 0); });
}

TPicPlug* TSpiLib32::AcceptingPlugIn(const TMemoryImage& image) {
    for (const auto& plug : FPicPlugs) {
        // A plug-in lacking either entry could not decode what it accepts;
        // it is passed over here and so never called through a missing one.
        if (!plug->Usable() || !plug->Decodes()) continue;
        if (Accepts(*plug, image)) return plug.get();
    }
    return nullptr;
}

void TSpiLib32::DecodeImage(const TMemoryImage& image, TBitmap& bitmap) {
    if (image.Size() == 0) return;
    TPicPlug* plug = AcceptingPlugIn(image);
    if (!plug) return;
    spi::THandle info = nullptr;
    spi::THandle bits = nullptr;
    GetPicture(*plug, image, info, bits);
    DeliverPicture(info, bits, bitmap);
}

void TSpiLib32::DeliverPicture(spi::THandle info, spi::THandle bits, TBitmap& bitmap) {
    TPlugInOutput output(info, bits);
    try {
        CopyPicture(output, bitmap);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        Abort();
    }
}

}  // namespace quirn
