// The program's side of one plug-in host process: starts it, and makes
// each call of a plug-in it hosts a request under a time limit. A plug-in
// host that faults, ends or does not answer in time is ended; from then on
// the link is dead and every call through it fails. Whatever the plug-in
// host sends is checked before it is used: frames by the protocol's reader,
// sizes against the protocol's bounds, indexes against those it gave out.
// Files and pictures cross in shared sections that this side makes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/LocalMemory.h"
#include "spi/HostProtocol.h"
#include "spi/MemoryImage.h"
#include "spi/PicPlug.h"
#include "spi/SpiPlugin.h"

namespace quirn {

// The time limits of calls into a plug-in host. Information and acceptance
// are quick for any sound plug-in; a decode of a large picture is not.
struct THostLimits {
    std::chrono::milliseconds Start{10000};  // starting, and the first answer
    std::chrono::milliseconds Info{5000};    // loading a plug-in, its texts, IsSupported
    std::chrono::milliseconds Picture{60000};
};

// A plug-in host's answer to loading one plug-in.
struct THostedLoad {
    TLoadOutcome Outcome = loNotLoaded;
    std::uint32_t Index = 0;
    std::string Texts[4];  // information numbers 0 to 3
    bool Decodes = false;  // has both IsSupported and GetPicture
};

// A call through the link that failed; the message says why, as the
// reason part of the fault message ("応答がありません (5 秒)").
class EHostFailure : public Exception {
public:
    using Exception::Exception;
};

// A fault the plug-in host caught inside a plug-in; the message is the
// whole fault message. The plug-in host lives on; only that plug-in is left
// out.
class EHostedFault : public Exception {
public:
    using Exception::Exception;
};

class THostLink {
public:
    // Starts the plug-in host program and greets it. Raises Exception with
    // the reason when it cannot start or does not answer as a plug-in host.
    THostLink(const std::string& program, const THostLimits& limits);
    ~THostLink();
    THostLink(const THostLink&) = delete;
    THostLink& operator=(const THostLink&) = delete;

    const std::string& Program() const { return FProgram; }
    const std::string& Machine() const { return FMachine; }
    bool Dead() const { return FDead; }

    // Each raises EHostFailure (and the link is dead) when the plug-in host
    // fails, and EHostedFault when it caught a fault in the plug-in (the
    // link lives on).
    THostedLoad Load(const std::string& path);
    std::string Info(std::uint32_t index, int number);
    bool Accepts(std::uint32_t index, const TMemoryImage& image);
    // The two blocks, as movable memory handles that the caller takes over;
    // GetPicture's result code.
    int Picture(std::uint32_t index, const TMemoryImage& image, spi::THandle& info, spi::THandle& bits);

private:
    using TExchange = std::function<void()>;
    using TParse = std::function<void(host::TFrameReader& reply)>;
    // Runs exchange (requests written, replies read) under limit. A plug-in
    // host that runs out of time, goes, or sends what does not parse
    // (EBadMessage) is ended, and EHostFailure says which of them it was.
    void Timed(std::chrono::milliseconds limit, const TExchange& exchange);
    // Sends request and hands its reply, which must be rpOk, rpNotLoaded or
    // rpNotPicture (rpFault raises EHostedFault), to parse; timed.
    void Call(std::chrono::milliseconds limit, const host::TFrameWriter& request, const TParse& parse);
    void Receive(host::TFrameReader& reply);
    void CheckIndex(std::uint32_t index) const;
    void SendImage(const TMemoryImage& image);
    // rqPicture's answer, checked against the protocol's bounds.
    struct TPictureAnswer {
        std::int32_t Result = 0;
        std::uint32_t Present = 0;
        std::uint32_t InfoSize = 0;
        std::uint64_t BitsSize = 0;
    };
    static TPictureAnswer ReadAnswer(host::TFrameReader& reply);
    void TakeBlocks(const TPictureAnswer& answer, TLocalBlock& info, TLocalBlock& bits);
    // Ends the plug-in host and raises EHostFailure with reason.
    [[noreturn]] void Fail(const std::string& reason);

    std::string FProgram;
    THostLimits FLimits;
    std::unique_ptr<TChildProcess> FChild;
    std::string FMachine;
    std::uint32_t FCount = 0;  // plug-ins registered in the plug-in host
    std::uint64_t FImageSent = 0;
    bool FDead = false;
};

}  // namespace quirn
