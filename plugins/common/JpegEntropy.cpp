#include "plugins/common/JpegEntropy.h"

#include <algorithm>
#include <vector>

#include "platform/ByteOrder.h"
#include "plugins/common/JpegHuffman.h"
#include "plugins/common/JpegMarkers.h"

namespace quirn::plugin {

namespace {

struct TComponent {
    std::uint8_t Id = 0;
    int H = 1, V = 1;
    bool Coded = false;  // in a scan whose every block was there
};

struct TScanComponent {
    TComponent* Component;
    const TJpegHuffmanTable* Dc;
    const TJpegHuffmanTable* Ac;
};

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// The walk over one file: the tables and restart interval in force, the
// frame, and the verdict once there is one.
class TScanWalk {
public:
    TScanWalk(const std::uint8_t* d, std::size_t size) : FData(d), FSize(size) {}

    // For WalkJpeg: false to stop, with a verdict.
    bool Segment(std::uint8_t marker, std::size_t at, std::size_t length);
    TJpegScans Verdict(TJpegWalkEnd end) const;

private:
    enum class EVerdict { Open, Leave, CutShort, BadCode };

    bool Leave() {
        FVerdict = EVerdict::Leave;
        return false;
    }
    bool ReadTables(std::size_t at, std::size_t length);
    bool ReadFrame(std::uint8_t marker, std::size_t at, std::size_t length);
    bool ReadScan(std::size_t at, std::size_t length);
    bool DecodeScan(TJpegBitReader& bits, const std::vector<TScanComponent>& scan) const;

    const std::uint8_t* FData;
    std::size_t FSize;
    TJpegHuffmanTable FTables[2][4];  // DC, AC
    std::uint32_t FRestartInterval = 0;
    bool FHaveFrame = false;
    std::uint32_t FWidth = 0, FHeight = 0;
    int FMaxH = 1, FMaxV = 1;
    std::vector<TComponent> FComponents;
    EVerdict FVerdict = EVerdict::Open;
};

bool TScanWalk::Segment(std::uint8_t marker, std::size_t at, std::size_t length) {
    if (marker == 0xC4) return ReadTables(at + 2, length - 2);
    if (marker == 0xDA) return ReadScan(at, length);
    if (marker == 0xDD) {
        if (length != 4) return Leave();
        FRestartInterval = ReadBigEndian16(FData + at + 2);
        return true;
    }
    if (IsJpegFrameMarker(marker)) return ReadFrame(marker, at, length);
    return true;
}

TJpegScans TScanWalk::Verdict(TJpegWalkEnd end) const {
    if (FVerdict == EVerdict::Leave || !FHaveFrame) return TJpegScans::NotFollowed;
    if (FVerdict == EVerdict::CutShort) return TJpegScans::CutShort;
    if (FVerdict == EVerdict::BadCode) return TJpegScans::BadCode;
    if (end != TJpegWalkEnd::End) return TJpegScans::NotFollowed;  // at bytes that are no marker segment
    for (const TComponent& c : FComponents)
        if (!c.Coded) return TJpegScans::ScanMissing;
    return TJpegScans::Complete;
}

// One or more tables: class and number, 16 counts, the symbols.
bool TScanWalk::ReadTables(std::size_t at, std::size_t length) {
    while (length > 0) {
        if (length < 17) return Leave();
        const int kind = FData[at] >> 4, number = FData[at] & 15;
        if (kind > 1 || number > 3) return Leave();
        const std::uint8_t* counts = FData + at + 1;
        std::size_t symbols = 0;
        for (int i = 0; i < 16; ++i) symbols += counts[i];
        if (symbols > length - 17) return Leave();
        FTables[kind][number].Build(counts, counts + 16, symbols);  // one that fails stays unusable
        at += 17 + symbols;
        length -= 17 + symbols;
    }
    return true;
}

// Only the first frame, and only when it is sequential and Huffman-coded
// (C0, C1) with its height given.
bool TScanWalk::ReadFrame(std::uint8_t marker, std::size_t at, std::size_t length) {
    if (FHaveFrame || (marker != 0xC0 && marker != 0xC1) || length < 8) return Leave();
    const std::uint8_t* f = FData + at;
    const std::size_t count = f[7];
    FHeight = ReadBigEndian16(f + 3);
    FWidth = ReadBigEndian16(f + 5);
    if (count == 0 || length != 8 + 3 * count || FWidth == 0 || FHeight == 0) return Leave();
    for (std::size_t i = 0; i < count; ++i) {
        TComponent c{f[8 + 3 * i], f[9 + 3 * i] >> 4, f[9 + 3 * i] & 15};
        if (c.H < 1 || c.H > 4 || c.V < 1 || c.V > 4) return Leave();
        for (const TComponent& other : FComponents)
            if (other.Id == c.Id) return Leave();
        FMaxH = std::max(FMaxH, c.H);
        FMaxV = std::max(FMaxV, c.V);
        FComponents.push_back(c);
    }
    FHaveFrame = true;
    return true;
}

// The scan header's components with their tables, then its coded data.
bool TScanWalk::ReadScan(std::size_t at, std::size_t length) {
    const std::size_t count = length >= 3 ? FData[at + 2] : 0;
    if (!FHaveFrame || count < 1 || count > 4 || length != 6 + 2 * count) return Leave();
    std::vector<TScanComponent> scan;
    int blocksPerUnit = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t id = FData[at + 3 + 2 * i], tables = FData[at + 4 + 2 * i];
        TComponent* component = nullptr;
        for (TComponent& c : FComponents)
            if (c.Id == id) component = &c;
        if (!component || (tables >> 4) > 3 || (tables & 15) > 3) return Leave();
        const TJpegHuffmanTable& dc = FTables[0][tables >> 4];
        const TJpegHuffmanTable& ac = FTables[1][tables & 15];
        // Decoders take a DC table with categories above 15 for a bad one.
        if (!dc.Usable() || dc.MaxSymbol() > 15 || !ac.Usable()) return Leave();
        scan.push_back({component, &dc, &ac});
        blocksPerUnit += component->H * component->V;
    }
    if (count > 1 && blocksPerUnit > 10) return Leave();  // too many blocks in an MCU: not a JPEG
    TJpegBitReader bits(FData, FSize, at + length);
    if (!DecodeScan(bits, scan)) {
        FVerdict = bits.BadCode() ? EVerdict::BadCode : EVerdict::CutShort;
        return false;
    }
    for (TScanComponent& s : scan) s.Component->Coded = true;
    return true;
}

// One block: its DC difference, then AC coefficients up to the last or an
// end of block.
bool DecodeBlock(TJpegBitReader& bits, const TScanComponent& s) {
    const int category = bits.Decode(*s.Dc);
    if (category < 0 || !bits.Skip(category)) return false;
    for (int k = 1; k < 64; ++k) {
        const int symbol = bits.Decode(*s.Ac);
        if (symbol < 0) return false;
        const int run = symbol >> 4, size = symbol & 15;
        if (size) {
            k += run;
            if (!bits.Skip(size)) return false;
        } else if (run == 15) {
            k += 15;  // sixteen zeros
        } else {
            break;  // end of block
        }
    }
    return true;
}

// Every MCU of the scan: of one block when it has one component (as many
// as that component's own size takes), else of each component's H x V
// blocks, over the frame in MCUs of 8 FMaxH x 8 FMaxV pixels. Each block
// takes at least two bits, so the loop ends with the data.
bool TScanWalk::DecodeScan(TJpegBitReader& bits, const std::vector<TScanComponent>& scan) const {
    std::uint64_t units;
    if (scan.size() == 1) {
        const TComponent& c = *scan[0].Component;
        units = CeilDiv(CeilDiv(std::uint64_t{FWidth} * c.H, FMaxH), 8) *
                CeilDiv(CeilDiv(std::uint64_t{FHeight} * c.V, FMaxV), 8);
    } else {
        units = CeilDiv(FWidth, 8u * FMaxH) * CeilDiv(FHeight, 8u * FMaxV);
    }
    for (std::uint64_t unit = 0; unit < units; ++unit) {
        if (FRestartInterval && unit && unit % FRestartInterval == 0 && !bits.Restart()) return false;
        for (const TScanComponent& s : scan) {
            const int blocks = scan.size() == 1 ? 1 : s.Component->H * s.Component->V;
            for (int b = 0; b < blocks; ++b)
                if (!DecodeBlock(bits, s)) return false;
        }
    }
    return true;
}

}  // namespace

TJpegScans CheckJpegScans(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return TJpegScans::NotFollowed;
    TScanWalk walk(data, size);
    const TJpegWalkEnd end = WalkJpeg(data, size, [&](std::uint8_t marker, std::size_t at, std::size_t length) {
        return walk.Segment(marker, at, length);
    });
    return walk.Verdict(end);
}

}  // namespace quirn::plugin
