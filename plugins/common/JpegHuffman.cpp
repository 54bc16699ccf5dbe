#include "plugins/common/JpegHuffman.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "plugins/common/JpegMarkers.h"

namespace quirn::plugin {

bool TJpegHuffmanTable::Build(const std::uint8_t* counts, const std::uint8_t* symbols, std::size_t symbolCount) {
    FUsable = false;
    std::size_t total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i];
    if (total != symbolCount || total > sizeof FSymbols) return false;
    std::fill(std::begin(FShort), std::end(FShort), std::uint16_t{0});
    std::int32_t code = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = counts[length - 1];
        if (code + n > (std::int32_t{1} << length)) return false;  // more codes than this length has
        FMaxCode[length] = n ? code + n - 1 : -1;
        FFirstIndex[length] = index - code;
        if (length <= LookAhead) {
            const int shift = LookAhead - length;
            for (int i = 0; i < n; ++i)
                std::fill_n(FShort + ((code + i) << shift), 1 << shift,
                            static_cast<std::uint16_t>(length << 8 | symbols[index + i]));
        }
        code = (code + n) << 1;
        index += n;
    }
    std::memcpy(FSymbols, symbols, total);
    FMaxSymbol = total ? *std::max_element(symbols, symbols + total) : 0;
    FUsable = true;
    return true;
}

// Loads whole bytes while the buffer has room and the coded data goes on.
// An FF byte is data when a zero follows it (after any further FF fill
// bytes); anything else after it is a marker, where the data ends.
void TJpegBitReader::Fill() {
    while (FCount <= 56 && !FAtMarker) {
        if (FPos >= FSize) {
            FAtMarker = true;
            return;
        }
        std::uint8_t byte = FData[FPos];
        std::size_t next = FPos + 1;
        if (byte == 0xFF) {
            while (next < FSize && FData[next] == 0xFF) ++next;
            if (next >= FSize || FData[next] != 0x00) {
                FAtMarker = true;
                return;
            }
            ++next;
        }
        FPos = next;
        FBuffer = (FBuffer << 8) | byte;
        FCount += 8;
    }
}

int TJpegBitReader::Decode(const TJpegHuffmanTable& table) {
    constexpr int lookAhead = TJpegHuffmanTable::LookAhead;
    if (FCount < 16) Fill();
    if (FCount >= lookAhead) {
        const std::uint16_t entry = table.FShort[(FBuffer >> (FCount - lookAhead)) & ((1u << lookAhead) - 1)];
        if (entry) {
            FCount -= entry >> 8;
            return entry & 0xFF;
        }
    }
    return DecodeLong(table);
}

// Code by code length, for codes longer than the look-up and near the end
// of the data.
int TJpegBitReader::DecodeLong(const TJpegHuffmanTable& table) {
    for (int length = 1; length <= 16 && length <= FCount; ++length) {
        const auto code = static_cast<std::int32_t>((FBuffer >> (FCount - length)) & ((1u << length) - 1));
        if (code <= table.FMaxCode[length]) {
            FCount -= length;
            return table.FSymbols[(table.FFirstIndex[length] + code) & 0xFF];
        }
    }
    FBadCode = FCount >= 16;
    return -1;
}

bool TJpegBitReader::Skip(int count) {
    if (FCount < count) Fill();
    if (FCount < count) return false;
    FCount -= count;
    return true;
}

bool TJpegBitReader::Restart() {
    FCount = 0;
    std::size_t pos = FPos;
    for (;;) {
        while (pos < FSize && FData[pos] != 0xFF) ++pos;
        while (pos < FSize && FData[pos] == 0xFF) ++pos;
        if (pos >= FSize) return false;
        if (FData[pos] != 0x00) break;
        ++pos;  // a stuffed zero among stray bytes
    }
    if (!IsJpegRestartMarker(FData[pos])) return false;
    FPos = pos + 1;
    FAtMarker = false;
    return true;
}

}  // namespace quirn::plugin
