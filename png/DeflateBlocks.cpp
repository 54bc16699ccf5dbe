// The block walker decodes every Huffman symbol to find where each block
// ends, but writes no output: it only needs the bit positions.
#include "png/DeflateBlocks.h"

#include <algorithm>
#include <array>

#include "platform/ByteOrder.h"

namespace quirn {

namespace {

// Bits least significant first, as deflate packs them. Reading past the end
// yields zeros; Overrun() tells afterwards whether that happened.
class TBitReader {
public:
    TBitReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    std::uint32_t Peek(int count) {
        if (FCount < count) Refill();
        return static_cast<std::uint32_t>(FBits & ((std::uint64_t{1} << count) - 1));
    }
    void Skip(int count) {
        if (FCount < count) Peek(count);
        FBits >>= count;
        FCount -= count;
        FPosition += static_cast<std::size_t>(count);
    }
    std::uint32_t Take(int count) {
        const std::uint32_t value = count ? Peek(count) : 0;
        Skip(count);
        return value;
    }
    void SkipToByte() { Skip(static_cast<int>((8 - FPosition % 8) % 8)); }
    void SkipBytes(std::size_t count) {
        // Drop what is buffered, then move the byte position on.
        FPosition += count * 8;
        FNext = FPosition / 8;
        FBits = 0;
        FCount = 0;
    }
    std::size_t Position() const { return FPosition; }
    bool Overrun() const { return FPosition > FSize * 8; }

private:
    // Tops the buffer up to at least 56 bits: eight bytes at a time where
    // eight are left (the bits of bytes that do not fit yet are the same
    // when they are loaded again), then byte by byte.
    void Refill() {
        if (FNext + 8 <= FSize) {
            FBits |= ReadLittleEndian64(FData + FNext) << FCount;
            const int bytes = (63 - FCount) / 8;
            FNext += static_cast<std::size_t>(bytes);
            FCount += 8 * bytes;
            return;
        }
        while (FCount <= 56) {
            const std::uint64_t byte = FNext < FSize ? FData[FNext] : 0;
            ++FNext;
            FBits |= byte << FCount;
            FCount += 8;
        }
    }

    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FNext = 0;
    std::size_t FPosition = 0;
    std::uint64_t FBits = 0;
    int FCount = 0;
};

constexpr int MaxCodeLength = 15;

// A canonical Huffman code. Codes of up to ShortLength bits (nearly all of
// what is read) are found by one look-up in a table indexed by the next bits
// of the stream, small enough to stay in the processor's nearest cache and
// quick to build for every block; longer ones are decoded a bit at a time
// from the number of codes of each length.
class THuffman {
public:
    bool Build(const std::uint8_t* lengths, int count) {
        FPerLength.fill(0);
        int maxLength = 0;
        for (int s = 0; s < count; ++s) {
            ++FPerLength[lengths[s]];
            maxLength = std::max<int>(maxLength, lengths[s]);
        }
        FPerLength[0] = 0;
        std::array<std::uint32_t, MaxCodeLength + 2> next{};
        std::array<int, MaxCodeLength + 2> offset{};
        std::uint32_t code = 0;
        for (int len = 1; len <= MaxCodeLength; ++len) {
            code = (code + static_cast<std::uint32_t>(FPerLength[len - 1])) << 1;
            next[len] = code;
            offset[len + 1] = offset[len] + FPerLength[len];
            if (FPerLength[len] > (1 << len)) return false;
        }
        FShortLength = std::clamp(maxLength, 1, ShortLength);
        std::fill_n(FShort.begin(), std::size_t{1} << FShortLength, std::uint16_t{0});
        for (int s = 0; s < count; ++s) {
            const int len = lengths[s];
            if (len == 0) continue;
            const std::uint32_t c = next[len]++;
            if (c >= (1u << len)) return false;  // over-subscribed
            FSorted[static_cast<std::size_t>(offset[len]++)] = static_cast<std::uint16_t>(s);
            if (len > FShortLength) continue;
            std::uint32_t reversed = 0;
            for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1u) << (len - 1 - b);
            const auto entry = static_cast<std::uint16_t>(s << 4 | len);
            for (std::size_t i = reversed; i < (std::size_t{1} << FShortLength); i += std::size_t{1} << len)
                FShort[i] = entry;
        }
        return true;
    }
    // The next symbol, or -1 where no code matches (an incomplete code
    // leaves some bit patterns without one).
    int Decode(TBitReader& in) const {
        const std::uint16_t entry = FShort[in.Peek(FShortLength)];
        if (entry == 0) return DecodeLong(in);
        in.Skip(entry & 15);
        return entry >> 4;
    }

private:
    static constexpr int ShortLength = 10;

    // Walks the code's bits from the first: the codes of each length are
    // consecutive numbers that follow on from the shorter ones'.
    int DecodeLong(TBitReader& in) const {
        const std::uint32_t bits = in.Peek(MaxCodeLength);
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= MaxCodeLength; ++len) {
            code |= static_cast<int>((bits >> (len - 1)) & 1u);
            const int count = FPerLength[len];
            if (code - first < count) {
                in.Skip(len);
                return FSorted[static_cast<std::size_t>(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

    std::array<int, MaxCodeLength + 1> FPerLength{};
    std::array<std::uint16_t, 288 + 32> FSorted{};                      // the symbols by code length, then value
    std::array<std::uint16_t, std::size_t{1} << ShortLength> FShort{};  // symbol << 4 | length; 0: longer or none
    int FShortLength = 1;
};

constexpr std::array<std::uint8_t, 29> LengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> DistanceExtraBits = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool ReadDynamicCodes(TBitReader& in, THuffman& literals, THuffman& distances) {
    const int literalCount = static_cast<int>(in.Take(5)) + 257;
    const int distanceCount = static_cast<int>(in.Take(5)) + 1;
    const int lengthCodeCount = static_cast<int>(in.Take(4)) + 4;
    static constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> lengthCodeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i) lengthCodeLengths[order[i]] = static_cast<std::uint8_t>(in.Take(3));
    THuffman lengthCode;
    if (!lengthCode.Build(lengthCodeLengths.data(), 19)) return false;
    std::array<std::uint8_t, 288 + 32> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCode.Decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        int repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(in.Take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(in.Take(3));
        } else {
            repeat = 11 + static_cast<int>(in.Take(7));
        }
        if (i + repeat > total) return false;
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // no end-of-block code
    return literals.Build(lengths.data(), literalCount) &&
           distances.Build(lengths.data() + literalCount, distanceCount);
}

void FixedCodes(THuffman& literals, THuffman& distances) {
    std::array<std::uint8_t, 288> lengths{};
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    literals.Build(lengths.data(), 288);
    std::array<std::uint8_t, 30> distanceLengths;
    distanceLengths.fill(5);
    distances.Build(distanceLengths.data(), 30);
}

// Walks the symbols of one Huffman block up to and past its end-of-block code.
bool SkipSymbols(TBitReader& in, const THuffman& literals, const THuffman& distances) {
    for (;;) {
        const int symbol = literals.Decode(in);
        if (symbol < 0 || symbol > 285) return false;
        if (symbol == 256) return true;
        if (symbol < 256) continue;
        in.Skip(LengthExtraBits[static_cast<std::size_t>(symbol - 257)]);
        const int distance = distances.Decode(in);
        if (distance < 0 || distance >= 30) return false;
        in.Skip(DistanceExtraBits[static_cast<std::size_t>(distance)]);
        if (in.Overrun()) return false;
    }
}

}  // namespace

std::optional<TDeflateEnd> FindDeflateEnd(const std::uint8_t* data, std::size_t size) {
    TBitReader in(data, size);
    THuffman literals, distances;
    for (;;) {
        const std::size_t header = in.Position();
        const bool final = in.Take(1) != 0;
        const std::uint32_t type = in.Take(2);
        if (type == 0) {
            in.SkipToByte();
            const std::uint32_t length = in.Take(16);
            if ((in.Take(16) ^ 0xFFFFu) != length) return std::nullopt;
            in.SkipBytes(length);
        } else if (type == 1) {
            FixedCodes(literals, distances);
            if (!SkipSymbols(in, literals, distances)) return std::nullopt;
        } else if (type == 2) {
            if (!ReadDynamicCodes(in, literals, distances) || !SkipSymbols(in, literals, distances))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (in.Overrun()) return std::nullopt;
        if (final) return TDeflateEnd{header, in.Position()};
    }
}

bool MakeDeflateJoinable(std::vector<std::uint8_t>& stream) {
    const auto end = FindDeflateEnd(stream.data(), stream.size());
    if (!end) return false;
    stream[end->FinalHeaderBit / 8] &= static_cast<std::uint8_t>(~(1u << (end->FinalHeaderBit % 8)));
    // The stored block's three header bits are all zero: they go where the
    // stream ended, and the rest of that byte is padding.
    const std::size_t headerEnd = end->EndBit + 3;
    const std::size_t used = (end->EndBit + 7) / 8;
    if (end->EndBit % 8) stream[used - 1] &= static_cast<std::uint8_t>((1u << (end->EndBit % 8)) - 1);
    stream.resize((headerEnd + 7) / 8, 0);
    const std::uint8_t emptyStored[] = {0x00, 0x00, 0xFF, 0xFF};  // length 0 and its complement
    stream.insert(stream.end(), emptyStored, emptyStored + 4);
    return true;
}

}  // namespace quirn
