// Text and time chunks: kept through a load and a save, read into fields and
// written back from them.
#include <algorithm>
#include <cstring>

#include "png/pngimage_internal.h"

namespace quirn {

// ---------------------------------------------------------------- tEXt

bool TChunktEXt::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    // The raw chunk is read first and a failure there is passed on; the key and text are then
    // split out of the content bytes held in FContent.
    if (!TChunk::ReadFromStream(stream, type, length)) return false;
    // Content under 3 bytes leaves FKeyName and FTextBody as they were, yet the read still counts
    // as a success.
    if (FContentSize < 3) return true;
    const char* content = reinterpret_cast<const char*>(FContent.data());
    const std::size_t size = static_cast<std::size_t>(FContentSize);
    // strnlen stops at the content size, so content with no zero byte gives a key that is all of
    // it and an empty body. E.g. "Title\0Hi" with size 8: keyLength 5, body of 8 - 5 - 1 = 2
    // bytes, "Hi".
    const std::size_t keyLength = strnlen(content, size);
    FKeyName.assign(content, keyLength);
    FTextBody.clear();
    // When the zero separator is the last content byte, the guard fails and the body stays empty.
    if (keyLength + 1 < size) FTextBody.assign(content + keyLength + 1, size - keyLength - 1);
    return true;
}

bool TChunktEXt::WriteToStream(TStream& stream) {
    // The content is laid out as the key, one zero separator, then the text, with no terminator
    // after the text.
    SetContentSize(static_cast<std::int32_t>(FKeyName.size() + 1 + FTextBody.size()));
    // Zeroing first supplies the separator byte at FKeyName.size(), which neither memcpy writes.
    std::fill(FContent.begin(), FContent.end(), 0);
    std::memcpy(FContent.data(), FKeyName.data(), FKeyName.size());
    std::memcpy(FContent.data() + FKeyName.size() + 1, FTextBody.data(), FTextBody.size());
    return WriteFramed(stream);
}

void TChunktEXt::CopyFrom(const TChunk& source) {
    // Only a source that is a TChunktEXt, or derives from it, supplies key and text; any other
    // source leaves them unchanged.
    if (const auto* other = dynamic_cast<const TChunktEXt*>(&source)) {
        FKeyName = other->FKeyName;
        FTextBody = other->FTextBody;
    }
}

// ---------------------------------------------------------------- zTXt

bool TChunkzTXt::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    // The base read already split the key off, but its body still holds the method byte and the
    // compressed bytes, so the split is redone here.
    if (!TChunktEXt::ReadFromStream(stream, type, length)) return false;
    // Under 4 bytes there is no room for a key, separator, method byte and data, and the base
    // class's split stands.
    if (FContentSize < 4) return true;
    const char* content = reinterpret_cast<const char*>(FContent.data());
    const std::size_t size = static_cast<std::size_t>(FContentSize);
    const std::size_t keyLength = strnlen(content, size);
    FKeyName.assign(content, keyLength);
    FTextBody.clear();
    if (keyLength + 2 > size || FContent[keyLength + 1] != 0) return true;  // no method byte, or not deflate
    // Text beyond the limits stays empty, like text that fails to inflate;
    // what was inflated counts against the file either way.
    TPNGObject& image = OwnerImage();
    // The file's remaining text budget and the per-chunk limit both cap the output, and the
    // smaller one applies.
    const std::size_t budget = image.TextBudget();
    std::vector<std::uint8_t> text;
    std::string error;
    std::size_t inflated = 0;
    // The compressed data starts two bytes past the key, after the separator and the method byte.
    const bool ok = InflateBuffer(FContent.data() + keyLength + 2, size - keyLength - 2, text, error,
                                  std::min(budget, TPNGObject::MaxTextPerChunk), &inflated);
    image.CountInflatedText(inflated);
    // On failure FTextBody keeps the empty value set by the clear above.
    if (ok) FTextBody.assign(text.begin(), text.end());
    return true;
}

bool TChunkzTXt::WriteToStream(TStream& stream) {
    // An empty body is replaced by a single space before compression, and FTextBody keeps that
    // space.
    if (FTextBody.empty()) FTextBody = " ";
    std::vector<std::uint8_t> packed;
    std::string error;
    // A compression failure returns false before the content is touched, so nothing is written.
    if (!DeflateBuffer(reinterpret_cast<const std::uint8_t*>(FTextBody.data()), FTextBody.size(),
                       FOwnerImage->CompressionLevel(), packed, error))
        return false;
    // The size counts the key, the separator, the method byte and the compressed data.
    SetContentSize(static_cast<std::int32_t>(FKeyName.size() + 2 + packed.size()));
    // The zero fill supplies both the separator and a method byte of 0, and the copies skip both
    // bytes.
    std::fill(FContent.begin(), FContent.end(), 0);
    std::memcpy(FContent.data(), FKeyName.data(), FKeyName.size());
    std::memcpy(FContent.data() + FKeyName.size() + 2, packed.data(), packed.size());
    return WriteFramed(stream);
}

// ---------------------------------------------------------------- tIME

bool TChunktIME::ReadFromStream(TStream& stream, const TChunkName& type, std::int32_t length) {
    if (!TChunk::ReadFromStream(stream, type, length)) return false;
    // Only exactly 7 bytes are parsed; any other length keeps the current fields while the read
    // still succeeds.
    if (FContentSize != 7) return true;
    const std::uint8_t* c = FContent.data();
    // The year takes two big-endian bytes, e.g. 0x01 0x02 gives 258; each later field is one byte.
    Year = ReadBigEndian16(c);
    Month = c[2];
    Day = c[3];
    Hour = c[4];
    Minute = c[5];
    Second = c[6];
    return true;
}

bool TChunktIME::WriteToStream(TStream& stream) {
    // The layout written here is the 7 bytes that the read accepts, so a saved chunk loads back
    // into the same fields.
    SetContentSize(7);
    std::uint8_t* c = FContent.data();
    WriteBigEndian16(c, Year);
    c[2] = Month;
    c[3] = Day;
    c[4] = Hour;
    c[5] = Minute;
    c[6] = Second;
    return WriteFramed(stream);
}

void TChunktIME::CopyFrom(const TChunk& source) {
    // The base copy runs first; the time fields are then taken only when the source is a
    // TChunktIME.
    TChunk::CopyFrom(source);
    if (const auto* other = dynamic_cast<const TChunktIME*>(&source)) {
        Year = other->Year;
        Month = other->Month;
        Day = other->Day;
        Hour = other->Hour;
        Minute = other->Minute;
        Second = other->Second;
    }
}

}  // namespace quirn
