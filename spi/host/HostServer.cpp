/*
 * Runs the host process's request loop: ServePlugIns reads one frame after another and hands each
 * one to TServer::Serve, which dispatches on the request kind. Plug-ins are kept in load order,
 * and a plug-in's place in FPlugs is the index the program uses for it. An uploaded picture
 * (FImage) stays until the next rqImage, and every rqAccepts and rqPicture works on it. After a
 * decode, the locked result blocks are kept only until the next request, which has to be rqBlocks
 * to collect them. A refused or faulting request gets an answer and the exchange goes on; a broken
 * frame, a section that cannot be taken, or a failed reply ends it.
 */
#include "spi/host/HostServer.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/LocalMemory.h"
#include "platform/process/Module.h"
#include "platform/SysUtils.h"
#include "spi/HostProtocol.h"
#include "spi/LoadedPlugIn.h"

namespace quirn {

using namespace host;

namespace {

// A request that cannot be served as asked; answered with rpRefused.
class ERefused : public Exception {
public:
    using Exception::Exception;
};

class TServer {
public:
    explicit TServer(TChannel& channel) : FChannel(channel) {}
    // False when the exchange cannot go on.
    bool Serve(TFrameReader& request);

private:
    void Hello(TFrameReader& request);
    void Load(TFrameReader& request);
    void Info(TFrameReader& request);
    bool Image(TFrameReader& request);
    void Accepts(TFrameReader& request);
    void Picture(TFrameReader& request);
    bool Blocks(TFrameReader& request);
    void DropBlocks();
    // The plug-in of index while it is usable; else raises ERefused.
    TLoadedPicPlug& PlugAt(std::uint32_t index);
    bool SendPicture(int result, spi::THandle info, spi::THandle bits);
    bool Reply(const TFrameWriter& reply) { return reply.Send(FChannel); }

    TChannel& FChannel;
    std::vector<std::unique_ptr<TLoadedPicPlug>> FPlugs;  // their indexes are those given out
    std::unique_ptr<TMemoryImage> FImage;
    // The last picture's blocks, locked, until rqBlocks takes them.
    TLocalBlock FInfo, FBits;
    std::size_t FInfoSize = 0, FBitsSize = 0;
    // Set to false by any reply that fails to send; Serve returns it, and false makes ServePlugIns
    // end with exit code 2.
    bool FOk = true;
};

TLoadedPicPlug& TServer::PlugAt(std::uint32_t index) {
    // A faulted plug-in stays in FPlugs, so the indexes of the plug-ins loaded after it keep
    // pointing at the same plug-ins.
    if (index >= FPlugs.size()) throw ERefused("no plug-in " + std::to_string(index));
    TLoadedPicPlug& plug = *FPlugs[index];
    if (!plug.Usable()) throw ERefused("plug-in " + std::to_string(index) + " has faulted");
    return plug;
}

void TServer::Hello(TFrameReader& request) {
    const std::uint32_t version = request.U32();
    request.End();
    if (version != ProtocolVersion) throw ERefused("protocol " + std::to_string(version));
    // The frame is read to its end before the version is judged, so a frame with extra bytes is
    // answered as a bad message and not as a protocol mismatch.
    FOk = Reply(TFrameWriter(rpOk).Text(ThisMachine()));
}

// A fault while loading is answered with its message (Serve).
void TServer::Load(TFrameReader& request) {
    const std::string path = request.Text();
    request.End();
    if (!FileExists(path)) throw ERefused("no file " + path);
    // Only an explicit loNotLoaded gives rpNotLoaded; any other outcome from a failed load is
    // answered as rpNotPicture.
    TLoadOutcome outcome = loNotPicture;
    std::unique_ptr<TLoadedPicPlug> plug = TLoadedPicPlug::Load(path, outcome);
    if (!plug) {
        FOk = Reply(TFrameWriter(outcome == loNotLoaded ? rpNotLoaded : rpNotPicture));
        return;
    }
    // The index sent is the current size of FPlugs, and the push_back below puts the plug-in at
    // exactly that position.
    FOk = Reply(TFrameWriter(rpOk)
                    .U32(static_cast<std::uint32_t>(FPlugs.size()))
                    .Text(plug->ApiVersion)
                    .Text(plug->PlugInName)
                    .Text(plug->Pattern)
                    .Text(plug->PatternName)
                    .U8(plug->Decodes() ? 1 : 0));
    FPlugs.push_back(std::move(plug));
}

void TServer::Info(TFrameReader& request) {
    TLoadedPicPlug& plug = PlugAt(request.U32());
    const std::uint32_t number = request.U32();
    request.End();
    // The information numbers 0 to 3 are the only ones passed on to the plug-in.
    if (number > 3) throw ERefused("information number " + std::to_string(number));
    const std::string text = plug.Info(static_cast<int>(number));
    FOk = Reply(TFrameWriter(rpOk).Text(text));
}

bool TServer::Image(TFrameReader& request) {
    const std::uint64_t size = request.U64();
    request.End();
    // The section follows the frame: what cannot be taken cannot be skipped either.
    if (size > MaxImage || size > SIZE_MAX / 2) return false;
    // The old image is dropped first, so a failed receive leaves no image and later decodes are
    // refused instead of running on the previous picture.
    FImage.reset();
    const auto bytes = static_cast<std::size_t>(size);
    TSharedSection section = FChannel.ReceiveSection(TMemoryImage::Capacity(bytes));
    if (!section) return false;
    FImage = std::make_unique<TMemoryImage>(std::move(section), bytes);
    FOk = Reply(TFrameWriter(rpOk));
    return true;
}

void TServer::Accepts(TFrameReader& request) {
    TLoadedPicPlug& plug = PlugAt(request.U32());
    request.End();
    if (!FImage || !plug.Decodes()) throw ERefused("nothing to ask");
    const bool accepted = plug.Accepts(*FImage);
    FOk = Reply(TFrameWriter(rpOk).U8(accepted ? 1 : 0));
}

void TServer::Picture(TFrameReader& request) {
    TLoadedPicPlug& plug = PlugAt(request.U32());
    request.End();
    if (!FImage || !plug.Decodes()) throw ERefused("nothing to decode");
    spi::THandle info = nullptr, bits = nullptr;
    const int result = plug.Picture(*FImage, info, bits);
    FOk = SendPicture(result, info, bits);
}

// The blocks as the plug-in made them: a handle that cannot be locked goes
// as an empty block, which cannot be locked on the other side either. Blocks
// that hold any bytes wait for rqBlocks.
bool TServer::SendPicture(int result, spi::THandle infoHandle, spi::THandle bitsHandle) {
    TLocalBlock info(infoHandle), bits(bitsHandle);
    const void* infoAt = info.Lock();
    const void* bitsAt = bits.Lock();
    // A block whose handle cannot be locked counts as 0 bytes, but its present bit below still
    // follows the handle.
    const std::size_t infoSize = infoAt ? info.Size() : 0, bitsSize = bitsAt ? bits.Size() : 0;
    // Blocks larger than the program takes are not sent at all.
    const auto code = static_cast<std::uint32_t>(result);
    if (infoSize > MaxInfoBlock || bitsSize > MaxPixelBlock)
        return Reply(TFrameWriter(rpOk).U32(code).U32(0).U32(0).U64(0));
    const std::uint32_t present =
        (info.Handle() ? std::uint32_t{ppInfo} : 0u) | (bits.Handle() ? std::uint32_t{ppPixels} : 0u);
    // With both sizes zero nothing is kept; Serve has already dropped any earlier blocks before
    // this request.
    if (infoSize + bitsSize > 0) {
        FInfo = std::move(info);
        FBits = std::move(bits);
        FInfoSize = infoSize;
        FBitsSize = bitsSize;
    }
    // For example, a 40-byte info block and 1200 bytes of pixels are answered with the code, the
    // present bits, 40 and 1200, and the program is then expected to send rqBlocks with a
    // 1240-byte section.
    return Reply(TFrameWriter(rpOk).U32(code).U32(present).U32(static_cast<std::uint32_t>(infoSize)).U64(bitsSize));
}

void TServer::DropBlocks() {
    FInfo = TLocalBlock();
    FBits = TLocalBlock();
    FInfoSize = FBitsSize = 0;
}

bool TServer::Blocks(TFrameReader& request) {
    const std::uint64_t size = request.U64();
    request.End();
    // The section follows the frame, as for an image.
    if (size == 0 || size > MaxInfoBlock + MaxPixelBlock || size > SIZE_MAX / 2) return false;
    TSharedSection section = FChannel.ReceiveSection(static_cast<std::size_t>(size));
    if (!section) return false;
    // The section has already been received when the size is checked, so a mismatch can be refused
    // while the exchange stays in step.
    if (size != FInfoSize + FBitsSize) throw ERefused("no blocks of " + std::to_string(size) + " bytes");
    if (FInfoSize > 0) std::memcpy(section.Data(), FInfo.Address(), FInfoSize);
    // The info bytes come first and the pixels follow at offset FInfoSize: 40 and 1200 bytes fill
    // 0–39 and 40–1239.
    if (FBitsSize > 0) std::memcpy(section.Data() + FInfoSize, FBits.Address(), FBitsSize);
    DropBlocks();
    FOk = Reply(TFrameWriter(rpOk));
    return FOk;
}

bool TServer::Serve(TFrameReader& request) {
    // Blocks not taken at once are not taken at all.
    if (request.Kind() != rqBlocks) DropBlocks();
    try {
        switch (request.Kind()) {
            case rqHello: Hello(request); break;
            case rqLoad: Load(request); break;
            case rqInfo: Info(request); break;
            case rqImage: return Image(request);
            case rqAccepts: Accepts(request); break;
            case rqPicture: Picture(request); break;
            case rqBlocks: return Blocks(request);
            default: throw ERefused("unknown request " + std::to_string(request.Kind()));
        }
    } catch (const EPlugInFault& e) {
        FOk = Reply(TFrameWriter(rpFault).Text(e.Message()));
    } catch (const ERefused& e) {
        FOk = Reply(TFrameWriter(rpRefused).Text(e.Message()));
    } catch (const EBadMessage& e) {
        FOk = Reply(TFrameWriter(rpRefused).Text(e.Message()));
    }
    return FOk;
}

}  // namespace

// One reader is reused for every frame; Receive returning false means the program closed the
// channel, which gives exit code 0.
int ServePlugIns(TChannel& channel) {
    TServer server(channel);
    TFrameReader request;
    try {
        while (request.Receive(channel))
            if (!server.Serve(request)) return 2;
    } catch (const EBadMessage&) {
        return 2;
    }
    return 0;
}

}  // namespace quirn
