#include "spi/HostLink.h"

#include "platform/LocalMemory.h"

namespace quirn {

using namespace host;

namespace {

// A movable block of size bytes filled from the channel; a size of 0 gives
// a block that cannot be locked, as a plug-in's empty block.
TLocalBlock ReadBlock(TChannel& channel, std::uint64_t size) {
    TLocalBlock block(LocalAllocMovable(static_cast<std::size_t>(size)));
    if (!block.Handle()) throw EBadMessage("no memory for a picture block of " + std::to_string(size) + " bytes");
    if (size == 0) return block;
    void* at = block.Lock();
    if (!at) throw EBadMessage("no memory for a picture block");
    if (!channel.Read(at, static_cast<std::size_t>(size))) throw EBadMessage("");
    block.Unlock();
    return block;
}

}  // namespace

THostLink::THostLink(const std::string& program, const THostLimits& limits) : FProgram(program), FLimits(limits) {
    FChild = TChildProcess::Start(program, {});
    TFrameReader reply;
    try {
        Call(TFrameWriter(rqHello).U32(ProtocolVersion), FLimits.Start, reply);
        FMachine = reply.Text();
        reply.End();
    } catch (const EHostFailure& e) {
        throw Exception(program + ": " + e.Message());
    } catch (const EHostedFault& e) {
        throw Exception(program + ": " + e.Message());
    } catch (const EBadMessage& e) {
        throw Exception(program + ": " + e.Message());
    }
}

THostLink::~THostLink() = default;

void THostLink::Fail(const std::string& reason) {
    FDead = true;
    FChild->Kill();
    FChild->Wait();
    throw EHostFailure(reason);
}

void THostLink::Failed(TTimedCall& call, std::chrono::milliseconds limit, const std::string& reason) {
    if (call.Finish()) Fail("応答がありません (" + SecondsText(limit) + " 秒)");
    if (!reason.empty()) Fail("プラグインホストの応答が不正です (" + reason + ")");
    FDead = true;
    FChild->Kill();
    const int code = FChild->Wait();
    throw EHostFailure("プラグインホストが終了しました (終了コード " + std::to_string(code) + ")");
}

void THostLink::Receive(TFrameReader& reply) {
    if (!reply.Receive(FChild->Channel())) throw EBadMessage("");
    if (reply.Kind() == rpFault) {
        std::string message = reply.Text();
        reply.End();
        throw EHostedFault(message);
    }
    if (reply.Kind() == rpRefused) throw EBadMessage("refused: " + reply.Text());
    if (reply.Kind() != rpOk && reply.Kind() != rpNotLoaded && reply.Kind() != rpNotPicture)
        throw EBadMessage("unknown reply " + std::to_string(reply.Kind()));
}

void THostLink::Call(const TFrameWriter& request, std::chrono::milliseconds limit, TFrameReader& reply) {
    if (FDead) throw EHostFailure("プラグインホストはすでに終了しています");
    TTimedCall call(FTimer, limit, [this] { FChild->Kill(); });
    try {
        if (!request.Send(FChild->Channel())) throw EBadMessage("");
        Receive(reply);
    } catch (const EBadMessage& e) {
        Failed(call, limit, e.Message());
    }
    if (call.Finish()) Fail("応答がありません (" + SecondsText(limit) + " 秒)");
}

THostedPlugIn THostLink::Load(const std::string& path) {
    TFrameReader reply;
    Call(TFrameWriter(rqLoad).Text(path), FLimits.Info, reply);
    THostedPlugIn plug;
    try {
        if (reply.Kind() == rpNotLoaded) plug.State = THostedPlugIn::hsNotLoaded;
        else if (reply.Kind() == rpNotPicture) plug.State = THostedPlugIn::hsNotPicture;
        else {
            plug.State = THostedPlugIn::hsRegistered;
            plug.Index = reply.U32();
            for (std::string& text : plug.Texts) text = reply.Text();
            plug.Decodes = reply.U8() != 0;
            if (plug.Index != FCount) throw EBadMessage("plug-in index " + std::to_string(plug.Index));
            ++FCount;
        }
        reply.End();
    } catch (const EBadMessage& e) {
        Fail("プラグインホストの応答が不正です (" + e.Message() + ")");
    }
    return plug;
}

std::string THostLink::Info(std::uint32_t index, int number) {
    if (index >= FCount) throw EHostFailure("no such plug-in");
    TFrameReader reply;
    Call(TFrameWriter(rqInfo).U32(index).U32(static_cast<std::uint32_t>(number)), FLimits.Info, reply);
    try {
        std::string text = reply.Text();
        reply.End();
        return text;
    } catch (const EBadMessage& e) {
        Fail("プラグインホストの応答が不正です (" + e.Message() + ")");
    }
}

void THostLink::SendImage(const TMemoryImage& image) {
    if (FImageSent == image.Serial()) return;
    if (image.Size() > MaxImage) throw EHostFailure("画像が大きすぎます");
    TFrameReader reply;
    TTimedCall call(FTimer, FLimits.Picture, [this] { FChild->Kill(); });
    try {
        if (!TFrameWriter(rqImage).U64(image.Size()).Send(FChild->Channel()) ||
            !FChild->Channel().Write(image.Data(), image.Size()))
            throw EBadMessage("");
        Receive(reply);
        reply.End();
    } catch (const EBadMessage& e) {
        Failed(call, FLimits.Picture, e.Message());
    }
    if (call.Finish()) Fail("応答がありません (" + SecondsText(FLimits.Picture) + " 秒)");
    FImageSent = image.Serial();
}

bool THostLink::Accepts(std::uint32_t index, const TMemoryImage& image) {
    if (index >= FCount) throw EHostFailure("no such plug-in");
    SendImage(image);
    TFrameReader reply;
    Call(TFrameWriter(rqAccepts).U32(index), FLimits.Info, reply);
    try {
        const std::uint8_t accepted = reply.U8();
        reply.End();
        if (accepted > 1) throw EBadMessage("answer " + std::to_string(accepted));
        return accepted != 0;
    } catch (const EBadMessage& e) {
        Fail("プラグインホストの応答が不正です (" + e.Message() + ")");
    }
}

int THostLink::Picture(std::uint32_t index, const TMemoryImage& image, spi::THandle& info, spi::THandle& bits) {
    if (index >= FCount) throw EHostFailure("no such plug-in");
    SendImage(image);
    TFrameReader reply;
    TTimedCall call(FTimer, FLimits.Picture, [this] { FChild->Kill(); });
    TLocalBlock infoBlock, bitsBlock;
    int result = 0;
    try {
        if (!TFrameWriter(rqPicture).U32(index).Send(FChild->Channel())) throw EBadMessage("");
        Receive(reply);
        result = ReadPicture(reply, infoBlock, bitsBlock);
    } catch (const EBadMessage& e) {
        Failed(call, FLimits.Picture, e.Message());
    }
    if (call.Finish()) Fail("応答がありません (" + SecondsText(FLimits.Picture) + " 秒)");
    info = infoBlock.Release();
    bits = bitsBlock.Release();
    return result;
}

int THostLink::ReadPicture(TFrameReader& reply, TLocalBlock& info, TLocalBlock& bits) {
    const auto result = static_cast<std::int32_t>(reply.U32());
    const std::uint32_t present = reply.U32();
    const std::uint32_t infoSize = reply.U32();
    const std::uint64_t bitsSize = reply.U64();
    reply.End();
    if (present > (ppInfo | ppPixels)) throw EBadMessage("blocks " + std::to_string(present));
    if (infoSize > MaxInfoBlock || (!(present & ppInfo) && infoSize != 0))
        throw EBadMessage("information block of " + std::to_string(infoSize) + " bytes");
    if (bitsSize > MaxPixelBlock || (!(present & ppPixels) && bitsSize != 0))
        throw EBadMessage("pixel block of " + std::to_string(bitsSize) + " bytes");
    if (present & ppInfo) info = ReadBlock(FChild->Channel(), infoSize);
    if (present & ppPixels) bits = ReadBlock(FChild->Channel(), bitsSize);
    return result;
}

}  // namespace quirn
