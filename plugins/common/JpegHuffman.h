// Huffman decoding of a JPEG's coded data, as far as walking its blocks
// needs it: which symbol each code stands for, and the bits of a scan with
// its stuffed zeros and fill bytes taken out. Nothing here is sized by the
// file: a table holds at most 256 symbols, and the reader looks at each
// byte of the data once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quirn::plugin {

// One table of a DHT segment. Its codes are canonical: those of one length
// are consecutive numbers, and each length's follow the shorter ones'.
class TJpegHuffmanTable {
public:
    // From the numbers of codes of each length 1 to 16 and their symbols in
    // code order. False, and the table left unusable, when there are more
    // codes of some length than the shorter ones leave room for.
    bool Build(const std::uint8_t* counts, const std::uint8_t* symbols, std::size_t symbolCount);
    bool Usable() const { return FUsable; }
    // The largest symbol the table holds.
    int MaxSymbol() const { return FMaxSymbol; }

private:
    friend class TJpegBitReader;
    static constexpr int LookAhead = 9;  // codes this long or shorter are found by one look-up
    // For each value of the next LookAhead bits: the length of the code
    // they start with (0 when it is longer, or none) and its symbol.
    std::uint16_t FShort[1 << LookAhead] = {};
    std::int32_t FMaxCode[17] = {};     // largest code of each length, -1 when none
    std::int32_t FFirstIndex[17] = {};  // index of a length's symbols in FSymbols minus its first code
    std::uint8_t FSymbols[256] = {};
    int FMaxSymbol = 0;
    bool FUsable = false;
};

// The bits of a scan's coded data from a position on, up to the first
// marker or the end of the file, whichever comes first.
class TJpegBitReader {
public:
    TJpegBitReader(const std::uint8_t* data, std::size_t size, std::size_t pos) : FData(data), FSize(size), FPos(pos) {}

    // The symbol of the next code, or -1 when the data ends within it or it
    // is no code of the table (then BadCode()).
    int Decode(const TJpegHuffmanTable& table);
    // Whether a Decode failed on sixteen bits that begin no code of the
    // table, rather than on the data's end.
    bool BadCode() const { return FBadCode; }
    // Passes count (0 to 16) bits; false when the data ends first.
    bool Skip(int count);
    // At the end of a restart interval: drops the bits left (the padding
    // of the last byte) and passes the marker that comes next, after any
    // stray bytes. False when that marker is no restart or the file ends.
    bool Restart();

private:
    void Fill();
    int DecodeLong(const TJpegHuffmanTable& table);

    const std::uint8_t* FData;
    std::size_t FSize, FPos;
    std::uint64_t FBuffer = 0;  // its low FCount bits are the next ones, first bit highest
    int FCount = 0;
    bool FAtMarker = false;  // the bytes from FPos on are a marker (or the end)
    bool FBadCode = false;
};

}  // namespace quirn::plugin
