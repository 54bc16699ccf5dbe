/*
 * These are the encoders and decoders for the plug-in host's frames. TFrameWriter appends fields
 * after the kind byte, and Send puts the length in front. TFrameReader::Receive reads one whole
 * frame, and its field readers walk it with a cursor; every read goes through Take, so none passes
 * the end. Every number is little-endian, and a 64-bit number goes as two 32-bit halves, low half
 * first.
 */
#include "spi/HostProtocol.h"

#include "platform/ByteOrder.h"

namespace quirn::host {

TFrameWriter& TFrameWriter::U8(std::uint8_t v) {
    FBytes.push_back(v);
    return *this;
}

TFrameWriter& TFrameWriter::U32(std::uint32_t v) {
    std::uint8_t bytes[4];
    WriteLittleEndian32(bytes, v);
    FBytes.insert(FBytes.end(), bytes, bytes + 4);
    return *this;
}

TFrameWriter& TFrameWriter::U64(std::uint64_t v) {
    // For example, 0x100000002 goes as 02 00 00 00, then 01 00 00 00.
    U32(static_cast<std::uint32_t>(v));
    return U32(static_cast<std::uint32_t>(v >> 32));
}

TFrameWriter& TFrameWriter::Text(const std::string& text) {
    // Cut rather than send what the other side must refuse.
    const std::string cut = text.substr(0, std::min<std::size_t>(text.find('\0'), MaxText));
    U32(static_cast<std::uint32_t>(cut.size()));
    FBytes.insert(FBytes.end(), cut.begin(), cut.end());
    return *this;
}

bool TFrameWriter::Send(TChannel& channel) const {
    // An oversized frame raises rather than returning false, because false means the other side
    // has gone.
    if (FBytes.size() > MaxFrame) throw EBadMessage("frame too long");
    std::uint8_t length[4];
    // The length counts the kind byte and the fields, but not the four length bytes.
    WriteLittleEndian32(length, static_cast<std::uint32_t>(FBytes.size()));
    return channel.Write(length, 4) && channel.Write(FBytes.data(), FBytes.size());
}

bool TFrameReader::Receive(TChannel& channel) {
    std::uint8_t length[4];
    if (!channel.Read(length, 4)) return false;
    const std::uint32_t size = ReadLittleEndian32(length);
    // Size 0 is refused, so once this succeeds Kind always has a byte to read.
    if (size == 0 || size > MaxFrame) throw EBadMessage("frame length " + std::to_string(size) + " out of bounds");
    FBytes.assign(size, 0);
    // The cursor starts just past the kind byte.
    FAt = 1;
    return channel.Read(FBytes.data(), size);
}

const std::uint8_t* TFrameReader::Take(std::size_t size) {
    // FAt never exceeds the frame's size, so the subtraction cannot wrap.
    if (FBytes.size() - FAt < size) throw EBadMessage("frame too short");
    const std::uint8_t* at = FBytes.data() + FAt;
    FAt += size;
    return at;
}

std::uint8_t TFrameReader::U8() { return *Take(1); }
std::uint32_t TFrameReader::U32() { return ReadLittleEndian32(Take(4)); }

std::uint64_t TFrameReader::U64() {
    const std::uint64_t low = U32();
    return low | (std::uint64_t{U32()} << 32);
}

std::string TFrameReader::Text() {
    const std::uint32_t size = U32();
    if (size > MaxText) throw EBadMessage("text too long");
    const auto* bytes = reinterpret_cast<const char*>(Take(size));
    std::string text(bytes, size);
    if (text.find('\0') != std::string::npos) throw EBadMessage("text holds a zero byte");
    return text;
}

void TFrameReader::End() const {
    if (FAt != FBytes.size()) throw EBadMessage("frame too long");
}

}  // namespace quirn::host
