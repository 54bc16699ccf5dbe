// A plug-in host that speaks the protocol of the real one but gives back
// pictures that are not what it announces, in the way the file name of the
// plug-in it is asked to load says (the module itself is never loaded):
//   sound   a 2 x 2 picture of 24 bits, all of colour $00112233, as announced
//   short   a header of 3840 x 2160 at 24 bits beside a pixel block of 16 bytes
//   huge    announces a pixel block larger than the protocol allows
//   refuse  answers the request for the blocks with rpNotPicture
//   blank   announces the sound picture, then leaves the section as it came
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "platform/process/Module.h"
#include "spi/HostProtocol.h"
#include "spi/MemoryImage.h"
#include "tests/DibBytes.h"

using namespace quirn;
using namespace quirn::host;

namespace {

std::string Mode;
TSharedSection Image;  // held as the real plug-in host holds it

bool GivePicture(TChannel& channel) {
    const std::vector<std::uint8_t> info =
        Mode == "short" ? testdib::InfoHeader(3840, 2160, 24) : testdib::InfoHeader(2, 2, 24);
    std::vector<std::uint8_t> bits(16);
    for (std::size_t row = 0; row < 2; ++row)
        for (std::size_t x = 0; x < 2; ++x) std::memcpy(&bits[row * 8 + x * 3], "\x11\x22\x33", 3);
    const std::uint64_t bitsSize = Mode == "huge" ? MaxPixelBlock + 1 : bits.size();
    if (!TFrameWriter(rpOk)
             .U32(0)
             .U32(ppInfo | ppPixels)
             .U32(static_cast<std::uint32_t>(info.size()))
             .U64(bitsSize)
             .Send(channel))
        return false;
    if (Mode == "huge") return true;
    TFrameReader request;
    if (!request.Receive(channel) || request.Kind() != rqBlocks) return false;
    const std::uint64_t size = request.U64();
    TSharedSection section = channel.ReceiveSection(static_cast<std::size_t>(size));
    if (!section) return false;
    if (Mode == "refuse") return TFrameWriter(rpNotPicture).Send(channel);
    if (Mode != "blank" && size == info.size() + bits.size()) {
        std::memcpy(section.Data(), info.data(), info.size());
        std::memcpy(section.Data() + info.size(), bits.data(), bits.size());
    }
    return TFrameWriter(rpOk).Send(channel);
}

const char* const Texts[] = {"00IN", "Fake", "*.*", "Fake pictures"};

bool Serve(TChannel& channel, TFrameReader& request) {
    switch (request.Kind()) {
        case rqHello: return TFrameWriter(rpOk).Text(ThisMachine()).Send(channel);
        case rqLoad:
            Mode = std::filesystem::u8path(request.Text()).stem().string();
            return TFrameWriter(rpOk).U32(0).Text(Texts[0]).Text(Texts[1]).Text(Texts[2]).Text(Texts[3]).U8(1).Send(
                channel);
        case rqInfo: {
            request.U32();
            const std::uint32_t number = request.U32();
            return TFrameWriter(rpOk).Text(number < 4 ? Texts[number] : "").Send(channel);
        }
        case rqImage: {
            const std::uint64_t size = request.U64();
            if (size > MaxImage) return false;
            Image = channel.ReceiveSection(TMemoryImage::Capacity(static_cast<std::size_t>(size)));
            return Image && TFrameWriter(rpOk).Send(channel);
        }
        case rqAccepts: return TFrameWriter(rpOk).U8(1).Send(channel);
        case rqPicture: return GivePicture(channel);
        default: return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    TChannel channel = TChannel::FromArguments(argv[argc - 2], argv[argc - 1]);
    TFrameReader request;
    while (request.Receive(channel))
        if (!Serve(channel, request)) return 2;
    return 0;
}
