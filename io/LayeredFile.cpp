// The document's parts, in file order: the header; empty colour mode data
// and image resources; the layer and mask information (one record per
// layer, then each layer's channels); the merged picture. Numbers are big
// endian. Every channel is coded with PackBits row by row, its rows' coded
// lengths before them. The layer count is stored negated: that tells
// readers that the merged picture's fourth channel is its transparency.
#include "io/LayeredFile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "io/PackBits.h"
#include "platform/ByteOrder.h"
#include "platform/Text.h"
#include "platform/files/ReplaceFile.h"

namespace quirn {

namespace {

// The channels of a layer in the order they are stored: transparency, red,
// green, blue; each with its id and its byte in an RGBA pixel.
constexpr std::array<std::int16_t, 4> kChannelIds = {-1, 0, 1, 2};
constexpr std::array<int, 4> kSampleOfChannel = {3, 0, 1, 2};
constexpr std::uint16_t kPackBits = 1;
constexpr std::uint8_t kHiddenFlag = 2;
constexpr std::uint64_t kLongestSection = 0xFFFFFFFFu;

class TBigEndianBytes {
public:
    void U8(std::uint8_t v) { FBytes.push_back(v); }
    void U16(std::uint16_t v) { Put<2>(v); }
    void U32(std::uint32_t v) { Put<4>(v); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Text(std::string_view text) { Append(text.data(), text.size()); }
    void Bytes(const std::vector<std::uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
    void PadTo(std::size_t multiple) {
        while (FBytes.size() % multiple) FBytes.push_back(0);
    }
    const std::vector<std::uint8_t>& Data() const { return FBytes; }
    std::size_t Size() const { return FBytes.size(); }

private:
    void Append(const void* data, std::size_t size) {
        const std::size_t at = FBytes.size();
        FBytes.resize(at + size);
        if (size > 0) std::memcpy(FBytes.data() + at, data, size);
    }
    template <int N>
    void Put(std::uint32_t v) {
        for (int shift = 8 * (N - 1); shift >= 0; shift -= 8) FBytes.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    std::vector<std::uint8_t> FBytes;
};

// One channel as the document stores it: each row's coded length (16 bits)
// and the coded rows. The compression word comes before them.
struct TCodedChannel {
    std::vector<std::uint8_t> RowLengths, Rows;
    std::uint64_t Size() const { return 2 + RowLengths.size() + Rows.size(); }
};
using TCodedLayer = std::array<TCodedChannel, 4>;

TCodedChannel CodeChannel(const TRgbaPicture& picture, int sample) {
    TCodedChannel out;
    out.RowLengths.resize(2 * static_cast<std::size_t>(picture.Height));
    // A row of 30000 pixels codes to at most 30235 bytes: its length fits 16 bits.
    for (int y = 0; y < picture.Height; ++y) {
        const std::size_t length =
            PackBits(picture.Row(y) + sample, static_cast<std::size_t>(picture.Width), 4, out.Rows);
        WriteBigEndian16(out.RowLengths.data() + 2 * y, static_cast<std::uint16_t>(length));
    }
    return out;
}

TCodedLayer CodeLayer(const TRgbaPicture& picture) {
    TCodedLayer out;
    for (std::size_t c = 0; c < out.size(); ++c) out[c] = CodeChannel(picture, kSampleOfChannel[c]);
    return out;
}

// The name as a Pascal string: a length byte and at most 255 bytes, cut
// where a character begins, the whole padded to a multiple of 4 bytes.
void PutPascalName(TBigEndianBytes& out, const std::string& name) {
    std::size_t length = std::min<std::size_t>(name.size(), 255);
    while (length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    const std::size_t start = out.Size();
    out.U8(static_cast<std::uint8_t>(length));
    out.Text(std::string_view(name).substr(0, length));
    while ((out.Size() - start) % 4) out.U8(0);
}

// The name in UTF-16 ("luni", additional layer information), which readers
// prefer to the Pascal string: it holds any character and any length.
void PutUnicodeName(TBigEndianBytes& out, const std::string& name) {
    const std::u16string units = Utf8ToUtf16(name);
    out.Text("8BIMluni");
    out.U32(static_cast<std::uint32_t>(4 + 2 * units.size()));
    out.U32(static_cast<std::uint32_t>(units.size()));
    for (const char16_t unit : units) out.U16(unit);
}

void PutLayerRecord(TBigEndianBytes& out, const TPlacedPicture& layer, const TCodedLayer& coded, bool hidden) {
    out.I32(layer.Y);
    out.I32(layer.X);
    out.I32(layer.Y + layer.Picture.Height);
    out.I32(layer.X + layer.Picture.Width);
    out.U16(static_cast<std::uint16_t>(coded.size()));
    for (std::size_t c = 0; c < coded.size(); ++c) {
        out.U16(static_cast<std::uint16_t>(kChannelIds[c]));
        out.U32(static_cast<std::uint32_t>(coded[c].Size()));
    }
    out.Text("8BIMnorm");
    out.U8(255);  // opacity
    out.U8(0);    // base clipping
    out.U8(hidden ? kHiddenFlag : 0);
    out.U8(0);
    TBigEndianBytes extra;
    extra.U32(0);  // no layer mask
    extra.U32(0);  // no blending ranges
    PutPascalName(extra, layer.Name);
    PutUnicodeName(extra, layer.Name);
    out.U32(static_cast<std::uint32_t>(extra.Size()));
    out.Bytes(extra.Data());
}

bool Opaque(const TRgbaPicture& picture) {
    for (std::size_t i = 3; i < picture.Pixels.size(); i += 4)
        if (picture.Pixels[i] != 255) return false;
    return true;
}

// The merged picture as Photoshop stores it: its colours laid over white by
// their alpha (readers take the white back out), the alpha as it is.
TRgbaPicture OnWhite(const TRgbaPicture& picture) {
    TRgbaPicture out = picture;
    for (std::size_t i = 0; i < out.Pixels.size(); i += 4) {
        const unsigned alpha = out.Pixels[i + 3];
        for (std::size_t c = i; c < i + 3; ++c)
            out.Pixels[c] = static_cast<std::uint8_t>((out.Pixels[c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    return out;
}

void WriteChannel(TStream& file, const TCodedChannel& channel) {
    const std::uint8_t compression[2] = {0, kPackBits};
    file.WriteBuffer(compression, 2);
    file.WriteBuffer(channel.RowLengths.data(), channel.RowLengths.size());
    file.WriteBuffer(channel.Rows.data(), channel.Rows.size());
}

// The merged picture: one compression word for all channels, then every
// row length of every channel, then the rows, channel after channel (red,
// green, blue, transparency).
void WriteMerged(TStream& file, const TCodedLayer& merged) {
    static constexpr std::array<int, 4> kOrder = {1, 2, 3, 0};
    const std::uint8_t compression[2] = {0, kPackBits};
    file.WriteBuffer(compression, 2);
    for (const int c : kOrder) file.WriteBuffer(merged[c].RowLengths.data(), merged[c].RowLengths.size());
    for (const int c : kOrder) file.WriteBuffer(merged[c].Rows.data(), merged[c].Rows.size());
}

// The header, then the lengths of the colour mode data and the image
// resources, both empty.
std::array<std::uint8_t, 34> Header(const TRgbaPicture& canvas) {
    std::array<std::uint8_t, 34> out{};
    std::memcpy(out.data(), "8BPS", 4);
    WriteBigEndian16(&out[4], 1);   // version; 6 reserved bytes follow
    WriteBigEndian16(&out[12], 4);  // red, green, blue and the merged picture's transparency
    WriteBigEndian32(&out[14], static_cast<std::uint32_t>(canvas.Height));
    WriteBigEndian32(&out[18], static_cast<std::uint32_t>(canvas.Width));
    WriteBigEndian16(&out[22], 8);
    WriteBigEndian16(&out[24], 3);  // RGB
    return out;
}

void CheckSides(const TPlacedPicture& picture, const std::string& fileName) {
    const TRgbaPicture& p = picture.Picture;
    if (p.Width < 1 || p.Height < 1 || p.Width > kLayeredFileMaxSide || p.Height > kLayeredFileMaxSide)
        throw Exception("the layered file " + fileName + " cannot hold " + picture.Name + " of " +
                        std::to_string(p.Width) + " × " + std::to_string(p.Height) +
                        " pixels: a Photoshop document's sides are 1 to " + std::to_string(kLayeredFileMaxSide) +
                        " pixels");
}

}  // namespace

void SaveLayeredFile(const std::string& fileName, const std::vector<TPlacedPicture>& layers) {
    if (layers.empty()) throw Exception("the layered file " + fileName + " needs a layer");
    if (layers.size() > 0x7FFF) throw Exception("the layered file " + fileName + " cannot hold more than 32767 layers");
    for (const TPlacedPicture& layer : layers) CheckSides(layer, fileName);
    std::vector<TCodedLayer> coded;
    for (const TPlacedPicture& layer : layers) coded.push_back(CodeLayer(layer.Picture));
    TBigEndianBytes records;
    records.U16(static_cast<std::uint16_t>(-static_cast<int>(coded.size())));
    std::uint64_t channelBytes = 0;
    for (std::size_t i = 0; i < coded.size(); ++i) {
        PutLayerRecord(records, layers[i], coded[i], i > 0);
        for (const TCodedChannel& channel : coded[i]) channelBytes += channel.Size();
    }
    const std::uint64_t layerInfo = records.Size() + channelBytes, padded = layerInfo + (layerInfo & 1);
    if (4 + padded + 4 > kLongestSection)
        throw Exception("the layered file " + fileName + " would hold more than the 4 GB of layers a Photoshop " +
                        "document can");
    const TRgbaPicture& base = layers.front().Picture;
    const bool opaque = Opaque(base);  // then white shows nowhere: the merged picture is the base's layer
    const TCodedLayer onWhite = opaque ? TCodedLayer{} : CodeLayer(OnWhite(base));
    const TCodedLayer& merged = opaque ? coded.front() : onWhite;
    ReplaceFileWith(fileName, [&](TStream& file) {
        const std::array<std::uint8_t, 34> header = Header(base);
        file.WriteBuffer(header.data(), header.size());
        std::uint8_t lengths[8];  // of the layer and mask information, and of the layer information
        WriteBigEndian32(lengths, static_cast<std::uint32_t>(4 + padded + 4));
        WriteBigEndian32(lengths + 4, static_cast<std::uint32_t>(padded));
        file.WriteBuffer(lengths, sizeof lengths);
        file.WriteBuffer(records.Data().data(), records.Size());
        for (const TCodedLayer& layer : coded)
            for (const TCodedChannel& channel : layer) WriteChannel(file, channel);
        const std::uint8_t zeros[4] = {};
        if (layerInfo & 1) file.WriteBuffer(zeros, 1);  // the layer information's length is even
        file.WriteBuffer(zeros, 4);                     // no global layer mask
        WriteMerged(file, merged);
    });
}

}  // namespace quirn
