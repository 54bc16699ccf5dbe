/*
 * This is the program's side of a plug-in host. Each call writes a request frame, reads the reply
 * and parses it, all inside Timed, which holds a TDeadline that kills the child process if the
 * exchange outlasts its limit. Receive sorts the reply kinds. Timed turns any EBadMessage into
 * EHostFailure after ending the child, choosing the reason from three cases: the deadline passed,
 * the message was empty (the channel went), or the reply did not parse. FCount, FImageSent and
 * FDead carry state between calls: the indexes given out, the image the host already holds, and
 * whether the link is over. A picture takes two timed exchanges, rqPicture for the sizes and then
 * TakeBlocks for the bytes.
 */
#include "spi/HostLink.h"

#include <cstring>

#include "platform/LocalMemory.h"
#include "spi/Deadlines.h"

namespace quirn {

using namespace host;

namespace {

// A movable block holding a copy of size bytes at data; a size of 0 gives a
// block that cannot be locked, as a plug-in's empty block.
TLocalBlock CopyBlock(const std::uint8_t* data, std::size_t size) {
    TLocalBlock block(LocalAllocMovable(size));
    // An allocation failure is raised as EBadMessage, so inside Timed it also ends the plug-in
    // host.
    if (!block.Handle()) throw EBadMessage("no memory for a picture block of " + std::to_string(size) + " bytes");
    // For size 0 nothing is locked or copied, so data is never read.
    if (size == 0) return block;
    void* at = block.Lock();
    if (!at) throw EBadMessage("no memory for a picture block");
    std::memcpy(at, data, size);
    block.Unlock();
    return block;
}

// A new section of size bytes; a section the system cannot give is a
// picture this side cannot take.
TSharedSection MakeSection(std::size_t size) {
    try {
        return TSharedSection::Create(size);
    } catch (const EOutOfMemory& e) {
        // Raised as EBadMessage, this failure inside Timed ends the plug-in host as a bad reply
        // would.
        throw EBadMessage("no shared memory of " + std::to_string(size) + " bytes: " + e.Message());
    }
}

}  // namespace

THostLink::THostLink(const std::string& program, const THostLimits& limits) : FProgram(program), FLimits(limits) {
    FChild = TChildProcess::Start(program, {});
    // EHostFailure derives from Exception, so a failed greeting is raised again as a plain
    // Exception with the program's name in front.
    try {
        Call(FLimits.Start, TFrameWriter(rqHello).U32(ProtocolVersion), [this](TFrameReader& reply) {
            FMachine = reply.Text();
            // The rpOk reply to rqHello must be the machine text with nothing after it, or End
            // raises.
            reply.End();
        });
    } catch (const Exception& e) {
        throw Exception(program + ": " + e.Message());
    }
}

THostLink::~THostLink() = default;

void THostLink::Fail(const std::string& reason) {
    // FDead is set first, so any later call fails at once in Timed without touching the child.
    FDead = true;
    FChild->Kill();
    // Waiting after the kill reaps the child before the failure is raised.
    FChild->Wait();
    throw EHostFailure(reason);
}

void THostLink::Timed(std::chrono::milliseconds limit, const TExchange& exchange) {
    if (FDead) throw EHostFailure("プラグインホストはすでに終了しています");
    // The action only kills the child. An exchange blocked on the channel then fails, and Finish
    // tells a time-out from an ordinary loss.
    TDeadline deadline(limit, [this] { FChild->Kill(); });
    // Other exceptions, such as EHostedFault, pass through untouched. The deadline's destructor
    // still ends the watch and waits out any action under way.
    try {
        exchange();
    } catch (const EBadMessage& e) {
        // The order matters. A passed deadline comes first, because its kill is what broke the
        // channel. Next, a message with text is a reply that did not parse. Last, an empty message
        // is a channel that closed, and the exit code is reported.
        if (deadline.Finish()) Fail(NoAnswerReason(limit));
        if (!e.Message().empty()) Fail("プラグインホストの応答が不正です (" + e.Message() + ")");
        FDead = true;
        FChild->Kill();
        const int code = FChild->Wait();
        throw EHostFailure("プラグインホストが終了しました (終了コード " + std::to_string(code) + ")");
    }
    // An exchange that succeeded after the deadline passed still fails, because the child has been
    // killed by then.
    if (deadline.Finish()) Fail(NoAnswerReason(limit));
}

void THostLink::Receive(TFrameReader& reply) {
    // An empty EBadMessage means the channel went, which Timed reports with the exit code.
    if (!reply.Receive(FChild->Channel())) throw EBadMessage("");
    if (reply.Kind() == rpFault) {
        std::string message = reply.Text();
        reply.End();
        // The fault text is read and checked for trailing bytes before it is raised. EHostedFault
        // passes through Timed, so the link lives on.
        throw EHostedFault(message);
    }
    if (reply.Kind() == rpRefused) throw EBadMessage("refused: " + reply.Text());
    // Any reply kind other than these three is one the protocol does not allow.
    if (reply.Kind() != rpOk && reply.Kind() != rpNotLoaded && reply.Kind() != rpNotPicture)
        throw EBadMessage("unknown reply " + std::to_string(reply.Kind()));
}

void THostLink::Call(std::chrono::milliseconds limit, const TFrameWriter& request, const TParse& parse) {
    // parse runs inside the deadline, so an EBadMessage it raises ends the plug-in host just as a
    // broken frame does.
    Timed(limit, [&] {
        if (!request.Send(FChild->Channel())) throw EBadMessage("");
        TFrameReader reply;
        Receive(reply);
        parse(reply);
    });
}

void THostLink::CheckIndex(std::uint32_t index) const {
    // FCount grows only in Load, so an index the plug-in host never gave out is refused before any
    // request is sent.
    if (index >= FCount) throw EHostFailure("no such plug-in");
}

THostedLoad THostLink::Load(const std::string& path) {
    THostedLoad plug;
    Call(FLimits.Info, TFrameWriter(rqLoad).Text(path), [&](TFrameReader& reply) {
        if (reply.Kind() == rpNotLoaded) plug.Outcome = loNotLoaded;
        else if (reply.Kind() == rpNotPicture) plug.Outcome = loNotPicture;
        else {
            plug.Outcome = loRegistered;
            plug.Index = reply.U32();
            for (std::string& text : plug.Texts) text = reply.Text();
            plug.Decodes = reply.U8() != 0;
            // Indexes must come back in order, 0, 1, 2 and so on; after two registrations the host
            // must answer 2.
            if (plug.Index != FCount) throw EBadMessage("plug-in index " + std::to_string(plug.Index));
        }
        reply.End();
    });
    // FCount grows only after the whole Call succeeded, so a reply that failed any check registers
    // nothing.
    if (plug.Outcome == loRegistered) ++FCount;
    return plug;
}

std::string THostLink::Info(std::uint32_t index, int number) {
    CheckIndex(index);
    std::string text;
    Call(FLimits.Info, TFrameWriter(rqInfo).U32(index).U32(static_cast<std::uint32_t>(number)),
         [&](TFrameReader& reply) {
             text = reply.Text();
             reply.End();
         });
    return text;
}

// The image goes in a section of its own, which this side lets go of once
// the plug-in host holds it: a plug-in that writes to its input cannot touch
// the program's copy.
void THostLink::SendImage(const TMemoryImage& image) {
    // An image with the same serial is sent only once. FImageSent is set only after the exchange
    // succeeds, so a failed send never counts as sent.
    if (FImageSent == image.Serial()) return;
    // The size is checked against MaxImage, 1 GiB, before any section is made.
    if (image.Size() > MaxImage) throw EHostFailure("画像が大きすぎます");
    Timed(FLimits.Picture, [&] {
        TSharedSection section = MakeSection(TMemoryImage::Capacity(image.Size()));
        std::memcpy(section.Data(), image.Data(), image.Size());
        // The size frame goes first and the section after it, the order rqImage takes.
        if (!TFrameWriter(rqImage).U64(image.Size()).Send(FChild->Channel()) || !FChild->Channel().SendSection(section))
            throw EBadMessage("");
        TFrameReader reply;
        Receive(reply);
        reply.End();
    });
    FImageSent = image.Serial();
}

bool THostLink::Accepts(std::uint32_t index, const TMemoryImage& image) {
    CheckIndex(index);
    SendImage(image);
    std::uint8_t accepted = 0;
    Call(FLimits.Info, TFrameWriter(rqAccepts).U32(index), [&](TFrameReader& reply) {
        accepted = reply.U8();
        reply.End();
        // Only 0 and 1 are valid answers; 2 or more is a reply that does not parse.
        if (accepted > 1) throw EBadMessage("answer " + std::to_string(accepted));
    });
    return accepted != 0;
}

int THostLink::Picture(std::uint32_t index, const TMemoryImage& image, spi::THandle& info, spi::THandle& bits) {
    CheckIndex(index);
    SendImage(image);
    TPictureAnswer answer;
    Call(FLimits.Picture, TFrameWriter(rqPicture).U32(index), [&](TFrameReader& reply) { answer = ReadAnswer(reply); });
    TLocalBlock infoBlock, bitsBlock;
    // With Present 0, no rqBlocks is sent and both blocks stay default-built until they are
    // released.
    if (answer.Present != 0) TakeBlocks(answer, infoBlock, bitsBlock);
    info = infoBlock.Release();
    bits = bitsBlock.Release();
    return answer.Result;
}

THostLink::TPictureAnswer THostLink::ReadAnswer(TFrameReader& reply) {
    TPictureAnswer answer;
    answer.Result = static_cast<std::int32_t>(reply.U32());
    answer.Present = reply.U32();
    answer.InfoSize = reply.U32();
    answer.BitsSize = reply.U64();
    reply.End();
    // Present may combine only the two flags, giving 0 to 3. A block that is not flagged must have
    // size 0; for example, Present 1 with a pixel size of 10 is refused.
    if (answer.Present > (ppInfo | ppPixels)) throw EBadMessage("blocks " + std::to_string(answer.Present));
    if (answer.InfoSize > MaxInfoBlock || (!(answer.Present & ppInfo) && answer.InfoSize != 0))
        throw EBadMessage("information block of " + std::to_string(answer.InfoSize) + " bytes");
    if (answer.BitsSize > MaxPixelBlock || (!(answer.Present & ppPixels) && answer.BitsSize != 0))
        throw EBadMessage("pixel block of " + std::to_string(answer.BitsSize) + " bytes");
    return answer;
}

// The blocks' bytes come in a section made here, of exactly the sizes
// announced: the plug-in host can write into it, but whatever it writes,
// this side reads only within it. Each block is copied out once, so the
// header that is checked later is the header that is used.
void THostLink::TakeBlocks(const TPictureAnswer& answer, TLocalBlock& info, TLocalBlock& bits) {
    const std::size_t infoSize = answer.InfoSize;
    // The bounds checked in ReadAnswer keep the sum at most 1 GiB plus 128 KiB, which fits even a
    // 32-bit size_t.
    const auto bitsSize = static_cast<std::size_t>(answer.BitsSize);
    Timed(FLimits.Picture, [&] {
        TSharedSection section;
        // With no bytes at all, no rqBlocks is asked and the section stays default. CopyBlock with
        // size 0 then never reads from it.
        if (infoSize + bitsSize > 0) {
            section = MakeSection(infoSize + bitsSize);
            if (!TFrameWriter(rqBlocks).U64(infoSize + bitsSize).Send(FChild->Channel()) ||
                !FChild->Channel().SendSection(section))
                throw EBadMessage("");
            TFrameReader reply;
            Receive(reply);
            reply.End();
            // Receive lets rpNotLoaded and rpNotPicture through, but only rpOk means the section
            // was filled.
            if (reply.Kind() != rpOk) throw EBadMessage("blocks not given");
        }
        // The information block lies first, and the pixel block follows it at offset infoSize.
        if (answer.Present & ppInfo) info = CopyBlock(section.Data(), infoSize);
        if (answer.Present & ppPixels) bits = CopyBlock(section.Data() + infoSize, bitsSize);
    });
}

}  // namespace quirn
