#include "plugins/common/JpegHuffman.h"

#include <algorithm>
#include <cstring>

#include "plugins/common/JpegMarkers.h"

namespace quirn::plugin {

bool TJpegHuffmanTable::Build(const std::uint8_t* counts, const std::uint8_t* symbols, std::size_t symbolCount) {
    FUsable = false;
    std::size_t total = 0;
    std::int32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = counts[length - 1];
        FMaxCode[length] = n ? code + n - 1 : -1;
        FFirstIndex[length] = static_cast<std::int32_t>(total) - code;
        code += n;
        total += n;
        if (code > (std::int32_t{1} << length)) return false;  // more codes than this length has
        code <<= 1;
    }
    if (total != symbolCount || total > sizeof FSymbols) return false;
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
    if (FCount < 16) Fill();
    for (int length = 1; length <= 16 && length <= FCount; ++length) {
        const auto code = static_cast<std::int32_t>((FBuffer >> (FCount - length)) & ((1u << length) - 1));
        if (code <= table.FMaxCode[length]) {
            FCount -= length;
            return table.FSymbols[(table.FFirstIndex[length] + code) & 0xFF];
        }
    }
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
