// The program's side of one plug-in host process: starts it, and makes
// each call of a plug-in it hosts a request under a time limit. A helper
// that faults, ends or does not answer in time is ended; from then on the
// link is dead and every call through it fails. Whatever the helper sends
// is checked before it is used: frames by the protocol's reader, sizes
// against the protocol's bounds, indexes against those it gave out.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/LocalMemory.h"
#include "spi/CallTimer.h"
#include "spi/HostProtocol.h"
#include "spi/MemoryImage.h"
#include "spi/SpiPlugin.h"

namespace quirn {

// The time limits of calls into a helper. Information and acceptance are
// quick for any sound plug-in; a decode of a large picture is not.
struct THostLimits {
    std::chrono::milliseconds Start{10000};  // starting, and the first answer
    std::chrono::milliseconds Info{5000};    // loading a plug-in, its texts, IsSupported
    std::chrono::milliseconds Picture{60000};
};

// A helper's answer to loading one plug-in.
struct THostedPlugIn {
    enum TState { hsRegistered, hsNotLoaded, hsNotPicture, hsFault } State = hsNotLoaded;
    std::uint32_t Index = 0;
    std::string Texts[4];  // information numbers 0 to 3
    bool Decodes = false;  // has both IsSupported and GetPicture
    std::string Fault;     // for hsFault: the message
};

// A call through the link that failed; the message says why, as the
// reason part of the fault message ("応答がありません (5 秒)").
class EHostFailure : public Exception {
public:
    using Exception::Exception;
};

class THostLink {
public:
    // Starts the helper program and greets it. Raises Exception with the
    // reason when it cannot start or does not answer as a helper.
    THostLink(const std::string& program, const THostLimits& limits);
    ~THostLink();
    THostLink(const THostLink&) = delete;
    THostLink& operator=(const THostLink&) = delete;

    const std::string& Program() const { return FProgram; }
    const std::string& Machine() const { return FMachine; }
    bool Dead() const { return FDead; }

    // Each raises EHostFailure (and the link is dead) when the helper fails,
    // and EHostedFault when the helper caught a fault in the plug-in (the
    // link lives on).
    THostedPlugIn Load(const std::string& path);
    std::string Info(std::uint32_t index, int number);
    bool Accepts(std::uint32_t index, const TMemoryImage& image);
    // The two blocks, as movable memory handles that the caller takes over;
    // GetPicture's result code.
    int Picture(std::uint32_t index, const TMemoryImage& image, spi::THandle& info, spi::THandle& bits);

private:
    // Sends request and receives its reply, which must be rpOk (rpFault
    // raises EHostedFault); for the calls that carry no bulk data.
    void Call(const host::TFrameWriter& request, std::chrono::milliseconds limit, host::TFrameReader& reply);
    void Receive(host::TFrameReader& reply);
    void SendImage(const TMemoryImage& image);
    int ReadPicture(host::TFrameReader& reply, TLocalBlock& info, TLocalBlock& bits);
    [[noreturn]] void Fail(const std::string& reason);
    // Ends the helper after a call through it failed: for lack of time,
    // because it has gone, or with reason (a message it should not send).
    [[noreturn]] void Failed(TTimedCall& call, std::chrono::milliseconds limit, const std::string& reason);

    std::string FProgram;
    THostLimits FLimits;
    std::unique_ptr<TChildProcess> FChild;
    TCallTimer FTimer;
    std::string FMachine;
    std::uint32_t FCount = 0;  // plug-ins registered in the helper
    std::uint64_t FImageSent = 0;
    bool FDead = false;
};

// A fault the helper caught inside a plug-in; the message is the whole
// fault message. The helper lives on; only that plug-in is left out.
class EHostedFault : public Exception {
public:
    using Exception::Exception;
};

}  // namespace quirn
