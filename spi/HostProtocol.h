// The messages between the program and a plug-in host process.
//
// Every message is a frame: a 32-bit little-endian length (1 to MaxFrame),
// then that many bytes, the first of which names the request or the reply.
// Numbers in a frame are little-endian; a text is a 32-bit length and its
// bytes (UTF-8, no zero byte, at most MaxText). Bulk data (a picture file
// going in, picture blocks coming back) does not go through the channel: it
// lies in a shared section that the program makes, of the size its frame
// gives, and sends after the frame (TChannel::SendSection). The plug-in host
// only ever fills sections the program made; a section it made itself could
// be smaller than it claims or lack its pages, and fault the program's
// reads. Each side checks every frame and size it receives before using
// it; a frame that does not parse ends the exchange.
//
// Requests and their replies (rpFault carries the fault message, in the
// program's words; rpRefused means the request itself was not valid):
//   rqHello   u32 version              -> rpOk text machine
//   rqLoad    text path                -> rpOk u32 index, texts version, name,
//                                         pattern, pattern name, u8 decodes;
//                                         rpNotLoaded; rpNotPicture; rpFault
//   rqInfo    u32 index, u32 number    -> rpOk text; rpFault
//   rqImage   u64 size, then a section
//             holding the file         -> rpOk
//   rqAccepts u32 index                -> rpOk u8 accepted; rpFault
//   rqPicture u32 index                -> rpOk u32 result (GetPicture's),
//                                         u32 present (1 information block,
//                                         2 pixel block), u32 info size, u64
//                                         pixel size; rpFault
//   rqBlocks  u64 size (info size plus
//             pixel size), then a
//             section of that size     -> rpOk, the section now holding the
//                                         information block, then the pixel
//                                         block. Asked right after a
//                                         rqPicture whose blocks hold any
//                                         bytes; any other request lets go
//                                         of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "platform/SysUtils.h"

namespace quirn::host {

inline constexpr std::uint32_t ProtocolVersion = 3;
inline constexpr std::uint32_t MaxFrame = 64 * 1024;
inline constexpr std::uint32_t MaxText = 4096;
// A picture file sent to a plug-in host, and the blocks it gives back.
inline constexpr std::uint64_t MaxImage = std::uint64_t{1} << 30;
inline constexpr std::uint32_t MaxInfoBlock = 64 * 1024;
inline constexpr std::uint64_t MaxPixelBlock = (std::uint64_t{1} << 30) + 64 * 1024;

enum TRequest : std::uint8_t { rqHello = 1, rqLoad, rqInfo, rqImage, rqAccepts, rqPicture, rqBlocks };
enum TReply : std::uint8_t { rpOk = 1, rpNotLoaded, rpNotPicture, rpFault, rpRefused };
enum TPresent : std::uint32_t { ppInfo = 1, ppPixels = 2 };

// A frame that does not parse, or a size out of bounds.
class EBadMessage : public Exception {
public:
    using Exception::Exception;
};

class TFrameWriter {
public:
    explicit TFrameWriter(std::uint8_t kind) { FBytes.push_back(kind); }
    TFrameWriter& U8(std::uint8_t v);
    TFrameWriter& U32(std::uint32_t v);
    TFrameWriter& U64(std::uint64_t v);
    TFrameWriter& Text(const std::string& text);
    // Length and bytes; false when the other side has gone.
    bool Send(TChannel& channel) const;

private:
    std::vector<std::uint8_t> FBytes;
};

// Reads one frame and takes it apart; each read past its end, each text
// too long or holding a zero byte, raises EBadMessage.
class TFrameReader {
public:
    // Receives the next frame; false when the other side has gone.
    // Raises EBadMessage for a length out of bounds.
    bool Receive(TChannel& channel);
    std::uint8_t Kind() const { return FBytes.empty() ? 0 : FBytes[0]; }
    std::uint8_t U8();
    std::uint32_t U32();
    std::uint64_t U64();
    std::string Text();
    // Raises EBadMessage unless every byte was read.
    void End() const;

private:
    const std::uint8_t* Take(std::size_t size);
    std::vector<std::uint8_t> FBytes;
    std::size_t FAt = 0;
};

}  // namespace quirn::host
